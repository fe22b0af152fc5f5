// The fast screen, keyboard, sound and string primitives that every module draws and reads with.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console.hpp"
#include "platform/screen.hpp"

namespace kv {

class MemoryBlocks;

// The video context: the screen cells plus the device that shows them. Snow avoidance is
// accepted and has nothing to do on this platform.
struct Video {
  Screen& screen;
  Console& console;
  int snow_check = 0;
};

// Screen writes: no range checks (callers keep rows 1..25, columns 1..80); a write that runs
// past column 80 continues on the next row, and anything past row 25, column 80 is dropped.
void put_text(Video& v, int row, int col, int fg, int bg, std::string_view text);
void put_text_box(Video& v, int row, int col, int fg, int bg, int width, int count,
                  std::string_view text);
void put_chars(Video& v, int row, int col, std::string_view text);
// Characters of any code page, one cell each: see unicode_cell.
void put_unicode_text(Video& v, int row, int col, int fg, int bg, std::u32string_view text);
// Bytes of a code page, one cell each: each byte as the character `charset` gives it.
void put_text_in(Video& v, int row, int col, int fg, int bg, std::string_view text,
                 const std::array<char32_t, 256>& charset);
void set_colour(Video& v, int row, int col, int fg, int bg, int count);
void fill_blanks(Video& v, int row, int col, int fg, int bg, int count);
void put_text_slice(Video& v, int row, int col, int fg, int bg, std::string_view text, int start,
                    int count);
// The buffer's size (2 bytes a cell) says how many cells; character then attribute. A cell's
// glyph is not kept: a restored cell shows its byte.
void save_region(Video& v, int row, int col, std::string& buffer);
void restore_region(Video& v, int row, int col, const std::string& buffer);
void put_menu_item(Video& v, int row, int col, int fg, int bg, int hot_fg, int hot_bg,
                   std::string_view text);
void recolour_menu_item(Video& v, int row, int col, int count, int fg, int bg, int hot_fg,
                        int hot_bg);
void put_far_text(Video& v, MemoryBlocks& mem, int row, int col, int fg, int bg,
                  std::uint16_t segment, std::uint16_t offset, int count);
void put_far_asciiz(Video& v, MemoryBlocks& mem, int row, int col, int fg, int bg,
                    std::uint16_t segment, std::uint16_t offset);

// Cursor: position, visibility and scan-line shape.
void set_cursor(Video& v, int row, int col);
void show_cursor(Video& v, bool visible);
void shape_cursor(Video& v, int start, int end);

// The input-field editor. `length` is L in and the result length out; `cursor` counts from 0.
struct EditFieldArgs {
  int row = 1;
  int col = 1;
  int fg = 7;
  int bg = 0;
  int length = 1;      // L, at most 255
  int width = 1;       // W
  bool scroll = false;
  int cursor = 0;      // in and out
  // In: the first key typed at position 0 replaces the initial text. Out: that rule still
  // stands (nothing was typed or moved), so that a re-entry of the field can keep it or not.
  bool first_key_replaces = true;
  std::string initial;
  std::string templ;   // "_" or blank fillable, "|" fixed blank, anything else fixed text
  std::string result;  // out
  KeyCode exit_key = 0;  // out
  // Options of the record screens, off for every other field:
  // - `charset`: the text's bytes are characters of this table (by byte) rather than CP437;
  //   they are shown as those characters and a typed character is stored as its byte in the
  //   table; one the table lacks beeps and changes nothing.
  // - `refuse_when_full`: a character that would push the last one out of a full field (or
  //   replace the one just typed on the last position) beeps and changes nothing.
  // - `typed_fixed_text`: typing the fixed character just passed over (the "/" of a date) is
  //   taken as that character, not stored in the next position.
  // - `sound_on`: whether those refusals beep.
  const std::array<char32_t, 256>* charset = nullptr;
  bool refuse_when_full = false;
  bool typed_fixed_text = false;
  bool sound_on = true;
};
void edit_field(Video& v, EditFieldArgs& a);

KeyCode read_key(Video& v);
bool key_waiting(Video& v);
void beep(Video& v);
void click(Video& v);

int trimmed_length_right(std::string_view text);
int trimmed_length_left(std::string_view text);
void to_upper(std::string& text);
void to_lower(std::string& text);
void capitalise_words(std::string& text);

}  // namespace kv
