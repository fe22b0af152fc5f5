// Values of a record as text: the field value rules of the database service as the builder
// names them, and converting an old field's value for a new field.
#pragma once

#include <string>
#include <string_view>

#include "dbservice/field_values.hpp"

namespace kv::dbmake {

using db::append_value;
using db::date_display;
using db::date_stored;
using db::format_value;
using db::is_kept_stored_date;
using db::is_number_field;
using db::LeadingNumber;
using db::number_field;
using db::parse_leading_number;

// An old field's value (a date in display form) made into the new field's value before
// formatting, by the pair of types.
std::string convert_value(std::string_view old_value, int old_type, int new_type);
void convert_value(std::string_view old_value, int old_type, int new_type, std::string& out);
// A stored date through display form and back, appended to a record: a real date stays as it
// is without the detour.
void date_round_trip(std::string_view stored, std::string_view separator, int current_year,
                     std::string& record);

}  // namespace kv::dbmake
