// The PDF writer: pages a PDF reader opens, whose text reads back as printed, with the font
// embedded as a subset.
#include "print/pdf_writer.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "print/truetype_font.hpp"
#include "support/temp_drive.hpp"

namespace kv {
namespace {

// Checks PDF output from outside, by running the poppler tools on a written file, and font
// subsetting from inside, by parsing the subset again. This helper returns what a shell command
// prints; callers add 2>&1 where error messages should be captured too. Tests that lack the font
// or the tools are skipped rather than failed.
std::string run(const std::string& command) {
  std::string out;
  if (FILE* f = ::popen(command.c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
    ::pclose(f);
  }
  return out;
}

// The shell's own lookup returns status 0 when the tool is on the path.
bool have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null").c_str()) == 0; }

TEST(PdfWriter, ItsTextReadsBackAsPrintedOnEveryPage) {
  if (pdf_font_file().empty() || !have("pdftotext") || !have("pdfinfo")) GTEST_SKIP() << "font or poppler missing";
  test::TempDir tmp;
  const std::string path = (tmp.path() / "out.pdf").string();
  // Box drawing, accented letters (composite glyphs), Cyrillic, the PDF string's own special
  // characters and a character the font lacks.
  const std::vector<std::string> lines = {"┌──┬──┐ Crème brûlée (at \\ cost)", "", "Г.В.Гирич ½ ° ±",
                                          "tab\tend"};
  {
    OutputFile out(path);
    PdfWriter w(out, Paper::a4);
    w.begin(PageSetup{100, 20, true});
    w.page(PrintedPage{lines});
    w.page(PrintedPage{{"Page two"}});
    // finish must come before commit, so that the document is complete when it takes its final
    // name; the tools read it only after the block has closed both objects.
    w.finish();
    out.commit();
  }
  const std::string info = run("pdfinfo '" + path + "' 2>&1");
  EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
  // A4 in points with the longer side first.
  EXPECT_NE(info.find("841.89 x 595.28"), std::string::npos) << "wide pages are landscape: " << info;
  EXPECT_EQ(info.find("Error"), std::string::npos) << info;
  const std::string page1 = run("pdftotext -layout -f 1 -l 1 '" + path + "' - 2>&1");
  EXPECT_NE(page1.find(lines[0]), std::string::npos) << page1;
  EXPECT_NE(page1.find(lines[2]), std::string::npos) << page1;
  EXPECT_NE(run("pdftotext -f 2 -l 2 '" + path + "' - 2>&1").find("Page two"), std::string::npos);
  const std::string fonts = run("pdffonts '" + path + "' 2>&1");
  // The three yes columns are embedded, subset and Unicode map; the map is what lets the text be
  // read back.
  EXPECT_NE(fonts.find("DejaVuSansMono                CID TrueType      Identity-H       yes yes yes"),
            std::string::npos)
      << fonts;
}

TEST(TrueTypeFont, ASubsetKeepsTheGlyphNumbersAndOnlyTheOutlinesUsed) {
  const std::string file = pdf_font_file();
  if (file.empty()) GTEST_SKIP() << "font missing";
  std::ifstream in(file, std::ios::binary);
  auto font = TrueTypeFont::parse(std::string(std::istreambuf_iterator<char>(in), {}));
  ASSERT_TRUE(font);
  EXPECT_NE(font->glyph(U'A'), 0);
  EXPECT_NE(font->glyph(U'Г'), 0);
  // Glyph 0 is the font's missing-character glyph, the answer for a character it does not cover.
  EXPECT_EQ(font->glyph(U'\U0001F600'), 0);
  std::vector<bool> used(static_cast<std::size_t>(font->glyph_count()));
  const std::uint16_t e_acute = font->glyph(U'é'), e = font->glyph(U'e'), a = font->glyph(U'A');
  // The letter A must have an outline to begin with, or finding it empty in the subset would prove
  // nothing.
  ASSERT_GT(font->outline_size(a), 0u);
  // Only the accented letter is marked; subset itself has to add the plain e it is composed from.
  used[e_acute] = true;
  auto small = TrueTypeFont::parse(font->subset(used));
  ASSERT_TRUE(small);
  // The count stays the same, so glyph numbers taken from the full font remain valid in the
  // subset.
  EXPECT_EQ(small->glyph_count(), font->glyph_count());
  EXPECT_EQ(small->outline_size(e_acute), font->outline_size(e_acute));
  EXPECT_EQ(small->outline_size(e), font->outline_size(e)) << "a component of é";
  EXPECT_EQ(small->outline_size(a), 0u);
  // An unused glyph loses its outline but keeps its width.
  EXPECT_EQ(small->advance(a), font->advance(a));
  EXPECT_FALSE(TrueTypeFont::parse("not a font"));
  EXPECT_FALSE(TrueTypeFont::parse(std::string(12, '\0')));
}

}  // namespace
}  // namespace kv
