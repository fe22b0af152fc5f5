// Printed forms of values: numbers rounded into a width, dates with the separator, padding.
#include "eval/value.hpp"

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "expr/day_numbers.hpp"

namespace kv {
namespace {

constexpr int max_places = 16;
constexpr double integer_limit = 9.0e17;  // below 2^63 after scaling by up to 10 places

// `magnitude` (>= 0, already rounded to `places`) as digits with the point; empty when too big.
std::string digits_of(double rounded_scaled, int places) {
  if (!(rounded_scaled < integer_limit)) return {};
  auto n = static_cast<std::uint64_t>(rounded_scaled);
  char buffer[40];
  int len = 0;
  do {
    buffer[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0 || len <= places);  // at least one digit before the point
  std::string out;
  out.reserve(static_cast<std::size_t>(len + 1));
  for (int i = len - 1; i >= 0; --i) {
    out += buffer[i];
    if (i == places && places > 0) out += '.';
  }
  return out;
}

// Rounds half away from zero; a few units in the last place count as exact, so that 1.005 with
// two places gives 1.01 as it reads.
double scaled_round(double magnitude, int places) {
  double x = magnitude * std::pow(10.0, places);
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

std::string format_number(double value, int width, int decimals) {
  if (width <= 0) return {};
  int places = decimals < 0 ? 0 : (decimals > max_places ? max_places : decimals);
  if (std::isfinite(value)) {
    const double magnitude = std::fabs(value);
    for (; places >= 0; --places) {
      double r = scaled_round(magnitude, places);
      std::string digits = digits_of(r, places);
      if (digits.empty()) break;
      const bool negative = value < 0 && r != 0;
      const auto len = static_cast<int>(digits.size()) + (negative ? 1 : 0);
      if (len > width) continue;
      std::string out(static_cast<std::size_t>(width - len), ' ');
      if (negative) out += '-';
      out += digits;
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
