// Numeric formats with their sub-formats, the date formats, case conversions and windows.
#include <gtest/gtest.h>

#include "expr/day_numbers.hpp"
#include "expr/function_table.hpp"
#include "print/code_page.hpp"
#include "print/field_format.hpp"

namespace kv {
namespace {

// Compares the print code's text functions with exact expected strings, so blanks, fill characters
// and column positions count as much as the digits. Numbers, dates, case conversions, window
// wrapping and code pages are each driven by a table or a short run of calls, and a failing table
// row streams its own input into the message. The tests share no state. Dates also need a
// SharedBlock, which must have its expression defaults applied before it is used for formatting.
TEST(FieldFormat, NumericFormats) {
  struct N {
    double value;
    const char* format;
    const char* text;  // in 12 columns, 2 places
  };
  // Each result is right-aligned in 12 columns. With X or a trailing minus, a positive number
  // keeps a blank where the closing mark would stand, so the digits of both signs line up. B
  // blanks 0.001 too, since it shows as 0.00 at two places. The * fill goes before sign and
  // currency: -12.5 gives five asterisks, then -$12.50. A number that does not fit becomes all
  // asterisks: 123456789012.00 needs 15 columns.
  for (const N& n : std::vector<N>{{1234567.891, "N", "  1234567.89"},
                                   {-1234.5, "N", "    -1234.50"},
                                   {1234567.891, ",", "1,234,567.89"},
                                   {-1234.5, ",", "   -1,234.50"},
                                   {1234.5, "$", "    $1234.50"},
                                   {-1234.5, "X", "  (1,234.50)"},
                                   {1234.5, "X", "   1,234.50 "},
                                   {-1234.5, "X$", " ($1,234.50)"},
                                   {0, "NB", "            "},
                                   {0.001, ",B", "            "},
                                   {12.5, "N*", "*******12.50"},
                                   {-12.5, "$*", "*****-$12.50"},
                                   {-12.5, "N-", "      12.50-"},
                                   {-1234.5, ",-", "   1,234.50-"},
                                   {0, "X$B", "            "},
                                   {7, "X$*", "******$7.00 "},
                                   {12.5, "N-", "      12.50 "},
                                   {123456789012.0, "N", "************"},
                                   {99999999.999, ",", "************"}}) {
    // Only the expected text is cut to 12 characters, so a result wider than its column still
    // fails.
    EXPECT_EQ(numeric_text(n.value, 2, n.format, 12), std::string(n.text).substr(0, 12))
        << n.value << " " << n.format;
  }
}

TEST(FieldFormat, DateFormats) {
  SharedBlock shared;
  apply_expression_defaults(shared);
  // Month 6 and day 5 differ, so a format that swaps them is caught, and both have one digit, so a
  // lost leading zero shows.
  const double day = static_cast<double>(day_number(1990, 6, 5));
  struct D {
    const char* format;
    const char* text;
  };
  for (const D& d : std::vector<D>{{"N", "06/05/1990"}, {"1", "06-05-1990"}, {"2", "05-06-1990"},
                                   {"3", "05 June 1990"}, {"4", "June 05, 1990"}, {"5", "1990-06-05"},
                                   {"6", "06/05/90"}, {"7", "05/06/90"}, {"8", "05.06.1990"},
                                   {"9", "19900605"}}) {
    EXPECT_EQ(date_format_text(day, d.format, shared), d.text) << d.format;
  }
  // A blank date is blanks in every format, as wide as the format's dates of June.
  for (const char* format : {"N", "1", "2", "3", "4", "5", "6", "7", "8", "9"}) {
    // Day number 0 stands for the blank date.
    const std::string blank = date_format_text(0, format, shared);
    EXPECT_EQ(blank.find_first_not_of(' '), std::string::npos) << format << ": \"" << blank << "\"";
    // An empty string would pass the check above, because find_first_not_of returns npos for it as
    // well.
    EXPECT_FALSE(blank.empty()) << format;
  }
  EXPECT_EQ(date_format_text(0, "N", shared), "          ");
}

TEST(FieldFormat, CaseConversions) {
  // F and W raise first letters and leave the rest alone, so DONALD stays in capitals; X and Z
  // lower the rest first. The s after the apostrophe never starts a word.
  for (auto [format, text] : std::vector<std::pair<const char*, const char*>>{
           {"N", "mcDONALD's farm"}, {"C", "MCDONALD'S FARM"}, {"L", "mcdonald's farm"},
           {"F", "McDONALD's farm"}, {"W", "McDONALD's Farm"}, {"X", "Mcdonald's farm"},
           {"Z", "Mcdonald's Farm"}}) {
    // convert_case changes its argument in place, so each row needs a fresh copy.
    std::string s = "mcDONALD's farm";
    convert_case(s, format);
    EXPECT_EQ(s, text) << format;
  }
}

TEST(FieldFormat, WindowsWrapAndJustify) {
  // Closes every row with a bar so that its padding is visible. Justification 0 is left, 1 centred
  // and 2 right.
  auto wrap = [](const char32_t* text, int window, int just, bool words) {
    std::vector<std::u32string> lines = wrap_in_window(text, window, just, words);
    std::string out;
    for (const auto& l : lines) {
      // Narrowing to char loses nothing here because the texts are plain ASCII.
      for (char32_t c : l) out += static_cast<char>(c);
      out += '|';
    }
    return out;
  };
  // "one two" fills the 7 columns exactly and still fits.
  EXPECT_EQ(wrap(U"one two three", 7, 0, true), "one two|three  |");
  EXPECT_EQ(wrap(U"one two three", 6, 0, true), "one   |two   |three |");
  EXPECT_EQ(wrap(U"one two three", 6, 2, true), "   one|   two| three|");
  // An odd blank goes to the right: "one" in 6 columns has one blank before it and two after.
  EXPECT_EQ(wrap(U"one two three", 6, 1, true), " one  | two  |three |");
  // A word longer than the window is split at its width.
  EXPECT_EQ(wrap(U"abcdefghij", 4, 0, true), "abcd|efgh|ij  |");
  EXPECT_EQ(wrap(U"ab\ncd", 4, 0, true), "ab  |cd  |");
  // Without word wrapping the text is cut at the width, and the remainder is justified on its own
  // row.
  EXPECT_EQ(wrap(U"1234.50", 4, 2, false), "1234| .50|");
  // Empty text still yields one row of blanks.
  EXPECT_EQ(wrap(U"", 3, 0, true), "   |");
}

TEST(CodePages, DecodeTheirUpperHalves) {
  struct C {
    int number;
    unsigned char byte;
    char32_t unicode;
  };
  for (const C& c : std::vector<C>{{437, 0x82, U'\u00E9'}, {437, 0xC4, U'\u2500'}, {850, 0x9B, U'\u00F8'},
                                   {852, 0xA5, U'\u0105'}, {866, 0x80, U'\u0410'}, {1250, 0x8A, U'\u0160'},
                                   {1251, 0xC0, U'\u0410'}, {1251, 0xFF, U'\u044F'}, {1252, 0x80, U'\u20AC'}}) {
    auto page = code_page(c.number);
    // The next line dereferences the page, so a missing one must stop the test here.
    ASSERT_TRUE(page) << c.number;
    EXPECT_EQ(page->unicode[c.byte], c.unicode) << c.number << " " << int{c.byte};
  }
  EXPECT_FALSE(code_page(1253));
  EXPECT_EQ(code_page_of_language_driver(0xC9), 1251);
  EXPECT_EQ(code_page_of_language_driver(0x00), 0);
  // The accented e maps back to byte 0x82, the reverse of the first row above; the Cyrillic letter
  // has no place in page 437 and becomes a question mark.
  EXPECT_EQ(utf8_to_cp437_lossy("caf\xC3\xA9 \xD0\x90"), "caf\x82 ?");
}

}  // namespace
}  // namespace kv
