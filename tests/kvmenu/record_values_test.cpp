// Field values on the record screens: typed values checked and stored, stored values shown
// through a placed field's options, memo text wrapped, and the default form's layout.
#include <gtest/gtest.h>

#include "kvmenu/memo_window.hpp"
#include "kvmenu/record_form.hpp"
#include "kvmenu/record_values.hpp"
#include "platform/shared_block.hpp"

namespace kv {
namespace {

SharedBlock block() {
  SharedBlock s = default_shared_block();
  s.month_name[2] = "February";
  return s;
}

struct StoreCase {
  int type;
  int length;
  int decimals;
  const char* typed;
  const char* old;
  const char* stored;  // nullptr: refused
};

TEST(RecordValues, TypedValuesAreCheckedAndStoredByType) {
  const SharedBlock s = block();
  const StoreCase cases[] = {
      {'N', 8, 2, "12.5", "", "   12.50"},
      {'N', 8, 2, "-0.00", "", "    0.00"},  // zero: no sign
      {'N', 8, 2, "1.230", "", "    1.23"},   // trailing zeros are not places
      {'N', 8, 2, "1.234", "", nullptr},      // one place too many
      {'N', 5, 0, "123456", "", nullptr},     // wider than the field
      {'N', 5, 2, "99.99", "", "99.99"},
      {'N', 5, 2, "100", "", nullptr},        // 100.00 needs 6
      {'N', 6, 0, "1e3", "", nullptr},
      {'N', 6, 0, "+007", "", "     7"},
      {'N', 6, 0, "  ", "", "      "},        // empty: a blank number
      {'D', 8, 0, "02/29/2000", "", "20000229"},
      {'D', 8, 0, "02/29/1900", "", nullptr},  // not a leap year
      {'D', 8, 0, "13/01/1990", "", nullptr},
      {'D', 8, 0, "04/31/1990", "", nullptr},
      {'D', 8, 0, "01/02/90", "", "19900102"},  // a two-digit year is in the 1900s
      {'D', 8, 0, "  /  /    ", "", "        "},
      {'L', 1, 0, "y", " ", "Y"},
      {'L', 1, 0, "x", " ", nullptr},
      {'L', 1, 0, "", " ", " "},   // left as it was: a blank logical stays blank
      {'L', 1, 0, "?", "?", "?"},  // so does a stored "?"
      {'C', 5, 0, "abcdefg", "", "abcde"},
      {'C', 5, 0, "ab", "", "ab   "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(1, static_cast<char>(c.type)) + " \"" + c.typed + "\"");
    std::string why;
    auto v = stored_value(s, c.type, c.length, c.decimals, c.typed, c.old, why);
    if (c.stored) {
      ASSERT_TRUE(v.has_value()) << why;
      EXPECT_EQ(*v, c.stored);
    } else {
      EXPECT_FALSE(v.has_value()) << *v;
      EXPECT_FALSE(why.empty());
    }
  }
}

struct ShowCase {
  int type;
  const char* stored;
  const char* format;
  int length;
  int justification;
  int decimals;
  const char* shown;
  bool bad;
};

TEST(RecordValues, StoredValuesAreShownThroughTheItemsOptions) {
  const SharedBlock s = block();
  const ShowCase cases[] = {
      {'C', "mc-donald o'neil  ", "W", 18, 0, 0, "Mc-Donald O'neil  ", false},
      {'C', "MIXED case", "Z", 10, 0, 0, "Mixed Case", false},
      {'C', "MIXED case", "X", 10, 0, 0, "Mixed case", false},
      {'C', "abc", "C", 5, 2, 0, "  ABC", false},
      {'C', "abc", "N", 7, 1, 0, "  abc  ", false},
      {'N', "  1234.5", "N", 10, 2, 2, "   1234.50", false},
      {'N', " 1234567", ",", 10, 2, 0, " 1,234,567", false},
      {'N', "   -12.3", "$", 8, 2, 2, " -$12.30", false},
      {'N', "     0.0", "NB", 6, 2, 1, "      ", false},
      {'N', "   12", "$*", 7, 0, 0, "****$12", false},
      {'N', "123456", "N", 4, 2, 0, "****", false},  // does not fit the item
      {'N', "  12a  ", "N", 7, 0, 0, "  12a  ", true},
      {'D', "19860211", "N", 10, 0, 0, "02/11/1986", false},
      {'D', "19860211", "3", 16, 0, 0, "11 February 1986", false},
      {'D', "19860211", "2", 10, 0, 0, "11-02-1986", false},
      {'D', "19860231", "1", 10, 0, 0, "19860231  ", true},
      {'D', "        ", "1", 10, 0, 0, "  /  /    ", false},
      {'L', "t", "N", 1, 0, 0, "T", false},
      {'L', "x", "N", 1, 0, 0, "X", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(1, static_cast<char>(c.type)) + " \"" + c.stored + "\" " + c.format);
    FormField it;
    it.length = it.window = c.length;
    it.justification = c.justification;
    it.decimals = c.decimals;
    it.format = c.format;
    bool bad = false;
    EXPECT_EQ(justified_cells(shown_value(s, c.type, c.stored, it, bad), it), c.shown);
    EXPECT_EQ(bad, c.bad);
  }
}

TEST(RecordValues, MemoTextIsWrappedAtBlanksAndLineEnds) {
  // Soft line ends (0x8D 0x0A) are not line ends; a word longer than the window is cut.
  EXPECT_EQ(wrapped_memo("one two three\r\nfour", 8, 4),
            "one two three   four    "
            "        ");
  EXPECT_EQ(wrapped_memo("soft\x8D\nbreak abcdefghijk", 6, 4), "soft  break abcdefghijk ");
  EXPECT_EQ(wrapped_memo("a b c d e f", 3, 2), "a bc d");

  const std::string t = "alpha beta gamma\r\n\r\nzz";
  const auto lines = wrap_memo_lines(t, 11);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(t.substr(lines[0].start, lines[0].end - lines[0].start), "alpha beta ");
  EXPECT_EQ(t.substr(lines[1].start, lines[1].end - lines[1].start), "gamma");
  EXPECT_TRUE(lines[1].hard);
  EXPECT_EQ(lines[2].start, lines[2].end);  // the empty line between the paragraphs
  EXPECT_EQ(t.substr(lines[3].start), "zz");
  EXPECT_EQ(wrap_memo_lines("", 10).size(), 1u);
  EXPECT_EQ(wrap_memo_lines(std::string(25, 'x'), 10).size(), 3u);
}

TEST(DefaultForm, OneFieldARowPagedWithBlocksForLongFieldsAndMemos) {
  std::vector<dbf::Field> fields;
  fields.push_back({"LONGTEXT", 'C', 200, 0});  // 4 rows of 66 cells
  fields.push_back({"NOTE", 'M', 10, 0});       // a 4-row window
  for (int i = 0; i < 15; ++i) fields.push_back({"F" + std::to_string(i), 'N', 6, 2});
  fields.push_back({"BORN", 'D', 8, 0});
  const RecordForm f = default_form(fields);
  ASSERT_EQ(f.items.size(), fields.size());
  EXPECT_EQ(f.items[0].row, 2);
  EXPECT_EQ(block_rows(f.items[0]), 4);
  EXPECT_EQ(f.items[1].row, 6);
  EXPECT_EQ(block_rows(f.items[1]), default_memo_rows);
  EXPECT_EQ(f.items[2].row, 10);
  EXPECT_EQ(f.items[2].justification, 2);
  EXPECT_EQ(f.items[2].decimals, 2);
  // Rows 10 to 22 take 13 numbers; the 14th starts page 2 at row 2.
  EXPECT_EQ(f.items[14].page, 1);
  EXPECT_EQ(f.items[14].row, 22);
  EXPECT_EQ(f.items[15].page, 2);
  EXPECT_EQ(f.items[15].row, 2);
  EXPECT_EQ(f.items.back().length, 10);
  EXPECT_EQ(f.page_count, 2);
  EXPECT_EQ(f.page_text[1][2], "F13        : ");
  EXPECT_EQ(f.items[0].column, default_value_column);
}

}  // namespace
}  // namespace kv
