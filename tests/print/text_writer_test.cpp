// Text output of pages: lines and form feeds as bytes, UTF-8 or CP437, printer codes as the
// bytes they stand for wherever on a page they are.
#include <gtest/gtest.h>

#include "print/printer_codes.hpp"
#include "print/text_writer.hpp"
#include "support/temp_drive.hpp"

namespace kv {
namespace {

std::string code(unsigned char byte) {
  std::string out;
  const char32_t c = printer_code_base + byte;  // three UTF-8 bytes
  out += static_cast<char>(0xE0 | (c >> 12));
  out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (c & 0x3F));
  return out;
}

std::string written(const std::vector<PrintedPage>& pages, bool cp437) {
  test::TempDir dir;
  const std::string path = (dir.path() / "OUT.TXT").string();
  {
    OutputFile out(path);
    TextWriter w(out, cp437);
    w.begin(PageSetup{});
    for (const PrintedPage& p : pages) w.page(p);
    w.finish();
    out.commit();
  }
  return test::read_host_file(path);
}

TEST(TextWriter, PagesInUtf8AndCp437WithPrinterCodesAnywhere) {
  const std::vector<PrintedPage> pages = {
      {{"plain", "\u2554\u2550 box", ""}},
      {{"first", code(27) + "E" + "bold \u00e9", "last " + code(12)}},
      {{"plain again"}},
  };
  struct Case {
    bool cp437;
    std::string want;
  };
  const std::vector<Case> cases = {
      {false, "plain\n\u2554\u2550 box\n\n\ffirst\n\x1b" "Ebold \u00e9\nlast \x0c\n\fplain again\n"},
      {true, "plain\n\xC9\xCD box\n\n\ffirst\n\x1b" "Ebold \x82\nlast \x0c\n\fplain again\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(written(pages, c.cp437), c.want) << (c.cp437 ? "CP437" : "UTF-8");
}

}  // namespace
}  // namespace kv
