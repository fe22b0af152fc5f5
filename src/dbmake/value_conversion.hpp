// Values of a record as text: reading numbers, number fields, dates between display and stored
// form, and converting an old field's value for a new field.
#pragma once

#include <string>
#include <string_view>

namespace kv::dbmake {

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

// An old field's value (a date in display form) made into the new field's value before
// formatting, by the pair of types.
std::string convert_value(std::string_view old_value, int old_type, int new_type);
void convert_value(std::string_view old_value, int old_type, int new_type, std::string& out);
// The value formatted for its field: exactly `length` characters. A blank value stays blank
// in a numeric field.
std::string format_value(std::string_view value, int type, int length, int decimals,
                         int current_year);
// True when a stored date is 8 digits of a real date (year 100 on): the round trip keeps it.
bool is_kept_stored_date(std::string_view stored);
// A stored date through display form and back, appended to a record: a real date stays as it
// is without the detour.
void date_round_trip(std::string_view stored, std::string_view separator, int current_year,
                     std::string& record);
// The same, appended to a record.
void append_value(std::string& record, std::string_view value, int type, int length,
                  int decimals, int current_year);

}  // namespace kv::dbmake
