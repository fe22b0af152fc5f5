// Entry rules of the field list columns.
#include "report/field_options.hpp"

#include <gtest/gtest.h>

#include "report_fixture.hpp"

namespace kv {
namespace {

// Runs single entries through validate_option and names through find_field, with no screen or key
// script involved. validate_option reports acceptance through its return value and writes the
// accepted entry into the ReportField passed in, so the tests look at both. find_field gives an
// index into the field name table, with 0 as the result for no match.
TEST(ValidateOption, EntriesByColumnAndType) {
  struct Case {
    OptionColumn column;
    int type;
    const char* entry;
    bool accepted;
    // Acceptance doesn't mean the text is kept: for type C the format "cw" passes but is stored as
    // "N", while "w" is stored as "W".
    const char* stored;  // format or summary as stored; "" when not checked
  };
  using C = OptionColumn;
  const Case cases[] = {
      {C::format, 'N', "x$b", true, "X$B"},
      {C::format, 'N', ",", true, ","},
      {C::format, 'N', "$*", true, "$*"},
      {C::format, 'N', "Q", false, ""},
      {C::format, 'C', "cw", true, "N"},
      {C::format, 'C', "w", true, "W"},
      {C::format, 'D', "12", true, "12"},
      {C::format, 'D', "9", true, "9"},
      {C::format, 'D', "9A", true, "N"},
      {C::format, 'D', "0", true, "N"},
      {C::format, 'L', "$", true, "N"},
      {C::format, 'M', "C", true, "N"},
      {C::summary, 'N', "t1", true, "T1"},
      {C::summary, 'N', "TG", true, "TG"},
      {C::summary, 'N', "T4", false, ""},
      {C::summary, 'N', "Q", false, ""},
      {C::justification, 'C', "right", true, ""},
      {C::justification, 'C', "X", false, ""},
      {C::length, 'C', "0", false, ""},
      {C::window, 'C', "-3", false, ""},
  };
  for (const Case& c : cases) {
    ReportField f;
    // The "?" matches no expected value, so a call that returns true without storing anything
    // still fails the comparison below.
    f.format = "?";
    f.summary = "?";
    bool ok = validate_option(c.column, c.entry, f, c.type);
    EXPECT_EQ(ok, c.accepted) << c.entry;
    if (*c.stored == 0) continue;
    EXPECT_EQ(c.column == C::format ? f.format : f.summary, c.stored) << c.entry;
  }
}

TEST(ValidateOption, DecimalsLimitedBySixteenAndLength) {
  ReportField f;
  f.length = 20;
  EXPECT_TRUE(validate_option(OptionColumn::decimals, "15", f, 'N'));
  EXPECT_EQ(f.decimals, 15);
  EXPECT_TRUE(validate_option(OptionColumn::decimals, "16", f, 'N'));
  EXPECT_FALSE(validate_option(OptionColumn::decimals, "17", f, 'N'));
  // With length 20 the cap of 16 decides; with length 3 the length does, so 4 passes and 5 is
  // refused.
  f.length = 3;
  EXPECT_TRUE(validate_option(OptionColumn::decimals, "4", f, 'N'));
  EXPECT_FALSE(validate_option(OptionColumn::decimals, "5", f, 'N'));
  // The refused 5 must leave the earlier 4 in place.
  EXPECT_EQ(f.decimals, 4);
}

TEST(ValidateOption, EmptyEntryChangesNothing) {
  ReportField f;
  f.length = 12;
  ReportField before = f;
  for (auto col : {OptionColumn::length, OptionColumn::format, OptionColumn::summary})
    EXPECT_TRUE(validate_option(col, "", f, 'N'));
  EXPECT_EQ(f, before);
  // Runs after the comparison with the saved copy because this entry does change the field.
  EXPECT_TRUE(validate_option(OptionColumn::justification, "c", f, 'N'));
  EXPECT_EQ(f.justification, 1);
}

TEST(FindField, TrimmedCapitalisedAndWithinTheTable) {
  SharedBlock s = test::report_shared_block();
  // Slot 7 is searched only when the second argument is 1, as the two DOUBLE lookups show.
  s.field_name[7] = "DOUBLE";
  EXPECT_EQ(find_field(s, 0, " amount "), 2);
  EXPECT_EQ(find_field(s, 0, "DOUBLE"), 0);  // not counted without the computed field
  EXPECT_EQ(find_field(s, 1, "double"), 7);
  EXPECT_EQ(find_field(s, 1, "NOPE"), 0);
}

}  // namespace
}  // namespace kv
