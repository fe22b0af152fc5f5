// The descriptor block, the warning list and whole records converted to a new structure.
#include <gtest/gtest.h>

#include "dbmake/field_table.hpp"
#include "dbmake/record_conversion.hpp"
#include "dbmake/settings_record.hpp"
#include "expr/database_settings.hpp"
#include "platform/runtime.hpp"

namespace kv::dbmake {
namespace {

TEST(DescriptorBlock, FourteenBytesAField) {
  std::vector<FieldEntry> f = {{"NAME", 'C', 20, 0, 0}, {"AGE", 'N', 3, 0, 0}};
  // A field takes 11 bytes for the name, filled with zeros, and one byte each for type, length and
  // decimals. \x14 is the length of 20. The explicit length of 14 keeps the zero bytes in the
  // string.
  const std::string expected = std::string("NAME\0\0\0\0\0\0\0C\x14\0", 14) +
                               std::string("AGE\0\0\0\0\0\0\0\0N\x03\0", 14);
  EXPECT_EQ(descriptor_block(f), expected);
  std::string ten = descriptor_block({{"ABCDEFGHIJ", 'N', 12, 2, 0}});
  EXPECT_EQ(ten, std::string("ABCDEFGHIJ\0N\x0c\x02", 14)) << "one 0 byte after 10 characters";
  // Byte 13 is the last of the block. The entry has 3 decimals, but its type is C, so 0 is
  // written.
  EXPECT_EQ(descriptor_block({{"X", 'C', 254, 3, 0}})[13], '\0') << "decimals only for N";
}

TEST(WarningCheck, ListsDeletedThenChangedFields) {
  // The last number of a new entry is the position of its old field, counted from 1, and 0 marks
  // an added one. No new field names number 4, which makes GONE the deleted one.
  std::vector<FieldEntry> old = {{"A", 'C', 30, 0, 0}, {"B", 'N', 5, 0, 0}, {"C", 'C', 30, 0, 0},
                                {"GONE", 'C', 5, 0, 0}, {"E", 'C', 10, 0, 0}};
  std::vector<FieldEntry> now = {{"A", 'C', 20, 0, 1}, {"B", 'C', 5, 0, 2},
                                {"C", 'N', 10, 0, 3}, {"NEW", 'C', 5, 0, 0},
                                {"E", 'C', 12, 0, 5}};
  StructureChanges c = structure_changes(old, now);
  // The changed fields follow in their new order. B keeps its length and is only converted, C goes
  // from 30 to 10 and changes type as well, and E grows from 10 to 12 and is not listed.
  EXPECT_EQ(warning_lines(c, old, now),
            (std::vector<std::string>{"GONE was deleted: Data will be lost", "A will be Truncated",
                                      "B will be Converted", "C will be Truncated & Converted"}));
  std::vector<FieldEntry> added = {{"A", 'C', 30, 0, 1}, {"X", 'N', 3, 0, 0}};
  // The old structure is only A here, so the one difference is the added X.
  std::vector<FieldEntry> one = {old[0]};
  EXPECT_FALSE(structure_changes(one, added).any()) << "only adding a field warns of nothing";
}

TEST(RecordConverter, ConvertsEveryFieldToItsWidth) {
  std::vector<FieldEntry> old = {{"NAME", 'C', 10, 0, 0}, {"PRICE", 'N', 8, 3, 0},
                                {"BORN", 'D', 8, 0, 0}, {"NOTE", 'M', 10, 0, 0},
                                {"OK", 'L', 1, 0, 0}};
  // The fields are reordered here, so each value has to be fetched by its old number and not by
  // its place. "-" is the separator for dates that become text.
  std::vector<FieldEntry> now = {{"BORN", 'C', 10, 0, 3}, {"PRICE", 'N', 6, 2, 2},
                                {"NAME", 'C', 4, 0, 1},  {"ADDED", 'N', 4, 1, 0},
                                {"NOTE", 'M', 10, 0, 4}, {"OK", 'C', 3, 0, 5}};
  RecordConverter conv(old, now, "-", 1990);
  // 10 + 8 + 8 + 10 + 1 = 37. The deletion byte is not counted, and the records passed in must not
  // contain it.
  EXPECT_EQ(conv.old_record_length(), 37);
  std::vector<std::string> values;
  std::string record;
  // First step of two: one value for each new field, in the new order. The caller can replace memo
  // references in the list before build_record joins them.
  conv.new_values("Alexandra   12.37519860704         7T", values);
  EXPECT_EQ(values[4], "         7") << "a memo reference is handed on for the memo step";
  conv.build_record(values, record);
  // The pieces are "07-04-1986", " 12.38", "Alex", four blanks for ADDED, the reference of ten and
  // "T  ". An added number field is blank and not 0.
  EXPECT_EQ(record, "07-04-1986 12.38Alex             7T  ");
  EXPECT_EQ(static_cast<int>(record.size()), conv.new_record_length());
}

TEST(RecordConverter, OnePassMatchesTheMemoStepPath) {
  std::vector<FieldEntry> old = {{"NAME", 'C', 10, 0, 0}, {"PRICE", 'N', 8, 3, 0},
                                {"BORN", 'D', 8, 0, 0}, {"NOTE", 'M', 10, 0, 0},
                                {"OK", 'L', 1, 0, 0}};
  // One old field may feed several new ones: BORN is kept as a date and also becomes text and a
  // number. The three added fields cover a blank number, date and text.
  std::vector<FieldEntry> now = {{"BORN", 'D', 8, 0, 3},   {"BORNC", 'C', 10, 0, 3},
                                {"BORNN", 'N', 5, 0, 3},  {"PRICE", 'C', 8, 0, 2},
                                {"NAMEN", 'N', 6, 1, 1},  {"NOTE", 'C', 10, 0, 4},
                                {"ADDN", 'N', 4, 1, 0},   {"ADDD", 'D', 8, 0, 0},
                                {"ADDC", 'C', 3, 0, 0},   {"OKM", 'M', 10, 0, 5},
                                {"PRICE2", 'N', 5, 1, 2}};
  // Unchanged fields in old order (copied as one piece and checked), then truncated ones.
  std::vector<FieldEntry> kept = {{"NAME", 'C', 10, 0, 1}, {"PRICE", 'N', 8, 3, 2},
                                 {"BORN", 'D', 8, 0, 3},  {"NOTE", 'M', 10, 0, 4},
                                 {"OK", 'L', 1, 0, 5},    {"NAME4", 'C', 4, 0, 1},
                                 {"PRICE1", 'N', 8, 1, 2}, {"NAME2", 'C', 2, 0, 1}};
  for (const auto& fields : {now, kept}) {
    // The same records go through both structures, so the quick way for unchanged fields is tested
    // with the same odd values as the conversions.
    RecordConverter conv(old, fields, "/", 1990);
    // Blanks, a 29 February of no leap year, an exponent, NUL bytes, a short record.
    for (const std::string& old_record :
         {std::string("Alexandra   12.37519860704         7T"),
          std::string(" -3.5e2x  ") + "-0.05000" + "19000229" + "     12345" + "F",
          std::string("ab\0cd     ", 10) + "999999.9" + "00000000" + std::string(10, ' ') + "?",
          std::string("abcde\0    ", 10) + "   -0.00" + "20000229" + std::string("1\0", 2) + std::string(8, ' ') + "T",
          std::string(37, ' '), std::string("short")}) {
      std::vector<std::string> values;
      std::string two_step, one_pass;
      // The reference result comes from the two steps, new_values and build_record. convert does
      // the work in one pass and has to agree with it for every input, including the record that
      // is too short.
      conv.new_values(old_record, values);
      conv.build_record(values, two_step);
      conv.convert(old_record, one_pass);
      EXPECT_EQ(one_pass, two_step) << old_record;
      // Only "short" has fewer than 37 bytes. For it the two ways must agree, but no length is
      // demanded.
      if (old_record.size() == 37) {
        EXPECT_EQ(static_cast<int>(one_pass.size()), conv.new_record_length());
      }
    }
  }
}

TEST(RecordConverter, UnchangedFieldsKeepTheirBytes) {
  // The old record has 8 + 6 + 6 + 4 = 24 bytes, and the first three fields fill bytes 0 to 19.
  std::vector<FieldEntry> old = {{"BORN", 'D', 8, 0, 0}, {"PRICE", 'N', 6, 2, 0},
                                {"NAME", 'C', 6, 0, 0}, {"CITY", 'C', 4, 0, 0}};
  // CITY widens, so the record is rebuilt; the three others keep type, length and decimals.
  std::vector<FieldEntry> now = {{"BORN", 'D', 8, 0, 1}, {"PRICE", 'N', 6, 2, 2},
                                {"NAME", 'C', 6, 0, 3}, {"CITY", 'C', 9, 0, 4}};
  RecordConverter conv(old, now, "/", 1990);
  // An impossible date, a number field that is no number, NUL bytes in a text.
  const std::string old_record = std::string("19860230") + " 1*2.5" + std::string("ab\0\0cd", 6) + "Rome";
  std::string one_pass, two_step;
  conv.convert(old_record, one_pass);
  // The first 20 bytes must come through as they are. Reading and rewriting them would change
  // them, because 30 February is no date and " 1*2.5" is no number. Only CITY is filled up to nine
  // characters.
  EXPECT_EQ(one_pass, old_record.substr(0, 20) + "Rome     ");
  std::vector<std::string> values;
  // The two-step way is held to the same rule, so a caller may use either one.
  conv.new_values(old_record, values);
  conv.build_record(values, two_step);
  EXPECT_EQ(two_step, one_pass);
}

TEST(RecordConverter, TextThatIsNoDateBecomesAnEmptyDate) {
  std::vector<FieldEntry> old = {{"WHEN", 'C', 10, 0, 0}};
  std::vector<FieldEntry> now = {{"WHEN", 'D', 8, 0, 1}};
  RecordConverter conv(old, now, "/", 1990);
  std::string record;
  conv.convert("soon      ", record);
  EXPECT_EQ(record, "        ");
  // The same string is used again: convert replaces its contents and does not add to them.
  conv.convert("7/4/86    ", record);
  EXPECT_EQ(record, "19860704");
}

TEST(SettingsRecord, FieldsOfRecordOne) {
  SharedBlock s;
  // Each colour gets its index plus 1, so every value is different and tells which one was stored.
  // The 10 at offset 2, for example, comes from index 9.
  for (int i = 0; i < colour::count; ++i) s.colours[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i + 1);
  // The filler is neither a blank nor a zero, so bytes that were not written can be told from
  // bytes that were cleared.
  std::string r(256, '\x55');
  fill_new_settings_record(r, s, Date{1986, 7, 4});
  // Each number takes two bytes, which is why the offsets go up in twos.
  auto word = [&](int off) { return RecordFile::get_int16(r, off); };
  EXPECT_EQ(word(0), 1);   // menu fg
  EXPECT_EQ(word(2), 10);  // editor fg
  EXPECT_EQ(word(4), 18);  // warning fg
  EXPECT_EQ(word(6), 2);   // menu bg
  EXPECT_EQ(word(8), 9);   // colour_extra
  EXPECT_EQ(word(10), 26); // prompt fg
  EXPECT_EQ(word(12), 27); // title
  EXPECT_EQ(word(14), 28); // selection bg
  EXPECT_EQ(r.substr(16, 40), std::string(40, ' '));
  EXPECT_EQ(word(56), 0);
  EXPECT_EQ(word(58), 1);
  EXPECT_EQ(word(60), 1);
  EXPECT_EQ(word(62), 0);
  // The same date stands here twice, ten characters each, in bytes 64 to 83.
  EXPECT_EQ(r.substr(64, 20), "07-04-198607-04-1986");
  EXPECT_EQ(r.substr(84, 5), "     ");
  EXPECT_EQ(r.substr(89, 10), std::string(10, '\x55')) << "bytes the builder does not own stay";
  EXPECT_EQ(word(99), 1);
  // The word at 99 ends at byte 100. The remaining 155 bytes up to 256 must still hold the filler,
  // so an existing record keeps what stands there.
  EXPECT_EQ(r.substr(101), std::string(155, '\x55'));
}

}  // namespace
}  // namespace kv::dbmake
