// The screen kit: colour roles, output at the kit's current position, titles, legends, inputs,
// questions, menus and the status indicators.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/module.hpp"

namespace kv {

// Colour roles; each is a (fg, bg) pair taken from the shared block's colours.
enum class Role {
  prompt,         // row 24 texts and item descriptions
  key_cap,        // key names in legends; the title bar
  rule,           // the row-23 rule
  selection_bar,  // highlight on a menu item or list entry
  menu_text,      // menu items, lists, plain texts, input_text fields
  hot,            // hot letters, legend labels, "Press Enter to Continue", questions
  marked,         // marked entries in layout editors
  wait,           // the " Wait " indicator
  editor,         // text typed in layout editors
  data_field,     // values shown and entered in forms of fields
  warning,        // refusals that keep the user where they are
  notice,         // error messages and notices
};

struct Colours {
  int fg = 7;
  int bg = 0;
};
Colours role_colours(const SharedBlock& shared, Role role);
std::uint8_t role_attribute(const SharedBlock& shared, Role role);

// Key strings that are not in the key table.
inline constexpr std::string_view key_enter = "\r";
inline constexpr std::string_view key_esc = "\x1b";
inline constexpr std::string_view key_space = " ";
// True when the last key is the key table's key for `role` (key_role::...).
bool last_key_is(const Module& m, int role);
// True for Enter, or F10 which confirms wherever Enter does.
bool last_key_confirms(const Module& m);

// --- Output at the current position; texts advance the column by their length. ---
void at(Module& m, int row, int col);
void set_colours(Module& m, Role role);
void say(Module& m);                    // m.text in the current colours
void say(Module& m, std::string_view text);
void say_as(Module& m, Role role);      // set the role's colours, then say
void say_as(Module& m, Role role, std::string_view text);
void say_at(Module& m, int row, int col, Role role, std::string_view text);
// Decoded data text (any code page), one character a cell; what CP437 lacks keeps its own glyph.
void say_unicode_at(Module& m, int row, int col, Role role, std::u32string_view text);
void say_chars(Module& m, std::string_view text);  // characters only; attributes stay
void say_box(Module& m, std::string_view text);    // m.width wide, m.count cells
void colour_cells(Module& m, Role role);           // m.count cells
void blank_cells(Module& m);                       // m.count blanks in the current colours
void blank_line(Module& m);                        // 80 blanks from the current position
std::string save_cells(Module& m);                 // m.count cells, 2 bytes each
void restore_cells(Module& m, const std::string& buffer);
void menu_item(Module& m, std::string_view text);  // menu text, first capital in hot colours
void menu_item_recolour(Module& m);                // m.count cells

// Whole-column start of a centred text: 40 - len / 2 with an exact half rounded up, i.e.
// (81 - len) / 2. Titles and every other centred row use this rule.
int centred_start_column(int length);
// Row 1: 80 blanks in key-cap colours with the (already letter-spaced) title centred; the current
// colours become menu text.
void title(Module& m, std::string_view text);
// Row 23: 80 copies of rule_char in rule colours.
void rule(Module& m);
// Clears the screen in menu text colours.
void clear_screen(Module& m);
// The start of every screen: clear, title, rule.
void new_screen(Module& m, std::string_view title_text);
// Key name in key-cap colours, label in hot colours, at the current position.
void legend(Module& m, std::string_view key, std::string_view label);
// Sounds only when sound_on is non-zero.
void beep(Module& m);

// --- Input ---
// Reads one key and returns it as a key string; it also becomes the last key.
std::string read_key_string(Module& m);

struct InputResult {
  std::string text;
  std::string key;  // key string of the key that ended the field
};
// Field of `length` cells at the current position in menu text colours; the first key typed
// replaces the initial text. Left at the start and Right at the end keep editing; the quit key
// asks the abandon question and then edits again from `initial`.
InputResult input_text(Module& m, int length, std::string_view initial);
// A cell of a table: as input_text(), but Left at the start and Right at the end end the entry
// (the caller moves to the neighbouring cell).
InputResult input_cell(Module& m, int length, std::string_view initial);
// input_text() until Enter, Esc or F10; other keys beep and start again from `initial`.
InputResult input_text_confirmed(Module& m, int length, std::string_view initial);
// Field in the current colours with a template; m.field_width / field_scroll / field_cursor set
// beforehand apply once (default: width = length, no scrolling, cursor 0).
InputResult input_templated(Module& m, int length, std::string_view templ,
                            std::string_view initial = {});
// "[Y/N] : " + default at the current position; returns "Y", "N" or the Esc key string.
std::string ask_yes_no(Module& m, std::string_view default_answer);
// "Press Enter to Continue" in hot colours; waits for Enter, Esc or F10 (F10 returned as Enter).
std::string press_enter(Module& m);
// The quit key's question: leaves at once when nothing is unsaved; otherwise asks on row 25 and
// leaves on "Y", else puts rows 24 and 25, position, colours and field length back.
void abandon_question(Module& m);

// The first character upper-cased by clearing bit 5; empty and extended keys unchanged.
std::string first_letter_upper(std::string_view answer);
std::string trim_right(std::string_view text);
std::string trim_left(std::string_view text);
std::string upper(std::string_view text);
std::string lower(std::string_view text);
std::string capitalise(std::string_view text);

// --- Menus ---
namespace menu_flag {
inline constexpr int function_keys_end = 1;
inline constexpr int grid = 2;
inline constexpr int echo_position = 4;
inline constexpr int keep_current = 8;
inline constexpr int echo_prompt = 16;
inline constexpr int letter_result = 32;
inline constexpr int no_descriptions = 64;
inline constexpr int letters_end = 128;
inline constexpr int hot_letters = 512;
inline constexpr int own_bar_width = 1024;
// The sums the system uses.
inline constexpr int options_menu = 1544;
inline constexpr int described_menu = 1536;
inline constexpr int hot_menu = 584;
inline constexpr int grid_list = 1219;
inline constexpr int definition_picker = 637;
}  // namespace menu_flag

struct Menu {
  int item_count = 0;
  int current_item = 0;  // 0 .. item_count - 1; in and out
  int first_row = 1;
  int row_step = 1;
  int first_col = 1;
  int rows_per_column = 1;  // grid
  int col_step = 0;         // grid
  int bar_width = 3;        // with flag 1024
  std::string hot_letters;  // one per item, with flag 512
  std::vector<std::string> item_description;  // one per item, index 0 .. item_count - 1
  int echo_row = 21;        // with flag 4
  int echo_col = 25;
  std::string echo_prompt;  // with flag 16
  int flags = 0;

  // Results: 1..N chosen, 0 for Esc or an ending key; the letter or " N" for Enter; the key is
  // in Module::last_key.
  int choice_number = 0;
  std::string choice_text;
};
// Moves the bar over items the caller already wrote and interprets keys until a result.
void menu_select(Module& m, Menu& menu);

// Row 23 CAPS / NUM / INS indicators, rewritten only when a state changed.
void show_status_indicators(Module& m, bool insert_on);

// The editors' cursor: a block in insert mode, a line otherwise (scan lines for snow_check).
void shape_editor_cursor(Module& m, bool insert_on);
// An editor's key read: the indicators follow the keyboard while no key is waiting (a headless
// console reports its lock changes with the keys themselves).
std::string read_editor_key(Module& m, bool insert_on);

}  // namespace kv
