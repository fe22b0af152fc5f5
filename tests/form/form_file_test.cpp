// Form file bytes, reading back, re-binding by name, the early end and the refusal of damaged files.
#include "form/form_file.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include "form_fixture.hpp"
#include "platform/runtime.hpp"
#include "support/temp_drive.hpp"

namespace kv {
namespace {

// Checks both directions of the form file: serialise_form turns a FormDefinition into lines ended
// by CR LF, and parse_form reads them back against the field table of a SharedBlock. small_form
// and its hand-written bytes fix the exact layout, while rich_form carries awkward values through
// a round trip. Later tests alter the bytes or the field table between writing and reading, to see
// what is rebound, filled in or refused. The last test goes through write_form_file and
// load_form_file on a temporary drive.
const std::string crlf = "\r\n";

std::string rows(int n, const std::string& line) {
  std::string s;
  for (int i = 0; i < n; ++i) s += line + crlf;
  return s;
}

// One item on page 1 at row 2, column 5 for field 1, and "  word" on row 1.
FormDefinition small_form() {
  FormDefinition f = new_form();
  f.description = "Small";
  f.item_count = 1;
  // The order is page, row, column, field number, length, window, justification, decimals and
  // format. The file keeps this order, with the format on a line of its own.
  f.items[1] = {1, 2, 5, 1, 10, 10, 0, 0, "N"};
  f.page_text[1][1] = "  word";
  return f;
}

// In order: description, number of computed fields, number of items, the item's eight numbers, its
// format, its field's name, number of pages, 22 rows, the print numbers and three headings. Row 1
// is "#word" because # is code 35, that is 33 plus two leading blanks; the other 21 rows are empty
// and need just "!", code 33.
std::string small_form_bytes() {
  return "Small" + crlf + " 0 " + crlf + " 1 " + crlf + "1,2,5,1,10,10,0,0" + crlf + "N" + crlf +
         "NAME" + crlf + " 1 " + crlf + "#word" + crlf + rows(21, "!") + "1,0,1,2,0,1,1" + crlf +
         crlf + crlf + crlf;
}

// Two computed fields, items on three pages, every byte value in the texts.
FormDefinition rich_form(const SharedBlock& shared) {
  FormDefinition f = new_form();
  std::string all;
  // CR and LF end the lines of the file, so they cannot stand inside a text. The other 254 values
  // fill three rows of 80 and a last piece of 14.
  for (int b = 0; b < 256; ++b)
    if (b != '\r' && b != '\n') all += static_cast<char>(b);
  f.description = "Rich, \"quoted\"";
  f.computed_count = 2;
  // The explicit length 4 keeps the zero byte in the code; without it the string would end after
  // A.
  f.computed[1] = {"DOUBLE", 10, 'N', 2, "AMOUNT*2", std::string("A\0\x07\xff", 4)};
  f.computed[2] = {"LABEL", 5, 'C', 0, "\"x\"", ""};
  f.item_count = 4;
  f.items[1] = {1, 1, 1, 1, 20, 20, 0, 0, "C"};
  // Computed fields are numbered on from the database fields: with 6 of those, this is 7, the
  // first computed field. Length and window are both 30, so the item may run past column 80 and on
  // to row 6.
  f.items[2] = {2, 5, 70, shared.field_count + 1, 30, 30, 2, 2, "X$"};
  // A window smaller than the length makes a block: 120 characters in a window of 40 take three
  // rows, 10 to 12. Such a block must fit within the 80 columns.
  f.items[3] = {3, 10, 10, 5, 120, 40, 1, 0, "N"};
  // Field number 0 is an item without a field; its name line in the file is empty.
  f.items[4] = {3, 20, 1, 0, 3, 3, 0, 0, "N"};
  f.page_count = 3;
  f.page_text[1][3] = std::string(80, ' ');
  f.page_text[2][1] = all.substr(0, 80);
  f.page_text[2][2] = all.substr(80, 80);
  f.page_text[3][21] = all.substr(160, 80);
  f.page_text[3][22] = all.substr(240);
  f.page_text[3][7] = std::string(40, ' ') + "x" + std::string(3, ' ');
  // 99 records, 3 header lines and 50 spaces are the highest values accepted; the damaged files
  // below try 100, 4 and 51.
  f.records_per_page = 99;
  f.header_lines = 3;
  f.main_heading = all.substr(0, 60);
  f.sub_heading_1 = "Sub 1";
  f.sub_heading_2 = "Sub 2";
  f.print_page_numbers = 0;
  f.print_record_numbers = 0;
  f.spaces_between_records = 50;
  f.suppress_blank_within = 1;
  f.suppress_blank_at_end = 0;
  return f;
}

TEST(FormFile, SmallFormBytes) {
  SharedBlock shared = test::form_shared_block();
  // Compared as hex, so that a difference in a blank or a line end can be seen in the failure
  // message.
  EXPECT_EQ(test::hex(serialise_form(small_form(), shared)), test::hex(small_form_bytes()));
  EXPECT_EQ(parse_form(small_form_bytes(), shared), small_form());
}

TEST(FormFile, ComputedFieldLines) {
  SharedBlock shared = test::form_shared_block();
  FormDefinition f = new_form();
  f.computed_count = 2;
  f.computed[1] = {"TWO", 8, 'N', 2, "1+1", std::string("\x01\xc8", 2)};
  f.computed[2] = {"NONE", 1, 'C', 0, "", ""};
  const std::string bytes = serialise_form(f, shared);
  // A computed field takes five lines: name; length, type code and decimals; expression; number of
  // code bytes; the bytes as decimal numbers. N is 78, C is 67, and the byte C8 becomes 200. An
  // empty code still has its last line, a single blank. The final " 0 " is the item count.
  const std::string expected = crlf + " 2 " + crlf + "TWO" + crlf + "8,78,2" + crlf + "1+1" +
                               crlf + " 2 " + crlf + " 1 , 200 , " + crlf + "NONE" + crlf +
                               "1,67,0" + crlf + crlf + " 0 " + crlf + " " + crlf + " 0 " + crlf;
  EXPECT_EQ(test::hex(bytes.substr(0, expected.size())), test::hex(expected));
  EXPECT_EQ(parse_form(bytes, shared), f);
}

// A row is stored as one character for its leading blanks, code 33 plus their number, followed by
// the rest with its trailing blanks. 33 + 40 = 73 gives I; 80 blanks give 113 and nothing after
// it.
TEST(FormFile, RowEncoding) {
  SharedBlock shared = test::form_shared_block();
  struct Case {
    std::string row, line;
  } cases[] = {
      {"", "!"},
      {std::string(80, ' '), "q"},  // code 113
      {std::string(40, ' ') + "word", "Iword"},  // code 73
      {"x  ", "!x  "},
      {std::string(3, ' ') + "a b ", "$a b "},
  };
  for (const Case& c : cases) {
    FormDefinition f = new_form();
    f.page_text[1][4] = c.row;
    const std::string bytes = serialise_form(f, shared);
    // The first " 1 " line is the page count, since this form has no computed fields and no items.
    // Adding 5 passes its three characters and CR LF.
    const std::size_t at = bytes.find(" 1 " + crlf) + 5;
    // Rows 1 to 3 are empty and take 3 bytes each, "!" and CR LF, so row 4 begins 9 bytes further
    // on.
    EXPECT_EQ(bytes.substr(at + 3 * 3, c.line.size() + 2), c.line + crlf) << c.row;
    EXPECT_EQ(parse_form(bytes, shared).page_text[1][4], c.row) << c.row;
  }
}

TEST(FormFile, RichFormRoundTripsByteForByte) {
  SharedBlock shared = test::form_shared_block();
  const FormDefinition f = rich_form(shared);
  const std::string bytes = serialise_form(f, shared);
  const FormDefinition back = parse_form(bytes, shared);
  EXPECT_EQ(back, f);
  EXPECT_EQ(serialise_form(back, shared), bytes);
}

// The name in the file decides, not the number beside it. Item 2 was written with number 7, which
// is EXTRA in the changed table, but its name DOUBLE leads it to 8. A name that is found nowhere
// gives 0.
TEST(FormFile, FieldsAreReboundByName) {
  SharedBlock shared = test::form_shared_block();
  const std::string bytes = serialise_form(rich_form(shared), shared);

  // NAME renamed, NOTES moved to the front, one field more: the computed field moves too.
  SharedBlock changed = shared;
  changed.field_name[1] = "NOTES";
  changed.field_name[5] = "FULLNAME";
  changed.field_name[7] = "EXTRA";
  changed.field_type[7] = 'C';
  changed.field_count = 7;
  const FormDefinition back = parse_form(bytes, changed);
  EXPECT_EQ(back.items[1].field_number, 0);  // NAME is gone
  EXPECT_EQ(back.items[2].field_number, 8);  // DOUBLE after the seven fields
  EXPECT_EQ(back.items[3].field_number, 1);  // NOTES found by its name
  EXPECT_EQ(back.items[4].field_number, 0);
  EXPECT_EQ(back.item_count, 4);  // an item without a field keeps its place
  // The name written for an item without a field is empty.
  const std::string again = serialise_form(back, changed);
  EXPECT_NE(again.find("1,1,1,0,20,20,0,0" + crlf + "C" + crlf + crlf), std::string::npos);
}

TEST(FormFile, PrintDefinitionMayEndEarly) {
  SharedBlock shared = test::form_shared_block();
  const std::string body = serialise_form(small_form(), shared);
  // Everything before the print numbers stays whole; each case replaces what follows.
  const std::string head = body.substr(0, body.find("1,0,1,2,0,1,1"));
  // Page and record numbering that the file no longer reaches read as 0, although a new form has 1
  // for both. Records per page falls back to 1, as 0 would be out of range.
  struct Case {
    std::string tail;
    int records, headers, page_numbers, record_numbers;
    std::string main, sub1;
  } cases[] = {
      {"", 1, 0, 0, 0, "", ""},
      {"7,2", 7, 2, 0, 0, "", ""},
      {"7,2,1,3,0,1,1" + crlf, 7, 2, 1, 1, "", ""},
      {"7,2,1,3,0,1,1" + crlf + "Main" + crlf + "Sub", 7, 2, 1, 1, "Main", "Sub"},
  };
  for (const Case& c : cases) {
    const FormDefinition f = parse_form(head + c.tail, shared);
    EXPECT_EQ(f.records_per_page, c.records) << c.tail;
    EXPECT_EQ(f.header_lines, c.headers) << c.tail;
    EXPECT_EQ(f.print_page_numbers, c.page_numbers) << c.tail;
    EXPECT_EQ(f.print_record_numbers, c.record_numbers) << c.tail;
    EXPECT_EQ(f.main_heading, c.main) << c.tail;
    EXPECT_EQ(f.sub_heading_1, c.sub1) << c.tail;
    EXPECT_EQ(f.item_count, 1) << c.tail;
  }
}

TEST(FormFile, DamagedFilesAreIncompatible) {
  SharedBlock shared = test::form_shared_block();
  const std::string good = serialise_form(rich_form(shared), shared);
  // The undamaged form has to load first, or the cases below could be refused for a reason of
  // their own.
  ASSERT_NO_THROW(parse_form(good, shared));
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    const auto at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // If the pattern is not found, replace throws std::out_of_range, so an unaltered file cannot
    // pass for a damaged one. The same holds for small_with.
    return s.replace(at, from.size(), to);
  };
  const std::string small = small_form_bytes();
  auto small_with = [&](const std::string& from, const std::string& to) {
    std::string s = small;
    return s.replace(s.find(from), from.size(), to);
  };
  // Many cases lie one step outside a limit: r is code 114 and would mean 81 blanks, and a blank
  // is 32, one below the lowest code. A window of 20 from column 70 would end at 89; ten
  // characters from column 75 of row 22 would need a row 23. The cut inside the rows falls in the
  // first row of page 2, as page 1 takes 66 bytes. Short print numbers are refused once more lines
  // follow them.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"cut after the description", good.substr(0, good.find(crlf) + 2)},
      {"cut inside the computed fields", good.substr(0, good.find("AMOUNT*2"))},
      {"cut inside the items", good.substr(0, good.find("X$"))},
      {"cut inside the rows", good.substr(0, good.find(crlf + " 3 " + crlf) + 100)},
      {"computed count beyond 20", replaced(crlf + " 2 " + crlf + "DOUBLE", crlf + " 21 " + crlf + "DOUBLE")},
      {"negative computed count", replaced(crlf + " 2 " + crlf + "DOUBLE", crlf + "-1 " + crlf + "DOUBLE")},
      {"computed type", replaced("10,78,2", "10,77,2")},
      {"code byte 256", replaced(" 65 , 0 , 7 , 255 , ", " 65 , 0 , 7 , 256 , ")},
      {"fewer code bytes than counted", replaced(" 65 , 0 , 7 , 255 , ", " 65 , 0 , 7 , ")},
      {"count is not a number", small_with(crlf + " 1 " + crlf + "1,2", crlf + "x" + crlf + "1,2")},
      {"item count beyond the capacity", small_with(crlf + " 1 " + crlf + "1,2", crlf + " 149 " + crlf + "1,2")},
      {"item page 0", small_with("1,2,5,1", "0,2,5,1")},
      {"item page beyond the pages", small_with("1,2,5,1", "2,2,5,1")},
      {"item row 23", small_with("1,2,5,1", "1,23,5,1")},
      {"item column 81", small_with("1,2,5,1", "1,2,81,1")},
      {"item column 0", small_with("1,2,5,1", "1,2,0,1")},
      {"field number 149", small_with("1,2,5,1,", "1,2,5,149,")},
      {"length 0", small_with("5,1,10,10,", "5,1,0,10,")},
      {"window 1000", small_with("5,1,10,10,", "5,1,10,1000,")},
      {"justification 3", small_with("10,10,0,0", "10,10,3,0")},
      {"negative decimals", small_with("10,10,0,0", "10,10,0,-1")},
      {"number beyond 16 bits", small_with("10,10,0,0", "10,10,0,99999")},
      {"a block past column 80", small_with("1,2,5,1,10,10,", "1,2,70,1,40,20,")},
      {"an item on row 22 wrapping below it", small_with("1,2,5,1,10,10,", "1,22,75,1,10,10,")},
      {"seven item numbers", small_with("1,2,5,1,10,10,0,0", "1,2,5,1,10,10,0")},
      {"garbage after the numbers", small_with("1,2,5,1,10,10,0,0", "1,2,5,1,10,10,0,0x")},
      {"format of 4", small_with(crlf + "N" + crlf, crlf + "NNNN" + crlf)},
      {"page count 0", small_with(crlf + " 1 " + crlf + "#", crlf + " 0 " + crlf + "#")},
      {"page count 8", small_with(crlf + " 1 " + crlf + "#", crlf + " 8 " + crlf + "#")},
      {"row with more than 80 blanks", small_with("#word", "r")},
      {"row code below 33", small_with("#word", " word")},
      {"row of 81 characters", small_with("#word", "!" + std::string(81, 'x'))},
      {"records per page 0", small_with("1,0,1,2,0,1,1", "0,0,1,2,0,1,1")},
      {"records per page 100", small_with("1,0,1,2,0,1,1", "100,0,1,2,0,1,1")},
      {"header lines 4", small_with("1,0,1,2,0,1,1", "1,4,1,2,0,1,1")},
      {"yes/no 2", small_with("1,0,1,2,0,1,1", "1,0,2,2,0,1,1")},
      {"spaces 51", small_with("1,0,1,2,0,1,1", "1,0,1,51,0,1,1")},
      {"short print numbers, more lines", small_with("1,0,1,2,0,1,1", "1,0,1")},
  };
  for (const Case& c : cases) {
    try {
      parse_form(c.bytes, shared);
      ADD_FAILURE() << c.what << " was accepted";
    } catch (const RuntimeError& e) {
      // Every kind of damage gives the same code and location, so callers have one case to handle.
      EXPECT_EQ(e.code, err::input_past_end) << c.what;
      EXPECT_EQ(e.location, loc::form_file_content) << c.what;
    }
  }
}

TEST(FormFile, CapacityFollowsMaxFields) {
  SharedBlock shared = test::form_shared_block();
  FormDefinition f = new_form();
  f.item_count = 31;
  // i % 22 + 1 keeps the row within 1 to 22: item 21 is on row 22 and item 22 on row 1. Items 1
  // and 23 share a place, which the reader accepts.
  for (int i = 1; i <= 31; ++i) f.items[static_cast<std::size_t>(i)] = {1, i % 22 + 1, 1, 1, 5, 5, 0, 0, "N"};
  const std::string bytes = serialise_form(f, shared);
  EXPECT_EQ(parse_form(bytes, shared).item_count, 31);
  // The capacity follows max_fields at the time of reading: bytes that have just loaded now hold
  // one item too many.
  shared.max_fields = 10;
  EXPECT_EQ(form_item_capacity(shared), 30);
  EXPECT_THROW(parse_form(bytes, shared), RuntimeError);
  shared.max_fields = 500;  // never beyond the storage
  EXPECT_EQ(form_item_capacity(shared), max_form_items);
}

TEST(FormFile, FileBesideTheDatabase) {
  test::TempDrive drive;
  SharedBlock shared = test::form_shared_block();
  drive.dir.mkdir("DATA");
  shared.db_path = "\\DATA\\";
  // The name is drive, path and database name, then .IF with the form's letter.
  EXPECT_EQ(form_file_name(shared, "A"), "C:\\DATA\\CUSTOMER.IFA");

  // No file: a new form.
  EXPECT_EQ(load_form_file(drive.dos, shared, "A"), new_form());

  write_form_file(drive.dos, shared, small_form(), "A");
  EXPECT_EQ(drive.dir.read("DATA/CUSTOMER.IFA"), small_form_bytes());
  EXPECT_EQ(load_form_file(drive.dos, shared, "A"), small_form());

  // A failed write leaves the old file as it was (root writes anyway).
  if (geteuid() != 0) {
  // Without write permission on the directory no name can be created or replaced in it, although
  // the old file could still be opened for writing.
  std::filesystem::permissions(drive.dir.path() / "DATA", std::filesystem::perms::owner_read |
                                                              std::filesystem::perms::owner_exec);
  FormDefinition other = small_form();
  other.description = "Other";
  EXPECT_THROW(write_form_file(drive.dos, shared, other, "A"), RuntimeError);
  // The permission has to come back before CUSTOMER.IFB is written below.
  std::filesystem::permissions(drive.dir.path() / "DATA", std::filesystem::perms::owner_all);
  EXPECT_EQ(drive.dir.read("DATA/CUSTOMER.IFA"), small_form_bytes());
  }

  // A damaged file is refused, not taken as new.
  drive.dir.write("DATA/CUSTOMER.IFB", "Cut" + crlf);
  EXPECT_THROW(load_form_file(drive.dos, shared, "B"), RuntimeError);
}

}  // namespace
}  // namespace kv
