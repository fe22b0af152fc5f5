// Field values as text: numbers, number fields, dates, values formatted for their field, and
// values from outside checked against their field.
#include "dbservice/field_values.hpp"

#include <algorithm>

namespace kv::db {

namespace {

// Turns field values into the fixed-width text of a record and back. Numbers are handled as
// decimal digit strings, not floating point, so rounding is exact: a value is copied if it already
// has its final form, formatted in stack buffers if it is plain, and otherwise goes through
// parse_leading_number() and rounded_parts(). Dates go between a month-first display form and
// stored YYYYMMDD, with blanks for no date. append_value() is lenient and makes any text fit its
// field, while append_imported() checks the text first and refuses with a reason what would be
// lost or altered.
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Exponents beyond this are far outside any field; clamping keeps the digit strings small.
constexpr int exponent_limit = 400;

// Adds one to a string of decimal digits; may grow it by a leading "1".
void increment(std::string& digits) {
  // Carries from the right: "129" becomes "130", and "99" becomes "00" and then "100".
  for (std::size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return;
    }
    digits[i] = '0';
  }
  digits.insert(digits.begin(), '1');
}

std::string strip_leading_zeros(std::string s) {
  std::size_t z = 0;
  while (z + 1 < s.size() && s[z] == '0') ++z;
  // The last digit is kept even when it is 0, so "000" gives "0" and not an empty string.
  return s.substr(z);
}

// Whole and fraction digits of the magnitude rounded to `decimals` places, halves up.
void rounded_parts(const LeadingNumber& n, int decimals, std::string& whole,
                   std::string& fraction) {
  // The value is 0.digits times ten to the power of point. Digits "12345" with point 3 are 123.45,
  // and "5" with point -1 is 0.05, so its fraction needs a zero in front.
  const int size = static_cast<int>(n.digits.size());
  if (n.point <= 0) {
    whole = "";
    fraction = std::string(static_cast<std::size_t>(-n.point), '0') + n.digits;
  } else if (n.point >= size) {
    whole = n.digits + std::string(static_cast<std::size_t>(n.point - size), '0');
    fraction = "";
  } else {
    whole = n.digits.substr(0, static_cast<std::size_t>(n.point));
    fraction = n.digits.substr(static_cast<std::size_t>(n.point));
  }
  // One digit more than is kept must exist, since it decides the rounding.
  if (static_cast<int>(fraction.size()) < decimals + 1)
    fraction.append(static_cast<std::size_t>(decimals + 1) - fraction.size(), '0');
  bool up = fraction[static_cast<std::size_t>(decimals)] >= '5';
  // Whole and fraction are rounded as one string so that a carry crosses the point. 0.996 to 2
  // places keeps "99", which grows to "100" and is split again into "1" and "00".
  std::string kept = whole + fraction.substr(0, static_cast<std::size_t>(decimals));
  if (kept.empty()) kept = "0";
  if (up) increment(kept);
  // The split is counted from the right, because increment() may have added a digit on the left.
  // With no whole digits, as for 0.25, the whole part becomes "0".
  std::size_t whole_len = kept.size() - static_cast<std::size_t>(decimals);
  whole = strip_leading_zeros(whole_len ? kept.substr(0, whole_len) : "0");
  fraction = kept.substr(whole_len);
}

}  // namespace

// Reads as much of the text as forms a number and ignores what follows: "-12.50abc" gives digits
// "125", point 2, negative. Without any digit, found stays unset and the value counts as zero.
LeadingNumber parse_leading_number(std::string_view text) {
  LeadingNumber n;
  std::size_t i = 0;
  while (i < text.size() && is_blank(text[i])) ++i;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    n.negative = text[i] == '-';
    ++i;
  }
  std::string all;
  int point = -1;
  bool any = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (is_digit(c)) {
      all += c;
      any = true;
    } else if (c == '.' && point < 0) {
      // Holds how many digits stand before the point. A second point ends the number, so "1.2.3"
      // is read as 1.2.
      point = static_cast<int>(all.size());
    } else {
      break;
    }
  }
  if (!any) {
    n.negative = false;
    return n;
  }
  n.found = true;
  if (point < 0) point = static_cast<int>(all.size());
  long exponent = 0;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    std::size_t j = i + 1;
    bool neg = false;
    if (j < text.size() && (text[j] == '-' || text[j] == '+')) neg = text[j++] == '-';
    // An exponent letter without digits after it is ignored: "12E" is 12.
    if (j < text.size() && is_digit(text[j])) {
      for (; j < text.size() && is_digit(text[j]); ++j)
        exponent = std::min<long>(exponent * 10 + (text[j] - '0'), 100000);
      if (neg) exponent = -exponent;
    }
  }
  // Leading zeros only move the point; trailing zeros of the fraction change nothing.
  std::size_t lead = 0;
  while (lead < all.size() && all[lead] == '0') ++lead;
  // "0.05" is collected as "005" with point 1; dropping two zeros leaves "5" with point -1, the
  // same value.
  all.erase(0, lead);
  point -= static_cast<int>(lead);
  while (!all.empty() && all.back() == '0' && static_cast<int>(all.size()) > point) all.pop_back();
  // Zero has one form only: no digits, point 0 and no sign, however it was written.
  if (all.empty()) {
    n.negative = false;
    n.point = 0;
    return n;
  }
  long p = std::clamp<long>(point + exponent, -exponent_limit, exponent_limit);
  n.digits = all;
  n.point = static_cast<int>(p);
  return n;
}

long LeadingNumber::rounded_whole() const {
  if (digits.empty()) return 0;
  std::string whole, fraction;
  rounded_parts(*this, 0, whole, fraction);
  // Limits the result to six digits and keeps stol within range. 999999.5 rounds to seven digits
  // and so also gives 999999.
  if (whole.size() > 6) return negative ? -999999 : 999999;
  long v = std::stol(whole);
  return negative ? -v : v;
}

std::string number_field(const LeadingNumber& value, int width, int decimals) {
  if (width <= 0) return "";
  if (decimals < 0) decimals = 0;
  std::string whole, fraction;
  rounded_parts(value, decimals, whole, fraction);
  // Judged after rounding, so -0.004 with 2 decimals is written as 0.00 without a sign.
  bool zero = whole == "0" && fraction.find_first_not_of('0') == std::string::npos;
  std::string sign = value.negative && !zero ? "-" : "";
  std::string text;
  // The limit of 19 whole digits must stay the same here, in plain_number_field() and in
  // is_number_field(), or the short ways would give another text than this one.
  if (whole.size() > 19) {
    // Exponent form: d.ddd (at most 16 significant digits, trailing zeros dropped) and E+nn.
    std::string sig = value.digits.substr(0, std::min<std::size_t>(16, value.digits.size()));
    while (sig.size() > 1 && sig.back() == '0') sig.pop_back();
    std::string mantissa = sig.substr(0, 1);
    if (sig.size() > 1) mantissa += "." + sig.substr(1);
    int e = static_cast<int>(whole.size()) - 1;
    std::string exp = std::to_string(e);
    if (exp.size() < 2) exp = "0" + exp;
    exp = "E+" + exp;
    // The mantissa gets what sign and exponent leave, and is cut, not rounded. 1.23456789E+20 in
    // width 10 has room for 6 characters and becomes 1.2345E+20. With no room at all it stays
    // whole, and the width check below turns the field into asterisks.
    int room = width - static_cast<int>(sign.size()) - static_cast<int>(exp.size());
    if (room >= 1 && static_cast<int>(mantissa.size()) > room)
      mantissa.resize(static_cast<std::size_t>(room));
    // The cut may fall just behind the point, and "1." is then written as "1".
    if (!mantissa.empty() && mantissa.back() == '.') mantissa.pop_back();
    text = sign + mantissa + exp;
  } else {
    text = sign + whole;
    if (decimals > 0) text += "." + fraction;
  }
  // A number that does not fit fills the field with asterisks rather than losing digits unnoticed.
  if (static_cast<int>(text.size()) > width) return std::string(static_cast<std::size_t>(width), '*');
  return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
}

namespace {

// The common case without allocations: a plain decimal number of modest size and no exponent.
// False when the text needs the general path.
bool plain_number_field(std::string_view text, int width, int decimals, std::string& out) {
  constexpr int most = 40;
  // These limits keep the digits within the fixed buffers below. The width must be above 0, which
  // the callers check before coming here. Nothing is added to out before the last step, so after a
  // false the caller can append to the same string.
  if (width > most || decimals > 18) return false;
  std::size_t i = 0;
  while (i < text.size() && is_blank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  char whole[most + 2];
  char frac[most];
  int nw = 0, nf = 0;
  bool any = false;
  while (i < text.size() && is_digit(text[i])) {
    any = true;
    // Leading zeros are not stored, so they use up neither the buffer nor the 19 digits allowed.
    if (nw == 0 && text[i] == '0') {
      ++i;
      continue;
    }
    if (nw >= most) return false;
    whole[nw++] = text[i++];
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) {
      any = true;
      // Digits past the 40th are dropped without harm: at most 18 are kept and one more decides
      // the rounding.
      if (nf < most) frac[nf++] = text[i];
      ++i;
    }
  }
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd'))
    return false;
  if (nw > 19) return false;  // exponent form
  if (!any) negative = false;
  // Digits kept: the whole part and `decimals` fraction digits; the next one rounds.
  char kept[2 * most + 2];
  int nk = 0;
  for (int k = 0; k < nw; ++k) kept[nk++] = whole[k];
  for (int k = 0; k < decimals; ++k) kept[nk++] = k < nf ? frac[k] : '0';
  if (decimals < nf && frac[decimals] >= '5') {
    // The carry runs left over the nines. If all digits were nines, they move right by one and a 1
    // goes in front: .996 with 2 decimals turns "99" into "100", written as 1.00.
    int k = nk - 1;
    while (k >= 0 && kept[k] == '9') kept[k--] = '0';
    if (k >= 0) {
      ++kept[k];
    } else {
      for (int m = nk; m > 0; --m) kept[m] = kept[m - 1];
      kept[0] = '1';
      ++nk;
    }
  }
  int whole_len = nk - decimals;
  bool zero = true;
  for (int k = 0; k < nk; ++k) zero = zero && kept[k] == '0';
  char buf[2 * most + 8];
  int n = 0;
  if (negative && !zero) buf[n++] = '-';
  // No whole digits are left for a value such as .25, which is written with a 0 before the point.
  if (whole_len == 0) buf[n++] = '0';
  for (int k = 0; k < whole_len; ++k) buf[n++] = kept[k];
  if (decimals > 0) {
    buf[n++] = '.';
    for (int k = whole_len; k < nk; ++k) buf[n++] = kept[k];
  }
  if (n > width) {
    out.append(static_cast<std::size_t>(width), '*');
  } else {
    out.append(static_cast<std::size_t>(width - n), ' ');
    out.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

// True when `text` is already the number field of its value: formatting it again gives the
// same characters, so it can be copied as it is.
bool is_number_field(std::string_view text, int width, int decimals) {
  if (static_cast<int>(text.size()) != width) return false;
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  const bool negative = i < text.size() && text[i] == '-';
  if (negative) ++i;
  const std::size_t first = i;
  bool nonzero = false;
  for (; i < text.size() && is_digit(text[i]); ++i) nonzero = nonzero || text[i] != '0';
  const std::size_t whole = i - first;
  // A whole part is required, and a leading zero is allowed only as its single digit: "0.50"
  // passes, "00.50" and ".50" do not.
  if (whole == 0 || whole > 19 || (whole > 1 && text[first] == '0')) return false;
  if (decimals > 0) {
    if (i >= text.size() || text[i] != '.') return false;
    ++i;
    for (int k = 0; k < decimals; ++k, ++i) {
      if (i >= text.size() || !is_digit(text[i])) return false;
      nonzero = nonzero || text[i] != '0';
    }
  }
  // Nothing may follow the last digit, and a negative zero such as "-0.00" is refused because
  // formatting drops its sign.
  return i == text.size() && (nonzero || !negative);
}

std::string number_field(std::string_view text, int width, int decimals) {
  std::string out;
  // Tries the cheapest way first. The three ways have to agree on the result; a change to
  // rounding, sign or overflow in one must be made in the others.
  if (width > 0 && is_number_field(text, width, std::max(decimals, 0))) return std::string(text);
  if (width > 0 && plain_number_field(text, width, std::max(decimals, 0), out)) return out;
  return number_field(parse_leading_number(text), width, decimals);
}

std::string date_display(std::string_view stored, std::string_view separator) {
  bool blank = std::all_of(stored.begin(), stored.end(), [](char c) { return c == ' '; });
  if (blank) return std::string(10, ' ');
  // Cut or padded to 8 characters so that the pieces below always exist: "20240315" is shown as
  // 03/15/2024.
  std::string s(stored.substr(0, 8));
  s.resize(8, ' ');
  char sep = separator.empty() ? '/' : separator[0];
  return s.substr(4, 2) + sep + s.substr(6, 2) + sep + s.substr(0, 4);
}

// Takes month, day and year in that order, with any single character between them: "3/5/24" gives
// "19240305". Blanks are removed first, so " 3/ 5/2024" reads the same as "3/5/2024".
std::string date_stored(std::string_view display, int current_year) {
  std::string s;
  for (char c : display)
    if (c != ' ') s += c;
  if (s.empty()) return std::string(8, ' ');
  std::size_t i = 0;
  int digits = 0;  // of the last read
  // Each read stops at the first character that is not a digit; the skip then passes it.
  auto read = [&](int most) {
    int v = 0;
    for (digits = 0; digits < most && i < s.size() && is_digit(s[i]); ++digits) v = v * 10 + (s[i++] - '0');
    return v;
  };
  auto skip = [&] {
    if (i < s.size()) ++i;
  };
  int month = read(2);
  // Has to be noted before the day is read, because each read overwrites digits. It tells a
  // missing month from a month of 0, which is taken as 1.
  const bool has_month = digits > 0;
  skip();
  int day = read(2);
  // A text without a month or a day is no date: an empty date, never an invented one.
  if (!has_month || digits == 0) return std::string(8, ' ');
  skip();
  int year = read(4);
  if (month == 0) month = 1;
  if (day == 0) day = 1;
  // A missing year becomes the current one. This comes before the century is added, so that 0 does
  // not turn into 1900.
  if (year == 0) year = current_year;
  if (year < 100) year += 1900;
  static constexpr int days_in[13] = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The month is tested first, since it indexes the table. February has 29 there and the leap rule
  // takes the day away again: 02/29/2023 gives blanks, 02/29/2024 is kept.
  if (month > 12 || day > days_in[month] || (month == 2 && day == 29 && !leap))
    return std::string(8, ' ');
  auto two = [](int v) { return std::string(1, static_cast<char>('0' + v / 10)) + static_cast<char>('0' + v % 10); };
  std::string y = std::to_string(year);
  return std::string(4 - y.size(), '0') + y + two(month) + two(day);
}

bool is_kept_stored_date(std::string_view stored) {
  if (stored.size() != 8 || !std::all_of(stored.begin(), stored.end(), is_digit)) return false;
  const int year = (stored[0] - '0') * 1000 + (stored[1] - '0') * 100 + (stored[2] - '0') * 10 +
                   (stored[3] - '0');
  const int month = (stored[4] - '0') * 10 + (stored[5] - '0');
  const int day = (stored[6] - '0') * 10 + (stored[7] - '0');
  static constexpr int days_in[13] = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // Years below 100 are refused because they would not survive display and re-entry: date_stored()
  // adds 1900, so year 0099 would come back as 1999.
  return year >= 100 && month >= 1 && month <= 12 && day >= 1 && day <= days_in[month] &&
         !(month == 2 && day == 29 && !leap);
}

void append_value(std::string& record, std::string_view value, int type, int length,
                  int decimals, int current_year) {
  const auto width = static_cast<std::size_t>(std::max(length, 0));
  if (type == type_numeric) {
    // A blank number is no value (readers show it as empty); it stays blank rather than 0.
    if (value.find_first_not_of(' ') == std::string_view::npos) record.append(width, ' ');
    else if (is_number_field(value, length, std::max(decimals, 0))) record.append(value);
    else if (length <= 0 || !plain_number_field(value, length, std::max(decimals, 0), record))
      record += number_field(parse_leading_number(value), length, decimals);
    return;
  }
  // Declared outside the branch because value is a view into it until the end of the function.
  std::string date;
  if (type == type_date) {
    date = date_stored(value, current_year);
    value = date;
  }
  // Text ends at the first NUL; the rest of the field is filled with blanks.
  if (auto nul = value.find('\0'); nul != std::string_view::npos) value = value.substr(0, nul);
  if (value.size() >= width) {
    record.append(value.substr(0, width));
  } else {
    record.append(value);
    record.append(width - value.size(), ' ');
  }
}

std::string format_value(std::string_view value, int type, int length, int decimals,
                         int current_year) {
  std::string out;
  append_value(out, value, type, length, decimals, current_year);
  return out;
}

namespace {

std::string_view trimmed(std::string_view t) {
  const std::size_t b = t.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  return t.substr(b, t.find_last_not_of(' ') - b + 1);
}

// Sign, digits with at most one point (a digit somewhere), an optional exponent: a whole number.
bool is_number_text(std::string_view t) {
  // The whole text has to be used up. parse_leading_number() alone would take "12abc" as 12, which
  // must not pass for imported data.
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
  bool digit = false, point = false;
  for (; i < t.size(); ++i) {
    if (is_digit(t[i])) digit = true;
    else if (t[i] == '.' && !point) point = true;
    else break;
  }
  if (!digit) return false;
  if (i < t.size() && (t[i] == 'E' || t[i] == 'e')) {
    ++i;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
    const std::size_t first = i;
    while (i < t.size() && is_digit(t[i])) ++i;
    if (i == first) return false;
  }
  return i == t.size();
}

bool all_digits(std::string_view t) { return !t.empty() && std::all_of(t.begin(), t.end(), is_digit); }

// YYYY-MM-DD, YYYYMMDD or the builder's month, day, year (MM/DD/YYYY, M/D/YY, - or . between)
// as a stored date; blanks when it is none of them or no real day.
std::string imported_date(std::string_view t, int current_year) {
  if (t.size() == 8 && all_digits(t)) return is_kept_stored_date(t) ? std::string(t) : std::string(8, ' ');
  std::string_view parts[3];
  std::size_t n = 0, from = 0;
  char sep = 0;
  // Runs one step past the end so that the last part is closed like the others. "2024-3-5" is
  // split into "2024", "3" and "5".
  for (std::size_t i = 0; i <= t.size(); ++i) {
    if (i < t.size() && is_digit(t[i])) continue;
    if (n == 3) return std::string(8, ' ');
    parts[n++] = t.substr(from, i - from);
    if (i < t.size()) {
      // The same separator must stand in both places: "3/5-2024" is refused.
      if ((t[i] != '/' && t[i] != '-' && t[i] != '.') || (sep && t[i] != sep)) return std::string(8, ' ');
      sep = t[i];
    }
    from = i + 1;
  }
  if (n != 3 || !all_digits(parts[0]) || !all_digits(parts[1]) || !all_digits(parts[2]))
    return std::string(8, ' ');
  std::string stored;
  if (parts[0].size() == 4 && parts[1].size() <= 2 && parts[2].size() <= 2) {
    // Year first: month and day are padded to two digits, so 2024-3-5 becomes "20240305". The
    // check at the end then decides whether that day exists.
    stored = std::string(parts[0]) + (parts[1].size() == 1 ? "0" : "") + std::string(parts[1]) +
             (parts[2].size() == 1 ? "0" : "") + std::string(parts[2]);
  } else if (parts[0].size() <= 2 && parts[1].size() <= 2 && (parts[2].size() == 2 || parts[2].size() == 4)) {
    stored = date_stored(t, current_year);
  } else {
    return std::string(8, ' ');
  }
  return is_kept_stored_date(stored) ? stored : std::string(8, ' ');
}

bool imported_logical(std::string_view t, char& out) {
  std::string v(t);
  // The dotted form is reduced to its letter, so ".T." is compared as "T".
  if (v.size() == 3 && v.front() == '.' && v.back() == '.') v = v.substr(1, 1);
  for (char& c : v)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  if (v == "T" || v == "Y" || v == "TRUE" || v == "YES") out = 'T';
  else if (v == "F" || v == "N" || v == "FALSE" || v == "NO") out = 'F';
  else return false;
  return true;
}

}  // namespace

// Adds exactly one field on success. On false the record is as it was before the call, and reason
// tells why.
bool append_imported(std::string& record, std::string_view text, const dbf::Field& field,
                     int current_year, std::string& reason) {
  const auto width = static_cast<std::size_t>(std::max(field.length, 0));
  const std::string_view t = trimmed(text);
  if (t.empty()) {
    record.append(width, ' ');
    return true;
  }
  switch (field.type) {
    case type_numeric: {
      if (!is_number_text(t)) {
        reason = "not a number";
        return false;
      }
      const std::string f = number_field(t, field.length, field.decimals);
      // Asterisks mean the number did not fit, and an E that it went to exponent form.
      // append_value() accepts both; an import refuses them.
      if (f.find_first_of("*E") != std::string::npos) {
        reason = "too big for a number field of " + std::to_string(field.length) + " with " +
                 std::to_string(field.decimals) + " decimals";
        return false;
      }
      record += f;
      return true;
    }
    case type_date: {
      const std::string d = imported_date(t, current_year);
      // imported_date() returns either eight digits or eight blanks, so the first character is
      // enough to tell.
      if (d[0] == ' ') {
        reason = "not a date (YYYY-MM-DD or MM/DD/YYYY)";
        return false;
      }
      record += d;
      return true;
    }
    case type_logical: {
      char c = 0;
      if (!imported_logical(t, c)) {
        reason = "not a logical (T, F, Y, N, true or false)";
        return false;
      }
      record.append(width ? width - 1 : 0, ' ');
      record += c;
      return true;
    }
    default: {
      // Works on the text as given, not on the trimmed one, so leading blanks are kept. A
      // non-blank character is certain to be found, since blank texts have returned above.
      std::string_view kept = text.substr(0, text.find_last_not_of(' ') + 1);
      if (kept.find_first_of("\r\n") != std::string_view::npos) {
        reason = "a line break does not fit a character field";
        return false;
      }
      // Unlike append_value(), which cuts a long text to the width, an import refuses it.
      if (kept.size() > width) {
        reason = "too long: " + std::to_string(kept.size()) + " characters, the field holds " +
                 std::to_string(width);
        return false;
      }
      record.append(kept);
      record.append(width - kept.size(), ' ');
      return true;
    }
  }
}

}  // namespace kv::db
