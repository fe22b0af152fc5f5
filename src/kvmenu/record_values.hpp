// Values of a record's fields: shown through a placed field's options, and checked and stored
// when they are typed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kvmenu/record_form.hpp"
#include "platform/shared_block.hpp"

namespace kv {

// A field's value as the record screens show it in `width` cells before justification.
// `bad` is set when the stored bytes are not a value of the type (a number that does not parse,
// a date that is no date, a logical that is none of T F Y N ?).
std::string shown_value(const SharedBlock& shared, int type, std::string_view stored,
                       const FormField& item, bool& bad);

// A text typed into a character field as its item's format stores it: capitals, lower case,
// first letter, every word ("C", "L", "F", "W", "X", "Z"; "N" or anything else leaves it).
std::string case_converted(std::string text, std::string_view format);

// The `item.length` characters of a value placed by its justification (blocks: each row of
// `window` cells justified on its own, the text cut into rows first).
std::string justified_cells(std::string_view text, const FormField& item);

// Memo text as it fills a window of `width` columns: words wrapped, CR LF a line end, the soft
// line ends some editors store (0x8D 0x0A) taken away. Rows of exactly `width` characters.
std::string wrapped_memo(std::string_view text, int width, int max_rows);

// --- Typing a value ---
// The template and the text the input-field editor starts from, by type.
struct FieldEntry {
  int length = 1;      // L
  std::string templ;   // "" for every position free
  std::string initial;
};
FieldEntry field_entry(const SharedBlock& shared, int type, int length, int decimals,
                       std::string_view stored);

// The stored bytes (exactly `length`) for what was typed, or nullopt with `message` set to the
// row-24 text that says why it is refused.
std::optional<std::string> stored_value(const SharedBlock& shared, int type, int length,
                                        int decimals, std::string_view typed,
                                        std::string_view old_stored, std::string& message);

// True when the year, month and day name a day of the Gregorian calendar (years 1 to 9999).
bool real_date(int year, int month, int day);

}  // namespace kv
