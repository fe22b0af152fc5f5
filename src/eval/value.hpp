// Values of equations and fields, and their printed forms.
#pragma once

#include <string>
#include <string_view>

namespace kv {

// A value of the expression language. Dates are day numbers (0 for a blank date), logicals
// 1 or 0; `decimals` is what a number carries (the larger of its operands', as the checker
// counts them). Type 'M' only comes from reading a memo field, 0 from an error.
struct Value {
  int type = 'C';
  std::string text;  // C (and M: the block reference)
  double number = 0;
  int decimals = 0;
};

// 10^0 .. 10^22: every one of them exact as a double.
inline constexpr double powers_of_ten[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                             1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The first and last day a date can be (01/01/0000 and 12/31/9999).
inline constexpr double first_day = 1721060, last_day = 5373484;

// Values set in place (a text's bytes are left to the caller). A date outside the years 0 to
// 9999, or not a whole day, is blank.
void set_number(Value& v, double n, int decimals = 0);
void set_logical(Value& v, bool b);
void set_date(Value& v, double day);
void set_text(Value& v);

// A number right-aligned in `width` columns with `decimals` places, rounded half away from
// zero. When it does not fit, places are given up from the right (the point last); when the
// whole part does not fit, or the value is not finite, the width is filled with "*".
std::string format_number(double value, int width, int decimals);

// |magnitude| rounded to `decimals` places (0..16) as digits with the point, as format_number
// prints it when the width is ample; the count of characters, 0 when it is too big to print.
inline constexpr std::size_t digits_room = 40;
std::size_t rounded_digits(double magnitude, int decimals, char (&out)[digits_room]);

// A date as MM<sep>DD<sep>YYYY; a blank date keeps the separators ("  /  /    ").
std::string date_text(double day, std::string_view separator);

// The value as it prints in `width` columns: texts cut or padded with blanks, numbers by
// format_number with `decimals`, dates by date_text (cut to the width), logicals as "T" or "F"
// followed by blanks. A value of no type (an error) prints as "?" repeated.
std::string value_text(const Value& value, int width, int decimals, std::string_view separator);

// `text` cut to, or padded with blanks to, `width` bytes.
std::string fit_text(std::string_view text, int width);

}  // namespace kv
