// Number fields, dates between display and stored form, and the conversion table of values.
#include <gtest/gtest.h>

#include "dbmake/field_rules.hpp"
#include "dbmake/value_conversion.hpp"

namespace kv::dbmake {
namespace {

TEST(NumberField, RoundsHalfAwayFromZeroAndRightAligns) {
  struct Case {
    const char* text;
    int width, decimals;
    const char* field;
  } cases[] = {
      {"12.375", 6, 2, " 12.38"},
      {"12.375", 4, 2, "****"},
      {"-3.5", 5, 0, "   -4"},
      {"2.5", 3, 0, "  3"},
      {"-2.5", 3, 0, " -3"},
      {"1.005", 6, 2, "  1.01"},   // exact decimal, no binary drift
      {"0.125", 5, 2, " 0.13"},
      {"-0.001", 5, 2, " 0.00"},   // rounds to zero: no minus sign
      {"abc", 5, 2, " 0.00"},      // no number gives 0
      {"", 3, 0, "  0"},
      {"  42abc", 4, 0, "  42"},
      {"7", 1, 0, "7"},
      {"10", 1, 0, "*"},
      {"-1", 1, 0, "*"},
      {"0.05", 4, 1, " 0.1"},
      {"999.96", 6, 1, "1000.0"},
      {"1.5E2", 5, 0, "  150"},
      {"1234567890123456789", 19, 0, "1234567890123456789"},  // 19 digits kept exactly
      {"+.5", 3, 0, "  1"},
      {"1.2.3", 5, 2, " 1.20"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(number_field(c.text, c.width, c.decimals), c.field)
        << "'" << c.text << "' in " << c.width << "." << c.decimals;
}

TEST(NumberField, ExponentFormForHugeWholeParts) {
  EXPECT_EQ(number_field("1E25", 8, 0), "   1E+25");
  EXPECT_EQ(number_field("-1.23456789E30", 10, 2), "-1.234E+30");
  EXPECT_EQ(number_field("1E25", 4, 0), "****") << "no room for any mantissa";
}

TEST(NumberField, FastPathAgreesWithTheExactPath) {
  // Texts of every shape the records hold, each in several field shapes.
  const char* texts[] = {"0", "-0", "  1.5", "  12.50", "   -0.00", " 0", "  007", "-12.5", "-2.45", "99.995", "123456789012345678.5",
                         "00012.50", ".5", "-.5", "7.", "  -", "12 34", "5e", "0.0000001",
                         "19999999999999999999", "-999.9999", "3.14159265358979323846"};
  for (const char* t : texts)
    for (int w : {1, 3, 6, 10, 19})
      for (int d : {0, 1, 2, 5})
        EXPECT_EQ(number_field(t, w, d), number_field(parse_leading_number(t), w, d))
            << "'" << t << "' in " << w << "." << d;
}

TEST(Dates, DisplayAndStoredForms) {
  EXPECT_EQ(date_display("19860704", "/"), "07/04/1986");
  EXPECT_EQ(date_display("19860704", "-"), "07-04-1986");
  EXPECT_EQ(date_display("19860704", ""), "07/04/1986") << "an empty separator still reads back";
  EXPECT_EQ(date_display("        ", "/"), std::string(10, ' '));

  struct Case {
    const char* display;
    const char* stored;
  } cases[] = {
      {"7/4/86", "19860704"},
      {"12/25", "19901225"},      // the current year
      {"07/04/1986", "19860704"},
      {"07-04-1986", "19860704"},
      {" 0/ 0/ 0", "19900101"},   // month and day 0 become 1
      {"          ", "        "},
      {"13/01/1990", "        "}, // not a date: an empty date, not garbage
      {"02/29/1990", "        "},
      {"02/29/1992", "19920229"},
      {"2/3/0123", "01230203"},
      {"Smith", "        "},        // no date at all: empty, never 1 January of this year
      {"7", "        "},            // a month without a day
      {"/4/86", "        "},
  };
  for (const auto& c : cases) EXPECT_EQ(date_stored(c.display, 1990), c.stored) << c.display;
}

TEST(Dates, RoundTripOfAStoredDate) {
  for (const char* stored : {"19860704", "        ", "19900229", "19920229", "00500101",
                             "00000000", "1986 7 4", "20001301", "abcdefgh", "01230203"}) {
    std::string fast;
    date_round_trip(stored, "-", 1990, fast);
    EXPECT_EQ(fast, date_stored(date_display(stored, "-"), 1990)) << stored;
  }
}

TEST(ConvertValue, ByPairOfTypes) {
  struct Case {
    std::string old_value;
    int old_type, new_type, length, decimals;
    const char* field;
  } cases[] = {
      {"   12.50", 'N', 'C', 6, 0, "12.50 "},
      {"12.375 apples", 'C', 'N', 6, 2, " 12.38"},
      {"no digits", 'C', 'N', 6, 2, "  0.00"},
      {"123456", 'C', 'N', 3, 0, "***"},      // too long stays visible as asterisks
      {"7/4/86", 'C', 'D', 8, 0, "19860704"},
      {"07/04/1986", 'D', 'C', 8, 0, "07/04/19"},  // display form, cut
      {"07/04/1986", 'D', 'D', 8, 0, "19860704"},
      {"Yes", 'C', 'L', 1, 0, "Y"},
      {"        12", 'M', 'C', 10, 0, "          "},
      {"some text", 'C', 'M', 10, 0, "          "},
      {std::string("ab\0cd", 5), 'C', 'C', 5, 0, "ab   "},
      {"        ", 'N', 'N', 6, 2, "      "},   // a blank number stays blank, not 0
      {"  5", 'N', 'N', 6, 2, "  5.00"},
      {"long text", 'C', 'C', 4, 0, "long"},
  };
  for (const auto& c : cases) {
    std::string v = convert_value(c.old_value, c.old_type, c.new_type);
    EXPECT_EQ(format_value(v, c.new_type, c.length, c.decimals, 1990), c.field)
        << "'" << c.old_value << "' " << char(c.old_type) << " to " << char(c.new_type);
  }
}

}  // namespace
}  // namespace kv::dbmake
