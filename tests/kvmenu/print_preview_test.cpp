// The paged preview: data text of any code page shows as itself, also when moved sideways.
#include "kvmenu/print_preview.hpp"

#include <gtest/gtest.h>

#include "platform/cp437.hpp"
#include "print/print_fixture.hpp"
#include "support/module_fixture.hpp"

namespace kv {
namespace {

// The display text of cells `from`..`to` of a dump's row (UTF-8, one character a cell).
std::u32string shown(const std::string& dump, int row, int from, int to) {
  std::size_t start = 0;
  for (int r = 1; r < row; ++r) start = dump.find('\n', start) + 1;
  const std::u32string line = utf8_to_unicode(dump.substr(start, dump.find('\n', start) - start));
  return line.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from + 1));
}

TEST(PrintPreview, Cp1251TextShowsInCyrillic) {
  // The real cp1251 file: the name of record 1 at column 1 and again at column 95 of a
  // 120-column report.
  test::PrintFixture data(
      {"tests/fixtures/dbf/INNAKLKVT20180904.dbf", "tests/fixtures/dbf/INNAKLKVT20180904.dbt"});
  ReportDefinition r = test::report_of(120, {{section::detail, 1, {""}}});
  r.page_breaks = 0;
  test::place(r, data.field("VO"), section::detail, 1, 1, 30, 30);
  test::place(r, data.field("VO"), section::detail, 1, 95, 26, 26);
  data.save(r);
  ReportRequest request;
  request.letter = "A";
  request.last_record = 1;
  request.code_page = 1251;
  ReportJob job(data.p.dos, data.p.shared, request, Date{1990, 6, 15}, "12:00:00");
  PageCollector pages;
  job.run(pages);

  const std::u32string name = U"\u0413.\u0412.\u0413\u0438\u0440\u0438\u0447";  // Г.В.Гирич
  test::ModuleFixture f;
  for (const char* keys : {"", "<Right><Right>"}) {
    f.keys(keys);
    try {
      preview_pages(f.m, pages, "P r e v i e w");
    } catch (const ScriptExhausted&) {
    }
    const std::string dump = f.hp.dump();
    if (*keys == 0) {
      EXPECT_EQ(shown(dump, 2, 1, 12), name + U"   ");
      // The bytes under the Cyrillic letters are '?', the dots and blanks themselves.
      EXPECT_EQ(f.hp.text(2, 1, 10), "?.?.????? ");
      EXPECT_EQ(f.hp.trimmed_row(24), "Page 1 of 1   Lines 1-1 of 1   Columns 1-80 of 120");
    } else {
      // Twenty columns on, the second copy starts at screen column 75 and is cut at 80.
      EXPECT_EQ(shown(dump, 2, 70, 80), U"     " + name.substr(0, 6));
      EXPECT_EQ(f.hp.trimmed_row(24), "Page 1 of 1   Lines 1-1 of 1   Columns 21-100 of 120");
    }
  }
}

}  // namespace
}  // namespace kv
