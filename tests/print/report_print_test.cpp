// Reports printed on the bundled sample: a quick-setup report from the designer, a grouped
// custom report over two pages, every summary code, and the refusals and marks of bad input.
#include <gtest/gtest.h>

#include <fstream>

#include "dbservice/dbf_file.hpp"
#include "expr/equation_checker.hpp"
#include "expr/equation_parser.hpp"
#include "print_fixture.hpp"

namespace kv {
namespace {

using test::place;
using test::PrintFixture;
using test::report_of;

// Reports are built in memory, saved under a letter and printed by the fixture to one string,
// which is compared whole or split into lines by this helper. report_of has to come first, since
// place adds a field relative to the start line that its section received in the layout. The
// splitter expects each line to end in a newline, as the fixture writes them. A form feed stays at
// the front of the first line of the next page, so expected lines for later pages begin with one.
// Each print works on a copy of the shared block, and nothing a job adds to its field table
// reaches the next print.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

TEST(ReportPrint, QuickSetupReportOfTheSample) {
  // Report A as the designer's quick setup saved it: COMPANY, CITY, BALANCE, SINCE.
  PrintFixture f;
  // The last letter of the extension is the report letter, and the fixture prints report A when
  // the request names none.
  std::filesystem::copy_file(test::source_path("tests/print/fixtures/CUSTOMER.RPA"), f.dir.path() / "CUSTOMER.RPA");
  EXPECT_EQ(f.print({}), test::read_host_file(test::source_path("tests/print/fixtures/customer_quick.txt")));
}

// Page header, titles, a group on ACTIVE with its header and footer (subtotal and count), the
// detail, a page footer and the summary (total and average), on pages of 20 lines.
ReportDefinition grouped_report(const PrintFixture& f) {
  // A section whose fields supply all its content still needs an empty string here: the number of
  // strings sets how many content lines the layout has, and a field can only be placed on one of
  // them.
  ReportDefinition r = report_of(60, {{section::page_header, 2, {"Customers by activity                            Page !Page"}},
                                      {section::titles, 2, {"No.    Company                  Balance"}},
                                      {section::group_header(1), 2, {"Active: "}},
                                      {section::detail, 2, {""}},
                                      {section::group_footer(1), 2, {"  Subtotal"}},
                                      {section::page_footer, 2, {"-- end of page --"}},
                                      {section::summary, 2, {"  Total"}}});
  r.level_count = 1;
  // The group breaks whenever ACTIVE changes from one record to the next, not once for each
  // distinct value, so the same value can head several groups.
  r.levels[1] = GroupLevel{f.field("ACTIVE"), 0, 0, 0};
  // "Active: " takes 8 columns, so the value starts at column 9.
  place(r, f.field("ACTIVE"), section::group_header(1), 1, 9, 1, 1);
  place(r, f.field("CUSTNO"), section::detail, 1, 1, 5, 5, 2);
  place(r, f.field("COMPANY"), section::detail, 1, 8, 20, 20);
  place(r, f.field("BALANCE"), section::detail, 1, 30, 10, 10, 2, 2, ",");
  // The section decides what a T covers: in the group footer it is the subtotal of the group, in
  // the summary the total of the report.
  place(r, f.field("BALANCE"), section::group_footer(1), 1, 30, 10, 10, 2, 2, ",", "T");
  place(r, f.field("CUSTNO"), section::group_footer(1), 1, 42, 3, 3, 2, 0, "N", "C");
  place(r, f.field("BALANCE"), section::summary, 1, 30, 10, 10, 2, 2, ",", "T");
  place(r, f.field("BALANCE"), section::summary, 1, 42, 10, 10, 2, 2, "N", "A");
  return r;
}

TEST(ReportPrint, GroupedReportOverTwoPages) {
  PrintFixture f;
  f.save(grouped_report(f));
  ReportRequest request;
  request.last_record = 12;
  request.page_length = 20;
  // The second active group adds up to 16,933.15 over 7 records, and 1,791.05 + 88.00 + 16,933.15
  // gives the total of 18,812.20. Divided by 12 records, that is the average of 1567.68. "Delta
  // Office Products" loses its last letter because the field is 20 columns wide.
  const std::string expected =
      "Customers by activity                            Page 1\n"
      "No.    Company                  Balance\n"
      "Active: T\n"
      "10001  Acme Hardware Supply    1,523.75\n"
      "10002  Bayside Marine              0.00\n"
      "10003  Cedar Valley Farms        312.40\n"
      "10004  Delta Office Product      -45.10\n"
      "  Subtotal                     1,791.05    4\n"
      "Active: F\n"
      "10005  Eastside Deli              88.00\n"
      "  Subtotal                        88.00    1\n"
      "Active: T\n"
      "10006  Foothill Nursery        1,210.50\n"
      "10007  Granite State Tools     2,045.00\n"
      "10008  Harbor Light Books         75.25\n"
      "10009  Ironwood Builders       9,870.60\n"
      "10010  Juniper Cafe                0.00\n"
      "10011  Keystone Printing         431.80\n"
      "10012  Lakeshore Motors        3,300.00\n"
      "-- end of page --\n"
      "\f"
      "Customers by activity                            Page 2\n"
      "No.    Company                  Balance\n"
      "  Subtotal                    16,933.15    7\n"
      "  Total                       18,812.20     1567.68\n"
      "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n"
      "-- end of page --\n";
  EXPECT_EQ(f.print(request), expected);
}

TEST(ReportPrint, ConditionRangeAndGroupPageOptions) {
  PrintFixture f;
  ReportDefinition r = grouped_report(f);
  r.levels[1].header_new_page = 1;  // every group on a page of its own
  r.levels[1].titles_reprint = 0;
  f.save(r);
  ReportRequest request;
  // A record prints only when it meets the condition and also lies in the range, so both limits
  // act together.
  request.where = "BALANCE > 1000";
  request.first_record = 5;
  request.last_record = 20;
  request.page_length = 20;
  std::vector<std::string> lines = lines_of(f.print(request));
  // Detail lines are picked out by the customer number, the only text that puts a 1 in the first
  // column; headings, subtotals and totals start with other characters.
  std::vector<std::string> details;
  for (const std::string& l : lines)
    if (l.size() > 5 && l[0] == '1') details.push_back(l.substr(0, 5));
  // Records 5 to 20 above 1000: 6, 7, 9, 12, 14, 16, 19.
  EXPECT_EQ(details, (std::vector<std::string>{"10006", "10007", "10009", "10012", "10014", "10016", "10019"}));
  // Record 17 is inactive (and below 1000); all selected are active: one group, one page.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "\fCustomers by activity                            Page 2"), 0);
}

// One placed field with one summary code is tried per case. An empty string in the expected lines
// is a detail line without a field, which still prints for its record.
struct SummaryCase {
  int section;
  const char* summary;
  std::vector<std::string> lines;  // the body, records 1 to 5 grouped on ACTIVE
};

class Summaries : public ::testing::TestWithParam<SummaryCase> {};

// The total is 1523.75 + 0 + 312.40 - 45.10 + 88.00 = 1879.05, and the average of five records is
// 375.81. Plain codes restart with each group in the detail and group footer, so record 5 shows
// 88.00, while the G forms run on: 1791.05, then 1879.05. In the summary, T1 gives the figure of
// the last group. The average of the first group is 1791.05 / 4 = 447.7625, printed as 447.76.
TEST_P(Summaries, PrintTheirFigures) {
  PrintFixture f;
  const SummaryCase& c = GetParam();
  // The dashes and equal signs mark which section a line came from. The footer prints after record
  // 4 and after record 5, because ACTIVE changes between them and the report then ends.
  ReportDefinition r = report_of(40, {{section::detail, 2, {""}},
                                      {section::group_footer(1), 2, {"--"}},
                                      {section::summary, 2, {"=="}}});
  // Without page breaks no padding or form feeds enter the output, and the lines can be compared
  // one for one.
  r.page_breaks = 0;
  r.level_count = 1;
  r.levels[1] = GroupLevel{f.field("ACTIVE"), 0, 0, 0};
  // The U code prints a value only when it changes, so it is tried on the logical field that the
  // report groups on; the other codes work on the balance.
  const int field = std::string_view(c.summary).substr(0, 1) == "U" ? f.field("ACTIVE") : f.field("BALANCE");
  // The figure is right-justified in columns 3 to 12, directly after the two marker characters.
  // Counts ignore the two decimals asked for and print as whole numbers.
  place(r, field, c.section, 1, 3, 10, 10, 2, 2, "N", c.summary);
  f.save(r);
  ReportRequest request;
  request.last_record = 5;
  EXPECT_EQ(lines_of(f.print(request)), c.lines) << c.summary << " in section " << c.section;
}

// Balances of records 1 to 5: 1523.75, 0, 312.40, -45.10 (active) and 88.00 (not active).
INSTANTIATE_TEST_SUITE_P(
    Codes, Summaries,
    ::testing::Values(
        SummaryCase{section::summary, "T", {"", "", "", "", "--", "", "--", "==   1879.05"}},
        SummaryCase{section::summary, "A", {"", "", "", "", "--", "", "--", "==    375.81"}},
        SummaryCase{section::summary, "B", {"", "", "", "", "--", "", "--", "==   1523.75"}},
        SummaryCase{section::summary, "S", {"", "", "", "", "--", "", "--", "==    -45.10"}},
        SummaryCase{section::summary, "C", {"", "", "", "", "--", "", "--", "==         5"}},
        SummaryCase{section::summary, "T1", {"", "", "", "", "--", "", "--", "==     88.00"}},
        SummaryCase{section::summary, "TP", {"", "", "", "", "--", "", "--", "==   1879.05"}},
        SummaryCase{section::group_footer(1), "T", {"", "", "", "", "--   1791.05", "", "--     88.00", "=="}},
        SummaryCase{section::group_footer(1), "TG", {"", "", "", "", "--   1791.05", "", "--   1879.05", "=="}},
        SummaryCase{section::group_footer(1), "A", {"", "", "", "", "--    447.76", "", "--     88.00", "=="}},
        SummaryCase{section::detail, "T", {"     1523.75", "     1523.75", "     1836.15", "     1791.05", "--",
                                           "       88.00", "--", "=="}},
        SummaryCase{section::detail, "CG", {"           1", "           2", "           3", "           4", "--",
                                            "           5", "--", "=="}},
        SummaryCase{section::detail, "V", {"     1523.75", "        0.00", "      312.40", "      -45.10", "--",
                                           "       88.00", "--", "=="}},
        SummaryCase{section::detail, "U", {"           T", "", "", "", "--", "           F", "--", "=="}}));

// A text field shown once: the three Californian customers show their state on the first line
// only, in the case the field's option asks for.
TEST(ReportPrint, AUniqueTextShowsOnceInItsCase) {
  PrintFixture f;
  ReportDefinition r = report_of(40, {{section::detail, 2, {""}}});
  r.page_breaks = 0;
  // The L format turns "CA" into "ca", and U leaves the columns blank while the value repeats
  // among the selected records, so the customer number stays in column 5.
  place(r, f.field("STATE"), section::detail, 1, 1, 2, 2, 0, 0, "L", "U");
  place(r, f.field("CUSTNO"), section::detail, 1, 5, 5, 5);
  f.save(r);
  ReportRequest request;
  // No record range is given, so the condition alone picks the records from the whole file.
  request.where = "STATE = \"CA\"";
  EXPECT_EQ(lines_of(f.print(request)), (std::vector<std::string>{"ca  10018", "    10022", "    10024"}));
}

TEST(ReportPrint, TotalsAgreeWithAnIndependentReader) {
  // The comparison needs Python with the dbfread module; where the import fails, the test is
  // skipped and not failed.
  if (std::system("/usr/bin/python3 -c 'import dbfread' 2>/dev/null") != 0) GTEST_SKIP() << "python3-dbfread missing";
  PrintFixture f;
  // Option 0 leaves the detail section out of the layout, which makes the summary the first
  // printed line.
  ReportDefinition r = report_of(80, {{section::detail, 0, {""}}, {section::summary, 2, {""}}});
  r.page_breaks = 0;
  for (const char* code : {"T", "A", "B", "S", "C"}) {
    // Each figure takes 13 columns and one blank, so the position of the code in "TABSC" gives
    // columns 1, 15, 29, 43 and 57. The script below pads its figures in the same way, and the
    // code order must match its sum, average, maximum, minimum and count.
    const int column = 1 + 14 * static_cast<int>(std::string_view("TABSC").find(code[0]));
    place(r, f.field("BALANCE"), section::summary, 1, column, 13, 13, 2, 2, "N", code);
  }
  f.save(r);
  const std::string ours = lines_of(f.print({}))[0];
  const std::string script =
      "import dbfread\n"
      "b=[r['BALANCE'] for r in dbfread.DBF('" + (f.dir.path() / "CUSTOMER.DBF").string() + "')]\n"
      "print(''.join(('%.2f' % v).rjust(13) + ' ' for v in (sum(b), sum(b)/len(b), max(b), min(b))) + "
      "str(len(b)).rjust(13))\n";
  // The stream is a temporary that closes at the end of this statement, so the script is complete
  // on disk before it is run.
  std::ofstream(f.dir.path() / "sum.py") << script;
  FILE* p = ::popen(("/usr/bin/python3 " + (f.dir.path() / "sum.py").string()).c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buffer[256] = {};
  // When nothing can be read the result stays empty, and the comparison then fails.
  std::string theirs = std::fgets(buffer, sizeof buffer, p) ? buffer : "";
  ::pclose(p);
  while (!theirs.empty() && (theirs.back() == '\n' || theirs.back() == ' ')) theirs.pop_back();
  EXPECT_EQ(ours, theirs);
}

TEST(ReportPrint, LongValuesWrapAndWideNumbersAreMarked) {
  PrintFixture f;
  // The fixed text belongs to the first printed row of its content line. The second content line
  // waits until the longest field of the first has finished wrapping, which takes three rows here.
  ReportDefinition r = report_of(40, {{section::detail, 2, {"|", "after"}}});
  r.page_breaks = 0;
  // The value may be 30 characters long but the window is 9, and "Acme Hardware" needs 13, so each
  // word lands on its own row.
  place(r, f.field("COMPANY"), section::detail, 1, 3, 30, 9);                   // wraps at blanks
  // A number is not wrapped or cut like text: when it does not fit, asterisks fill its 6 columns.
  place(r, f.field("BALANCE"), section::detail, 1, 14, 6, 6, 2, 2);            // 1523.75 needs 7
  place(r, f.field("NOTES"), section::detail, 2, 20, 60, 20, 0, 0, "N", "V");  // memo, hard breaks
  f.save(r);
  ReportRequest request;
  request.last_record = 1;
  EXPECT_EQ(lines_of(f.print(request)),
            (std::vector<std::string>{"| Acme       ******", "  Hardware", "  Supply",
                                      "after              Pays within 10 days.", "                   Ask for Ann before",
                                      "                   noon."}));
}

TEST(ReportPrint, SuppressedBlankLinesAndABlankLineEveryTwoRecords) {
  PrintFixture f;
  ReportDefinition r = report_of(40, {{section::detail, 2, {"", ""}}});
  r.page_breaks = 0;
  r.suppress_blank_lines = 1;
  // The blank line counts printed records and not record numbers: it follows records 2 and 3, and
  // none comes after record 4, where the report ends.
  r.blank_line_every = 2;
  place(r, f.field("CUSTNO"), section::detail, 1, 1, 5, 5);
  place(r, f.field("NOTES"), section::detail, 2, 1, 20, 20);  // most records have no memo
  f.save(r);
  ReportRequest request;
  request.first_record = 2;
  request.last_record = 4;
    // 10002 has no memo: its second line goes; the others' memos are cut to 20 characters.
  EXPECT_EQ(lines_of(f.print(request)), (std::vector<std::string>{"10002", "10003", "Seasonal orders: spr", "",
                                                                  "10004", "Credit note outstand"}));
}

TEST(ReportPrint, BrokenFieldsPrintMarkedWithWarnings) {
  PrintFixture f;
  ReportDefinition r = report_of(40, {{section::detail, 2, {""}}});
  r.page_breaks = 0;
  // A computed field whose equation names a field this database does not have.
  const int n = f.p.shared.field_count + 1;
  // The table entry is made by hand so that the definition can be saved with this field; the name
  // turns up again in the warning.
  f.p.shared.field_name[static_cast<std::size_t>(n)] = "GONE";
  f.p.shared.field_type[static_cast<std::size_t>(n)] = 'N';
  f.p.shared.field_length[static_cast<std::size_t>(n)] = 8;
  r.computed_count = 1;
  // The explicit length of 10 is needed because the bytes contain zeros, at which a plain C string
  // would stop.
  r.computed[1] = ComputedField{"OLDFIELD*2", std::string("\xF3\x00\x00\x00\x00\x00\x00\x00\x00\x81", 10)};
  place(r, n, section::detail, 1, 1, 4, 4);
  place(r, 0, section::detail, 1, 10, 3, 3);  // a field removed by a reconfiguration
  f.save(r);
  ReportRequest request;
  request.last_record = 1;
  std::vector<std::string> warnings;
  // Each mark is as long as its field, 4 and 3 characters, and keeps its column, so one broken
  // field does not shift the others.
  EXPECT_EQ(lines_of(f.print(request, &warnings)), (std::vector<std::string>{"????     ???"}));
  // The size is asserted first, because the checks below index both warnings.
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[0].find("GONE no longer compiles (Error : Illegal/No operand found)"), std::string::npos);
  // The number in the warning counts the fields placed on the report from 1, not the fields of the
  // database.
  EXPECT_NE(warnings[1].find("Report field 2 names no field"), std::string::npos);
}

// A condition on a computed field that no longer compiles has no value: the old code kept in
// the report file is not run, every record is left out, and that is said once.
TEST(ReportPrint, AConditionOnABrokenComputedFieldLeavesRecordsOutWithOneWarning) {
  PrintFixture f;
  ReportDefinition r = report_of(40, {{section::detail, 2, {""}}});
  r.page_breaks = 0;
  const int n = f.p.shared.field_count + 1;
  f.p.shared.field_name[static_cast<std::size_t>(n)] = "TWICE";
  f.p.shared.field_type[static_cast<std::size_t>(n)] = 'N';
  f.p.shared.field_length[static_cast<std::size_t>(n)] = 10;
  r.computed_count = 1;
  const ExpressionContext ctx{f.p.shared, 0, Date{1990, 6, 15}};
  r.computed[1] = ComputedField{"OLDFIELD*2", compile_equation(ctx, "BALANCE*2").code};
  place(r, f.field("CUSTNO"), section::detail, 1, 1, 5, 5);
  f.save(r);
  ReportRequest request;
  request.where = "TWICE > 0";
  request.last_record = 5;
  std::vector<std::string> warnings;
  EXPECT_EQ(f.print(request, &warnings), "");
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[0].find("TWICE no longer compiles"), std::string::npos) << warnings[0];
  EXPECT_EQ(warnings[1], "The condition cannot be evaluated on record 1 (and perhaps others): such records are left out");
}

TEST(ReportPrint, AMemoPastTheEndIsMarked) {
  PrintFixture f;
  // The memo references (NOTES, the last field) of records 1 and 2 moved past the end of the
  // memo file: one cause, one warning.
  const auto header = 32 + 13 * 32 + 1;
  std::fstream dbf(f.dir.path() / "CUSTOMER.DBF", std::ios::in | std::ios::out | std::ios::binary);
  for (int record = 0; record < 2; ++record) {
    dbf.seekp(header + 165 * record + 155);
    dbf.write("    999999", 10);
  }
  dbf.close();
  ReportDefinition r = report_of(40, {{section::detail, 2, {""}}});
  r.page_breaks = 0;
  place(r, f.field("NOTES"), section::detail, 1, 1, 20, 20);
  f.save(r);
  ReportRequest request;
  request.last_record = 2;
  std::vector<std::string> warnings;
  EXPECT_EQ(lines_of(f.print(request, &warnings)), (std::vector<std::string>{"<memo missing>", "<memo missing>"}));
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("past the end of the memo file"), std::string::npos);
}

TEST(ReportPrint, RefusalsBeforeAnyPage) {
  struct Refusal {
    const char* letter;
    const char* where;
    bool truncate;
    const char* message;
  };
  for (const Refusal& c : std::vector<Refusal>{
           {"B", "", false, "report B does not exist"},
           {"A", "BALANCE +", false, "the condition does not compile: Error : Too few operands/arguments"},
           {"A", "BALANCE", false, "the condition must be a logical equation"},
           {"A", "", true, "the data file is shorter than its header says"},
           // What the definition gets wrong is named before what the data file does.
           {"A", "BALANCE +", true, "the condition does not compile"}}) {
    PrintFixture f;
    // The definition is saved as report A, which is why the case asking for B finds none.
    f.save(report_of(40, {{section::detail, 2, {"x"}}}));
    // The cut keeps the 449 bytes of header whole and removes records from the end, so the header
    // promises more than the file holds. It happens after the fixture has opened the database,
    // which leaves the check to the print job.
    if (c.truncate) std::filesystem::resize_file(f.dir.path() / "CUSTOMER.DBF", 449 + 200 * 10);
    ReportRequest request;
    request.letter = c.letter;
    request.where = c.where;
    try {
      f.print(request);
      // ADD_FAILURE records the failure and lets the loop go on, so the remaining cases are still
      // tried.
      ADD_FAILURE() << c.message;
    } catch (const PrintError& e) {
      EXPECT_NE(e.message.find(c.message), std::string::npos) << e.message;
    }
  }
}

TEST(ReportPrint, DateCommandsPageNumbersAndWidths) {
  PrintFixture f;
  // The digit after !Date picks the date format of the same number: 1 gives 06-15-1990, 3 gives 15
  // June 1990 and 4 gives June 15, 1990.
  ReportDefinition r = report_of(240, {{section::page_header, 2, {"!Date1 !Date3 !Date4 p!Page"}},
                                       {section::detail, 2, {""}}});
  // A field of 21 characters from column 220 ends at 220 + 21 - 1 = 240, the last column of the
  // report.
  place(r, f.field("COMPANY"), section::detail, 1, 220, 21, 21);  // up to column 240
  f.save(r);
  ReportRequest request;
  request.last_record = 4;
  // Three lines hold the header and two records, so four records make two pages and record 3
  // becomes the fifth line.
  request.page_length = 3;
  std::vector<std::string> lines = lines_of(f.print(request));
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[0], "06-15-1990 15 June 1990 June 15, 1990 p1");
  EXPECT_EQ(lines[1], std::string(219, ' ') + "Acme Hardware Supply");
  EXPECT_EQ(lines[4], std::string(219, ' ') + "Cedar Valley Farms");
  EXPECT_EQ(lines[5], std::string(219, ' ') + "Delta Office Products");  // 240 columns: nothing cut
  // The form feed and the page number of 2 both belong to the first line of the second page.
  EXPECT_EQ(lines[3], "\f06-15-1990 15 June 1990 June 15, 1990 p2");
}

// A footer, the page footer and the summary close what was printed: they show the record
// printed last, never the one read ahead (the next group's first record, the next page's first,
// or a record the condition leaves out after the last one printed).
TEST(ReportPrint, ClosingBandsShowTheRecordPrintedLast) {
  PrintFixture f;
  ReportDefinition r = report_of(40, {{section::detail, 2, {""}},
                                      {section::group_footer(1), 2, {"end"}},
                                      {section::page_footer, 2, {"pf"}},
                                      {section::summary, 2, {"sum"}}});
  r.level_count = 1;
  r.levels[1] = GroupLevel{f.field("ACTIVE"), 0, 0, 0};
  place(r, f.field("COMPANY"), section::detail, 1, 1, 20, 20);
  for (int s : {section::group_footer(1), section::page_footer, section::summary})
    place(r, f.field("COMPANY"), s, 1, 5, 20, 20);
  f.save(r);
  ReportRequest request;
  request.where = "BALANCE > 80";  // of records 1 to 8: 1, 3, 5 (inactive), 6, 7; not 8
  request.last_record = 8;
  request.page_length = 7;
  EXPECT_EQ(f.print(request),
            "Acme Hardware Supply\n"
            "Cedar Valley Farms\n"
            "end Cedar Valley Farms\n"
            "Eastside Deli\n"
            "end Eastside Deli\n"
            "Foothill Nursery\n"
            "pf  Foothill Nursery\n"
            "\f"
            "Granite State Tools\n"
            "end Granite State Tools\n"
            "sum Granite State Tools\n"
            "\n\n\n"
            "pf  Granite State Tools\n");
}

// Without page breaks the report is one long page: a group header "on a new page" starts
// nothing, so every sheet is as long as the page, in the text and the PDF alike, and the
// page header stands once at the top.
TEST(ReportPrint, WithoutPageBreaksAGroupStartsNoSheet) {
  PrintFixture f;
  ReportDefinition r = report_of(40, {{section::page_header, 2, {"Customers"}},
                                      {section::group_header(1), 2, {"Active:"}},
                                      {section::detail, 2, {""}}});
  r.page_breaks = 0;
  r.level_count = 1;
  r.levels[1] = GroupLevel{f.field("ACTIVE"), 0, 1, 1};
  place(r, f.field("ACTIVE"), section::group_header(1), 1, 9, 1, 1);
  place(r, f.field("COMPANY"), section::detail, 1, 1, 20, 20);
  f.save(r);
  SharedBlock shared = f.p.shared;
  ReportRequest request;
  request.letter = "A";
  request.last_record = 12;
  request.page_length = 5;
  ReportJob job(f.p.dos, shared, request, Date{1990, 6, 15}, "12:00:00");
  PageCollector pages;
  job.run(pages);
  // 1 + 12 records + 3 group headers (T, F, T) = 16 lines: sheets of 5, 5, 5, 1.
  ASSERT_EQ(pages.pages.size(), 4u);
  for (std::size_t i = 0; i + 1 < pages.pages.size(); ++i) EXPECT_EQ(pages.pages[i].lines.size(), 5u) << i;
  EXPECT_EQ(pages.pages[0].lines[0], "Customers");
  EXPECT_EQ(pages.pages[1].lines[1], "Active: F");
  EXPECT_EQ(pages.pages[3].lines, (std::vector<std::string>{"Lakeshore Motors"}));
}

// The extended format and the sign after the number keep a blank where positives have no sign,
// so that right-justified digits stand in the same columns as the negatives'.
TEST(ReportPrint, ExtendedAndSignAfterNumbersLineUpRightJustified) {
  PrintFixture f;
  ReportDefinition r = report_of(40, {{section::detail, 2, {"           |           |"}}});
  r.page_breaks = 0;
  place(r, f.field("BALANCE"), section::detail, 1, 1, 10, 10, 2, 2, "X");
  place(r, f.field("BALANCE"), section::detail, 1, 13, 10, 10, 2, 2, "N-");
  f.save(r);
  ReportRequest request;
  request.first_record = 3;
  request.last_record = 4;
  EXPECT_EQ(lines_of(f.print(request)), (std::vector<std::string>{"   312.40  |   312.40  |",
                                                                  "   (45.10) |    45.10- |"}));
}

TEST(ReportPrint, AWidthTheDesignerNeverWritesIsADamagedFile) {
  for (int width : {39, 241, 999}) {
    PrintFixture f;
    ReportDefinition r = report_of(40, {{section::detail, 2, {"x"}}});
    r.width = width;
    f.save(r);
    try {
      f.print({});
      ADD_FAILURE() << width;
    } catch (const PrintError& e) {
      EXPECT_NE(e.message.find("report A is damaged"), std::string::npos) << width << ": " << e.message;
    }
  }
}

// A condition that compares a division by zero has no TRUE or FALSE: those records are left
// out, with one warning naming the condition.
TEST(ReportPrint, AConditionThatDividesByZeroWarnsOnce) {
  PrintFixture f;
  ReportDefinition r = report_of(40, {{section::detail, 2, {""}}});
  r.page_breaks = 0;
  place(r, f.field("CUSTNO"), section::detail, 1, 1, 5, 5);
  f.save(r);
  ReportRequest request;
  request.where = "100 / BALANCE > 1";  // records 2 and 10 have a balance of 0
  request.last_record = 12;
  std::vector<std::string> warnings;
  EXPECT_EQ(lines_of(f.print(request, &warnings)), (std::vector<std::string>{"10005", "10008"}));
  EXPECT_EQ(warnings, (std::vector<std::string>{"The condition 100 / BALANCE > 1 divides by zero or overflows on "
                                                "record 2 (and perhaps others): such records are left out"}));
}

}  // namespace
// Page 1 shows a one-line report header where later pages show a four-line page header: the
// page must hold the taller top too, or the second page would never find room for a record.
TEST(ReportPrint, ThePageHoldsTheTallestTopOfAnyPage) {
  PrintFixture f;
  ReportDefinition r = report_of(40, {{section::report_header, 2, {"Customers"}},
                                      {section::page_header, 2, {"h1", "h2", "h3", "h4"}},
                                      {section::detail, 2, {""}}});
  place(r, f.field("COMPANY"), section::detail, 1, 1, 21, 21);
  f.save(r);
  ReportRequest request;
  request.last_record = 5;
  // Four lines would be used up by the page header alone. The job raises the length to 5, which
  // leaves one line for a record.
  request.page_length = 4;
  std::vector<std::string> warnings;
  std::vector<std::string> lines = lines_of(f.print(request, &warnings));
  // Page 1 has the report header and four records, page 2 the four header lines and the fifth
  // record: five lines each.
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], "Customers");
  EXPECT_EQ(lines[4], "Delta Office Products");
  EXPECT_EQ(lines[5], "\fh1");
  EXPECT_EQ(lines[8], "h4");
  EXPECT_EQ(lines[9], "Eastside Deli");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "The page is too short for the headers and footers: pages of 5 lines are printed");
}

TEST(ReportPrint, Cp1251TextOfARealFilePrintsInCyrillic) {
  // A file from elsewhere: a long host name (opened under its alias) whose header names no code
  // page; the user names 1251.
  PrintFixture f({"tests/fixtures/dbf/INNAKLKVT20180904.dbf", "tests/fixtures/dbf/INNAKLKVT20180904.dbt"});
  ReportDefinition r = report_of(40, {{section::detail, 1, {""}}});
  r.page_breaks = 0;
  // The name is stored in single-byte characters, so the 30 columns are counted in characters and
  // not in the UTF-8 bytes of the printed text.
  place(r, f.field("VO"), section::detail, 1, 1, 30, 30);
  f.save(r);
  ReportRequest request;
  request.last_record = 1;
  // The code page in the request decides how the bytes of the file are decoded; the output
  // compared below is UTF-8.
  request.code_page = 1251;
  EXPECT_EQ(lines_of(f.print(request)), (std::vector<std::string>{"\u0413.\u0412.\u0413\u0438\u0440\u0438\u0447"}));
  request.code_page = 0;  // CP437: the same bytes are other characters
  EXPECT_NE(lines_of(f.print(request)), (std::vector<std::string>{"\u0413.\u0412.\u0413\u0438\u0440\u0438\u0447"}));
}


// Lines of plain ASCII are built as bytes, the others as characters: a table of records whose
// lines take either way or switch between them prints the same as with every line built as
// characters, in CP437 and in code pages whose upper half differs.
TEST(ReportPrint, LinesBuiltAsBytesPrintAsLinesBuiltAsCharacters) {
  struct Row {
    const char* what;
    std::string name, note;
    const char* amount;
  };
  const std::vector<Row> rows = {
      {"plain ASCII", "Plain name", "short note", "12.50"},
      {"the same name again (U shows it once)", "Plain name", "", "1.00"},
      {"CP437 box characters", "\xDA\xC4\xC4\xBF \xB3" "box\xB3", "\xC0\xC4\xD9", "0.00"},
      {"a code page's letters", "Caf\x82 M\x81ller \xE9t\xE9", "na\xEFve \xFC", "-3.25"},
      {"printer control bytes", "\x1B(s3B bold\x0C", "bell\x07", "4.00"},
      {"the DEL byte (a house in CP437)", "del\x7F" "e here", "\x7F", "8.00"},
      {"NUL bytes print as blanks", std::string("ab\0\0cd", 6), std::string("\0\0", 2), "5.00"},
      {"a note wrapped at words", "Wrapped", "a long note that wraps at words", "6.00"},
      {"a wrapped note with letters", "Wrapped", "na\xEFve caf\x82 wraps \xE9 here", "7.00"},
      {"blank fields", "", "", ""},
      {"a name filling its window", "ABCDEFGHIJKLMNOPQRST", "x", "99999.99"},
  };
  PrintFixture f;
  const std::filesystem::path dbf = f.dir.path() / "LINES.DBF";
  db::DbfTable::create(dbf, {{"NAME", 'C', 20, 0}, {"NOTE", 'C', 32, 0}, {"AMOUNT", 'N', 8, 2}}, {1990, 1, 1});
  {
    auto t = db::DbfTable::open(dbf, db::DbfTable::Access::read_append);
    for (const Row& r : rows) {
      char amount[9];
      std::snprintf(amount, sizeof amount, "%8s", r.amount);
      std::string rec = r.name;
      rec.resize(20, ' ');
      std::string note = r.note;
      note.resize(32, ' ');
      t.append(rec + note + amount);
    }
    t.close();
  }
  open_database(f.p, dbf.string());
  ReportDefinition r = report_of(60, {{section::page_header, 2, {"\xC9\xCD Lines \xCD\xBB page !Page", "Plain top"}},
                                      {section::titles, 2, {"Name                 Amount   Note"}},
                                      {section::detail, 2, {"", "\xB3"}},
                                      {section::summary, 2, {"Total !Page"}}});
  place(r, f.field("NAME"), section::detail, 1, 1, 20, 20);
  place(r, f.field("AMOUNT"), section::detail, 1, 22, 8, 8, 2, 2, ",");
  place(r, f.field("NOTE"), section::detail, 1, 32, 32, 12);           // wraps at words
  place(r, f.field("NAME"), section::detail, 1, 55, 20, 20);           // cut at the report's width
  place(r, f.field("NAME"), section::detail, 2, 3, 20, 24, 1, 0, "C", "U");  // centred, upper case, once
  place(r, f.field("NOTE"), section::detail, 2, 28, 32, 32, 2, 0, "W");      // right, words capitalised
  place(r, f.field("AMOUNT"), section::summary, 1, 22, 8, 10, 2, 2, ",", "T");
  ReportRequest request;
  request.page_length = 12;  // several pages: headers with commands on each
  for (const int suppress : {0, 1}) {
    r.suppress_blank_lines = suppress;
    f.save(r);
    for (const int page : {437, 850, 1252}) {
      SCOPED_TRACE("code page " + std::to_string(page) + (suppress ? ", blank lines suppressed" : ""));
      request.code_page = page;
      request.plain_lines_as_bytes = false;
      const std::vector<std::string> as_characters = lines_of(f.print(request));
      request.plain_lines_as_bytes = true;
      const std::vector<std::string> as_bytes = lines_of(f.print(request));
      ASSERT_EQ(as_bytes.size(), as_characters.size());
      for (std::size_t i = 0; i < as_bytes.size(); ++i) EXPECT_EQ(as_bytes[i], as_characters[i]) << "line " << i + 1;
      // The comparison has something to compare: the first lines as they should read.
      EXPECT_EQ(as_bytes[0], "\u2554\u2550 Lines \u2550\u2557 page 1");
      EXPECT_EQ(as_bytes[3], "Plain name              12.50  short note             Plain");
    }
  }
}

}  // namespace kv
