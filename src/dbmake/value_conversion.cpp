// Converting an old field's value for a new field.
#include "dbmake/value_conversion.hpp"

#include "dbmake/field_rules.hpp"

namespace kv::dbmake {

void convert_value(std::string_view old_value, int old_type, int new_type, std::string& out) {
  // Must come first, so that memo to memo keeps its reference; a memo on just one side gives ten
  // blanks.
  if (old_type == new_type) {
    out.assign(old_value);
  } else if (old_type == type_memo || new_type == type_memo) {
    out.assign(10, ' ');
  } else if (old_type == type_numeric && new_type == type_character) {
    // Drops the padding on the left, "   12" becoming "12"; a blank number gives an empty text.
    std::size_t b = old_value.find_first_not_of(' ');
    if (b == std::string_view::npos) out.clear();
    else out.assign(old_value.substr(b));
  } else {
    // Character to numeric: the number is taken when the value is formatted for its field,
    // once, so that a number too long for the field shows as asterisks rather than as 0.
    out.assign(old_value);
  }
}

void date_round_trip(std::string_view stored, std::string_view separator, int current_year,
                     std::string& record) {
  if (is_kept_stored_date(stored)) {
    record.append(stored);
    return;
  }
  // The detour repairs or blanks the rest: 20240015 displays as 00/15/2024 and comes back as
  // 20240115.
  record += date_stored(date_display(stored, separator), current_year);
}

std::string convert_value(std::string_view old_value, int old_type, int new_type) {
  std::string out;
  convert_value(old_value, old_type, new_type, out);
  return out;
}

}  // namespace kv::dbmake
