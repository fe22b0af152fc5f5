// The printed forms of a placed field: numeric and date formats, case conversions, and the
// window a value wraps in.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/shared_block.hpp"

namespace kv {

// A number with `decimals` places in the numeric format `format` ("N", "$", "X", ",", "X$",
// each optionally followed by the sub-formats "B", "*", "-"), in at most `length` columns:
// right-aligned with blanks (or "*" with the "*" sub-format), all "*" when it does not fit.
std::string numeric_text(double value, int decimals, std::string_view format, int length);

// A date (day number, 0 blank) in the date format `format` ("1" to "9", else "N"); blank dates
// give blanks of the format's width. Month names come from the shared block.
std::string date_format_text(double day, std::string_view format, const SharedBlock& shared);

// The case conversion of a character field's format ("C", "L", "F", "W", "X", "Z"; "N" none).
void convert_case(std::string& text, std::string_view format);
// Whether convert_case() changes anything for that format.
bool changes_case(std::string_view format);

// `text` (one character per element) in lines of `window` characters: texts wrap at the last
// blank of a line when there is one (`words`), and at a line break character (U+000A) always;
// every line is then justified (0 left, 1 centre, 2 right) and padded to the window.
std::vector<std::u32string> wrap_in_window(std::u32string_view text, int window,
                                           int justification, bool words);

}  // namespace kv
