// The memo window: wrapping, cursor moves and typing over a memo text of up to 64 KB.
#include "kvmenu/memo_window.hpp"

#include <algorithm>

#include "common/screen_kit.hpp"
#include "platform/cp437.hpp"
#include "platform/keys.hpp"
#include "platform/unicode_cells.hpp"

namespace kv {
namespace {

// The editor keeps one cursor, a byte offset into the caller's string, and works out rows,
// scrolling and screen position from it before each key. run() saves the screen, draws the frame,
// then loops: draw() wraps the text afresh, a key is read, and one branch moves the cursor or
// changes the text. The moves use the rows left by the last draw(), so draw() has to run first.
// Text is edited in place; leaving an edit without F10 copies the original back.
constexpr int top_row = 3;
constexpr int text_rows = 19;  // rows 3 to 21 inside the frame
constexpr int text_width = 78;  // columns 2 to 79
constexpr int left_col = 2;

// False at the end of the text too, so an offset equal to t.size() may be passed.
bool line_end_at(const std::string& t, std::size_t i) { return i < t.size() && (t[i] == '\r' || t[i] == '\n'); }
// Length of the line end at i: CR LF counts as one unit.
std::size_t end_length(const std::string& t, std::size_t i) {
  // A lone CR or a lone LF counts as 1. The offset must lie inside the text, which callers
  // establish through line_end_at() first.
  return (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') ? 2 : 1;
}

struct MemoEditor {
  Module& m;
  const std::string& name;
  // The caller's own string: a typed character is in it at once, before F10 decides whether it
  // stays.
  std::string& text;
  bool read_only;
  const std::array<char32_t, 256>* charset = nullptr;
  // From 0 to text.size(), where the last value stands after the final character.
  std::size_t cursor = 0;
  int top = 0;
  bool insert = true;
  // Valid for the text as of the last draw(); an edit makes the rows stale until the next pass of
  // the loop.
  std::vector<MemoLine> lines;

  int line_of(std::size_t c) const {
    // The last row that starts at or before the cursor.
    auto it = std::upper_bound(lines.begin(), lines.end(), c,
                               [](std::size_t v, const MemoLine& l) { return v < l.start; });
    // With rows starting at 0, 10 and 20, offset 10 finds the third row as the first one beyond
    // it, so the result is row 1.
    int i = static_cast<int>(it - lines.begin()) - 1;
    // A cursor at the start of a row after a line end belongs to that row.
    return std::max(i, 0);
  }
  std::size_t row_last(const MemoLine& l) const {
    // Where End puts the cursor: on the blank of a wrapped row, before a line end.
    if (l.hard || l.next <= l.start) return l.end;
    // Offset `next` already belongs to the following row in line_of(), so End must stop one short
    // of it to stay on this row. The test above also keeps an empty row from stepping back before
    // its start.
    return l.next - 1;
  }

  void draw_frame() {
    clear_screen(m);
    const char h = static_cast<char>(196), v = static_cast<char>(179);
    set_colours(m, Role::menu_text);
    at(m, 2, 1);
    say(m, std::string(1, static_cast<char>(218)) + std::string(78, h) + static_cast<char>(191));
    for (int r = top_row; r < top_row + text_rows; ++r) {
      say_at(m, r, 1, Role::menu_text, std::string(1, v));
      say_at(m, r, 80, Role::menu_text, std::string(1, v));
    }
    at(m, 22, 1);
    say(m, std::string(1, static_cast<char>(192)) + std::string(78, h) + static_cast<char>(217));
    const std::string label = " " + name + " ";
    say_at(m, 2, centred_start_column(static_cast<int>(label.size())), Role::hot, label);
    title(m, read_only ? "M e m o" : "M e m o   E d i t o r");
    rule(m);
    at(m, 24, 1);
    set_colours(m, Role::prompt);
    blank_line(m);
    say_at(m, 24, 1, Role::prompt,
           read_only ? "The memo text of " + name
                     : "Type the text of " + name + "; Enter ends a paragraph");
    at(m, 25, 1);
    if (read_only) {
      legend(m, "Esc", "Close  ");
    } else {
      legend(m, "F10", "Keep  ");
      legend(m, "Esc", "Cancel  ");
    }
    m.caps_shown = m.num_shown = m.ins_shown = -1;
  }

  // Wrapping the whole text on every pass keeps `lines` in step with any edit, so the cursor can
  // be looked up without tracking what changed.
  void draw() {
    lines = wrap_memo_lines(text, text_width);
    const int cl = line_of(cursor);
    if (cl < top) top = cl;
    // Scrolls just far enough to bring the cursor's row back into view: with top 0 and the cursor
    // on row 25, top becomes 25 - 19 + 1 = 7, which puts the cursor on the bottom row.
    if (cl >= top + text_rows) top = cl - text_rows + 1;
    const auto attr = role_colours(m.shared(), Role::editor);
    Video v = m.video();
    for (int r = 0; r < text_rows; ++r) {
      const int li = top + r;
      std::string shown;
      if (li < static_cast<int>(lines.size())) {
        const MemoLine& l = lines[static_cast<std::size_t>(li)];
        shown = text.substr(l.start, l.end - l.start);
      }
      // Padding to full width wipes what the row showed before; rows beyond the end of the text
      // come out blank the same way.
      shown.resize(text_width, ' ');
      if (charset)
        put_text_in(v, top_row + r, left_col, attr.fg, attr.bg, shown, *charset);
      else
        put_text(v, top_row + r, left_col, attr.fg, attr.bg, shown);
    }
    // Status: line and column, and the insert indicator.
    std::string status = " Line " + std::to_string(cl + 1) + " of " + std::to_string(lines.size()) +
                         "   Col " + std::to_string(cursor - lines[static_cast<std::size_t>(cl)].start + 1) +
                         "   " + std::to_string(text.size()) + " characters ";
    std::string row23(60, static_cast<char>(m.shared().rule_char));
    const auto rc = role_colours(m.shared(), Role::rule);
    put_text(v, 23, 1, rc.fg, rc.bg, row23);
    say_at(m, 23, 3, Role::menu_text, status);
    if (!read_only) show_status_indicators(m, insert);
    const int col = static_cast<int>(cursor - lines[static_cast<std::size_t>(cl)].start);
    // The cursor can stand at column offset 78, after a full row or on the undisplayed blank that
    // ended it. The limit of 77 keeps it on screen column 79, inside the frame.
    set_cursor(v, top_row + cl - top, left_col + std::min(col, text_width - 1));
    shape_cursor(v, insert ? 0 : 12, 13);
    show_cursor(v, true);
  }

  void move_rows(int delta) {
    const int cl = line_of(cursor);
    const std::size_t col = cursor - lines[static_cast<std::size_t>(cl)].start;
    const int target = std::clamp(cl + delta, 0, static_cast<int>(lines.size()) - 1);
    const MemoLine& l = lines[static_cast<std::size_t>(target)];
    // The column is taken from the cursor on each move and not remembered, so passing through a
    // short row shortens it for the rows after.
    cursor = std::min(l.start + col, row_last(l));
    // Moving up from the first row has no row to go to, so it goes to the start of that row
    // instead.
    if (delta < 0 && target == cl) cursor = l.start;
  }

  void left() {
    if (cursor == 0) return;
    // CR LF is crossed in one step, so the cursor does not stop between the two bytes, where an
    // insertion would split the pair.
    if (cursor >= 2 && text[cursor - 1] == '\n' && text[cursor - 2] == '\r')
      cursor -= 2;
    else
      --cursor;
  }
  void right() {
    if (cursor >= text.size()) return;
    cursor += line_end_at(text, cursor) ? end_length(text, cursor) : 1;
  }
  void erase_at(std::size_t c) {
    if (c >= text.size()) return;
    // Removes a CR LF whole, which joins the two lines without leaving half a line end behind.
    text.erase(c, line_end_at(text, c) ? end_length(text, c) : 1);
  }
  // In "ab cd" the cursor goes from 5 to 3, then from 3 over the blank to 0. Directly after a line
  // end it stays put, whereas word_right() does cross line ends.
  void word_left() {
    while (cursor > 0 && text[cursor - 1] == ' ') --cursor;
    while (cursor > 0 && text[cursor - 1] != ' ' && !line_end_at(text, cursor - 1)) --cursor;
  }
  void word_right() {
    while (cursor < text.size() && text[cursor] != ' ' && !line_end_at(text, cursor)) ++cursor;
    while (cursor < text.size() && (text[cursor] == ' ' || line_end_at(text, cursor))) ++cursor;
  }
  bool room(std::size_t n) {
    // At 65,534 bytes one more character fits but Enter does not, since its CR LF needs two.
    if (text.size() + n <= max_memo_text) return true;
    beep(m);
    return false;
  }

  static bool is_character(const std::string& key) {
    return (key.size() == 1 && static_cast<unsigned char>(key[0]) >= 32) ||
           key == keys::key_string(keys::character);
  }
  // The byte a typed character stores; nullopt for one the text's characters do not include.
  std::optional<char> typed_byte(const std::string& key) const {
    // A key of more than one byte stands for a character outside the single-byte keys; its code is
    // fetched from the console below.
    const bool other = key.size() != 1;
    const auto b = static_cast<unsigned char>(key[0]);
    if (!charset) return other ? std::nullopt : std::optional<char>(key[0]);
    if (!other && b < 128) return key[0];
    // Goes through Unicode because the key's byte is CP437 and the text may not be: é is byte 130
    // in CP437 but 233 in a Windows-1252 charset. Bytes below 128 were stored unchanged above.
    const char32_t c = other ? m.platform.console->last_character() : cp437_to_unicode(b);
    if (auto x = byte_of_character(*charset, c)) return static_cast<char>(*x);
    return std::nullopt;
  }

  bool role(const std::string& key, int r) const {
    return key == m.shared().key_code[static_cast<std::size_t>(r)];
  }

  bool run() {
    const std::string original = text;
    const bool unsaved_before = m.unsaved_changes;
    Video v = m.video();
    at(m, 1, 1);
    // 80 columns by 25 rows: the whole screen, counted from row 1, column 1.
    m.count = 2000;
    const std::string screen = save_cells(m);
    draw_frame();
    bool kept = false;
    for (;;) {
      // Compared with the original on each pass, so typing something and deleting it again clears
      // the flag, unless changes were unsaved before the window opened.
      if (!read_only) m.unsaved_changes = unsaved_before || text != original;
      draw();
      const std::string key = read_key_string(m);
      show_cursor(v, false);
      const bool f10 = role(key, key_role::f1 + 9);
      if (key == key_esc || (read_only && (f10 || key == key_enter))) break;
      if (f10) {
        kept = true;
        break;
      }
      if (role(key, key_role::quit)) {
        abandon_question(m);
      } else if (role(key, key_role::up)) {
        move_rows(-1);
      } else if (role(key, key_role::down)) {
        move_rows(1);
      } else if (role(key, key_role::page_up)) {
        move_rows(-text_rows);
      } else if (role(key, key_role::page_down)) {
        move_rows(text_rows);
      } else if (role(key, key_role::text_start)) {
        cursor = 0;
      } else if (role(key, key_role::text_end)) {
        cursor = text.size();
      } else if (role(key, key_role::row_start)) {
        cursor = lines[static_cast<std::size_t>(line_of(cursor))].start;
      } else if (role(key, key_role::row_end)) {
        cursor = row_last(lines[static_cast<std::size_t>(line_of(cursor))]);
      } else if (role(key, key_role::left)) {
        left();
      } else if (role(key, key_role::right)) {
        right();
      } else if (role(key, key_role::word_left)) {
        word_left();
      } else if (role(key, key_role::word_right)) {
        word_right();
      } else if (read_only) {
        // The branches below change the text or the insert mode; read-only viewing ignores their
        // keys without a beep.
        continue;
      } else if (role(key, key_role::insert)) {
        insert = !insert;
      } else if (role(key, key_role::del)) {
        erase_at(cursor);
      } else if (key == "\b") {
        if (cursor > 0) {
          // Backspace is a step left followed by a delete, so it takes a CR LF as one unit too.
          left();
          erase_at(cursor);
        }
      } else if (key == key_enter) {
        if (room(2)) {
          text.insert(cursor, "\r\n");
          cursor += 2;
        }
      } else if (auto typed = is_character(key) ? typed_byte(key) : std::nullopt) {
        // Overwriting at a line end or at the end of the text inserts instead, so typing cannot
        // eat the line end. A true overwrite keeps the length and needs no room().
        const bool over = !insert && cursor < text.size() && !line_end_at(text, cursor);
        if (over) {
          text[cursor++] = *typed;
        } else if (room(1)) {
          text.insert(cursor++, 1, *typed);
        }
      } else {
        beep(m);
      }
    }
    if (!kept && !read_only) {
      text = original;
      m.unsaved_changes = unsaved_before;
    }
    show_cursor(v, false);
    at(m, 1, 1);
    restore_cells(m, screen);
    m.caps_shown = m.num_shown = m.ins_shown = -1;
    // F10 on an unchanged text returns false, as Esc does.
    return kept && text != original;
  }
};

}  // namespace

std::vector<MemoLine> wrap_memo_lines(const std::string& t, int width) {
  const auto w = static_cast<std::size_t>(std::max(width, 1));
  std::vector<MemoLine> out;
  std::size_t p = 0;
  for (;;) {
    MemoLine l;
    l.start = p;
    std::size_t i = p;
    while (i < t.size() && i - p < w && !line_end_at(t, i)) ++i;
    if (i >= t.size()) {
      // The end of the text closes the last row even when that row is empty: "" gives one empty
      // row, and "ab" with CR LF gives a second, empty row for the cursor.
      l.end = l.next = t.size();
      l.hard = true;
      out.push_back(l);
      return out;
    }
    if (line_end_at(t, i)) {
      l.end = i;
      l.next = i + end_length(t, i);
      l.hard = true;
      out.push_back(l);
      p = l.next;
      continue;
    }
    // The row is full: break after the last blank in it, else inside the word.
    std::size_t b = i;
    // At width 5, "ab cdef" is full at the 'e'; going back to the blank gives "ab " and then
    // "cdef". With no blank in the row, b comes back to p and the word is cut at the full width,
    // so p still advances.
    if (t[i] != ' ') {
      while (b > p && t[b - 1] != ' ') --b;
      if (b == p) b = i;
    } else {
      // The blank just past a full row is taken by that row but not shown: at width 5, "hello you"
      // gives end 5 and next 6, so the next row starts at 'y'.
      b = i + 1;
    }
    l.end = std::min(b, p + w);
    l.next = b;
    out.push_back(l);
    p = b;
  }
}

bool memo_window(Module& m, const std::string& name, std::string& text, bool read_only,
                 const std::array<char32_t, 256>* charset) {
  // Filled by position, so the values must follow the member order of MemoEditor.
  MemoEditor e{m, name, text, read_only, charset, 0, 0, true, {}};
  return e.run();
}

}  // namespace kv
