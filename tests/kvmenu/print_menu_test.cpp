// The Print menu driven by key scripts: the paged preview, text files of every kind of print.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/screen_kit.hpp"
#include "kvmenu/open_database.hpp"
#include "kvmenu/print_menu.hpp"
#include "report/report_file.hpp"
#include "support/module_fixture.hpp"

namespace kv {
namespace {

const std::filesystem::path source(KV_SOURCE_DIR);

struct PrintMenuFixture : test::ModuleFixture {
  PrintMenuFixture() {
    const auto data = hp.drive_dir('C') / "DATA";
    std::filesystem::create_directories(data);
    for (const char* f : {"CUSTOMER.DBF", "CUSTOMER.DBT"}) std::filesystem::copy_file(source / "samples" / f, data / f);
    std::filesystem::copy_file(source / "tests/print/fixtures/CUSTOMER.RPA", data / "CUSTOMER.RPA");
    open_database(hp.platform(), (data / "CUSTOMER.DBF").string());
    write_report_file(hp.platform().dos, hp.shared(), wide_report(), "B");
  }

  int field(const char* name) const {
    for (int i = 1; i <= m.platform.shared.field_count; ++i)
      if (m.platform.shared.field_name[static_cast<std::size_t>(i)] == name) return i;
    return 0;
  }

  // 120 columns: the company at column 100; a group on ACTIVE, each group on a page of its own
  // (records 1-4, 5, 6-16, 17, 18-30, 31, 32-36: seven pages).
  ReportDefinition wide_report() const {
    ReportDefinition r = new_report(120);
    r.sections[section::group_header(1)] = SectionEntry{0, 2, 2};
    r.sections[section::detail] = SectionEntry{0, 2, 2};
    build_layout_lines(r);
    r.layout_lines[static_cast<std::size_t>(r.sections[section::group_header(1)].start_line + 1)] = "Active:";
    r.level_count = 1;
    r.levels[1] = GroupLevel{field("ACTIVE"), 0, 1, 0};
    r.field_count_in_report = 2;
    r.fields[1] = ReportField{field("COMPANY"), r.sections[section::detail].start_line + 1, 100, 21, 21, 0, 0,
                              section::detail, "N", "V"};
    r.fields[2] = ReportField{field("ACTIVE"), r.sections[section::group_header(1)].start_line + 1, 9, 1, 1, 0, 0,
                              section::group_header(1), "N", "V"};
    return r;
  }

  // Runs the menu on `script`; the script runs out inside it.
  void run(std::string_view script) {
    keys(script);
    try {
      print_menu(m);
    } catch (const ScriptExhausted&) {
    }
  }
};

TEST(PrintMenu, PreviewPagesByPageLineAndSideways) {
  PrintMenuFixture f;
  f.run("RBS");
  EXPECT_NE(f.hp.row_text(1).find("R e p o r t   B"), std::string::npos);
  EXPECT_EQ(f.hp.trimmed_row(2), "Active: T");
  EXPECT_EQ(f.hp.trimmed_row(24), "Page 1 of 7   Lines 1-5 of 5   Columns 1-80 of 120");
  EXPECT_EQ(f.hp.trimmed_row(3), "");  // the company lies beyond column 80
  f.run("RBS<Right><Right><PgDn>");
  EXPECT_EQ(f.hp.trimmed_row(24), "Page 2 of 7   Lines 1-2 of 2   Columns 21-100 of 120");
  EXPECT_EQ(f.hp.trimmed_row(2), "");
  EXPECT_EQ(f.hp.trimmed_row(3), std::string(79, ' ') + "E");  // Eastside Deli from column 100
  f.run("RBS<Right><Right><Right><Right><Right><End>");
  EXPECT_EQ(f.hp.trimmed_row(24), "Page 7 of 7   Lines 1-6 of 6   Columns 41-120 of 120");
  EXPECT_EQ(f.hp.trimmed_row(3).substr(59), "Frontier Feed Store");
  EXPECT_EQ(f.hp.count_events("beep"), 1);  // the fifth step right was refused
  f.run("RBS<End><PgDn><Home><PgUp>");
  EXPECT_EQ(f.hp.trimmed_row(24), "Page 1 of 7   Lines 1-5 of 5   Columns 1-80 of 120");
  EXPECT_EQ(f.hp.count_events("beep"), 3);  // past the last and before the first page
}

TEST(PrintMenu, PreviewScrollsLineByLine) {
  PrintMenuFixture f;
  f.run("RAS<Down><Down><Down>");
  EXPECT_EQ(f.hp.trimmed_row(24), "Page 1 of 1   Lines 4-24 of 66");
  EXPECT_EQ(f.hp.trimmed_row(2), "COMPANY                          CITY               BALANCE        SINCE");
  f.run("RAS<Up>");
  EXPECT_EQ(f.hp.count_events("beep"), 1);
  f.run("RAS<Esc>");  // back in the Print menu
  EXPECT_NE(f.hp.row_text(1).find("P r i n t"), std::string::npos);
}

TEST(PrintMenu, ReportToATextFile) {
  PrintMenuFixture f;
  f.hp.platform().clock = std::make_unique<FixedClock>(Date{1990, 6, 15});
  f.run("RAT<Enter>");
  EXPECT_EQ(test::read_host_file(f.hp.drive_dir('C') / "DATA" / "CUSTOMER.TXT"),
            test::read_host_file(source / "tests/print/fixtures/customer_quick.txt"));
  EXPECT_EQ(f.hp.trimmed_row(24), "1 page written to C:\\DATA\\CUSTOMER.TXT");
}

TEST(PrintMenu, LabelsLettersAndTheFormToFilesAndTheScreen) {
  PrintMenuFixture f;
  const auto data = f.hp.drive_dir('C') / "DATA";
  for (const char* d : {"CUSTOMER.LBA", "CUSTOMER.IFA"})
    std::filesystem::copy_file(source / "tests/print/fixtures" / d, data / d);
  // Labels A to a text file, starting at the second label of a used sheet (two across).
  f.run("LAT2<Enter><Enter>");
  std::string labels = test::read_host_file(data / "CUSTOMER.TXT");
  EXPECT_EQ(labels.substr(0, labels.find('\n')), std::string(26, ' ') + "Acme Hardware Supply");
  // A form letter whose prompted field is asked once, to a text file.
  {
    std::ofstream out(data / "CUSTOMER.LTR", std::ios::binary);
    out << "Dear <CONTACT>,\r\n\r\nYours, <?Signed by>\r\n\r\n";
  }
  std::filesystem::remove(data / "CUSTOMER.TXT");
  f.run("F<Enter>Jo<Enter>T<Enter>");
  std::string letters = test::read_host_file(data / "CUSTOMER.TXT");
  EXPECT_EQ(letters.substr(0, letters.find('\f')), "Dear Ann Baxter,\nYours, Jo\n");
  // The form (no active form: chosen by letter) on the screen.
  f.run("AAS");
  EXPECT_NE(f.hp.dump().find("Customer: Acme Hardware Supply"), std::string::npos) << f.hp.dump();
}

}  // namespace
}  // namespace kv
