// The screen, cursor, keyboard, sound and string primitives over the Screen cells.
#include "platform/primitives.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/cp437.hpp"
#include "platform/keys.hpp"
#include "platform/memory.hpp"
#include "platform/unicode_cells.hpp"

namespace kv {

namespace {

constexpr int screen_cells = screen_rows * screen_cols;

// Linear cell offset of (row, col); writes continue into the next row.
int offset_of(int row, int col) { return (row - 1) * screen_cols + (col - 1); }

// Invariant: nothing outside the 2000 cells is ever touched.
Cell* cell_at(Video& v, int offset) {
  if (offset < 0 || offset >= screen_cells) return nullptr;
  return &v.screen.cells[static_cast<std::size_t>(offset)];
}

// Replaces the whole cell, so a glyph left by unicode text goes too. An offset off the screen is
// dropped silently.
void put_cell(Video& v, int offset, std::uint8_t ch, std::uint8_t attr) {
  if (Cell* c = cell_at(v, offset)) *c = Cell{ch, attr};
}

// Calls f(cell, i) for the cells offset + i, 0 <= i < count, that lie on the screen (the run
// clipped once, not every cell checked).
template <typename F>
void for_each_cell(Video& v, int offset, int count, F&& f) {
  // A run that starts before the screen skips its first cells, yet i still counts from the run's
  // start, so text stays aligned. With offset 1998 and count 5, `to` is 2 and just two cells are
  // visited; an offset past the end makes `to` negative and the loop does not run.
  const int from = std::max(0, -offset);
  const int to = std::min(count, screen_cells - offset);
  for (int i = from; i < to; ++i) f(v.screen.cells[static_cast<std::size_t>(offset + i)], i);
}

// char may be signed: without this conversion, bytes from 128 up would compare as negative numbers
// and give wild indexes into a 256-entry table.
std::uint8_t byte(char c) { return static_cast<std::uint8_t>(c); }
bool is_capital(std::uint8_t b) { return b >= 'A' && b <= 'Z'; }

}  // namespace

void put_text(Video& v, int row, int col, int fg, int bg, std::string_view text) {
  auto attr = colour_attribute(fg, bg);
  for_each_cell(v, offset_of(row, col), static_cast<int>(text.size()),
                [&](Cell& c, int i) { c = Cell{byte(text[static_cast<std::size_t>(i)]), attr}; });
}

void put_text_box(Video& v, int row, int col, int fg, int bg, int width, int count,
                  std::string_view text) {
  // Also keeps the division and remainder by width below from dividing by zero.
  if (width < 1) return;
  auto attr = colour_attribute(fg, bg);
  for (int i = 0; i < count; ++i) {
    // Text shorter than count is padded with blanks; longer text is cut at count.
    std::uint8_t ch = static_cast<std::size_t>(i) < text.size() ? byte(text[i]) : ' ';
    put_cell(v, offset_of(row + i / width, col + i % width), ch, attr);
  }
}

void put_chars(Video& v, int row, int col, std::string_view text) {
  for_each_cell(v, offset_of(row, col), static_cast<int>(text.size()), [&](Cell& c, int i) {
    c.ch = byte(text[static_cast<std::size_t>(i)]);
    // The attribute stays as it was, but an old glyph must go or the cell would not show its new
    // byte.
    c.glyph = 0;
  });
}

void put_unicode_text(Video& v, int row, int col, int fg, int bg, std::u32string_view text) {
  auto attr = colour_attribute(fg, bg);
  for_each_cell(v, offset_of(row, col), static_cast<int>(text.size()),
                [&](Cell& c, int i) { c = unicode_cell(text[static_cast<std::size_t>(i)], attr); });
}

void put_text_in(Video& v, int row, int col, int fg, int bg, std::string_view text,
                 const std::array<char32_t, 256>& charset) {
  auto attr = colour_attribute(fg, bg);
  for_each_cell(v, offset_of(row, col), static_cast<int>(text.size()), [&](Cell& c, int i) {
    c = unicode_cell(charset[byte(text[static_cast<std::size_t>(i)])], attr);
  });
}

void set_colour(Video& v, int row, int col, int fg, int bg, int count) {
  auto attr = colour_attribute(fg, bg);
  int off = offset_of(row, col);
  for (int i = 0; i < count; ++i)
    if (Cell* c = cell_at(v, off + i)) c->attr = attr;
}

void fill_blanks(Video& v, int row, int col, int fg, int bg, int count) {
  auto attr = colour_attribute(fg, bg);
  for_each_cell(v, offset_of(row, col), count, [&](Cell& c, int) { c = Cell{' ', attr}; });
}

void put_text_slice(Video& v, int row, int col, int fg, int bg, std::string_view text, int start,
                    int count) {
  auto attr = colour_attribute(fg, bg);
  int off = offset_of(row, col);
  for (int i = 0; i < count; ++i) {
    // start counts from 1. For "ABCDE" with start 3 and count 4 the cells get C, D, E and a blank;
    // positions before the text, as with start 0, are blank too.
    long idx = static_cast<long>(start) - 1 + i;
    std::uint8_t ch = idx >= 0 && static_cast<std::size_t>(idx) < text.size()
                          ? byte(text[static_cast<std::size_t>(idx)])
                          : ' ';
    put_cell(v, off + i, ch, attr);
  }
}

void save_region(Video& v, int row, int col, std::string& buffer) {
  int off = offset_of(row, col);
  // Testing i + 1 leaves an odd last byte alone and copes with an empty buffer. For cells off the
  // screen the buffer keeps the bytes it had.
  for (std::size_t i = 0; i + 1 < buffer.size(); i += 2) {
    if (Cell* c = cell_at(v, off + static_cast<int>(i / 2))) {
      buffer[i] = static_cast<char>(c->ch);
      buffer[i + 1] = static_cast<char>(c->attr);
    }
  }
}

void restore_region(Video& v, int row, int col, const std::string& buffer) {
  int off = offset_of(row, col);
  for (std::size_t i = 0; i + 1 < buffer.size(); i += 2)
    put_cell(v, off + static_cast<int>(i / 2), byte(buffer[i]), byte(buffer[i + 1]));
}

void put_menu_item(Video& v, int row, int col, int fg, int bg, int hot_fg, int hot_bg,
                   std::string_view text) {
  auto attr = colour_attribute(fg, bg);
  auto hot = colour_attribute(hot_fg, hot_bg);
  bool found = false;
  int off = offset_of(row, col);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The first capital A to Z is the hot letter, wherever it stands: in "eXit" it is the X. Text
    // without a capital is drawn wholly in the normal colours.
    bool is_hot = !found && is_capital(byte(text[i]));
    found = found || is_hot;
    put_cell(v, off + static_cast<int>(i), byte(text[i]), is_hot ? hot : attr);
  }
}

void recolour_menu_item(Video& v, int row, int col, int count, int fg, int bg, int hot_fg,
                        int hot_bg) {
  auto attr = colour_attribute(fg, bg);
  auto hot = colour_attribute(hot_fg, hot_bg);
  bool found = false;
  int off = offset_of(row, col);
  for (int i = 0; i < count; ++i) {
    Cell* c = cell_at(v, off + i);
    if (!c) continue;
    // The hot letter is found again from the bytes on the screen, by the same rule as
    // put_menu_item, so the caller need not pass the text. The span must start where the item
    // starts, or another capital may be picked.
    bool is_hot = !found && is_capital(c->ch);
    found = found || is_hot;
    c->attr = is_hot ? hot : attr;
  }
}

void put_far_text(Video& v, MemoryBlocks& mem, int row, int col, int fg, int bg,
                  std::uint16_t segment, std::uint16_t offset, int count) {
  // A negative count would become a huge size in the cast below.
  if (count <= 0) return;
  put_text(v, row, col, fg, bg,
           mem.copy_from_block(segment, offset, static_cast<std::size_t>(count)));
}

void put_far_asciiz(Video& v, MemoryBlocks& mem, int row, int col, int fg, int bg,
                    std::uint16_t segment, std::uint16_t offset) {
  std::size_t size = mem.size(segment);
  // Takes everything from offset to the end of the block, then cuts at the first NUL; without a
  // NUL the text runs to the block's end. The comparison keeps the unsigned subtraction from
  // wrapping when offset lies past the end.
  std::string s = mem.copy_from_block(segment, offset, size > offset ? size - offset : 0);
  auto nul = s.find('\0');
  if (nul != std::string::npos) s.resize(nul);
  put_text(v, row, col, fg, bg, s);
}

void set_cursor(Video& v, int row, int col) {
  v.screen.cursor_row = row;
  v.screen.cursor_col = col;
}

void show_cursor(Video& v, bool visible) { v.screen.cursor_visible = visible; }

void shape_cursor(Video& v, int start, int end) { v.screen.cursor_shape = CursorShape{start, end}; }

KeyCode read_key(Video& v) { return v.console.read_key(v.screen); }
bool key_waiting(Video& v) { return v.console.key_waiting(); }
void beep(Video& v) { v.console.sound(Sound::beep); }
void click(Video& v) { v.console.sound(Sound::click); }

// Bytes up to 32 count as blank, so control characters and NULs are trimmed as well. "AB" with two
// blanks after it gives 2; text of blanks alone gives 0.
int trimmed_length_right(std::string_view text) {
  std::size_t n = text.size();
  while (n > 0 && byte(text[n - 1]) <= 32) --n;
  return static_cast<int>(n);
}

// Gives the length that remains, not the number of blanks: the trimmed text starts at size minus
// this result.
int trimmed_length_left(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && byte(text[i]) <= 32) ++i;
  return static_cast<int>(text.size() - i);
}

// Changes the unaccented letters a to z alone, which lie 32 above their capitals; bytes from 128
// up stay as they are in whatever code page.
void to_upper(std::string& text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
}

void to_lower(std::string& text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
}

void capitalise_words(std::string& text) {
  bool at_word_start = true;
  for (char& c : text) {
    auto b = byte(c);
    // Bytes from 65 up, apostrophes and digits continue a word, so "o'neil" becomes "O'neil" and
    // "3rd" stays as it is, while "smith-jones" becomes "Smith-Jones". Capitals inside a word are
    // not lowered.
    if (b >= 65 || b == '\'' || (b >= '0' && b <= '9')) {
      if (at_word_start && b >= 'a' && b <= 'z') c = static_cast<char>(b - 32);
      at_word_start = false;
    } else {
      at_word_start = true;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// edit_field

namespace {

// The editor's work area: the text, the expanded template and the state between keys.
struct FieldEditor {
  Video& v;
  EditFieldArgs& a;
  int L = 0;
  // Kept at 1 or more, since display() divides by it.
  int W = 1;
  // May be shorter than L but does not grow beyond it. Fixed template characters are stored in it
  // along with the typed ones.
  std::string text;
  std::vector<bool> fillable;  // per position 0..L-1
  std::string shown;           // what a position beyond the text shows: "_" or the fixed char
  int cursor = 0;
  int window = 0;  // first position shown by a scrolling field
  bool insert = true;
  bool first_key = false;
  bool typed_on_last = false;  // the last key stored a character on position L - 1

  FieldEditor(Video& video, EditFieldArgs& args) : v(video), a(args) {}

  int n() const { return static_cast<int>(text.size()); }
  bool fill(int p) const { return p >= 0 && p < L && fillable[static_cast<std::size_t>(p)]; }
  char templ_char(int p) const { return shown[static_cast<std::size_t>(p)]; }
  // What the text gets when it grows over position p.
  char grow_char(int p) const { return fill(p) ? ' ' : templ_char(p); }
  char at(int p) const { return text[static_cast<std::size_t>(p)]; }
  void set(int p, char c) { text[static_cast<std::size_t>(p)] = c; }

  int next_fill(int p) const {
    for (int q = p + 1; q < L; ++q)
      if (fill(q)) return q;
    return -1;
  }
  // Looks strictly before p, so prev_fill(L) finds the last fillable position. Gives -1 when there
  // is none.
  int prev_fill(int p) const {
    for (int q = std::min(p, L) - 1; q >= 0; --q)
      if (fill(q)) return q;
    return -1;
  }
  void extend_to(int len) {
    while (n() < len && n() < L) text += grow_char(n());
  }

  void start() {
    L = std::clamp(a.length, 0, 255);
    W = std::max(a.width, 1);
    if (a.scroll && W > L) W = std::max(L, 1);
    text = a.initial.substr(0, static_cast<std::size_t>(L));
    fillable.assign(static_cast<std::size_t>(L), true);
    shown.assign(static_cast<std::size_t>(L), '_');
    // A template shorter than L leaves the remaining positions fillable; one that is longer is cut
    // at L.
    for (int p = 0; p < L && static_cast<std::size_t>(p) < a.templ.size(); ++p) {
      char t = a.templ[static_cast<std::size_t>(p)];
      if (t == '_' || t == ' ') continue;
      fillable[static_cast<std::size_t>(p)] = false;
      shown[static_cast<std::size_t>(p)] = t == '|' ? ' ' : t;
    }
    cursor = std::max(a.cursor, 0);
    // An initial cursor further in means the text is to be edited, so the first key does not
    // replace it.
    first_key = cursor == 0 && a.first_key_replaces;
  }

  // Brings text and cursor into a valid state before each display and key. Fixed positions under
  // the cursor are written into the text and stepped over: with template "__/__", text "12" and
  // cursor 2, the text becomes "12/" and the cursor 3.
  void normalise() {
    if (auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    // Must come before the loop: with the cursor at most n(), an appended fixed character lands
    // exactly at the cursor's position.
    if (cursor > n()) cursor = n();
    while (cursor < L && !fill(cursor)) {
      if (cursor < n())
        set(cursor, templ_char(cursor));
      else
        text += templ_char(cursor);
      ++cursor;
    }
    // Past the end, the cursor falls back to the last fillable position, or to the last position
    // when the template is all fixed. With L 0 it is 0.
    if (cursor >= L) {
      int last = prev_fill(L);
      cursor = last >= 0 ? last : std::max(L - 1, 0);
    }
  }

  char display_char(int p) const { return p < n() ? at(p) : templ_char(p); }

  void show_at(int offset, char ch, std::uint8_t attr) {
    const auto b = static_cast<std::uint8_t>(ch);
    if (!a.charset) {
      put_cell(v, offset, b, attr);
    } else if (Cell* c = cell_at(v, offset)) {
      *c = unicode_cell((*a.charset)[b], attr);
    }
  }

  void refuse() {
    if (a.sound_on) beep(v);
  }

  // The byte a typed key stores; nullopt when the field's characters do not include it.
  std::optional<std::uint8_t> typed_byte(KeyCode k) const {
    if (k == keys::character) {
      if (!a.charset) return std::nullopt;
      return byte_of_character(*a.charset, v.console.last_character());
    }
    const auto b = static_cast<std::uint8_t>(k);
    // Codes below 128 are stored unchanged, and 127 must pass because type() takes it as the
    // command to clear the field. Higher codes are CP437 and go by way of their Unicode character
    // to the table's byte.
    if (!a.charset || b < 128 || b == 127) return b;
    return byte_of_character(*a.charset, cp437_to_unicode(b));
  }

  // True when a typed character must be refused so that nothing is lost.
  bool would_lose() const {
    // While the first key still replaces the text, everything is cleared anyway, so a full field
    // is no reason to refuse.
    if (!a.refuse_when_full || first_key || L <= 0) return false;
    if (!insert) return typed_on_last && cursor == L - 1;
    return n() >= L && at(L - 1) != ' ' && fill(L - 1);
  }

  // The fixed text right before the cursor, when the cursor stands just after it.
  bool passed_fixed(char ch) const {
    // A cursor at the end of the text, right after a fixed position, is where normalise() leaves
    // it when it has just added the fixed text.
    if (!a.typed_fixed_text || cursor <= 0 || cursor != n() || fill(cursor - 1)) return false;
    return templ_char(cursor - 1) == ch && !just_passed_taken;
  }
  // Lets the fixed character be taken once: after "12/" a first "/" is swallowed, a second is
  // handled as ordinary input.
  bool just_passed_taken = false;

  void display() {
    auto attr = colour_attribute(a.fg, a.bg);
    int base = offset_of(a.row, a.col);
    int cursor_off;
    if (a.scroll) {
      // Scrolls no further than needed to show the cursor: with W 10 and window 0, cursor 10 gives
      // window 1. On the last position the window shows the final W positions.
      if (cursor < window) window = cursor;
      if (cursor >= window + W) window = cursor - W + 1;
      if (cursor == L - 1) window = std::max(L - W, 0);
      for (int j = 0; j < W; ++j) {
        int p = window + j;
        if (p < L) show_at(base + j, display_char(p), attr);
      }
      cursor_off = base + (cursor == L - 1 ? std::min(W, L) - 1 : cursor - window);
    } else {
      // Without scrolling the field wraps every W positions in a box: with W 20, position 45 is
      // two rows down and five columns in.
      for (int p = 0; p < L; ++p) show_at(base + (p / W) * screen_cols + p % W, display_char(p), attr);
      cursor_off = base + (cursor / W) * screen_cols + cursor % W;
    }
    // The field may run off the screen, but the hardware position must stay on it.
    cursor_off = std::clamp(cursor_off, 0, screen_cells - 1);
    set_cursor(v, cursor_off / screen_cols + 1, cursor_off % screen_cols + 1);
    bool snow = v.snow_check == 1;
    // Insert mode shows a full block, overwrite mode the two lowest scan lines; the lines run to 7
    // when snow_check is 1, otherwise to 13.
    if (insert)
      shape_cursor(v, 0, snow ? 7 : 13);
    else
      shape_cursor(v, snow ? 6 : 12, snow ? 7 : 13);
    show_cursor(v, true);
  }

  // Del at position p: fillable characters after it move one fillable position left.
  void delete_at(int p) {
    if (p >= n()) return;
    int q = p;
    // Fixed characters keep their places while the others hop over them. Deleting position 0 of
    // "12/34" under "__/__" moves 2, 3 and 4 and gives "23/4" after the trailing blank is dropped.
    for (int r = next_fill(q); r >= 0 && r < n(); r = next_fill(r)) {
      set(q, at(r));
      q = r;
    }
    // The last position vacated becomes blank. Trailing blanks and fixed characters are then cut
    // back as far as p; normalise() and extend_to() supply the fixed ones again.
    if (fill(q)) set(q, ' ');
    while (n() > p && (at(n() - 1) == ' ' || !fill(n() - 1))) text.pop_back();
  }

  void type(std::uint8_t ch) {
    // normalise() puts leading fixed text back and moves the cursor to the first fillable
    // position, so the new character cannot land on fixed text.
    if (first_key) {
      text.clear();
      cursor = 0;
      normalise();
    }
    first_key = false;
    if (ch == 127) {
      text.clear();
      cursor = 0;
      return;
    }
    if (cursor >= L) return;
    if (insert) {
      // Shift the fillable characters from the cursor on one fillable position right; the one
      // with nowhere to go (the text full) is lost.
      int old_n = n();
      // Typing 9 at the start of "12/3" under "__/__" collects positions 0, 1 and 3 with dest 4:
      // the text grows to five characters, 3 goes to 4, 2 to 3, 1 to 1, and 9 is then stored at 0,
      // giving "91/23".
      std::vector<int> pos;
      for (int p = cursor; p >= 0 && p < old_n; p = next_fill(p)) pos.push_back(p);
      int dest = pos.empty() ? -1 : next_fill(pos.back());
      if (dest >= 0) {
        extend_to(dest + 1);
        set(dest, at(pos.back()));
      }
      // Works from the end backwards, so that each character is copied before its position is
      // overwritten.
      for (std::size_t k = pos.size(); k-- > 1;) set(pos[k], at(pos[k - 1]));
      // At the end of the text there is nothing to shift; this adds the position that the new
      // character then takes.
      if (n() == old_n && old_n < L) text += grow_char(old_n);
    }
    extend_to(cursor);
    char replaced = cursor < n() ? at(cursor) : ' ';
    if (cursor < n())
      set(cursor, static_cast<char>(ch));
    else
      text += static_cast<char>(ch);
    // On the last position the cursor stays, so the next character would overwrite this one; the
    // click tells that a character was replaced.
    if (cursor == L - 1) {
      if (replaced != ' ' && L > 1) click(v);
    } else {
      ++cursor;
    }
  }

  void word_left() {
    int p = prev_fill(cursor);
    if (p < 0) return;
    while (p >= 0 && (p >= n() || at(p) == ' ')) p = prev_fill(p);
    if (p < 0) {
      cursor = 0;
      return;
    }
    // Moves back to the first character of the word. prev_fill() jumps over fixed text, so "12/34"
    // under "__/__" counts as one word.
    for (int q = prev_fill(p); q >= 0 && q < n() && at(q) != ' '; q = prev_fill(q)) p = q;
    cursor = p;
  }

  // Passes the rest of the current word, then the blanks after it, treating fixed positions as
  // part of both. From 0 in "AB CD" it stops at 3, and with no further word at the end of the
  // text.
  void word_right() {
    int p = cursor;
    while (p < n() && (!fill(p) || at(p) != ' ')) ++p;
    while (p < n() && (!fill(p) || at(p) == ' ')) ++p;
    cursor = p;
  }

  static bool ends_editor(KeyCode k) {
    using namespace keys;
    switch (k) {
      case enter:
      case esc:
      case tab:
      case shift_tab:
      case up:
      case down:
      case pgup:
      case pgdn:
      case ctrl_pgup:
      case ctrl_pgdn:
      case ctrl_home:
      case ctrl_end:
      case alt_f10:
        return true;
      default:
        return k >= f(1) && k <= f(10) && (k & 0xFF) == 0;
    }
  }

  // Handles one key; true when it ends the editor.
  bool handle(KeyCode k) {
    using namespace keys;
    if (ends_editor(k)) return true;
    // The flag describes the previous key only, so it is cleared here and put back below just for
    // the test in would_lose().
    const bool was_on_last = typed_on_last;
    typed_on_last = false;
    if (((k & 0xFF00) == 0 && k >= 32) || k == keys::character) {
      const auto b = typed_byte(k);
      if (!b) {
        // A character outside CP437 is ignored without a sound in a field that has no table.
        if (k != keys::character || a.charset) refuse();
        return false;
      }
      if (*b != 127 && passed_fixed(static_cast<char>(*b))) {
        just_passed_taken = true;
        first_key = false;
        return false;
      }
      // Restored before the test and left set on refusal, so that repeated typing on the last
      // position keeps being refused.
      typed_on_last = was_on_last;
      if (*b != 127 && would_lose()) {
        refuse();
        return false;
      }
      just_passed_taken = false;
      const int before = cursor;
      type(*b);
      // Set only when the key was typed on the last position itself. A character on L - 2 that
      // moves the cursor to L - 1 leaves it false, so the last position can still be filled.
      typed_on_last = *b != 127 && before == L - 1 && cursor == L - 1;
      return false;
    }
    just_passed_taken = false;
    switch (k) {
      case backspace: {
        if (cursor == 0) return false;
        // Skips fixed text: from position 3 under "__/__" it deletes position 1.
        int p = prev_fill(cursor);
        if (p < 0) return false;
        first_key = false;
        cursor = p;
        delete_at(p);
        return false;
      }
      case del:
        first_key = false;
        delete_at(cursor);
        return false;
      case ins:
        insert = !insert;
        return false;
      case home:
        first_key = false;
        cursor = 0;
        return false;
      case end:
        first_key = false;
        cursor = n();
        return false;
      case left: {
        int p = prev_fill(cursor);
        // At 0, or with only fixed text before the cursor, Left leaves the field.
        if (cursor == 0 || p < 0) return true;
        first_key = false;
        cursor = p;
        return false;
      }
      case right:
        // On the last character of the text, after it, or with nowhere left to go: leaves.
        if (cursor + 1 >= n() || cursor + 1 >= L) return true;
        first_key = false;
        ++cursor;
        return false;
      case ctrl_left:
        first_key = false;
        word_left();
        return false;
      case ctrl_right:
        first_key = false;
        word_right();
        return false;
      // Only ends the first-key rule, so that the next character edits the initial text instead of
      // replacing it.
      case alt_e:
        first_key = false;
        return false;
      default:
        return false;  // ignored keys leave the first-key flag set
    }
  }

  void run() {
    start();
    for (;;) {
      // Runs before every key, so handle() can rely on a cursor within the field and the fixed
      // text before it being in place.
      normalise();
      display();
      KeyCode k = read_key(v);
      show_cursor(v, false);
      if (handle(k)) {
        a.exit_key = k;
        break;
      }
    }
    while (n() > 1 && at(n() - 1) == ' ') text.pop_back();
    // The cursor is not pulled back after trailing blanks are cut, so it may lie beyond the
    // result.
    a.cursor = cursor;
    a.first_key_replaces = first_key;
    a.result = text;
    // Overwrites the field length that came in: a caller using the same arguments again must set
    // it anew.
    a.length = n();
  }
};

}  // namespace

// The editor lives for one call, so each field starts in insert mode with its window at the
// beginning.
void edit_field(Video& v, EditFieldArgs& a) { FieldEditor(v, a).run(); }

}  // namespace kv
