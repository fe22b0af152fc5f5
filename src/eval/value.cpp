// Printed forms of values: numbers rounded into a width, dates with the separator, padding.
#include "eval/value.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "expr/day_numbers.hpp"

namespace kv {
namespace {

constexpr int max_places = 16;
constexpr double integer_limit = 9.0e17;  // below 2^63 after scaling by up to 10 places

// `rounded_scaled` (>= 0, already rounded and scaled by 10^places) as digits with the point,
// written backwards from `end`; returns the first character, or nullptr when too big.
char* digits_of(double rounded_scaled, int places, char* end) {
  if (!(rounded_scaled < integer_limit)) return nullptr;
  auto n = static_cast<std::uint64_t>(rounded_scaled);
  char* at = end;
  int len = 0;
  do {
    if (len == places && places > 0) *--at = '.';
    *--at = static_cast<char>('0' + n % 10);
    n /= 10;
    ++len;
  } while (n != 0 || len <= places);  // at least one digit before the point
  return at;
}

int places_of(int decimals) { return std::clamp(decimals, 0, max_places); }

// Rounds half away from zero; a few units in the last place count as exact, so that 1.005 with
// two places gives 1.01 as it reads.
double scaled_round(double magnitude, int places) {
  double x = magnitude * powers_of_ten[places];
  return std::round(x + std::max(1.0, x) * 8 * DBL_EPSILON);
}

}  // namespace

void set_number(Value& v, double n, int decimals) {
  v.type = 'N';
  v.number = n;
  v.decimals = decimals;
  v.text.clear();
}

void set_logical(Value& v, bool b) {
  v.type = 'L';
  v.number = b ? 1 : 0;
  v.decimals = 0;
  v.text.clear();
}

void set_date(Value& v, double day) {
  v.type = 'D';
  v.number = day >= first_day && day <= last_day ? std::trunc(day) : 0;
  v.decimals = 0;
  v.text.clear();
}

void set_text(Value& v) {
  v.type = 'C';
  v.number = 0;
  v.decimals = 0;
}

std::size_t rounded_digits(double magnitude, int decimals, char (&out)[digits_room]) {
  if (!std::isfinite(magnitude)) return 0;
  const int places = places_of(decimals);
  char* end = out + digits_room;
  char* first = digits_of(scaled_round(std::fabs(magnitude), places), places, end);
  if (!first) return 0;
  const auto len = static_cast<std::size_t>(end - first);
  std::copy(first, end, out);
  return len;
}

std::string format_number(double value, int width, int decimals) {
  if (width <= 0) return {};
  int places = places_of(decimals);
  if (std::isfinite(value)) {
    const double magnitude = std::fabs(value);
    char buffer[digits_room];
    char* end = buffer + digits_room;
    for (; places >= 0; --places) {
      double r = scaled_round(magnitude, places);
      const char* digits = digits_of(r, places, end);
      if (!digits) break;
      const bool negative = value < 0 && r != 0;
      const auto len = static_cast<int>(end - digits) + (negative ? 1 : 0);
      if (len > width) continue;
      std::string out(static_cast<std::size_t>(width - len), ' ');
      if (negative) out += '-';
      out.append(digits, static_cast<std::size_t>(end - digits));
      return out;
    }
  }
  return std::string(static_cast<std::size_t>(width), '*');
}

std::string date_text(double day, std::string_view separator) {
  std::string d = day >= first_day && day <= last_day ? day_number_to_date(static_cast<long>(day))
                                                     : std::string(8, ' ');
  std::string out;
  out.reserve(10);
  out.append(d, 4, 2);
  out += separator;
  out.append(d, 6, 2);
  out += separator;
  out.append(d, 0, 4);
  return out;
}

std::string fit_text(std::string_view text, int width) {
  if (width <= 0) return {};
  const auto w = static_cast<std::size_t>(width);
  std::string out(text.substr(0, w));
  out.resize(w, ' ');
  return out;
}

std::string value_text(const Value& v, int width, int decimals, std::string_view separator) {
  switch (v.type) {
    case 'N': return format_number(v.number, width, decimals);
    case 'D': return fit_text(date_text(v.number, separator), width);
    case 'L': return fit_text(v.number != 0 ? "T" : "F", width);
    case 'C':
    case 'M': return fit_text(v.text, width);
    default: return std::string(static_cast<std::size_t>(width < 0 ? 0 : width), '?');
  }
}

}  // namespace kv
