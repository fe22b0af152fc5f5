// The Print menu driven by key scripts: the paged preview, text files of every kind of print,
// the records chosen by a condition and a range.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/screen_kit.hpp"
#include "expr/function_table.hpp"
#include "dbservice/dbf_file.hpp"
#include "eval/index_key.hpp"
#include "kvmenu/open_database.hpp"
#include "kvmenu/print_menu.hpp"
#include "kvmenu/record_code_page.hpp"
#include "print/print_fixture.hpp"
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
    apply_expression_defaults(hp.shared());
    open_database(hp.platform(), (data / "CUSTOMER.DBF").string());
    // Report B has a computed field TWICE (BALANCE * 2) that it does not print.
    SharedBlock& s = hp.shared();
    const auto twice = static_cast<std::size_t>(s.field_count + 1);
    s.field_name[twice] = "TWICE";
    s.field_type[twice] = 'N';
    s.field_length[twice] = 12;
    s.field_decimals[twice] = 2;
    ReportDefinition b = wide_report();
    b.computed_count = 1;
    b.computed[1] = ComputedField{"BALANCE * 2", {}};
    write_report_file(hp.platform().dos, s, b, "B");
    s.field_name[twice].clear();  // kvmenu's table holds the database's fields only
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

  RecordSelection remembered;  // as the main menu keeps it for the run

  // A row of the selection screen without the blanks of the entry being edited.
  std::string entry_row(int row) const {
    std::string t = hp.trimmed_row(row);
    while (!t.empty() && t.back() == '_') t.pop_back();
    return t;
  }

  // Runs the menu on `script`; the script runs out inside it.
  void run(std::string_view script) {
    keys(script);
    try {
      print_menu(m, remembered);
    } catch (const ScriptExhausted&) {
    }
  }
};

TEST(PrintMenu, PreviewPagesByPageLineAndSideways) {
  PrintMenuFixture f;
  f.run("RB<F10>S");
  EXPECT_NE(f.hp.row_text(1).find("R e p o r t   B"), std::string::npos);
  EXPECT_EQ(f.hp.trimmed_row(2), "Active: T");
  EXPECT_EQ(f.hp.trimmed_row(24), "Page 1 of 7   Lines 1-5 of 5   Columns 1-80 of 120");
  EXPECT_EQ(f.hp.trimmed_row(3), "");  // the company lies beyond column 80
  f.run("RB<F10>S<Right><Right><PgDn>");
  EXPECT_EQ(f.hp.trimmed_row(24), "Page 2 of 7   Lines 1-2 of 2   Columns 21-100 of 120");
  EXPECT_EQ(f.hp.trimmed_row(2), "");
  EXPECT_EQ(f.hp.trimmed_row(3), std::string(79, ' ') + "E");  // Eastside Deli from column 100
  f.run("RB<F10>S<Right><Right><Right><Right><Right><End>");
  EXPECT_EQ(f.hp.trimmed_row(24), "Page 7 of 7   Lines 1-6 of 6   Columns 41-120 of 120");
  EXPECT_EQ(f.hp.trimmed_row(3).substr(59), "Frontier Feed Store");
  EXPECT_EQ(f.hp.count_events("beep"), 1);  // the fifth step right was refused
  f.run("RB<F10>S<End><PgDn><Home><PgUp>");
  EXPECT_EQ(f.hp.trimmed_row(24), "Page 1 of 7   Lines 1-5 of 5   Columns 1-80 of 120");
  EXPECT_EQ(f.hp.count_events("beep"), 3);  // past the last and before the first page
}

TEST(PrintMenu, PreviewScrollsLineByLine) {
  PrintMenuFixture f;
  f.run("RA<F10>S<Down><Down><Down>");
  EXPECT_EQ(f.hp.trimmed_row(24), "Page 1 of 1   Lines 4-24 of 66");
  EXPECT_EQ(f.hp.trimmed_row(2), "COMPANY                          CITY               BALANCE        SINCE");
  f.run("RA<F10>S<Up>");
  EXPECT_EQ(f.hp.count_events("beep"), 1);
  f.run("RA<F10>S<Esc>");  // back in the Print menu
  EXPECT_NE(f.hp.row_text(1).find("P r i n t"), std::string::npos);
}

TEST(PrintMenu, ReportToATextFile) {
  PrintMenuFixture f;
  f.hp.platform().clock = std::make_unique<FixedClock>(Date{1990, 6, 15});
  f.run("RA<F10>T<Enter>");
  EXPECT_EQ(test::read_host_file(f.hp.drive_dir('C') / "DATA" / "CUSTOMER_RA.TXT"),
            test::read_host_file(source / "tests/print/fixtures/customer_quick.txt"));
  // The message names the host file written (its left end cut when the row is too short).
  const std::string said = f.hp.trimmed_row(24);
  EXPECT_EQ(said.substr(0, 18), "1 page written to ") << said;
  EXPECT_TRUE(said.ends_with("/C/DATA/CUSTOMER_RA.TXT")) << said;
}

TEST(PrintMenu, LabelsLettersAndTheFormToFilesAndTheScreen) {
  PrintMenuFixture f;
  const auto data = f.hp.drive_dir('C') / "DATA";
  for (const char* d : {"CUSTOMER.LBA", "CUSTOMER.IFA"})
    std::filesystem::copy_file(source / "tests/print/fixtures" / d, data / d);
  // Labels A from record 2 to a text file, starting at the second label of a used sheet (two
  // across).
  f.run("LA<Down>2<Enter><Enter><Enter>T2<Enter><Enter>");
  std::string labels = test::read_host_file(data / "CUSTOMER_LA.TXT");
  EXPECT_EQ(labels.substr(0, labels.find('\n')), std::string(26, ' ') + "Bayside Marine");
  // A form letter whose prompted field is asked once, to a text file.
  {
    std::ofstream out(data / "CUSTOMER.LTR", std::ios::binary);
    out << "Dear <CONTACT>,\r\n\r\nYours, <?Signed by>\r\n\r\n";
  }
  // A form letter from record 2 (offered again from the labels, typed over), its prompted
  // field asked once, to a text file.
  f.run("F<Enter>Jo<Enter><Down>2<Enter><Enter><Enter>T<Enter>");
  std::string letters = test::read_host_file(data / "CUSTOMER.TXT");
  EXPECT_EQ(letters.substr(0, letters.find('\f')), "Dear Carl Dunning,\nYours, Jo\n");
  // The form (no active form: chosen by letter) on the records of a condition, on the screen.
  f.remembered = {};
  f.run("AACOMPANY = \"Cedar\"<F10>S");
  EXPECT_NE(f.hp.dump().find("Customer: Cedar Valley Farms"), std::string::npos) << f.hp.dump();
  EXPECT_EQ(f.hp.dump().find("Customer: Acme Hardware Supply"), std::string::npos);
}

// Report A on the records 5 to 30 whose balance is over 1000: the quick-setup text with those
// records' lines only and their total; the next print of the run offers the same selection.
TEST(PrintMenu, AConditionAndARangeChooseTheRecords) {
  PrintMenuFixture f;
  f.hp.platform().clock = std::make_unique<FixedClock>(Date{1990, 6, 15});
  const auto out = f.hp.drive_dir('C') / "DATA" / "CUSTOMER_RA.TXT";
  f.run("RABALANCE > 1000<Enter>5<Enter>30<Enter><Enter>T<Enter>");
  // The fixture's detail lines are records 1 to 36 in order, after five lines of page top.
  std::istringstream all(test::read_host_file(source / "tests/print/fixtures/customer_quick.txt"));
  std::vector<std::string> lines;
  for (std::string l; std::getline(all, l);) lines.push_back(l);
  std::string expected;
  for (int i = 0; i < 5; ++i) expected += lines[static_cast<std::size_t>(i)] + "\n";
  for (int record : {6, 7, 9, 12, 14, 16, 19, 24, 30}) expected += lines[static_cast<std::size_t>(4 + record)] + "\n";
  expected += lines[41] + "\n" + std::string(56, ' ') + "40832.39\n";
  for (std::size_t i = 43; i < lines.size(); ++i) expected += lines[i] + "\n";
  const std::string printed = test::read_host_file(out);
  EXPECT_EQ(printed.substr(0, expected.size()), expected);
  EXPECT_EQ(printed.find_first_not_of("\n", expected.size()), std::string::npos);

  std::filesystem::remove(out);
  f.run("RA");
  EXPECT_EQ(f.entry_row(6), "Condition    : BALANCE > 1000");
  EXPECT_EQ(f.entry_row(8), "First record : 5");
  EXPECT_EQ(f.entry_row(10), "Last record  : 30");
  f.run("RA<F10>T<Enter>");
  EXPECT_EQ(test::read_host_file(out), printed);
}

// Print output never replaces a file of the database, nor a directory: the name is refused on
// row 24 and asked again; the file stays as it was.
TEST(PrintMenu, OutputNeverOverTheDatabase) {
  struct Case {
    const char* name;
    const char* said;
  } cases[] = {
      {"CUSTOMER.DBF", "is a file of the database CUSTOMER"}, {"customer.dbt", "is a file of the database CUSTOMER"},
      {"CUSTOMER.RPA", "is a file of the database CUSTOMER"}, {"CUSTOMER.DRF", "is a file of the database CUSTOMER"},
      {"CUSTOMER.LBZ", "is a file of the database CUSTOMER"}, {"CITY.NDX", "is a file of the database CUSTOMER"},
      {"C:\\LINK.TXT", "is a file of the database CUSTOMER"}, {"\\DATA", "is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrintMenuFixture f;
    const auto data = f.hp.drive_dir('C') / "DATA";
    f.hp.write_file('C', "DATA/CITY.NDX", "index");
    std::filesystem::create_symlink(data / "CUSTOMER.DBF", f.hp.drive_dir('C') / "LINK.TXT");
    const std::string dbf = test::read_host_file(data / "CUSTOMER.DBF");
    const std::string rpa = test::read_host_file(data / "CUSTOMER.RPA");
    f.run(std::string("RA<F10>T") + c.name + "<Enter>");
    EXPECT_NE(f.hp.trimmed_row(24).find(c.said), std::string::npos) << f.hp.trimmed_row(24);
    EXPECT_GE(f.hp.count_events("beep"), 1);
    EXPECT_EQ(test::read_host_file(data / "CUSTOMER.DBF"), dbf);
    EXPECT_EQ(test::read_host_file(data / "CUSTOMER.RPA"), rpa);
    EXPECT_EQ(test::read_host_file(data / "CITY.NDX"), "index");
    EXPECT_FALSE(std::filesystem::exists(data / "CUSTOMER.DRF"));
    // Enter asks the name again.
    f.run(std::string("RA<F10>T") + c.name + "<Enter><Enter>");
    EXPECT_EQ(f.hp.trimmed_row(24).substr(0, 11), "File name :");
  }
}

// An existing file is replaced only after a Y; N asks the name again, Esc leaves it. A name
// without a drive or "\\" is in the database's directory.
TEST(PrintMenu, AnExistingFileReplacedOnlyAfterY) {
  PrintMenuFixture f;
  f.hp.platform().clock = std::make_unique<FixedClock>(Date{1990, 6, 15});
  const auto data = f.hp.drive_dir('C') / "DATA";
  f.hp.write_file('C', "DATA/CUSTOMER_RA.TXT", "old");
  f.run("RA<F10>T<Enter>");
  EXPECT_TRUE(f.hp.trimmed_row(24).ends_with("/C/DATA/CUSTOMER_RA.TXT exists")) << f.hp.trimmed_row(24);
  EXPECT_EQ(f.hp.trimmed_row(25), "Replace it? [Y/N] : N");
  f.run("RA<F10>T<Enter>N");
  EXPECT_EQ(f.hp.trimmed_row(24).substr(0, 11), "File name :");
  EXPECT_EQ(f.hp.trimmed_row(25), "");
  f.run("RA<F10>T<Enter><Esc>");
  EXPECT_NE(f.hp.row_text(1).find("P r i n t"), std::string::npos);
  EXPECT_EQ(test::read_host_file(data / "CUSTOMER_RA.TXT"), "old");
  f.run("RA<F10>T<Enter>Y");
  EXPECT_EQ(test::read_host_file(data / "CUSTOMER_RA.TXT"),
            test::read_host_file(source / "tests/print/fixtures/customer_quick.txt"));

  f.run("RA<F10>TOUT.TXT<Enter>");
  EXPECT_TRUE(std::filesystem::exists(data / "OUT.TXT"));
  EXPECT_FALSE(std::filesystem::exists(f.hp.drive_dir('C') / "OUT.TXT"));
  EXPECT_FALSE(std::filesystem::exists(f.hp.drive_dir('C') / "KV" / "OUT.TXT"));
}

// A letter named in the database's directory prints to a file named after it, and never over
// itself.
TEST(PrintMenu, ALetterIsFoundBesideTheDatabaseAndNeverWrittenOver) {
  PrintMenuFixture f;
  const auto data = f.hp.drive_dir('C') / "DATA";
  f.hp.write_file('C', "DATA/THANKS.LTR", "Dear <CONTACT>,\r\n");
  f.run("FTHANKS.LTR<Enter><F10>T<Enter>");
  EXPECT_EQ(test::read_host_file(data / "THANKS.TXT").substr(0, 17), "Dear Ann Baxter,\n");
  f.run("FTHANKS.LTR<Enter><F10>TTHANKS.LTR<Enter>");
  EXPECT_NE(f.hp.trimmed_row(24).find("is read by this print"), std::string::npos) << f.hp.trimmed_row(24);
  EXPECT_EQ(test::read_host_file(data / "THANKS.LTR"), "Dear <CONTACT>,\r\n");
}

// A condition may name the report's computed fields, as in kvprint.
TEST(PrintMenu, AConditionOnTheReportsComputedField) {
  PrintMenuFixture f;
  f.run("RBTWICE > 20000<F10>T<Enter>");
  const std::string printed = test::read_host_file(f.hp.drive_dir('C') / "DATA" / "CUSTOMER_RB.TXT");
  EXPECT_NE(printed.find("Prairie Grain Co-op"), std::string::npos);  // 12500.00
  EXPECT_NE(printed.find("Jetstream Aviation"), std::string::npos);   // 22150.00
  EXPECT_EQ(printed.find("Ironwood Builders"), std::string::npos);    // 9870.60
}

// What cannot stand is refused on row 24, the entry kept as typed and current; nothing prints.
TEST(PrintMenu, RefusedSelections) {
  struct Case {
    const char* keys;
    const char* message;
    int row;  // the entry refused
    const char* row_text;
  } cases[] = {
      {"BALANCE ><F10>", "Error : Too few operands/arguments", 6, "Condition    : BALANCE >"},
      {"NOSUCH > 1<Enter>", "Error : ", 6, "Condition    : NOSUCH > 1"},
      {"CITY<Enter>", "Equation does not evaluate to TRUE/FALSE", 6, "Condition    : CITY"},
      {"<Down>40<Enter>", "There is no record 40: the numbers run from 1 to 36", 8, "First record : 40"},
      {"<Down>0<F10>", "There is no record 0: the numbers run from 1 to 36", 8, "First record : 0"},
      {"<Down>x1<F10>", "A record number is written in digits only", 8, "First record : x1"},
      {"<Up><Up>37<Enter>", "There is no record 37: the numbers run from 1 to 36", 10, "Last record  : 37"},
      {"<Down>9<Enter>3<Enter><Enter>", "The last record comes before the first", 10, "Last record  : 3"},
      {"<Down>9<Enter>3<Enter>", "The last record comes before the first", 10, "Last record  : 3"},
      {"<Up>1253<Enter>", "Code page 1253 is not one of 437, 850, 852, 866, 1250, 1251, 1252", 12,
       "Code page    : 1253"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    PrintMenuFixture f;
    f.run(std::string("RA") + c.keys);
    EXPECT_EQ(f.hp.trimmed_row(24).substr(0, std::string(c.message).size()), c.message);
    EXPECT_EQ(f.entry_row(c.row), c.row_text);
    EXPECT_GE(f.hp.count_events("beep"), 1);
    EXPECT_TRUE(f.hp.attrs_are(c.row, 1, 13, role_attribute(f.hp.shared(), Role::selection_bar)));
  }
  // Asked again as typed: the condition mended goes on. Esc leaves without a print and keeps
  // what the last print took.
  PrintMenuFixture f;
  f.run("RABALANCE ><F10> 0<F10>");
  EXPECT_NE(f.hp.row_text(1).find("R e p o r t   O u t p u t"), std::string::npos);
  f.run("RABALANCE ><F10><Esc>");
  EXPECT_NE(f.hp.row_text(1).find("P r i n t"), std::string::npos);
  EXPECT_EQ(f.remembered.where, "BALANCE > 0");
  EXPECT_FALSE(std::filesystem::exists(f.hp.drive_dir('C') / "DATA" / "CUSTOMER_RA.TXT"));
}

// The cp1251 file names no code page: printed with 1251 typed, its Cyrillic reaches the text
// file in UTF-8, and 1251 is offered again; once its header names 1251, the empty entry takes it.
TEST(PrintMenu, ACodePageNamedForTheData) {
  test::ModuleFixture f;
  const auto data = f.hp.drive_dir('C') / "DATA";
  std::filesystem::create_directories(data);
  for (const char* name : {"INNAKLKVT20180904.dbf", "INNAKLKVT20180904.dbt"})
    std::filesystem::copy_file(source / "tests/fixtures/dbf" / name, data / name);
  apply_expression_defaults(f.hp.shared());
  open_database(f.hp.platform(), (data / "INNAKLKVT20180904.dbf").string());
  ReportDefinition r = test::report_of(80, {{section::detail, 1, {""}}});
  int vo = 0;
  for (int i = 1; i <= f.hp.shared().field_count; ++i)
    if (f.hp.shared().field_name[static_cast<std::size_t>(i)] == "VO") vo = i;
  test::place(r, vo, section::detail, 1, 1, 30, 30);
  write_report_file(f.hp.platform().dos, f.hp.shared(), r, "A");
  RecordSelection remembered;
  const auto print = [&](std::string_view script) {
    for (const auto& e : std::filesystem::directory_iterator(data))
      if (e.path().extension() == ".TXT") std::filesystem::remove(e.path());
    f.keys(script);
    try {
      print_menu(f.m, remembered);
    } catch (const ScriptExhausted&) {
    }
    for (const auto& e : std::filesystem::directory_iterator(data))
      if (e.path().extension() == ".TXT") return test::read_host_file(e.path());
    return std::string();
  };
  const std::string name = "\u0413.\u0412.\u0413\u0438\u0440\u0438\u0447";  // Г.В.Гирич in UTF-8

  print("RA<Up>");
  EXPECT_EQ(f.hp.trimmed_row(24), "Empty: the data file's own code page (none named: 437)");
  std::string printed = print("RA<Up>1251<Enter>T<Enter>");
  EXPECT_NE(printed.find(name), std::string::npos) << printed.substr(0, 200);
  EXPECT_EQ(remembered.code_page, "1251");
  print("RA");
  EXPECT_EQ(f.hp.trimmed_row(12).substr(0, 19), "Code page    : 1251");

  {
    std::fstream header(data / "INNAKLKVT20180904.dbf", std::ios::in | std::ios::out | std::ios::binary);
    header.seekp(29);
    header.put(static_cast<char>(0xC9));  // the language driver of cp1251
  }
  remembered = {};
  print("RA<Up>");
  EXPECT_EQ(f.hp.trimmed_row(24), "Empty: the data file's own code page (1251)");
  printed = print("RA<F10>T<Enter>");
  EXPECT_NE(printed.find(name), std::string::npos) << printed.substr(0, 200);

  // A code page named with kvmenu --codepage stands for the data file's own.
  {
    std::fstream header(data / "INNAKLKVT20180904.dbf", std::ios::in | std::ios::out | std::ios::binary);
    header.seekp(29);
    header.put('\0');
  }
  f.hp.platform().shared_file = (f.hp.drive_dir('C') / "KV" / "kvshared.json").string();
  remember_code_page(code_pages_file(f.hp.platform().shared_file), (data / "INNAKLKVT20180904.dbf").string(), 1251);
  remembered = {};
  print("RA<Up>");
  EXPECT_EQ(f.hp.trimmed_row(24), "Empty: the data file's own code page (1251)");
  printed = print("RA<F10>T<Enter>");
  EXPECT_NE(printed.find(name), std::string::npos) << printed.substr(0, 200);
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// With an index beside the database the selection screen offers an order: the report's detail
// lines come in its key order, and a name that is no index is refused on the spot.
TEST(PrintMenu, AnIndexGivesTheOrderOfThePrint) {
  PrintMenuFixture f;
  const auto data = f.hp.drive_dir('C') / "DATA";
  {
    auto table = db::DbfTable::open(data / "CUSTOMER.DBF");
    SharedBlock s = shared_for_fields(table.fields());
    build_index(data / "CITY.NDX", table, s, compile_index_key(s, "CITY"), false);
  }
  f.run("RA<Up>NOSUCH<Enter>");
  EXPECT_EQ(f.hp.trimmed_row(24), "There is no index NOSUCH beside the database");
  f.run("RA<Up>city<Enter>T<Enter>");
  std::istringstream printed(test::read_host_file(data / "CUSTOMER_RA.TXT"));
  std::vector<std::string> lines;
  for (std::string l; std::getline(printed, l);) lines.push_back(l);
  ASSERT_GT(lines.size(), 7u);
  EXPECT_EQ(lines[5].substr(33, 10), "Ames      ");
  EXPECT_EQ(lines[6].substr(33, 10), "Asheville ");
  EXPECT_EQ(lines[7].substr(33, 10), "Barre     ");
}

}  // namespace
}  // namespace kv
