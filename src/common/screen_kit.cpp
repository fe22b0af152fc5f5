// The screen kit: colour roles, output at the current position, titles, inputs, questions,
// menus and the status indicators.
#include "common/screen_kit.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/keys.hpp"

namespace kv {

namespace {

// The index is not checked, so callers pass the constants of namespace colour.
int colour_at(const SharedBlock& s, int index) { return s.colours[static_cast<std::size_t>(index)]; }

// The shared block holds keys in the form of last_key, so a plain string comparison identifies a
// key.
const std::string& key_of(const Module& m, int role) {
  return m.shared().key_code[static_cast<std::size_t>(role)];
}

// Relies on the roles for F1 to F10 being consecutive: n = 10 looks up f1 + 9, the slot is_f10()
// uses.
bool is_f_key(const Module& m, const std::string& key) {
  for (int n = 1; n <= 10; ++n)
    if (key == key_of(m, key_role::f1 + n - 1)) return true;
  return false;
}

bool is_page_key(const Module& m, const std::string& key) {
  return key == key_of(m, key_role::page_up) || key == key_of(m, key_role::page_down);
}

bool is_f10(const Module& m, const std::string& key) { return key == key_of(m, key_role::f1 + 9); }

}  // namespace

// Colours are looked up in the shared block at each call, so a changed setting shows at the next
// output. Key caps and the selection bar have a fixed foreground of 0 and take only their
// background from the settings.
Colours role_colours(const SharedBlock& s, Role role) {
  using namespace colour;
  switch (role) {
    case Role::prompt: return {colour_at(s, prompt_fg), colour_at(s, menu_bg)};
    case Role::key_cap: return {0, colour_at(s, colour::title)};
    case Role::rule: return {colour_at(s, colour::title), colour_at(s, menu_bg)};
    case Role::selection_bar: return {0, colour_at(s, selection_bg)};
    case Role::menu_text: return {colour_at(s, menu_fg), colour_at(s, menu_bg)};
    case Role::hot: return {colour_at(s, hot_fg), colour_at(s, hot_bg)};
    case Role::marked: return {colour_at(s, marked_fg), colour_at(s, marked_bg)};
    case Role::wait: return {colour_at(s, wait_fg), colour_at(s, wait_bg)};
    case Role::editor: return {colour_at(s, editor_fg), colour_at(s, editor_bg)};
    case Role::data_field: return {colour_at(s, data_fg), colour_at(s, data_bg)};
    case Role::warning: return {colour_at(s, warning_fg), colour_at(s, warning_bg)};
    case Role::notice: return {colour_at(s, notice_fg), colour_at(s, notice_bg)};
  }
  return {7, 0};
}

std::uint8_t role_attribute(const SharedBlock& s, Role role) {
  const Colours c = role_colours(s, role);
  return colour_attribute(c.fg, c.bg);
}

bool last_key_is(const Module& m, int role) { return m.last_key == key_of(m, role); }

// F10 counts as Enter throughout the kit; callers use this test rather than comparing with
// key_enter alone.
bool last_key_confirms(const Module& m) { return m.last_key == key_enter || is_f10(m, m.last_key); }

// --- Output ---

void at(Module& m, int row, int col) {
  m.row = row;
  m.col = col;
}

// The role's colours stay in the module, so later say() and blank_cells() calls use them until the
// next change.
void set_colours(Module& m, Role role) {
  const Colours c = role_colours(m.shared(), role);
  m.fg = c.fg;
  m.bg = c.bg;
}

void say(Module& m) { say(m, m.text); }

// Moves the column past the text, so successive calls join up: 11 characters from column 1 leave
// the position at column 12. The column is not wrapped at 80 and the row never changes.
void say(Module& m, std::string_view text) {
  Video v = m.video();
  put_text(v, m.row, m.col, m.fg, m.bg, text);
  m.col += static_cast<int>(text.size());
}

void say_as(Module& m, Role role) {
  set_colours(m, role);
  say(m);
}

void say_as(Module& m, Role role, std::string_view text) {
  set_colours(m, role);
  say(m, text);
}

void say_at(Module& m, int row, int col, Role role, std::string_view text) {
  at(m, row, col);
  say_as(m, role, text);
}

// Advances one column per code point, where say() counts bytes.
void say_unicode_at(Module& m, int row, int col, Role role, std::u32string_view text) {
  at(m, row, col);
  set_colours(m, role);
  Video v = m.video();
  put_unicode_text(v, m.row, m.col, m.fg, m.bg, text);
  m.col += static_cast<int>(text.size());
}

void say_chars(Module& m, std::string_view text) {
  Video v = m.video();
  put_chars(v, m.row, m.col, text);
  m.col += static_cast<int>(text.size());
}

// Needs m.width and m.count set beforehand, and leaves the position where it was.
void say_box(Module& m, std::string_view text) {
  Video v = m.video();
  put_text_box(v, m.row, m.col, m.fg, m.bg, m.width, m.count, text);
}

// Uses the role's colours for m.count cells without storing them, so m.fg and m.bg survive.
void colour_cells(Module& m, Role role) {
  const Colours c = role_colours(m.shared(), role);
  Video v = m.video();
  set_colour(v, m.row, m.col, c.fg, c.bg, m.count);
}

void blank_cells(Module& m) {
  Video v = m.video();
  fill_blanks(v, m.row, m.col, m.fg, m.bg, m.count);
}

void blank_line(Module& m) {
  Video v = m.video();
  fill_blanks(v, m.row, m.col, m.fg, m.bg, 80);
}

// A text cell is two bytes, character and attribute, so a count of 160 gives a 320-byte buffer.
// The position is not stored in it.
std::string save_cells(Module& m) {
  std::string buffer(static_cast<std::size_t>(m.count) * 2, '\0');
  Video v = m.video();
  save_region(v, m.row, m.col, buffer);
  return buffer;
}

// The caller must first set the position used for save_cells(). The buffer alone is passed on, so
// m.count plays no part here.
void restore_cells(Module& m, const std::string& buffer) {
  Video v = m.video();
  restore_region(v, m.row, m.col, buffer);
}

void menu_item(Module& m, std::string_view text) {
  const Colours n = role_colours(m.shared(), Role::menu_text);
  const Colours h = role_colours(m.shared(), Role::hot);
  Video v = m.video();
  put_menu_item(v, m.row, m.col, n.fg, n.bg, h.fg, h.bg, text);
  m.col += static_cast<int>(text.size());
}

void menu_item_recolour(Module& m) {
  const Colours n = role_colours(m.shared(), Role::menu_text);
  const Colours h = role_colours(m.shared(), Role::hot);
  Video v = m.video();
  recolour_menu_item(v, m.row, m.col, m.count, n.fg, n.bg, h.fg, h.bg);
}

// A length of 10 gives (81 - 10) / 2 = 35, so the text fills columns 35 to 44. From length 80 on
// the division gives 0 or less, and the limit keeps the start at column 1.
int centred_start_column(int length) { return std::max(1, (81 - length) / 2); }

// Draws on row 1 without moving the current position, but leaves the menu text colours set for the
// output that follows.
void title(Module& m, std::string_view text) {
  m.title_text = std::string(text);
  const Colours c = role_colours(m.shared(), Role::key_cap);
  Video v = m.video();
  fill_blanks(v, 1, 1, c.fg, c.bg, 80);
  put_text(v, 1, centred_start_column(static_cast<int>(text.size())), c.fg, c.bg, text);
  set_colours(m, Role::menu_text);
}

void rule(Module& m) {
  const Colours c = role_colours(m.shared(), Role::rule);
  Video v = m.video();
  put_text(v, 23, 1, c.fg, c.bg, std::string(80, static_cast<char>(m.shared().rule_char)));
}

void clear_screen(Module& m) { m.platform.screen.clear(role_attribute(m.shared(), Role::menu_text)); }

// Clearing comes first, since it would wipe the title and the rule.
void new_screen(Module& m, std::string_view title_text) {
  clear_screen(m);
  title(m, title_text);
  rule(m);
}

void legend(Module& m, std::string_view key, std::string_view label) {
  say_as(m, Role::key_cap, key);
  say_as(m, Role::hot, label);
}

void beep(Module& m) {
  if (m.shared().sound_on == 0) return;
  Video v = m.video();
  kv::beep(v);
}

// --- Input ---

std::string read_key_string(Module& m) {
  Video v = m.video();
  m.last_key = keys::key_string(read_key(v));
  return m.last_key;
}

namespace {

// One pass of the field editor; the exit key becomes the last key.
InputResult edit_once(Module& m, EditFieldArgs& a) {
  Video v = m.video();
  edit_field(v, a);
  m.last_key = keys::key_string(a.exit_key);
  // A shorter result is returned as it is, and a negative length counts as 0, because converting
  // it to size_t would make it huge.
  return {a.result.substr(0, static_cast<std::size_t>(std::max(a.length, 0))), m.last_key};
}

}  // namespace

// Edits at the current position in menu text colours, whatever m.fg and m.bg hold. Left, Right and
// the quit key are handled here; any other exit key ends the input and is returned with the text.
InputResult input_text(Module& m, int length, std::string_view initial) {
  const Colours c = role_colours(m.shared(), Role::menu_text);
  m.field_length = length;
  std::string text(initial);
  int cursor = 0;
  // The first key replaces the initial text only: once something was typed, a re-entry keeps it.
  bool first_key_replaces = true;
  for (;;) {
    EditFieldArgs a;
    a.row = m.row;
    a.col = m.col;
    a.fg = c.fg;
    a.bg = c.bg;
    a.length = length;
    a.width = length;
    a.cursor = cursor;
    a.first_key_replaces = first_key_replaces;
    a.initial = text;
    const InputResult r = edit_once(m, a);
    if (r.key == key_of(m, key_role::left) || r.key == key_of(m, key_role::right)) {
      // Left at the start and Right at the end stay in the field.
      text = r.text;
      // The arguments are built anew on each pass, so the cursor and the replace flag are carried
      // over by hand. Without this, Right at the end would throw the cursor back to the start.
      cursor = a.cursor;
      first_key_replaces = a.first_key_replaces;
      continue;
    }
    if (r.key == key_of(m, key_role::quit)) {
      // Comes back only when the user chose to stay. Editing then restarts from `initial`, and
      // what was typed is dropped.
      abandon_question(m);
      text = std::string(initial);
      cursor = 0;
      first_key_replaces = true;
      continue;
    }
    return r;
  }
}

// Unlike input_text(), it returns Left and Right to the caller, so they can serve to move between
// cells.
InputResult input_cell(Module& m, int length, std::string_view initial) {
  const Colours c = role_colours(m.shared(), Role::menu_text);
  m.field_length = length;
  for (;;) {
    EditFieldArgs a;
    a.row = m.row;
    a.col = m.col;
    a.fg = c.fg;
    a.bg = c.bg;
    a.length = length;
    a.width = length;
    a.initial = std::string(initial);
    const InputResult r = edit_once(m, a);
    if (r.key == key_of(m, key_role::quit)) {
      abandon_question(m);
      continue;
    }
    return r;
  }
}

// Accepts only Enter, Esc or F10. After any other exit key the field starts again from `initial`,
// not from the typed text.
InputResult input_text_confirmed(Module& m, int length, std::string_view initial) {
  for (;;) {
    InputResult r = input_text(m, length, initial);
    if (r.key == key_enter || r.key == key_esc || is_f10(m, r.key)) return r;
    beep(m);
  }
}

// Uses the current colours rather than a fixed role, so the caller sets them first.
InputResult input_templated(Module& m, int length, std::string_view templ, std::string_view initial) {
  // The one-shot settings are copied before they are reset: the copies serve each pass of the
  // loop, while the next input finds the defaults. A width of 0 means the full length.
  const int width = m.field_width > 0 ? m.field_width : length;
  const bool scroll = m.field_scroll;
  const int cursor = m.field_cursor;
  m.field_width = 0;
  m.field_scroll = false;
  m.field_cursor = 0;
  m.field_length = length;
  for (;;) {
    EditFieldArgs a;
    a.row = m.row;
    a.col = m.col;
    a.fg = m.fg;
    a.bg = m.bg;
    a.length = length;
    a.width = width;
    a.scroll = scroll;
    a.cursor = cursor;
    a.initial = std::string(initial);
    a.templ = std::string(templ);
    InputResult r = edit_once(m, a);
    if (r.key == key_of(m, key_role::quit)) {
      abandon_question(m);
      continue;
    }
    return r;
  }
}

// Returns "Y", "N" or the Esc key and nothing else. With an empty default, Enter and F10 only
// beep, which forces an explicit answer.
std::string ask_yes_no(Module& m, std::string_view default_answer) {
  // Taken before say() moves the column; "[Y/N] : " is 8 characters long, so this is the cell
  // right after it.
  const int answer_col = m.col + 8;
  say(m, "[Y/N] : ");
  say(m, default_answer);
  Video v = m.video();
  set_cursor(v, m.row, answer_col);
  show_cursor(v, true);
  for (;;) {
    std::string answer = first_letter_upper(read_key_string(m));
    if (answer == key_esc) {
      show_cursor(v, false);
      return answer;
    }
    // F10 is tested on m.last_key, the key as it was read, while `answer` has been through
    // first_letter_upper().
    if ((answer == key_enter || is_f10(m, m.last_key)) && !default_answer.empty())
      answer = std::string(default_answer);
    if (answer != "Y" && answer != "N") {
      beep(m);
      continue;
    }
    show_cursor(v, false);
    // Overwrites the default shown in that cell, so the screen agrees with the returned answer.
    put_text(v, m.row, answer_col, m.fg, m.bg, answer);
    return answer;
  }
}

// F10 is reported as Enter, in m.last_key too, so callers test for Enter and Esc only. The quit
// key may leave the module from here; if the user stays, the wait goes on. The hot colours remain
// set afterwards.
std::string press_enter(Module& m) {
  Video v = m.video();
  show_cursor(v, false);
  say_as(m, Role::hot, "Press Enter to Continue");
  for (;;) {
    const std::string key = read_key_string(m);
    if (key == key_enter || key == key_esc) return key;
    if (is_f10(m, key)) {
      m.last_key = std::string(key_enter);
      return m.last_key;
    }
    if (key == key_of(m, key_role::quit)) abandon_question(m);
  }
}

// Without unsaved changes it leaves at once and never returns. Otherwise only "Y" leaves; "N" and
// Esc put the screen and the output state back, so the interrupted input can go on. m.last_key is
// not put back and holds the key of the answer.
void abandon_question(Module& m) {
  if (!m.unsaved_changes) return_to_main_program(m);
  // The question goes through the same position, colours and count as the interrupted code, so
  // these are kept first.
  const int row = m.row, col = m.col, fg = m.fg, bg = m.bg, count = m.count;
  const int field_length = m.field_length;
  at(m, 24, 1);
  m.count = 160;
  const std::string rows = save_cells(m);
  set_colours(m, Role::menu_text);
  blank_cells(m);
  say_at(m, 25, 1, Role::hot, "Are you sure you want to lose all changes ");
  // The question has 42 characters, so "[Y/N] : " starts at column 43 and the answer stands at
  // column 51.
  at(m, 25, 43);
  if (ask_yes_no(m, "") == "Y") return_to_main_program(m);
  // The rows must go back to where they were saved, so this comes before the caller's own position
  // is restored.
  at(m, 24, 1);
  restore_cells(m, rows);
  m.row = row;
  m.col = col;
  m.fg = fg;
  m.bg = bg;
  m.count = count;
  m.field_length = field_length;
}

// Clears bit 0x20: 'y' (0x79) becomes 'Y' (0x59), while Enter (0x0D) and Esc (0x1B) stay the same.
// Other characters can change, '1' into 0x11, so the result suits only comparisons with letters
// and these keys. A NUL + scan code string is returned whole.
std::string first_letter_upper(std::string_view answer) {
  if (answer.empty() || answer[0] == '\0') return std::string(answer);
  return std::string(1, static_cast<char>(static_cast<unsigned char>(answer[0]) & ~0x20));
}

std::string trim_right(std::string_view text) {
  return std::string(text.substr(0, static_cast<std::size_t>(trimmed_length_right(text))));
}

std::string trim_left(std::string_view text) {
  // This is the length that remains, so the kept part is counted from the end: of 4 characters
  // with 2 leading blanks, the last 2 are taken.
  const auto kept = static_cast<std::size_t>(trimmed_length_left(text));
  return std::string(text.substr(text.size() - kept));
}

std::string upper(std::string_view text) {
  std::string s(text);
  to_upper(s);
  return s;
}

std::string lower(std::string_view text) {
  std::string s(text);
  to_lower(s);
  return s;
}

std::string capitalise(std::string_view text) {
  std::string s(text);
  capitalise_words(s);
  return s;
}

// --- Menus ---

namespace {

// Turns 0-based item numbers into screen positions and switches an item between its normal look
// and the bar. Only colours change, so the item texts must be on the screen before menu_select()
// runs.
struct MenuDraw {
  Module& m;
  const Menu& menu;
  int bar_width;

  // At least 1, since row_of() and col_of() divide by it.
  int rows() const { return std::max(menu.rows_per_column, 1); }
  // A grid fills column by column: with 5 rows, item 7 is in row 7 % 5 = 2 and column 7 / 5 = 1,
  // both counted from 0.
  int row_of(int item) const {
    if (menu.flags & menu_flag::grid)
      return menu.first_row + menu.row_step * (item % rows());
    return menu.first_row + menu.row_step * item;
  }
  int col_of(int item) const {
    if (menu.flags & menu_flag::grid) return menu.first_col + menu.col_step * (item / rows());
    return menu.first_col;
  }

  void plain(int item) {
    at(m, row_of(item), col_of(item));
    m.count = bar_width;
    if (menu.flags & menu_flag::hot_letters)
      menu_item_recolour(m);
    else
      colour_cells(m, Role::hot);
  }

  void bar(int item) {
    at(m, row_of(item), col_of(item));
    m.count = bar_width;
    colour_cells(m, Role::selection_bar);
  }
};

// Extended keys have two characters and are refused by the size test. `letter` is written only
// when the result is true.
bool upper_letter(const std::string& key, char& letter) {
  if (key.size() != 1) return false;
  const char c = upper(key)[0];
  if (c < 'A' || c > 'Z') return false;
  letter = c;
  return true;
}

}  // namespace

// Runs until a key ends the menu. A chosen item gives its 1-based choice_number; 0 means Esc, a
// function or page key, or a bare letter, told apart by m.last_key and choice_text. The bar stays
// on the screen after some of these exits, and current_item keeps its place for a later call with
// keep_current.
void menu_select(Module& m, Menu& menu) {
  const int flags = menu.flags;
  const int n = menu.item_count;
  // A setting without its flag is overwritten in the caller's menu, so values left from an earlier
  // call have no effect.
  if (!(flags & menu_flag::echo_position)) {
    menu.echo_row = 21;
    menu.echo_col = 25;
  }
  if (!(flags & menu_flag::keep_current)) menu.current_item = 0;
  if (!(flags & menu_flag::echo_prompt)) menu.echo_prompt.clear();
  // The last rule that applies wins: letter_result sets 3 even when own_bar_width is given.
  int bar_width = n < 10 ? 3 : 4;
  if (flags & menu_flag::own_bar_width) bar_width = menu.bar_width;
  if (flags & menu_flag::letter_result) bar_width = 3;
  menu.choice_number = 0;
  menu.choice_text.clear();
  // An empty menu acts as if Esc had been pressed. It must return before the clamp below, whose
  // upper limit would be -1, under its lower limit.
  if (n <= 0) {
    m.last_key = std::string(key_esc);
    return;
  }
  menu.current_item = std::clamp(menu.current_item, 0, n - 1);

  MenuDraw draw{m, menu, bar_width};
  const bool describe = !(flags & menu_flag::no_descriptions) && m.shared().show_descriptions != 0;
  int drawn = -1;  // item that carries the bar

  auto take_highlight_off = [&] {
    if (drawn >= 0) draw.plain(drawn);
    drawn = -1;
  };
  auto choose = [&](int item, std::string text) {
    menu.current_item = item;
    menu.choice_number = item + 1;
    menu.choice_text = std::move(text);
  };

  for (;;) {
    // Draw.
    if (drawn >= 0 && drawn != menu.current_item) draw.plain(drawn);
    draw.bar(menu.current_item);
    drawn = menu.current_item;
    // The output leaves the position just after the prompt, so the blanks clear the echo cells
    // there.
    say_at(m, menu.echo_row, menu.echo_col, Role::menu_text, menu.echo_prompt);
    m.count = bar_width;
    blank_cells(m);
    if (describe) {
      at(m, 24, 1);
      set_colours(m, Role::prompt);
      // Blanked before each description, because a shorter one would leave the tail of the last;
      // an item without a description leaves the row empty.
      blank_line(m);
      if (flags & menu_flag::letters_end) {
        at(m, 25, 1);
        blank_line(m);
      }
      const auto i = static_cast<std::size_t>(menu.current_item);
      if (i < menu.item_description.size()) say_at(m, 24, 1, Role::prompt, menu.item_description[i]);
    }

    // Read and interpret.
    std::string key = read_key_string(m);
    bool enter = key == key_enter;
    if (flags & menu_flag::hot_letters) {
      // Turning F10 into Enter here keeps it from ending the menu as a function key further down.
      // Without hot_letters the function key test comes first, so F10 chooses the current item
      // only when function_keys_end is off.
      if (is_f10(m, key)) enter = true;
      const bool extended = key.size() != 1;
      if (!extended && !enter && key != key_esc && key != key_space) {
        const std::string letter = upper(key);
        // Any one-character key other than Enter, Esc and Space ends the menu here, whether or not
        // it is in hot_letters; the caller judges it from choice_text.
        if (flags & menu_flag::letter_result) {
          menu.choice_number = 0;
          menu.choice_text = letter;
          return;
        }
        // The index in hot_letters is the item number, so the string must be in upper case and in
        // item order. For a repeated letter the first item wins, and a match beyond the item count
        // is ignored.
        const auto pos = menu.hot_letters.find(letter[0]);
        if (pos != std::string::npos && static_cast<int>(pos) < n) {
          choose(static_cast<int>(pos), letter);
          if (drawn != menu.current_item) {
            take_highlight_off();
            draw.bar(menu.current_item);
          }
          return;
        }
        continue;  // not a hot letter: ignored without a sound
      }
    }
    // choice_number is still 0 and choice_text empty here; the caller reads the key from
    // m.last_key.
    if ((flags & menu_flag::function_keys_end) && !enter && (is_f_key(m, key) || is_page_key(m, key))) return;
    if (!(flags & menu_flag::hot_letters) && is_f10(m, key)) enter = true;
    char letter = 0;
    // Reached by letters only without hot_letters, since that branch returns or continues for each
    // of them. The letter is handed over in upper case through m.last_key.
    if ((flags & menu_flag::letters_end) && upper_letter(key, letter)) {
      take_highlight_off();
      m.last_key = std::string(1, letter);
      return;
    }
    if (enter) {
      if (!(flags & menu_flag::letter_result)) take_highlight_off();
      choose(menu.current_item, number_text(menu.current_item + 1));
      return;
    }

    // Navigation.
    int& cur = menu.current_item;
    const int rows = std::max(menu.rows_per_column, 1);
    if (key == key_of(m, key_role::up)) {
      cur = cur == 0 ? n - 1 : cur - 1;
    } else if (key == key_of(m, key_role::down) || key == key_space) {
      cur = cur == n - 1 ? 0 : cur + 1;
    } else if (key == key_of(m, key_role::next_field)) {
      // Moves 5 items on, stops at the last one and wraps only from there: with 12 items, 0, 5,
      // 10, 11, 0. The previous field key mirrors this.
      cur = cur == n - 1 ? 0 : std::min(cur + 5, n - 1);
    } else if (key == key_of(m, key_role::previous_field)) {
      cur = cur == 0 ? n - 1 : std::max(cur - 5, 0);
    } else if (key == key_of(m, key_role::first_item)) {
      cur = 0;
    } else if (key == key_of(m, key_role::last_item)) {
      cur = n - 1;
    } else if ((flags & menu_flag::grid) && key == key_of(m, key_role::left)) {
      // Left and Right move by a whole column and do not wrap; where the target item does not
      // exist, the bar stays.
      if (cur - rows >= 0) cur -= rows;
    } else if ((flags & menu_flag::grid) && key == key_of(m, key_role::right)) {
      if (cur + rows < n) cur += rows;
    } else if ((flags & menu_flag::grid) && key == key_of(m, key_role::row_start)) {
      cur %= rows;
    } else if ((flags & menu_flag::grid) && key == key_of(m, key_role::row_end)) {
      const int r = cur % rows;
      // Finds the last item that exists in this row. With 12 items in 5 rows, row 1 ends at 1 + 2
      // * 5 = 11, but row 3 at 3 + 1 * 5 = 8, as there is no item 13.
      cur = r + ((n - 1 - r) / rows) * rows;
    } else if (key == key_esc) {
      take_highlight_off();
      menu.choice_number = 0;
      menu.choice_text.clear();
      return;
    } else if (key == key_of(m, key_role::quit)) {
      abandon_question(m);
    }
  }
}

// Writes on the rule of row 23 without touching the module's position or colours, so it can run in
// the middle of editing. The lock states appear only when show_status is 1; INS does not depend on
// it.
void show_status_indicators(Module& m, bool insert_on) {
  const SharedBlock& s = m.shared();
  const char rule_char = static_cast<char>(s.rule_char);
  const Colours on = role_colours(s, Role::key_cap);
  const Colours off = role_colours(s, Role::rule);
  Video v = m.video();
  auto show = [&](int& shown, bool state, int col, std::string_view label) {
    // Only a change is drawn. The starting value -1 equals neither state, so the first call writes
    // the indicator.
    if (shown == static_cast<int>(state)) return;
    shown = state ? 1 : 0;
    if (state)
      put_text(v, 23, col, on.fg, on.bg, label);
    else
      put_text(v, 23, col, off.fg, off.bg, std::string(label.size(), rule_char));
  };
  if (s.show_status == 1) {
    const LockState locks = m.platform.console->lock_state();
    show(m.caps_shown, locks.caps, 68, "CAPS");
    show(m.num_shown, locks.num, 73, "NUM");
  }
  show(m.ins_shown, insert_on, 77, "INS");
}

void shape_editor_cursor(Module& m, bool insert_on) {
  Video v = m.video();
  const bool snow = m.shared().snow_check != 0;
  if (insert_on)
    shape_cursor(v, 0, snow ? 7 : 13);
  else
    shape_cursor(v, snow ? 7 : 12, snow ? 7 : 13);
}

std::string read_editor_key(Module& m, bool insert_on) {
  Video v = m.video();
  show_status_indicators(m, insert_on);
  // Polling every 20 ms lets a lock key show at once, which a blocking read would delay until the
  // next key. A headless console skips the wait and goes straight to the read.
  while (!m.platform.console->headless() && !key_waiting(v)) {
    show_status_indicators(m, insert_on);
    m.platform.console->present(m.platform.screen);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return read_key_string(m);
}

}  // namespace kv
