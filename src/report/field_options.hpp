// The output options of a placed field: the columns of the field list and their entry rules.
#pragma once

#include <string>
#include <string_view>

#include "platform/shared_block.hpp"
#include "report/report_definition.hpp"

namespace kv {

// Columns of the field list, left to right.
enum class OptionColumn { field_name, length, window, justification, summary, format, decimals };

// Applies one entry to `f`; false when the entry is refused. An empty entry changes nothing.
// `field_type` is the character code of the field's type letter. The field name column is
// handled by the list itself (it needs the field table).
bool validate_option(OptionColumn column, std::string_view entry, ReportField& f, int field_type);

// The first field table entry 1 .. field_count + computed_count equal to the trimmed,
// capitalised entry; 0 when there is none.
int find_field(const SharedBlock& shared, int computed_count, std::string_view entry);

// The run-time's numeric value of a text: leading blanks, sign, digits and a fraction, rounded
// to the nearest whole number; 0 when it holds no number.
long numeric_value(std::string_view text);

}  // namespace kv
