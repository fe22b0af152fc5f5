// Records printed through a form by its print definition.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kv
