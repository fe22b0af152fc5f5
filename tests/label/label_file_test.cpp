// Label file bytes, reading back, re-binding by name and the refusal of damaged files.
#include "label/label_file.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "label_fixture.hpp"
#include "support/temp_drive.hpp"

namespace kv {
namespace {

using test::item;
using test::line;

const std::string crlf = "\r\n";

// The default geometry with ZIP at row 1, column 1, width 20.
LabelDefinition one_item_label() {
  LabelDefinition d;
  // The comma and the quotes go to the file as they stand: the first line holds the raw
  // description, with no quoting or escaping.
  d.description = "Customers, \"all\"";
  d.item_count = 1;
  item(d, 1) = {1, 1, 3, label_just::suppress, 20, 0, "N", "ZIP"};
  return d;
}

// Everything the file holds before the items: the description line, the line of numbers, and the
// count of computed fields, here 0. The zones hold, in order, item count, width, height, labels
// across, columns between, lines between, first column and eject count.
std::string one_item_head() {
  // Eight 14-column zones, then the print number of the copies.
  std::string zones;
  // Each number is padded to 14 characters, so " 1 " is followed by 11 blanks. The copies come
  // after the last zone and get no padding.
  for (const char* v : {" 1 ", " 30 ", " 5 ", " 1 ", " 5 ", " 1 ", " 1 ", " 0 "})
    zones += std::string(v) + std::string(14 - std::string(v).size(), ' ');
  return "Customers, \"all\"" + crlf + zones + " 1 " + crlf + " 0 " + crlf;
}

TEST(LabelFile, OneItemLabelBytes) {
  // An item takes three lines: row, column, field number, justification, print width and decimals
  // joined by commas, then the "N", then the field name. The five "!" lines are the empty label
  // lines, one for each row of the default height.
  EXPECT_EQ(serialise_label(one_item_label()),
            one_item_head() + "1,1,3,3,20,0" + crlf + "N" + crlf + "ZIP" + crlf +
                "!\r\n!\r\n!\r\n!\r\n!\r\n");
}

// The first stored character is code 33 plus the number of leading blanks, and the rest of the
// text follows unchanged. Two blanks before WORD give code 35, "#"; five blanks alone give code
// 38, "&". Trailing blanks after a word are kept.
TEST(LabelFile, CompressedLines) {
  struct Case {
    std::string text, stored;
  } cases[] = {{"", "!"},           {"     ", "&"},         {"  WORD", "#WORD"},
               {"WORD  ", "!WORD  "}, {" A B ", "\"A B "}};
  for (const Case& c : cases) {
    EXPECT_EQ(compress_label_line(c.text), c.stored) << '[' << c.text << ']';
    std::string back;
    EXPECT_TRUE(expand_label_line(c.stored, back));
    EXPECT_EQ(back, c.text) << '[' << c.stored << ']';
  }
  // The old content "x" shows that expanding an empty stored line clears the result and does not
  // merely leave it alone. A first character of code 32 would mean a negative number of blanks, so
  // it is refused.
  std::string back = "x";
  EXPECT_TRUE(expand_label_line("", back));
  EXPECT_EQ(back, "");
  EXPECT_FALSE(expand_label_line(" WORD", back));
}

TEST(LabelFile, ComputedFieldsAndLinesBelowTheHeight) {
  LabelDefinition d = one_item_label();
  d.computed_count = 2;
  // The explicit length 3 keeps the zero byte at the end, which a plain literal would lose. In the
  // file the code is decimal text, its byte count on one line and the bytes on the next.
  d.computed[1] = {"TAG", 3, 'C', 0, "'AB'+'C'", std::string("A\x03\0", 3)};
  // With no expression and no code the lines are still written: an empty line, a count of 0 and a
  // line holding one blank. The reader counts lines, so none of them may be left out.
  d.computed[2] = {"NONE", 1, 'C', 0, "", ""};
  d.height = 2;
  line(d, 1) = "  Dear";
  line(d, 2) = "x";
  line(d, 3) = "below the label";
  const std::string bytes = serialise_label(d);
  const std::string expected_tail = " 2 " + crlf + "TAG" + crlf + "3,67,0" + crlf + "'AB'+'C'" +
                                    crlf + " 3 " + crlf + " 65 , 3 , 0 , " + crlf + "NONE" +
                                    crlf + "1,67,0" + crlf + crlf + " 0 " + crlf + " " + crlf +
                                    "1,1,3,3,20,0" + crlf + "N" + crlf + "ZIP" + crlf + "#Dear" +
                                    crlf + "!x" + crlf;
  // The sizes are unsigned; without this check a short result would make the subtraction below
  // wrap around.
  ASSERT_GE(bytes.size(), expected_tail.size());
  EXPECT_EQ(bytes.substr(bytes.size() - expected_tail.size()), expected_tail)
      << test::hex_bytes(bytes);

  LabelDefinition back = parse_label(bytes);
  line(d, 3).clear();  // only the label's own lines are saved
  EXPECT_EQ(back, d);
}

TEST(LabelFile, ReadsWithOrWithoutAnEndOfFileByte) {
  const LabelDefinition d = one_item_label();
  const std::string bytes = serialise_label(d);
  EXPECT_EQ(parse_label(bytes + "\x1A"), d);
  EXPECT_EQ(parse_label(bytes.substr(0, bytes.size() - 2)), d);  // last line without CR LF
  // Code 26 inside the last line is text, not the end of the file.
  LabelDefinition odd = d;
  // This code 26 is followed by CR LF, unlike the byte appended after the last line end above.
  line(odd, 5) = "Z\x1A";
  EXPECT_EQ(parse_label(serialise_label(odd)), odd);
}

TEST(LabelFile, WhatLiesPastTheLabelIsDroppedOnReading) {
  LabelDefinition d;
  d.width = 10;
  line(d, 1) = "0123456789ABC";
  // ZIP just past the right edge, where an older "Fields w/name" could put it, between two
  // items on the label.
  d.item_count = 3;
  // With a width of 10, column 10 is the last one on the label. The item at column 11 goes, the
  // one at column 10 stays and moves up from place 3 to place 2.
  item(d, 1) = {1, 1, 1, 3, 5, 0, "N", "NAME"};
  item(d, 2) = {1, 11, 3, 3, 5, 0, "N", "ZIP"};
  item(d, 3) = {2, 10, 2, 3, 5, 0, "N", "CITY"};
  LabelDefinition back = parse_label(serialise_label(d));
  EXPECT_EQ(line(back, 1), "0123456789");
  ASSERT_EQ(back.item_count, 2);
  EXPECT_EQ(item(back, 1).field_name, "NAME");
  EXPECT_EQ(item(back, 2).field_name, "CITY");
}

TEST(LabelFile, FileEndingEarlyIsRefusedAtEveryLine) {
  LabelDefinition d = one_item_label();
  d.computed_count = 1;
  // The literal is split after \xF2 because A, B and C are hexadecimal digits and would otherwise
  // be taken into the escape.
  d.computed[1] = {"TAG", 3, 'C', 0, "'ABC'", std::string("\xF2" "ABC\0", 5)};
  const std::string bytes = serialise_label(d);
  // Cuts the file after each CR LF in turn, so every prefix ends on a whole line and lacks only
  // what follows. The last CR LF is skipped, as that prefix is the complete file.
  for (std::size_t end = bytes.find(crlf); end != std::string::npos;
       end = bytes.find(crlf, end + 2)) {
    if (end + 2 == bytes.size()) break;
    const std::string cut = bytes.substr(0, end + 2);
    try {
      parse_label(cut);
      ADD_FAILURE() << "accepted a file cut after byte " << end + 2;
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.code, err::input_past_end);
    }
  }
}

// A label file with the given line-2 values, `item_count` copies of one item line and 25
// label lines: only the value under test can make it wrong.
std::string label_bytes(const std::vector<long>& head, const std::string& item_line) {
  // Needs nine values in head: eight zones and the copies. A printed number may not be longer than
  // 14 characters, or the padding length would wrap around.
  std::string b = "D" + crlf;
  for (std::size_t i = 0; i < 8; ++i) {
    std::string v = print_number(head[i]);
    b += v + std::string(14 - v.size(), ' ');
  }
  b += print_number(head[8]) + crlf + " 0 " + crlf;
  // Writes as many items as the count claims, so 41 items are refused for their number and not
  // because the file ends early.
  for (long i = 0; i < head[0]; ++i) b += item_line + crlf + "N" + crlf + "ZIP" + crlf;
  // More lines than the greatest height of 20, so a height of 21 still finds all its lines. Lines
  // beyond the height do not make a file wrong.
  for (int r = 0; r < 25; ++r) b += "!" + crlf;
  return b;
}

TEST(LabelFile, ValuesBeyondTheLimitsAreRefused) {
  const std::vector<long> good = {1, 30, 5, 1, 5, 1, 1, 0, 1};
  const std::string good_item = "1,1,3,3,20,0";
  ASSERT_NO_THROW(parse_label(label_bytes(good, good_item)));
  // Every value at its upper limit, and below at its lower limit; the table then goes just past
  // these. Together they pin both ends of each range.
  ASSERT_NO_THROW(parse_label(label_bytes({40, 78, 20, 6, 20, 15, 40, 99, 999}, "20,78,3,3,999,0")));
  ASSERT_NO_THROW(parse_label(label_bytes({0, 10, 1, 1, 1, 0, 1, 0, 1}, good_item)));
  struct Case {
    const char* what;
    int at;  // index into the line-2 values, or -1 for the item line
    // The value 2^32 + 30 would become the valid width 30 if it were cut to 32 bits before the
    // range check.
    long value;
    // Used only when the index is -1. Column 32 is refused at width 30, whereas an item just one
    // column past the edge is read and then dropped.
    const char* item_line;
  } cases[] = {
      {"41 items", 0, 41, ""},          {"width 9", 1, 9, ""},           {"width 79", 1, 79, ""},
      {"width 2^32 + 30", 1, 4294967326L, ""},                           {"height 0", 2, 0, ""},
      {"height 21", 2, 21, ""},         {"across 0", 3, 0, ""},          {"across 7", 3, 7, ""},
      {"columns between 0", 4, 0, ""},  {"columns between 21", 4, 21, ""},
      {"lines between -1", 5, -1, ""},  {"lines between 16", 5, 16, ""},
      {"first column 0", 6, 0, ""},     {"first column 41", 6, 41, ""},
      {"eject -1", 7, -1, ""},          {"eject 100", 7, 100, ""},
      {"copies 0", 8, 0, ""},           {"copies 1000", 8, 1000, ""},
      {"row 6 of 5", -1, 0, "6,1,3,3,20,0"},      {"row 0", -1, 0, "0,1,3,3,20,0"},
      {"column 32 of 30", -1, 0, "1,32,3,3,20,0"}, {"column 0", -1, 0, "1,0,3,3,20,0"},
      {"field 32768", -1, 0, "1,1,32768,3,20,0"}, {"field -1", -1, 0, "1,1,-1,3,20,0"},
      {"justification 4", -1, 0, "1,1,3,4,20,0"}, {"print width 0", -1, 0, "1,1,3,3,0,0"},
      {"print width 1000", -1, 0, "1,1,3,3,1000,0"}, {"decimals -1", -1, 0, "1,1,3,3,20,-1"},
  };
  for (const Case& c : cases) {
    std::vector<long> head = good;
    if (c.at >= 0) head[static_cast<std::size_t>(c.at)] = c.value;
    try {
      parse_label(label_bytes(head, c.at >= 0 ? good_item : c.item_line));
      ADD_FAILURE() << "accepted " << c.what;
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.code, err::input_past_end) << c.what;
    }
  }
}

TEST(LabelFile, ComputedFieldValuesBeyondTheLimitsAreRefused) {
  struct Case {
    const char* what;
    // The first occurrence of the text is replaced, so each pattern carries enough around it to be
    // unique. " 1 " alone would also match the item count and the copies; followed by TAG it can
    // only be the count of computed fields.
    std::string from, to;
  } cases[] = {
      {"21 computed fields", " 1 \r\nTAG", " 21 \r\nTAG"},
      {"type X", "3,67,0", "3,88,0"},
      {"length 0", "3,67,0", "0,67,0"},
      {"code of 2451 bytes", "\r\n 2 \r\n", "\r\n 2451 \r\n"},
      {"byte 256", " 65 , 3 , ", " 65 , 256 , "},
      {"line starting below code 33", "\r\n!\r\n", "\r\n \r\n"},
  };
  LabelDefinition d = one_item_label();
  d.computed_count = 1;
  d.computed[1] = {"TAG", 3, 'C', 0, "X", "A\x03"};
  const std::string good = serialise_label(d);
  ASSERT_NO_THROW(parse_label(good));
  for (const Case& c : cases) {
    std::string bytes = good;
    const std::size_t at = bytes.find(c.from);
    // If the file format changes and a pattern is no longer found, the case stops here instead of
    // parsing an undamaged file.
    ASSERT_NE(at, std::string::npos) << c.what;
    bytes.replace(at, c.from.size(), c.to);
    EXPECT_THROW(parse_label(bytes), RuntimeError) << c.what;
  }
}

// The name decides and the stored number is only a leftover: CITY is stored as 1 and as 149, and
// both become 2. A name found nowhere gives field 0. Parsing accepts numbers up to 32767, so
// binding must not use them as an index unchecked.
TEST(LabelFile, FieldsAreReboundByName) {
  SharedBlock shared = test::label_shared_block();
  LabelDefinition d;
  d.item_count = 5;
  item(d, 1) = {1, 1, 3, 3, 5, 0, "N", "ZIP"};     // still where it was
  item(d, 2) = {2, 1, 1, 3, 15, 0, "N", "CITY"};   // moved from 1 to 2
  item(d, 3) = {3, 1, 4, 3, 10, 0, "1", "PHONE"};  // no longer in the database
  item(d, 4) = {4, 1, 0, 3, 10, 0, "N", ""};       // written without a field
  item(d, 5) = {5, 1, 7, 3, 3, 0, "N", "TAG"};     // the label's computed field
  d.item_count = 7;
  item(d, 6) = {5, 10, 149, 3, 5, 0, "N", "CITY"};   // a number past the field table
  item(d, 7) = {5, 20, 32767, 3, 5, 0, "N", "GONE"};  // ... naming no field
  d.computed_count = 1;
  d.computed[1] = {"TAG", 3, 'C', 0, "'ABC'", std::string("\xF2" "ABC\0", 5)};
  LabelDefinition back = parse_label(serialise_label(d));
  bind_label_fields(back, shared);
  EXPECT_EQ(item(back, 1).field_number, 3);
  EXPECT_EQ(item(back, 2).field_number, 2);
  EXPECT_EQ(item(back, 3).field_number, 0);
  EXPECT_EQ(item(back, 4).field_number, 0);
  EXPECT_EQ(item(back, 5).field_number, 7);
  EXPECT_EQ(item(back, 6).field_number, 2);
  EXPECT_EQ(item(back, 7).field_number, 0);
  // Binding also changes the shared block: the computed field is entered right behind the database
  // fields, here as number 7, with its name, length and type.
  EXPECT_EQ(shared.field_name[7], "TAG");
  EXPECT_EQ(shared.field_length[7], 3);
  EXPECT_EQ(shared.field_type[7], 'C');
}

TEST(LabelFile, ComputedFieldsThatDoNotFitTheTableAreRefused) {
  SharedBlock shared = test::label_shared_block();
  shared.field_count = 140;
  LabelDefinition d;
  d.computed_count = 9;
  // Copied after the field count is set, so the comparison at the end shows that the refusal left
  // the field names untouched.
  const SharedBlock before = shared;
  try {
    bind_label_fields(d, shared);
    ADD_FAILURE() << "bound 9 computed fields after 140 database fields";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.code, err::input_past_end);
  }
  EXPECT_EQ(shared.field_name, before.field_name);
}

TEST(LabelFile, AnItemWithoutAFieldIsWrittenWithAnEmptyName) {
  SharedBlock shared = test::label_shared_block();
  shared.field_name[0] = "JUNK";  // element 0 is never a field
  LabelDefinition d = one_item_label();
  // Naming takes the text from the shared block by field number. Number 0 must give an empty name,
  // neither element 0 of the table nor the old name, or a later binding by name could attach the
  // item to a field.
  item(d, 1).field_number = 0;
  item(d, 1).field_name = "stale";
  name_label_fields(d, shared);
  EXPECT_EQ(item(d, 1).field_name, "");
  EXPECT_NE(serialise_label(d).find("1,1,0,3,20,0\r\nN\r\n\r\n"), std::string::npos);
}

TEST(LabelFile, WrittenBesideTheDatabaseAndReadBack) {
  test::TempDrive drive;
  SharedBlock shared = test::label_shared_block();
  // The file already exists with other content; reading back exactly the new bytes shows that
  // writing replaces it.
  drive.dir.write("CUSTOMER.LBB", "old");
  const LabelDefinition d = one_item_label();
  write_label_file(drive.dos, shared, d, "B");
  EXPECT_EQ(drive.dir.read("CUSTOMER.LBB"), serialise_label(d));
  // The label compares equal without binding because parsing keeps the stored field numbers and
  // names.
  EXPECT_EQ(parse_label(read_label_bytes(drive.dos, shared, "B")), d);
  try {
    read_label_bytes(drive.dos, shared, "C");
    ADD_FAILURE() << "read a missing file";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.code, err::file_not_found);
  }
}

}  // namespace
}  // namespace kv
