// The memo window: a memo field's text in a framed window, words wrapped, edited in place.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "common/module.hpp"

namespace kv {

inline constexpr std::size_t max_memo_text = 65535;  // what one memo may hold

// One row of wrapped text: characters [start, end) are shown; the next row starts at `next`
// (after the blank of a wrapped row, after the CR LF of a line end).
struct MemoLine {
  std::size_t start = 0;
  std::size_t end = 0;
  std::size_t next = 0;
  bool hard = false;  // ends at a line end (CR LF) or at the end of the text
};
// The rows of `text` in a window `width` columns wide: a row breaks after the last blank that
// fits, or inside a word longer than the window. Always at least one row.
std::vector<MemoLine> wrap_memo_lines(const std::string& text, int width);

// Shows `text` in the window with `name` in its frame; the screen is put back afterwards.
// Editing: F10 keeps the text (true when it changed), Esc gives the changes up. Read-only
// (viewing): any of Esc, Enter or F10 closes it and it returns false.
// With `charset` the text's bytes are characters of that code page: shown as such, and a
// character typed that the code page lacks beeps.
bool memo_window(Module& m, const std::string& name, std::string& text, bool read_only,
                 const std::array<char32_t, 256>* charset = nullptr);

}  // namespace kv
