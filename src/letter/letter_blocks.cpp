// The block commands: marking a run of text from the cursor on (at most 22 lines), taking it
// into the block buffer, cutting it out, and inserting the buffer at the cursor.
#include <algorithm>

#include "common/screen_kit.hpp"
#include "letter/letter_editor.hpp"
#include "platform/primitives.hpp"

namespace kv::letter {

namespace {

// Columns are 1-based and inclusive. A from_col below 1 counts as 1, a start beyond the text gives
// an empty string, and to_col may exceed the line since substr stops at its end: columns 2 to 9 of
// "ABCDE" give "BCDE".
std::string part(const std::string& line, int from_col, int to_col) {
  const auto from = static_cast<std::size_t>(std::max(from_col, 1) - 1);
  if (from >= line.size() || to_col < from_col) return {};
  return line.substr(from, static_cast<std::size_t>(to_col - from_col + 1));
}

// The 72 text columns of a window row with the block's part in the marked colours.
void highlight_row(LetterModule& l, int row) {
  const LetterBuffer& b = l.text;
  const int i = b.top_line + row;
  int from = 0, to = -1;
  if (i >= l.block_start_line && i <= b.cur_line) {
    from = i == l.block_start_line ? l.block_start_col : 1;
    to = i == b.cur_line ? b.cur_col : line_width;
  }
  Module& m = l.m;
  at(m, row, 1);
  m.count = line_width;
  colour_cells(m, Role::menu_text);
  if (i > b.last_line || to < from) return;
  at(m, row, from);
  // On a full line the cursor may stand one past the text, at column 73, so the count is cut to
  // the 72 text columns.
  m.count = std::min(to, line_width) - from + 1;
  colour_cells(m, Role::marked);
}

void highlight(LetterModule& l) {
  for (int row = 1; row <= window_rows; ++row) highlight_row(l, row);
}

// mark_block lets line and page moves overshoot and relies on this to bring the cursor back
// between the block's start and the letter's last line, then to scroll to it and repaint.
void normalise(LetterModule& l) {
  LetterBuffer& b = l.text;
  // A page up from near the top moves past line 1: the cursor stays within the letter.
  b.cur_line = std::clamp(b.cur_line, 1, max_lines);
  if (b.cur_line - l.block_start_line > max_block_lines - 1) b.cur_line = l.block_start_line + max_block_lines - 1;
  b.cur_line = std::min(b.cur_line, std::max(b.last_line, 1));
  b.cur_col = std::clamp(b.cur_col, 1, b.length(b.cur_line) + 1);
  b.cur_line = std::max(b.cur_line, l.block_start_line);
  // On its first line the block keeps at least its starting column, so the end cannot come before
  // the start.
  if (b.cur_line == l.block_start_line) b.cur_col = std::max(b.cur_col, l.block_start_col);
  b.top_line = std::max(b.top_line, 0);
  if (b.cur_line <= b.top_line) b.cur_line = b.top_line + 1;
  b.cur_line = std::min(b.cur_line, std::max(b.last_line, 1));
  if (b.cur_line - b.top_line > window_rows) b.top_line = b.cur_line - window_rows;
  if (b.cur_line <= b.top_line) b.top_line = b.cur_line - 1;
  redraw_window(l);
  highlight(l);
}

void mark_legend(LetterModule& l, std::string_view mode) {
  Module& m = l.m;
  say_at(m, 23, 1, Role::marked, mode);
  clear_rows_24_25(l);
  at(m, 25, 1);
  say_as(m, Role::hot, "Use cursor keys to position to end of block.  ");
  legend(m, "Enter", "Do " + std::string(mode) + "  ");
  legend(m, "Esc", "Forget " + std::string(mode));
}

// Word moves as in the editor, word left stopping at the block's start.
void word_left(LetterModule& l) {
  LetterBuffer& b = l.text;
  if (b.cur_line == l.block_start_line && b.cur_col <= 1) return;
  // The search begins at the character before the cursor, so a cursor at a word's start goes on to
  // the previous word. In "one two" column 5 gives p = 4, the blank moves it to 3, and the word
  // scan ends at column 1.
  int p = b.cur_col - 1;
  if (p == 0) {
    if (b.cur_line == 1) return;
    --b.cur_line;
    p = b.length(b.cur_line);
  }
  p = std::min(p, b.length(b.cur_line));
  while (p > 1 && char_at(b, b.cur_line, p) == ' ') --p;
  while (p > 1 && char_at(b, b.cur_line, p - 1) != ' ') --p;
  b.cur_col = std::max(1, p);
}

void word_right(LetterModule& l) {
  LetterBuffer& b = l.text;
  const int len = b.length(b.cur_line);
  int p = b.cur_col;
  while (p <= len && char_at(b, b.cur_line, p) != ' ') ++p;
  while (p <= len && char_at(b, b.cur_line, p) == ' ') ++p;
  if (p > len) {
    if (b.cur_line < b.last_line) {
      ++b.cur_line;
      b.cur_col = 1;
    }
    return;
  }
  b.cur_col = p;
}

// Runs the marking; true when it ended with Enter or F10.
bool mark_block(LetterModule& l, std::string_view mode) {
  Module& m = l.m;
  LetterBuffer& b = l.text;
  // The cursor's position becomes the fixed end of the block; from here on cur_line and cur_col
  // are its moving end, itself part of the block.
  l.block_start_line = b.cur_line;
  l.block_start_col = b.cur_col;
  // An empty letter: the block starts on line 1 as the cursor does.
  b.last_line = std::max(b.last_line, b.cur_line);
  mark_legend(l, mode);
  highlight(l);
  for (;;) {
    l.block_count = b.cur_line - l.block_start_line + 1;
    update_indicators(l, false);
    update_status(l);
    const std::string k = read_key_string(m);
    if (k == key_esc) {
      // The buffer still holds the previous block here, so that block's line count comes back with
      // it.
      l.block_count = l.saved_block_count;
      return false;
    }
    if (last_key_confirms(m)) {
      draw_key_legend(l);
      say_at(m, 23, 1, Role::rule, std::string(5, static_cast<char>(l.shared().rule_char)));
      return true;
    }
    // full asks for normalise with its limits and whole redraw. It is cleared where just the
    // column moved within the current line, so that repainting one row is enough.
    bool full = true;
    const int len = b.length(b.cur_line);
    if (l.key_is(key_role::up)) {
      if (b.cur_line > 1) --b.cur_line;
    } else if (l.key_is(key_role::down)) {
      ++b.cur_line;
    } else if (l.key_is(key_role::left)) {
      if (b.cur_line == l.block_start_line) {
        if (b.cur_col > l.block_start_col && b.cur_col > 1) --b.cur_col;
        full = false;
      } else if (b.cur_col > 1) {
        --b.cur_col;
        full = false;
      } else {
        // Column 72 is provisional: normalise pulls it back to one past the text of the line
        // above.
        b.cur_col = line_width;
        --b.cur_line;
      }
    } else if (l.key_is(key_role::right)) {
      const bool on_mark = char_at(b, b.cur_line, b.cur_col) == hard_return;
      if (b.cur_col + 1 > len || on_mark) {
        if (b.cur_line != b.last_line) {
          ++b.cur_line;
          b.cur_col = 1;
        }
      } else {
        ++b.cur_col;
        full = false;
      }
    } else if (l.key_is(key_role::page_up)) {
      b.cur_line -= window_rows;
    } else if (l.key_is(key_role::page_down)) {
      b.cur_line += window_rows;
    } else if (l.key_is(key_role::row_end)) {
      b.cur_col = len + 1;
      full = false;
    } else if (l.key_is(key_role::row_start)) {
      // full stays set, since on the block's first line normalise has to push column 1 back to the
      // starting column.
      b.cur_col = 1;
    } else if (l.key_is(key_role::first_item)) {
      b.cur_line = b.top_line + 1;
      b.cur_col = 1;
    } else if (l.key_is(key_role::last_item)) {
      b.cur_line = b.top_line + window_rows;
      b.cur_col = line_width;
    } else if (l.key_is(key_role::word_left)) {
      word_left(l);
    } else if (l.key_is(key_role::word_right)) {
      word_right(l);
    } else if (l.key_is(key_role::text_start)) {
      b.cur_line = l.block_start_line;
      b.cur_col = l.block_start_col;
    } else if (l.key_is(key_role::text_end)) {
      b.cur_line = b.last_line;
      b.cur_col = b.length(b.last_line) + 1;
    } else {
      continue;
    }
    if (full)
      normalise(l);
    else
      highlight_row(l, b.cur_line - b.top_line);
  }
}

void block_command(LetterModule& l, int mode) {
  l.block_mode = mode;
  const bool done = mark_block(l, mode == 1 ? "Cut" : "Copy");
  if (!done) {
    draw_editor_screen(l);
    return;
  }
  take_block(l);
  redraw_window(l);
}

}  // namespace

// Copies the text from the block's start through the cursor's column into block_buffer, from index
// 1 on; in mode 1 it then removes that text and rewraps. The cursor has to be at or after the
// start, as normalise leaves it.
void take_block(LetterModule& l) {
  LetterBuffer& b = l.text;
  const int start = l.block_start_line, start_col = l.block_start_col;
  const int n = b.cur_line - start + 1;
  l.block_count = n;
  for (auto& s : l.block_buffer) s.clear();
  for (int k = 1; k <= n; ++k) {
    const std::string& line = b.line(start + k - 1);
    std::string& out = l.block_buffer[static_cast<std::size_t>(k)];
    if (n == 1)
      out = part(line, start_col, b.cur_col);
    else if (k == 1)
      out = part(line, start_col, static_cast<int>(line.size()));
    else if (k < n)
      out = line;
    else
      out = part(line, 1, b.cur_col);
  }
  l.saved_block_count = n;
  if (l.block_mode != 1) return;
  auto before = [&](const std::string& line) { return line.substr(0, std::min(line.size(), static_cast<std::size_t>(start_col - 1))); };
  auto after = [&](const std::string& line) {
    return static_cast<std::size_t>(b.cur_col) < line.size() ? line.substr(static_cast<std::size_t>(b.cur_col)) : std::string();
  };
  if (n == 1) {
    std::string& line = b.line(start);
    // Cutting columns 3 to 4 of "ABCDEF" leaves "AB" + "EF".
    line = before(line) + after(line);
    if (line.empty()) {
      delete_line(b);
      b.cur_col = 1;
    } else {
      b.cur_col = start_col;
    }
  } else {
    const std::string tail = after(b.line(b.cur_line));
    b.line(start) = before(b.line(start));
    b.line(b.cur_line) = tail;
    const int deletions = tail.empty() ? n - 1 : n - 2;
    b.cur_line = start + 1;
    for (int i = 0; i < deletions; ++i) delete_line(b);
    b.cur_col = start_col;
  }
  b.cur_line = start;
  // A return of 1 means that the wrap took in just the start line and left the one below as it
  // was, so a second run begins there.
  if (reformat_paragraph(b) == 1) {
    b.cur_line = start + 1;
    if (b.cur_line <= b.last_line) reformat_paragraph(b);
  }
  b.cur_line = start;
  while (b.last_line > 1 && b.line(b.last_line).empty()) --b.last_line;
  b.cur_line = std::min(b.cur_line, std::max(b.last_line, 1));
  if (b.cur_line - b.top_line < 1) b.top_line = b.cur_line - 1;
}

void put_block(LetterModule& l) {
  LetterBuffer& b = l.text;
  const int line0 = b.cur_line, col0 = b.cur_col;
  int c = l.block_count;
  std::string& line = b.current();
  const auto at = static_cast<std::size_t>(b.cur_col - 1);
  if (line.size() < at) line.resize(at, ' ');
  std::string rest = line.substr(at);
  line = line.substr(0, at) + l.block_buffer[1];
  b.last_line = std::max(b.last_line, b.cur_line);
  ++b.cur_line;
  // Tested before the move below empties rest.
  const bool rest_follows = !trimmed_right(rest).empty();
  insert_line(b, std::move(rest));
  bool whole = true;
  if (b.cur_line >= max_lines) {
    b.cur_line = b.last_line = max_lines;
    c = 1;
    whole = false;
  } else {
    for (int j = 2; j <= c; ++j) {
      insert_line(b, l.block_buffer[static_cast<std::size_t>(j)]);
      if (b.cur_line >= max_lines) {
        c = j;
        b.cur_line = b.last_line = max_lines;
        whole = false;
        break;
      }
      ++b.cur_line;
    }
  }
  // The rest of the line follows the inserted text as it stood, without a blank between: the
  // last inserted line ends in a soft-hyphen mark for the wrap to join them by, unless it ends
  // a paragraph or is joined so already.
  if (whole && rest_follows) {
    std::string& last = b.line(line0 + c - 1);
    if (!last.empty() && !ends_with(last, hard_return) && !ends_with(last, soft_hyphen)) last += soft_hyphen;
  }
  // The wrap is started from each inserted line and from the rest after them, since one run may
  // stop at a paragraph's end inside the block.
  for (int i = 0; i <= c; ++i) {
    b.cur_line = line0 + i;
    if (b.cur_line > b.last_line) break;
    reformat_paragraph(b);
  }
  // The wrap carries the cursor along with the text, so it is put back to where the insertion
  // began.
  b.cur_line = line0;
  b.cur_col = col0;
}

void cut_block(LetterModule& l) { block_command(l, 1); }
void copy_block(LetterModule& l) { block_command(l, 2); }

void insert_block(LetterModule& l) {
  put_block(l);
  redraw_window(l);
}

}  // namespace kv::letter
