// Day numbers of dates and date texts.
#include <gtest/gtest.h>

#include "expr/day_numbers.hpp"

namespace kv {
namespace {

// Checks the conversions between date texts and day numbers against known dates, over three
// centuries of consecutive days and at the ends of the year range, where a text that is no date
// gives 0 and a number out of range gives blanks.
TEST(DayNumbers, KnownDates) {
  EXPECT_EQ(date_to_day_number("19000301"), 2415080);
  EXPECT_EQ(date_to_day_number("20000229"), 2451604);
  EXPECT_EQ(date_to_day_number("20000101"), 2451545);
  EXPECT_EQ(date_to_day_number("19000228"), 2415079);  // 1900 is not a leap year
  EXPECT_EQ(date_to_day_number("        "), 0);
  EXPECT_EQ(date_to_day_number("1986-1-1"), 0);
  EXPECT_EQ(day_number_to_date(2415080), "19000301");
  EXPECT_EQ(day_number_to_date(2451604), "20000229");
  EXPECT_EQ(day_number_to_date(0), "        ");
}

TEST(DayNumbers, ConsecutiveDaysRoundTrip) {
  long previous = date_to_day_number("17991231");
  // Runs from 18000101 to 21001231, so the century years 1800, 1900 and 2100 without a leap day
  // and 2000 with one are all crossed.
  for (long n = previous + 1; n < date_to_day_number("21010101"); ++n) {
    std::string date = day_number_to_date(n);
    ASSERT_EQ(date_to_day_number(date), n) << date;
  }
  EXPECT_EQ(day_number_to_date(date_to_day_number("00000101")), "00000101");
  EXPECT_EQ(day_number_to_date(date_to_day_number("99991231")), "99991231");
  EXPECT_EQ(day_number_to_date(date_to_day_number("99991231") + 1), "        ");
}

TEST(DateText, AsTyped) {
  const Date today{1990, 6, 15};
  EXPECT_EQ(date_from_text("1/1/86", today), "19860101");
  EXPECT_EQ(date_from_text(" 12 / 31 / 2005", today), "20051231");
  // Zero parts become month 1, day 1 and the year of `today`.
  EXPECT_EQ(date_from_text("0/0/0", today), "19900101");
  EXPECT_EQ(date_from_text("13/1/86", today), std::nullopt);
  EXPECT_EQ(date_from_text("1/32/86", today), std::nullopt);
}

}  // namespace
}  // namespace kv
