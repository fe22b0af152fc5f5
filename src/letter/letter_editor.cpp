// The letter text editor: the screen and status row, the key loop and every editing key.
#include "letter/letter_editor.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include "common/screen_kit.hpp"
#include "platform/keys.hpp"
#include "platform/primitives.hpp"

namespace kv::letter {

bool LetterModule::key_is(int role) const { return last_key_is(m, role); }

// One trailing period is dropped, so "NAME." gives "NAME". The parts are joined as they stand, so
// letter_path has to bring its own closing separator.
std::string LetterModule::full_name() const {
  std::string name = letter_name;
  if (!name.empty() && name.back() == '.') name.pop_back();
  return letter_drive + letter_path + name;
}

namespace {

constexpr int status_row = 23;
// Below this many used lines no edit can push text past line 200, so none is checked.
constexpr int guarded_from_line = max_lines - 50;

Colours number_colours(const SharedBlock& s) { return role_colours(s, Role::rule); }
Colours indicator_colours(const SharedBlock& s) {
  const Colours menu = role_colours(s, Role::menu_text);
  return {menu.bg, role_colours(s, Role::rule).fg};
}

// The soft-hyphen mark is replaced in a copy, so the buffer keeps it while the screen shows '-'.
// Padding to 80 wipes what the row held before.
void draw_row(LetterModule& l, int row) {
  const LetterBuffer& b = l.text;
  const int i = b.top_line + row;
  std::string shown;
  if (i >= 1 && i <= b.last_line) {
    shown = b.line(i);
    std::replace(shown.begin(), shown.end(), soft_hyphen, '-');
  } else if (i == b.last_line + 1) {
    shown = "=== End ===";
  }
  shown.resize(80, ' ');
  say_at(l.m, row, 1, Role::menu_text, shown);
}

void draw_indicator(LetterModule& l, int col, bool on, const std::string& label) {
  const SharedBlock& s = l.shared();
  if (on) {
    const Colours c = indicator_colours(s);
    Video v = l.m.video();
    put_text(v, status_row, col, c.fg, c.bg, label);
  } else {
    const Colours c = role_colours(s, Role::rule);
    Video v = l.m.video();
    put_text(v, status_row, col, c.fg, c.bg, std::string(label.size(), static_cast<char>(s.rule_char)));
  }
}

void place_cursor(LetterModule& l) {
  Video v = l.m.video();
  const bool snow = l.shared().snow_check != 0;
  if (l.text.insert_mode)
    shape_cursor(v, 0, snow ? 7 : 13);
  else
    shape_cursor(v, snow ? 7 : 12, snow ? 7 : 13);
  set_cursor(v, l.text.cur_line - l.text.top_line, l.text.cur_col);
  show_cursor(v, true);
}

// --- Cursor moves ---

// A soft-hyphen mark ends its line: the cursor stops on it, where the word goes on.
void step_right_over_hyphen(LetterModule& l) { keep_before_soft_hyphen(l.text); }
// A move to the left that lands on the mark goes one further, else Backspace would remove the mark
// instead of a letter. With the mark in column 1 the cursor stays.
void step_left_over_hyphen(LetterModule& l) {
  LetterBuffer& b = l.text;
  if (b.cur_col > 1 && char_at(b, b.cur_line, b.cur_col) == soft_hyphen) --b.cur_col;
}

void key_up(LetterModule& l) {
  LetterBuffer& b = l.text;
  b.cur_line = std::max(1, b.cur_line - 1);
  scroll_up_to_cursor(l);
  clamp_to_line_end(b);
}

void key_down(LetterModule& l) {
  LetterBuffer& b = l.text;
  if (b.cur_line >= max_lines || b.cur_line >= b.last_line) return;
  ++b.cur_line;
  scroll_down_to_cursor(l);
  clamp_to_line_end(b);
}

void key_left(LetterModule& l) {
  LetterBuffer& b = l.text;
  if (b.cur_col > 1) {
    --b.cur_col;
    step_left_over_hyphen(l);
  } else if (b.cur_line > 1) {
    b.cur_col = line_width;
    key_up(l);
  }
}

void next_line_start(LetterModule& l) {
  LetterBuffer& b = l.text;
  if (b.cur_line >= b.last_line) return;
  b.cur_col = 1;
  key_down(l);
}

void key_right(LetterModule& l) {
  LetterBuffer& b = l.text;
  const int len = b.length(b.cur_line);
  const char under = char_at(b, b.cur_line, b.cur_col);
  const bool on_mark = b.cur_col == len && (under == hard_return || under == soft_hyphen);
  // On a line of 5 characters without a mark the cursor can go on to column 7 before the next
  // press leaves the line; a mark at the end sends it on at once.
  if (b.cur_col >= line_width || on_mark || b.cur_col > len + 1) {
    next_line_start(l);
    return;
  }
  ++b.cur_col;
  step_right_over_hyphen(l);
}

void key_back_tab(LetterModule& l) {
  LetterBuffer& b = l.text;
  if (b.cur_col <= 1) {
    key_left(l);
    return;
  }
  // The stops are columns 1, 9, 17 and so on: column 10 goes back to 9, and column 9 to 1.
  b.cur_col = ((b.cur_col - 2) / 8) * 8 + 1;
  step_left_over_hyphen(l);
}

void key_page_up(LetterModule& l) {
  LetterBuffer& b = l.text;
  b.cur_line -= window_rows;
  if (b.cur_line < 1) {
    b.cur_line = 1;
    b.top_line = 0;
  } else {
    b.top_line = std::max(0, b.top_line - window_rows);
  }
  redraw_window(l);
}

// The cursor stays on lines 1 to 200 even in an empty letter.
void key_page_down(LetterModule& l) {
  LetterBuffer& b = l.text;
  b.cur_line = std::max(1, std::min(b.cur_line + window_rows, b.last_line));
  b.top_line += window_rows;
  if (b.cur_line - b.top_line < 1) b.top_line = b.cur_line - 1;
  redraw_window(l);
}

void key_window_bottom(LetterModule& l) {
  LetterBuffer& b = l.text;
  b.cur_line = std::max(1, std::min(b.top_line + window_rows, b.last_line));
  b.cur_col = line_width;
  clamp_to_line_end(b);
}

void key_word_left(LetterModule& l) {
  LetterBuffer& b = l.text;
  int p = b.cur_col - 1;
  if (p == 0) {
    if (b.cur_line == 1) return;
    --b.cur_line;
    scroll_up_to_cursor(l);
    p = b.length(b.cur_line);
  }
  p = std::min(p, b.length(b.cur_line));
  while (p > 1 && char_at(b, b.cur_line, p) == ' ') --p;
  while (p > 1 && char_at(b, b.cur_line, p - 1) != ' ') --p;
  b.cur_col = std::max(1, p);
}

void key_word_right(LetterModule& l) {
  LetterBuffer& b = l.text;
  const int len = b.length(b.cur_line);
  int p = b.cur_col;
  while (p <= len && char_at(b, b.cur_line, p) != ' ') ++p;
  if (p <= len)
    while (p <= len && char_at(b, b.cur_line, p) == ' ') ++p;
  if (p > len) {
    next_line_start(l);
    return;
  }
  b.cur_col = p;
}

void key_text_end(LetterModule& l) {
  LetterBuffer& b = l.text;
  b.cur_line = std::max(1, b.last_line);
  b.top_line = std::max(0, b.last_line - window_rows);
  b.cur_col = line_width;
  clamp_to_line_end(b);
  redraw_window(l);
}

// --- Editing keys ---

void reformat_and_show(LetterModule& l) {
  reformat_paragraph(l.text);
  show_reformat(l, l.text.cur_line);
}

void type_character(LetterModule& l, char c) {
  LetterBuffer& b = l.text;
  std::string& line = b.current();
  // Typing beyond the text pads the line with blanks. Inserting needs the characters before the
  // cursor, overtyping also the one it replaces: in column 6 the line is filled to 5 or to 6.
  const int fill_to = b.insert_mode ? b.cur_col - 1 : b.cur_col;
  if (static_cast<int>(line.size()) < fill_to) line.resize(static_cast<std::size_t>(fill_to), ' ');
  if (b.cur_line > b.last_line) {
    b.last_line = b.cur_line;
    redraw_window(l);
  }
  const auto at = static_cast<std::size_t>(b.cur_col - 1);
  // Over a soft-hyphen mark a character goes in front of it: the mark stays the line's end.
  if (!b.insert_mode && line[at] != soft_hyphen) {
    const char replaced = line[at];
    line[at] = c;
    if (replaced != hard_return && b.cur_col < line_width)
      redraw_line(l);
    else
      reformat_and_show(l);
  } else {
    // The whole line is kept: what passes column 72 wraps into the paragraph.
    line.insert(at, 1, c);
    if (static_cast<int>(line.size()) < line_width)
      redraw_line(l);
    else
      reformat_and_show(l);
  }
  // After a wrap the cursor stands on the typed character, and here it steps past it. If that
  // character was typed in column 72 and the line broke at column 60, the wrap leaves the cursor
  // in column 12 of the next line, and it ends in column 13.
  if (b.cur_col < line_width) {
    ++b.cur_col;
  } else if (b.cur_line < max_lines) {
    // A blank typed in column 72 stays with its line or is trimmed from the end, so the wrap
    // leaves the cursor in column 72 and it moves on here.
    b.cur_col = 1;
    ++b.cur_line;
    scroll_down_to_cursor(l);
  }
  step_right_over_hyphen(l);
}

// Ends the line with a hard return at the cursor and moves the rest below. When the cursor is on
// the mark that closes "Dear Sir", that rest is the old mark alone, so a line holding just a mark
// follows: an empty paragraph.
void key_enter(LetterModule& l) {
  LetterBuffer& b = l.text;
  if (b.cur_line >= max_lines) {
    beep(l.m);
    b.cur_col = 1;
    return;
  }
  std::string& line = b.current();
  const auto at = std::min(line.size(), static_cast<std::size_t>(b.cur_col - 1));
  std::string rest = trimmed_right(std::string_view(line).substr(at));
  line.erase(at);
  line += hard_return;
  redraw_line(l);
  b.cur_col = 1;
  ++b.cur_line;
  if (rest.empty()) {
    scroll_down_to_cursor(l);
    return;
  }
  insert_line(b, std::move(rest));
  reformat_and_show(l);
}

void key_backspace(LetterModule& l) {
  LetterBuffer& b = l.text;
  if (b.cur_col == 1) {
    if (b.cur_line == 1) return;
    // Climbs past empty lines to the end of the nearest one with text. The last character there is
    // then removed, which joins two paragraphs when it is a hard return.
    while (b.cur_col == 1 && b.cur_line > 1) {
      --b.cur_line;
      b.cur_col = b.length(b.cur_line) + 1;
    }
    scroll_up_to_cursor(l);
    redraw_window(l);
    if (b.cur_col == 1) return;
  }
  --b.cur_col;
  // A soft-hyphen mark is no character of the text: the letter before it goes instead.
  step_left_over_hyphen(l);
  if (b.length(b.cur_line) < b.cur_col) return;
  b.current().erase(static_cast<std::size_t>(b.cur_col - 1), 1);
  reformat_and_show(l);
}

void key_tab(LetterModule& l) {
  LetterBuffer& b = l.text;
  // The next stop: column 1 gives 9, column 9 gives 17, and column 72 gives 73, which the wrap or
  // update_status brings back within the line.
  const int t = ((b.cur_col - 1) / 8 + 1) * 8 + 1;
  if (!b.insert_mode) {
    if (b.length(b.cur_line) + 1 < t && b.cur_line < b.last_line) {
      b.cur_col = 1;
      key_down(l);
      return;
    }
    b.cur_col = t;
    step_right_over_hyphen(l);
    return;
  }
  std::string& line = b.current();
  if (static_cast<int>(line.size()) < b.cur_col - 1) line.resize(static_cast<std::size_t>(b.cur_col - 1), ' ');
  line.insert(static_cast<std::size_t>(b.cur_col - 1), static_cast<std::size_t>(t - b.cur_col), ' ');
  b.cur_col = t;
  // The line has to count as used before the wrap: delete_line ignores lines after last_line, so
  // the gathered text would stay and be inserted a second time.
  if (b.cur_line > b.last_line) b.last_line = b.cur_line;
  if (static_cast<int>(line.size()) < line_width)
    redraw_line(l);
  else
    reformat_and_show(l);
}

void key_empty_line(LetterModule& l) {
  LetterBuffer& b = l.text;
  // Clearing takes away the line's closing mark too, so the wrap pulls the following text up into
  // its place.
  b.current().clear();
  b.cur_col = 1;
  reformat_and_show(l);
}

void key_delete(LetterModule& l) {
  LetterBuffer& b = l.text;
  // A soft-hyphen mark is no character: Delete there only draws the next line up.
  if (b.length(b.cur_line) >= b.cur_col && char_at(b, b.cur_line, b.cur_col) != soft_hyphen)
    b.current().erase(static_cast<std::size_t>(b.cur_col - 1), 1);
  reformat_and_show(l);
}

void ask_abandon(LetterModule& l) {
  abandon_question(l.m);
  draw_editor_screen(l);
}

// The keys that change text; the others only move the cursor or the window.
bool changes_text(LetterModule& l, const std::string& k) {
  // Single-character keys other than Esc may change the text, Enter, Backspace and Tab included.
  // Of the block keys F4 is absent because copying leaves the letter's text as it is.
  if (k.size() == 1) return k != "\x1b";
  return l.f_key(1) || l.f_key(2) || l.f_key(3) || l.f_key(5) || l.key_is(key_role::del);
}

}  // namespace

// k decides for single characters, but key_is and f_key are not given a key, so k has to be the
// one just read or the two would disagree.
void editor_key(LetterModule& l, const std::string& k) {
  LetterBuffer& b = l.text;
  if (k.size() == 1) {
    // Unsigned, so that codes from 128 up count as characters and not as negative numbers below
    // 32.
    const auto c = static_cast<unsigned char>(k[0]);
    if (c >= 32 && c != 127) {
      type_character(l, k[0]);
      return;
    }
    switch (c) {
      case 13: key_enter(l); break;
      case 8: key_backspace(l); break;
      case 9: key_tab(l); break;
      case 127: key_empty_line(l); break;
      case 27: ask_abandon(l); break;
      default: break;
    }
    return;
  }
  if (k == keys::key_string(keys::character)) {
    beep(l.m);  // a character CP437 lacks (typed or pasted): a letter cannot hold it
    return;
  }
  if (l.f_key(1)) {
    insert_field(l);
    draw_editor_screen(l);
  } else if (l.f_key(2)) {
    command_options(l);
    draw_editor_screen(l);
  } else if (l.f_key(3)) {
    cut_block(l);
  } else if (l.f_key(4)) {
    copy_block(l);
  } else if (l.f_key(5)) {
    if (l.block_count <= 0 || b.cur_line >= max_lines)
      beep(l.m);
    else
      insert_block(l);
  } else if (l.f_key(10)) {
    save_letter(l);
  } else if (l.key_is(key_role::up)) {
    key_up(l);
  } else if (l.key_is(key_role::down)) {
    key_down(l);
  } else if (l.key_is(key_role::left)) {
    key_left(l);
  } else if (l.key_is(key_role::right)) {
    key_right(l);
  } else if (l.key_is(key_role::previous_field)) {
    key_back_tab(l);
  } else if (l.key_is(key_role::quit)) {
    ask_abandon(l);
  } else if (l.key_is(key_role::page_up)) {
    key_page_up(l);
  } else if (l.key_is(key_role::page_down)) {
    key_page_down(l);
  } else if (l.key_is(key_role::row_end)) {
    b.cur_col = line_width;
    clamp_to_line_end(b);
  } else if (l.key_is(key_role::row_start)) {
    b.cur_col = 1;
  } else if (l.key_is(key_role::insert)) {
    b.insert_mode = !b.insert_mode;
  } else if (l.key_is(key_role::del)) {
    key_delete(l);
  } else if (l.key_is(key_role::first_item)) {
    b.cur_line = b.top_line + 1;
    b.cur_col = 1;
  } else if (l.key_is(key_role::last_item)) {
    key_window_bottom(l);
  } else if (l.key_is(key_role::word_left)) {
    key_word_left(l);
  } else if (l.key_is(key_role::word_right)) {
    key_word_right(l);
  } else if (l.key_is(key_role::text_start)) {
    b.cur_line = 1;
    b.cur_col = 1;
    b.top_line = 0;
    redraw_window(l);
  } else if (l.key_is(key_role::text_end)) {
    key_text_end(l);
  }
}

namespace {

std::string read_editor_key(LetterModule& l) {
  Module& m = l.m;
  Video v = m.video();
  // The lock indicators follow the keyboard while the editor waits; a headless console
  // reports its lock changes with the keys themselves.
  while (!m.platform.console->headless() && !key_waiting(v)) {
    update_indicators(l, false);
    m.platform.console->present(m.platform.screen);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return read_key_string(m);
}

}  // namespace

void clear_rows_24_25(LetterModule& l) {
  set_colours(l.m, Role::menu_text);
  at(l.m, 24, 1);
  l.m.count = 160;
  blank_cells(l.m);
}

void draw_key_legend(LetterModule& l) {
  clear_rows_24_25(l);
  at(l.m, 25, 1);
  legend(l.m, "F1", "Fieldnames  ");
  legend(l.m, "F2", "Options  ");
  legend(l.m, "F3", "Cut Block  ");
  legend(l.m, "F4", "Copy Block  ");
  legend(l.m, "F5", "Insert Block  ");
  legend(l.m, "F10", "Save");
}

// An indicator is drawn when its value differs from the one last shown. force is for a freshly
// cleared screen, where the remembered values no longer match what is visible.
void update_indicators(LetterModule& l, bool force) {
  const LockState locks = l.m.platform.console->lock_state();
  auto changed = [&](int& shown, int state) {
    if (!force && shown == state) return false;
    shown = state;
    return true;
  };
  if (changed(l.cut_shown, l.block_count)) {
    // "Cut: " with two digits and the closing NUL fills the 8 bytes exactly; the clamp to 99 keeps
    // it so.
    char label[8];
    std::snprintf(label, sizeof label, "Cut: %2d", std::clamp(l.block_count, 0, 99));
    draw_indicator(l, 60, l.block_count != 0, label);
  }
  if (changed(l.ins_shown, l.text.insert_mode ? 1 : 0)) draw_indicator(l, 68, l.text.insert_mode, "Ins");
  if (changed(l.caps_shown, locks.caps ? 1 : 0)) draw_indicator(l, 73, locks.caps, "Caps");
  if (changed(l.num_shown, locks.num ? 1 : 0)) draw_indicator(l, 78, locks.num, "Num");
}

void draw_editor_screen(LetterModule& l) {
  clear_screen(l.m);
  redraw_window(l);
  rule(l.m);
  const Colours c = number_colours(l.shared());
  Video v = l.m.video();
  // The text leaves blank the cells that update_status fills: columns 40 to 42 for the line, 54
  // and 55 for the column.
  put_text(v, status_row, 33, c.fg, c.bg, " Line:       Column:    ");
  update_indicators(l, true);
  draw_key_legend(l);
}

void redraw_window(LetterModule& l) {
  LetterBuffer& b = l.text;
  if (b.cur_line > max_lines) {
    b.cur_line = max_lines;
    b.last_line = max_lines;
  } else if (b.last_line < b.cur_line) {
    b.last_line = b.cur_line;
  }
  for (int row = 1; row <= window_rows; ++row) draw_row(l, row);
}

void redraw_line(LetterModule& l) {
  const int row = l.text.cur_line - l.text.top_line;
  if (row > window_rows)
    scroll_down_to_cursor(l);
  else
    draw_row(l, row);
}

void scroll_down_to_cursor(LetterModule& l) {
  LetterBuffer& b = l.text;
  if (b.cur_line >= max_lines) {
    b.cur_line = max_lines;
    b.last_line = max_lines;
  } else if (b.last_line < b.cur_line) {
    b.last_line = b.cur_line;
  } else if (b.cur_line - b.top_line <= window_rows) {
    return;
  }
  if (b.cur_line - b.top_line > window_rows) b.top_line = b.cur_line - window_rows;
  redraw_window(l);
}

void scroll_up_to_cursor(LetterModule& l) {
  LetterBuffer& b = l.text;
  if (b.cur_line < 1) b.cur_line = 1;
  if (b.cur_line - b.top_line < 1) {
    b.top_line = b.cur_line - 1;
    redraw_window(l);
  }
}

void show_reformat(LetterModule& l, int target) {
  LetterBuffer& b = l.text;
  b.cur_line = target;
  if (target - b.top_line <= window_rows)
    redraw_window(l);
  else
    scroll_down_to_cursor(l);
}

void update_status(LetterModule& l) {
  LetterBuffer& b = l.text;
  // Keys may leave the column too far right, as Tab can with 73; it is brought back here before
  // the next key is read.
  if (b.cur_col > line_width) b.cur_col = line_width;
  const std::string& line = b.current();
  const auto mark = line.find(hard_return);
  // find counts from 0 and columns from 1: a hard return at index 8 holds the cursor at column 9
  // or left of it.
  if (mark != std::string::npos && static_cast<int>(mark) + 1 < b.cur_col) b.cur_col = static_cast<int>(mark) + 1;
  keep_before_soft_hyphen(b);
  char numbers[8];
  const Colours c = number_colours(l.shared());
  Video v = l.m.video();
  std::snprintf(numbers, sizeof numbers, "%3d", b.cur_line);
  put_text(v, status_row, 40, c.fg, c.bg, numbers);
  std::snprintf(numbers, sizeof numbers, "%2d", b.cur_col);
  put_text(v, status_row, 54, c.fg, c.bg, numbers);
  place_cursor(l);
}

void editor_key_guarded(LetterModule& l, const std::string& k) {
  // Near the end of the buffer an edit may push text past line 200: then it is taken back.
  std::optional<LetterBuffer> before;
  // The copy takes the whole buffer, cursor and window included, so it is made just from 150 used
  // lines on and for keys that change text.
  if (l.text.last_line >= guarded_from_line && changes_text(l, k)) before = l.text;
  l.text.text_lost = false;
  editor_key(l, k);
  if (l.text.text_lost && before) {
    l.text = *before;
    beep(l.m);
    draw_editor_screen(l);
  }
  l.text.text_lost = false;
}

// The loop has no exit, so the editor ends just when a call inside it does not return.
// update_status comes before the read because it settles the column the next key starts from.
void run_editor(LetterModule& l) {
  draw_editor_screen(l);
  for (;;) {
    update_status(l);
    update_indicators(l, false);
    const std::string k = read_editor_key(l);
    // Near the end of the buffer an edit may push text past line 200: then it is taken back.
    editor_key_guarded(l, k);
  }
}

}  // namespace kv::letter
