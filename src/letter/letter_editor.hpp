// The form letter editor's module state and the steps that share it: the options menu and file
// selection, the text editor, the embedded commands, the blocks, loading and saving.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "common/module.hpp"
#include "expr/help_lists.hpp"
#include "letter/letter_buffer.hpp"

namespace kv::letter {

inline constexpr int max_block_lines = 22;
inline constexpr int max_listed_files = 192;

struct LetterModule {
  explicit LetterModule(Module& module) : m(module) {}

  Module& m;
  LetterBuffer text;

  // Where the letter lives: letter_drive + letter_path + letter_name.
  std::string letter_drive;
  std::string letter_path;
  std::string letter_name;
  std::string letter_ext = "LTR";
  int menu_choice = 0;  // 1 create, 2 modify, 3 erase
  std::vector<std::string> file_list;  // at most 192 names

  // The block buffer (elements 1..25) and the marking.
  std::array<std::string, 26> block_buffer;
  int block_count = 0;
  int saved_block_count = 0;
  int block_mode = 0;  // 1 cut, 2 copy
  int block_start_line = 0;
  int block_start_col = 0;

  // The row-23 indicators as last drawn; -1 forces a redraw.
  int caps_shown = -1;
  int num_shown = -1;
  int ins_shown = -1;
  int cut_shown = -1;

  HelpListPositions help;

  SharedBlock& shared() { return m.shared(); }
  bool key_is(int role) const;
  bool f_key(int n) const { return key_is(key_role::f1 + n - 1); }
  // letter_drive + letter_path + letter_name; a name with an empty extension loses its point.
  std::string full_name() const;
};

// Initialisation: empty buffers, the default extension and editor state, the database's place.
void initialise_letter(LetterModule& l);
// From the options menu to the end of the module; never returns.
[[noreturn]] void letter_module_main(LetterModule& l);

// Options menu tasks (letter_options.cpp).
bool choose_existing_letter(LetterModule& l, std::string_view title, std::string_view kind,
                            std::string_view list_title);

// The editor (letter_editor.cpp).
[[noreturn]] void run_editor(LetterModule& l);
// One key of the editor (the last key already read): its action and the screen upkeep.
void editor_key(LetterModule& l, const std::string& key);
// editor_key(), an edit that would push text past line 200 taken back with a beep.
void editor_key_guarded(LetterModule& l, const std::string& key);
void draw_editor_screen(LetterModule& l);
void redraw_window(LetterModule& l);
void redraw_line(LetterModule& l);
void scroll_down_to_cursor(LetterModule& l);
void scroll_up_to_cursor(LetterModule& l);
void update_status(LetterModule& l);
void update_indicators(LetterModule& l, bool force);
void show_reformat(LetterModule& l, int target);
void draw_key_legend(LetterModule& l);
void clear_rows_24_25(LetterModule& l);

// Embedded commands (letter_commands.cpp).
void insert_field(LetterModule& l);
void command_options(LetterModule& l);
void insert_inline(LetterModule& l, std::string_view command);
void insert_line_command(LetterModule& l, std::string_view command);

// Blocks (letter_blocks.cpp).
void cut_block(LetterModule& l);
void copy_block(LetterModule& l);
void insert_block(LetterModule& l);
// The text part of a block marked from block_start to the cursor (both included).
void take_block(LetterModule& l);
// insert_block() without the screen: the buffer's text put in at the cursor.
void put_block(LetterModule& l);

// The letter file on disk (letter_save.cpp). load_letter() is false after its error screen.
bool load_letter(LetterModule& l);
void save_letter(LetterModule& l);
// The file's bytes for the current buffer.
std::string letter_bytes(const LetterModule& l);

}  // namespace kv::letter
