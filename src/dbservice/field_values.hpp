// Field values as text: reading numbers, number fields, dates between display and stored form,
// values formatted for their field, and values typed outside the program (a CSV file) checked
// against their field. The builder and the CSV import share these rules.
#pragma once

#include <string>
#include <string_view>

#include "dbservice/dbf_format.hpp"

namespace kv::db {

// Type codes are the character codes of the letters, as the field table keeps them.
inline constexpr int type_character = 'C';
inline constexpr int type_numeric = 'N';
inline constexpr int type_date = 'D';
inline constexpr int type_logical = 'L';
inline constexpr int type_memo = 'M';

// The number at the start of a text as the run-time's VAL reads it (leading blanks, sign,
// digits, point, digits, exponent E or D), held exactly as decimal digits:
// value = digits x 10^(point - digits.size()).
struct LeadingNumber {
  bool found = false;
  bool negative = false;
  std::string digits;  // no leading zeros; empty for zero
  int point = 0;       // digits before the decimal point
  long rounded_whole() const;
};
LeadingNumber parse_leading_number(std::string_view text);

// A number field of `width` characters and `decimals` places: rounded half away from zero,
// "-" for a negative value, right-aligned; exponent form for a whole part of more than 19
// digits; `width` asterisks when the text does not fit.
std::string number_field(const LeadingNumber& value, int width, int decimals);
std::string number_field(std::string_view text, int width, int decimals);
// True when `text` is already the number field of its value (`decimals` of 0 or more):
// formatting it again gives the same characters.
bool is_number_field(std::string_view text, int width, int decimals);

// Stored date YYYYMMDD to display form MM/DD/YYYY with `separator` (its first character; "/"
// when empty, so that the display form always reads back); blanks give 10 blanks.
std::string date_display(std::string_view stored, std::string_view separator);
// Display form (or any text) to the stored form of 8 characters. A text with no digits for the
// month or for the day is no date and gives 8 blanks. A month or day of 0 becomes 1,
// a year of 0 the current year, a year below 100 gets 1900 added; a result that is not a real
// date is stored as 8 blanks (an empty date) rather than as bytes no reader accepts.
std::string date_stored(std::string_view display, int current_year);
// True when a stored date is 8 digits of a real date (year 100 on): the round trip keeps it.
bool is_kept_stored_date(std::string_view stored);

// The value formatted for its field, appended to a record: exactly `length` characters. A
// blank value stays blank in a numeric field.
void append_value(std::string& record, std::string_view value, int type, int length,
                  int decimals, int current_year);
std::string format_value(std::string_view value, int type, int length, int decimals,
                         int current_year);

// A value from outside (its text already in the data's code page) as the stored bytes of a
// C, N, D or L field, appended to `record`; false with `reason` set when it does not fit:
// a text longer than the field (trailing blanks aside) or holding a line break, a number that
// is not one or is too big for the field (more decimals are rounded, as the builder rounds),
// a date that is not YYYY-MM-DD, YYYYMMDD or MM/DD/YYYY (the builder's reading) of a real day,
// a logical other than T F Y N true false yes no (any case, dots around allowed). An empty value is
// a blank field. Memo fields are the caller's: their text goes to the memo file.
bool append_imported(std::string& record, std::string_view text, const dbf::Field& field,
                     int current_year, std::string& reason);

}  // namespace kv::db
