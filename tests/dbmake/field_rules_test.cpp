// Field names, types and the limits of lengths and decimal places.
#include <gtest/gtest.h>

#include "dbmake/field_rules.hpp"

namespace kv::dbmake {
namespace {

// Leading blanks are skipped, the name ends at the next blank, and letters become upper case. A
// refused answer returns an empty name. A wholly empty answer is ok, whereas one of blanks alone
// has its own result.
TEST(FieldRules, Names) {
  struct Case {
    const char* answer;
    NameCheck check;
    const char* name;
  } cases[] = {
      {"name", NameCheck::ok, "NAME"},
      {"  first name", NameCheck::ok, "FIRST"},
      {"A_1", NameCheck::ok, "A_1"},
      {"1ST", NameCheck::bad_first, ""},
      {"_X", NameCheck::bad_first, ""},
      {"ZIP-CODE", NameCheck::bad_character, ""},
      {"   ", NameCheck::blank_only, ""},
      {"", NameCheck::ok, ""},
  };
  for (const auto& c : cases) {
    CheckedName r = check_field_name(c.answer);
    EXPECT_EQ(r.check, c.check) << "'" << c.answer << "'";
    EXPECT_EQ(r.name, c.name) << "'" << c.answer << "'";
  }
}

TEST(FieldRules, LengthsAndDecimals) {
  EXPECT_EQ(max_decimals(2), 0);
  EXPECT_EQ(max_decimals(1), 0);
  // The decimals stay two below the length and stop at 14: 15 gives 13, while 16 and 19 both give
  // 14. Short lengths give 0, never a negative number.
  EXPECT_EQ(max_decimals(15), 13);
  EXPECT_EQ(max_decimals(16), 14);
  EXPECT_EQ(max_decimals(19), 14);
  EXPECT_EQ(max_length('C'), 254);
  EXPECT_EQ(max_length('N'), 19);
  EXPECT_EQ(length_for_type('N', 30), 19);
  EXPECT_EQ(length_for_type('D', 15), 8);
  EXPECT_EQ(length_for_type('L', 15), 1);
  EXPECT_EQ(length_for_type('M', 15), 10);
  EXPECT_EQ(length_for_type('C', 15), 15);
  EXPECT_EQ(last_column('N'), 4);
  EXPECT_EQ(last_column('C'), 3);
  EXPECT_EQ(last_column('M'), 2);
  int t = 'C';
  std::string order;
  // Each letter is added before the step, so six rounds show all five types and the return to C.
  for (int i = 0; i < 6; ++i, t = next_type(t)) order += static_cast<char>(t);
  EXPECT_EQ(order, "CNDLMC");
  EXPECT_EQ(type_from_letter('d'), 'D');
  EXPECT_EQ(type_from_letter('x'), 0);
  EXPECT_EQ(leading_whole_number(" 15"), 15);
  // A fraction is rounded, not cut off.
  EXPECT_EQ(leading_whole_number("2.5"), 3);
  EXPECT_EQ(leading_whole_number("x"), 0);
}

}  // namespace
}  // namespace kv::dbmake
