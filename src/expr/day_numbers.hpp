// Dates as YYYYMMDD texts and their Julian day numbers; date texts as typed ("1/1/86").
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/runtime.hpp"

namespace kv {

// Julian day number of a date (2000-01-01 is 2451545).
long day_number(int year, int month, int day);
// "YYYYMMDD" to its day number; 8 blanks, or any text that is not such a date, gives 0.
long date_to_day_number(std::string_view yyyymmdd);
// The reverse; 8 blanks for 0 or a number outside the years 0 to 9999.
std::string day_number_to_date(long n);

// A date text as typed: blanks removed, month, one separator, day, one separator, year, each
// of up to 2, 2 and 4 digits. A month or day of 0 counts as 1, year 0 is the current year and
// a year below 100 is in the 1900s. nullopt for a month above 12 or a day above 31.
std::optional<std::string> date_from_text(std::string_view text, const Date& today);

}  // namespace kv
