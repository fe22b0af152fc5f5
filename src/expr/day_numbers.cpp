// Day numbers of dates: the month-start tables and the Julian day formula.
#include "expr/day_numbers.hpp"

#include <cstdio>

namespace kv {
namespace {

// Days before each month in a common year, three digits per month: the third group, 059, is March.
constexpr std::string_view common_starts = "000031059090120151181212243273304334";
constexpr std::string_view leap_starts = "000031060091121152182213244274305335";

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Month must be 1 to 12. For March the index is 6, and the digits 0, 5, 9 give 59.
int days_before(std::string_view starts, int month) {
  std::size_t at = static_cast<std::size_t>(month - 1) * 3;
  return (starts[at] - '0') * 100 + (starts[at + 1] - '0') * 10 + (starts[at + 2] - '0');
}

std::string yyyymmdd(int year, int month, int day) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", year, month, day);
  return buffer;
}

// Reads up to `max` digits; false when there is none.
bool read_digits(std::string_view text, std::size_t& at, int max, int& value) {
  value = 0;
  int n = 0;
  while (at < text.size() && n < max && text[at] >= '0' && text[at] <= '9') {
    value = value * 10 + (text[at++] - '0');
    ++n;
  }
  return n > 0;
}

}  // namespace

// The day is not range-checked; a bad month gives 0. For 2000-01-01 the sum is 730000 + 500 - 20 +
// 5 + 0 + 1 + 1721060 = 2451546, and the leap correction makes it 2451545.
long day_number(int year, int month, int day) {
  if (month < 1 || month > 12) return 0;
  long y = year;
  long n = 365 * y + y / 4 - y / 100 + y / 400 + days_before(common_starts, month) + day + 1721060;
  // The year terms already count this year's leap day, which January and February have not reached
  // yet.
  if (month <= 2 && is_leap(year)) --n;
  return n;
}

long date_to_day_number(std::string_view text) {
  if (text.size() != 8) return 0;
  int parts[8];
  for (std::size_t i = 0; i < 8; ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    parts[i] = text[i] - '0';
  }
  int year = parts[0] * 1000 + parts[1] * 100 + parts[2] * 10 + parts[3];
  int month = parts[4] * 10 + parts[5];
  int day = parts[6] * 10 + parts[7];
  if (month < 1 || month > 12) return 0;
  return day_number(year, month, day);
}

std::string day_number_to_date(long n) {
  if (n < day_number(0, 1, 1) || n > day_number(9999, 12, 31)) return std::string(8, ' ');
  // A first estimate from the 146097 days in 400 years; the two loops then move it to the year
  // that contains n. The largest product, 3652424 * 400, still fits 32 bits.
  int year = static_cast<int>((n - 1721060) * 400 / 146097);
  while (year > 0 && day_number(year, 1, 1) > n) --year;
  while (year < 9999 && day_number(year + 1, 1, 1) <= n) ++year;
  std::string_view starts = is_leap(year) ? leap_starts : common_starts;
  int day_of_year = static_cast<int>(n - day_number(year, 1, 1));  // from 0
  int month = 12;
  while (month > 1 && days_before(starts, month) > day_of_year) --month;
  return yyyymmdd(year, month, day_of_year - days_before(starts, month) + 1);
}

// "1/1/86" gives "19860101", and blank text gives 1 January of the current year.
std::optional<std::string> date_from_text(std::string_view typed, const Date& today) {
  std::string text;
  for (char c : typed)
    if (c != ' ') text += c;
  std::size_t at = 0;
  int month = 0, day = 0, year = 0;
  // The result can be ignored because a missing number leaves 0, which is replaced by a default
  // below.
  read_digits(text, at, 2, month);
  // Whatever character follows is skipped as the separator, even a digit.
  if (at < text.size()) ++at;
  read_digits(text, at, 2, day);
  if (at < text.size()) ++at;
  read_digits(text, at, 4, year);
  if (month == 0) month = 1;
  if (day == 0) day = 1;
  if (month > 12 || day > 31) return std::nullopt;
  if (year == 0) year = today.year;
  else if (year < 100) year += 1900;
  return yyyymmdd(year, month, day);
}

}  // namespace kv
