// Records printed through a form by its print definition.
#include <gtest/gtest.h>

#include <fstream>

#include "expr/equation_parser.hpp"
#include "form/form_file.hpp"
#include "print/form_printer.hpp"
#include "print_fixture.hpp"

namespace kv {
namespace {

using test::PrintFixture;

// Forms are built in memory, written to disk under a letter, and printed by a request that names
// only that letter, so the write has to come before the print. The items made here sit on form
// page 1 with a window equal to their length, which keeps each value on one row. The printing
// helper returns all pages as one string with a form feed between them. Blank-row suppression is
// also checked directly, without a form file.
FormItem one_row(int row, int column, int field, int length) {
  FormItem it;
  it.page = 1;
  it.row = row;
  it.column = column;
  it.field_number = field;
  it.length = it.window = length;
  it.format = "N";
  return it;
}

std::string printed(PrintFixture& f, const FormRequest& r, FormOutcome* outcome = nullptr) {
  PageCollector pages;
  FormOutcome o = run_form_print(f.p.dos, f.p.shared, r, Date{1990, 6, 15}, "12:00:00", pages);
  if (outcome) *outcome = o;
  std::string text;
  for (std::size_t i = 0; i < pages.pages.size(); ++i) {
    if (i > 0) text += '\f';
    for (const std::string& l : pages.pages[i].lines) text += l + "\n";
  }
  return text;
}

TEST(FormPrint, RecordsPerPageHeadingsNumbersSpacingAndSuppressedBlankLines) {
  PrintFixture f;
  FormDefinition form = new_form();
  // The text is indexed by page and row, both from 1. "Customer:" takes 9 columns, so its field
  // starts at column 11, after one blank.
  form.page_text[1][1] = "Customer:";
  form.page_text[1][3] = "City:";
  form.item_count = 2;
  form.items[1] = one_row(1, 11, f.field("COMPANY"), 20);
  form.items[2] = one_row(3, 7, f.field("CITY"), 16);
  form.records_per_page = 2;
  form.header_lines = 1;
  form.main_heading = "Customers";
  form.spaces_between_records = 1;
  // Row 2 of the form holds neither text nor a field; this setting removes it, and the City line
  // follows the Customer line directly.
  form.suppress_blank_within = 1;
  form.suppress_blank_at_end = 1;
  write_form_file(f.p.dos, f.p.shared, form, "A");
  FormRequest r;
  r.letter = "A";
  r.records.last_record = 3;
  // The heading line is 80 columns: 35 + 9 + 30 + 6, with the title centred and the page number at
  // the right edge.
  const std::string top1 = std::string(35, ' ') + "Customers" + std::string(30, ' ') + "Page 1\n\n";
  const std::string top2 = std::string(35, ' ') + "Customers" + std::string(30, ' ') + "Page 2\n\n";
  // The blank line separates the two records of page 1, but none follows the last record on a
  // page.
  EXPECT_EQ(printed(f, r), top1 +
                               "Record 1\nCustomer: Acme Hardware Supply\nCity: Springfield\n\n"
                               "Record 2\nCustomer: Bayside Marine\nCity: Portland\n\f" +
                               top2 + "Record 3\nCustomer: Cedar Valley Farms\nCity: Ames\n");
}

TEST(FormPrint, BlankRowsAreKeptOrSuppressedAsTheDefinitionSays) {
  // The blank row is made of two spaces, so a row counts as blank by its content and not by having
  // no characters.
  const std::u32string x = U"x", b = U"  ";
  const std::vector<std::u32string> rows = {b, x, b, x, b, b};
  struct Case {
    bool within, at_end;
    std::vector<std::u32string> want;
  } cases[] = {
      {false, false, rows},
      {false, true, {b, x, b, x}},
      {true, false, {x, x, b, b}},
      {true, true, {x, x}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(suppress_blank_rows(rows, c.within, c.at_end), c.want) << c.within << c.at_end;
}

TEST(FormPrint, AFieldThatIsGoneIsMarkedAndAMissingFormNamed) {
  PrintFixture f;
  FormDefinition form = new_form();
  form.item_count = 1;
  // Field number 0 names no field, so the item prints as question marks over its length of 6.
  form.items[1] = one_row(1, 1, 0, 6);
  form.print_page_numbers = 0;
  form.print_record_numbers = 0;
  write_form_file(f.p.dos, f.p.shared, form, "B");
  FormRequest r;
  r.letter = "B";
  r.records.last_record = 1;
  FormOutcome o;
  EXPECT_EQ(printed(f, r, &o), "??????\n");
  ASSERT_FALSE(o.warnings.empty());
  // No form was written under C, so the job must throw and name the file it looked for.
  r.letter = "C";
  try {
    printed(f, r);
    FAIL() << "printed a form that does not exist";
  } catch (const PrintError& e) {
    EXPECT_NE(e.message.find("CUSTOMER.IFC"), std::string::npos) << e.message;
  }
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// Pages follow the page length as a report's do: a record that does not fit what is left
// starts the next page, one taller than a page runs on, and the writers learn the length.
TEST(FormPrint, PagesFollowThePageLength) {
  PrintFixture f;
  FormDefinition form = new_form();  // page numbers, record numbers, 2 blank lines between
  form.page_text[1][22] = "end";
  form.item_count = 1;
  form.items[1] = one_row(1, 1, f.field("COMPANY"), 20);
  form.records_per_page = 3;
  form.suppress_blank_at_end = 0;
  write_form_file(f.p.dos, f.p.shared, form, "A");
  struct Case {
    int page_length;
    std::vector<std::size_t> page_sizes;  // a record is 1 + 22 lines, the top 2
  } cases[] = {
      {66, {50, 50}},          // 2 + 23 + 2 + 23: a third would need 75
      {30, {25, 25, 25, 25}},  // one a page
      {20, {20, 7, 20, 7, 20, 7, 20, 7}},  // each runs on to a second page, under the top again
  };
  for (const Case& c : cases) {
    FormRequest r;
    r.letter = "A";
    r.records.last_record = 4;
    r.page_length = c.page_length;
    PageCollector pages;
    run_form_print(f.p.dos, f.p.shared, r, Date{1990, 6, 15}, "12:00:00", pages);
    EXPECT_EQ(pages.setup.page_length, c.page_length);
    std::vector<std::size_t> sizes;
    for (const PrintedPage& page : pages.pages) sizes.push_back(page.lines.size());
    EXPECT_EQ(sizes, c.page_sizes) << c.page_length;
    ASSERT_GE(pages.pages.size(), 2u);
    EXPECT_EQ(pages.pages[1].lines[0], std::string(74, ' ') + "Page 2") << c.page_length;
  }
}

// Items by their kind: a number justified left drops its leading blanks; a number in a block
// stands on its first row; a one-row memo shows as much as its length holds; and a block
// whose value is empty blanks the page text under it, as a short value does.
TEST(FormPrint, ItemsPrintByTheirKind) {
  PrintFixture f;
  FormDefinition form = new_form();
  form.print_page_numbers = 0;
  form.print_record_numbers = 0;
  form.spaces_between_records = 0;
  form.suppress_blank_at_end = 0;
  form.records_per_page = 2;
  form.page_text[1][1] = "           |";
  form.page_text[1][3] = "########";
  for (int row : {6, 7, 8}) form.page_text[1][static_cast<std::size_t>(row)] = "##########";
  form.item_count = 4;
  form.items[1] = one_row(1, 1, f.field("BALANCE"), 10);  // left
  form.items[2] = one_row(2, 1, f.field("BALANCE"), 10);
  form.items[2].window = 8;  // a block of 2 rows
  form.items[2].justification = 2;
  form.items[3] = one_row(4, 1, f.field("NOTES"), 40);
  form.items[4] = one_row(6, 1, f.field("NOTES"), 30);
  form.items[4].window = 10;  // a block of 3 rows
  for (int i : {1, 2}) form.items[static_cast<std::size_t>(i)].decimals = 2;
  write_form_file(f.p.dos, f.p.shared, form, "A");
  FormRequest r;
  r.letter = "A";
  r.records.last_record = 2;  // record 2 has no memo
  const std::vector<std::string> lines = lines_of(printed(f, r));
  ASSERT_EQ(lines.size(), 44u);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 8),
            (std::vector<std::string>{"1523.75    |", " 1523.75", "", "Pays within 10 days. Ask for Ann before", "",
                                      "Pays", "within 10", "days."}));
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 22, lines.begin() + 30),
            (std::vector<std::string>{"0.00       |", "    0.00", "", "", "", "", "", ""}));
}

TEST(FormPrint, NoRecordSelectedPrintsTheHeadingsWithAWarning) {
  PrintFixture f;
  FormDefinition form = new_form();
  form.header_lines = 1;
  form.main_heading = "Customers";
  form.item_count = 1;
  form.items[1] = one_row(1, 1, f.field("COMPANY"), 20);
  write_form_file(f.p.dos, f.p.shared, form, "A");
  FormRequest r;
  r.letter = "A";
  r.records.where = "BALANCE > 100000";
  FormOutcome o;
  EXPECT_EQ(printed(f, r, &o), std::string(35, ' ') + "Customers" + std::string(30, ' ') + "Page 1\n\n");
  EXPECT_EQ(o.warnings, (std::vector<std::string>{"No record is selected: only the headings are printed"}));
}

// A computed field whose equation no longer compiles gives no value, also to the condition:
// its old compiled code kept in the file is not run, and the records are left out.
TEST(FormPrint, AConditionOnAComputedFieldThatNoLongerCompilesLeavesRecordsOut) {
  PrintFixture f;
  FormDefinition form = new_form();
  form.computed_count = 1;
  const ExpressionContext ctx{f.p.shared, 0, Date{1990, 6, 15}};
  form.computed[1] = FormComputedField{"TWICE", 10, 'N', 2, "OLDFIELD*2", compile_equation(ctx, "BALANCE*2").code};
  form.item_count = 1;
  form.items[1] = one_row(1, 1, f.field("COMPANY"), 20);
  write_form_file(f.p.dos, f.p.shared, form, "A");
  FormRequest r;
  r.letter = "A";
  r.records.where = "TWICE > 0";
  r.records.last_record = 3;
  FormOutcome o;
  printed(f, r, &o);
  EXPECT_EQ(o.records_printed, 0u);
  ASSERT_EQ(o.warnings.size(), 3u);
  EXPECT_NE(o.warnings[0].find("TWICE no longer compiles"), std::string::npos) << o.warnings[0];
  EXPECT_NE(o.warnings[1].find("The condition cannot be evaluated on record 1"), std::string::npos) << o.warnings[1];
}

// Records 1 and 2 with their memo references past the end of the memo file: one cause, one
// warning, naming the first record.
TEST(FormPrint, OneWarningACause) {
  PrintFixture f;
  std::fstream dbf(f.dir.path() / "CUSTOMER.DBF", std::ios::in | std::ios::out | std::ios::binary);
  for (int record = 0; record < 2; ++record) {
    dbf.seekp(449 + 165 * record + 155);
    dbf.write("    999999", 10);
  }
  dbf.close();
  FormDefinition form = new_form();
  form.item_count = 1;
  form.items[1] = one_row(1, 1, f.field("NOTES"), 20);
  write_form_file(f.p.dos, f.p.shared, form, "A");
  FormRequest r;
  r.letter = "A";
  r.records.last_record = 3;
  FormOutcome o;
  printed(f, r, &o);
  EXPECT_EQ(o.warnings, (std::vector<std::string>{"Record 1: a memo lies past the end of the memo file"}));
}

// A damaged file is named with the line at fault; a field that is gone with its name and the form.
TEST(FormPrint, FaultsNameTheLineTheFieldAndTheForm) {
  PrintFixture f;
  FormDefinition form = new_form();
  form.item_count = 1;
  form.items[1] = one_row(1, 1, f.field("COMPANY"), 20);
  const std::string good = serialise_form(form, f.p.shared);
  const auto file = f.dir.path() / "CUSTOMER.IFA";
  struct Case {
    std::string bytes;
    const char* message;
  } cases[] = {
      // Line 4 is the item's numbers: row 30 lies below the page.
      {std::string(good).replace(good.find("1,1,1,"), 6, "1,30,1,"), "form A is damaged at line 4"},
      {good.substr(0, good.find("COMPANY") + 9), "form A is damaged: it ends early, after line 6"},
  };
  for (const Case& c : cases) {
    std::ofstream(file, std::ios::binary) << c.bytes;
    FormRequest r;
    r.letter = "A";
    try {
      printed(f, r);
      ADD_FAILURE() << c.message;
    } catch (const PrintError& e) {
      EXPECT_NE(e.message.find(c.message), std::string::npos) << e.message;
      EXPECT_NE(e.message.find("CUSTOMER.IFA"), std::string::npos) << e.message;
    }
  }
  std::string renamed = good;
  renamed.replace(good.find("COMPANY"), 7, "FIRM");
  std::ofstream(file, std::ios::binary) << renamed;
  FormRequest r;
  r.letter = "A";
  r.records.last_record = 1;
  FormOutcome o;
  printed(f, r, &o);
  ASSERT_EQ(o.warnings.size(), 1u);
  EXPECT_NE(o.warnings[0].find("the field FIRM is no longer in the database"), std::string::npos) << o.warnings[0];
  EXPECT_NE(o.warnings[0].find("Form A (C:"), std::string::npos) << o.warnings[0];
}

}  // namespace
}  // namespace kv
