// The shared block: the values the main program leaves for a module and the module leaves back.
// The run-time keeps it across program starts; here it travels as a JSON file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kv {

inline constexpr int max_table_fields = 148;

// Indexes into `colours` (member 36), in the system's order.
namespace colour {
inline constexpr int menu_fg = 0, menu_bg = 1;
inline constexpr int hot_fg = 2, hot_bg = 3;
inline constexpr int marked_fg = 4, marked_bg = 5;
inline constexpr int wait_fg = 6, wait_bg = 7;
inline constexpr int extra = 8;  // colour_extra
inline constexpr int editor_fg = 9, editor_bg = 10;
inline constexpr int data_fg = 11, data_bg = 12;
// 13..16: two unused pairs
inline constexpr int warning_fg = 17, warning_bg = 18;
inline constexpr int notice_fg = 19, notice_bg = 20;
// 21..24: two more unused pairs
inline constexpr int prompt_fg = 25;
inline constexpr int title = 26;
inline constexpr int selection_bg = 27;
inline constexpr int count = 28;
}  // namespace colour

// Key table roles (member 38), elements 1..29.
namespace key_role {
inline constexpr int f1 = 1;  // f1 + n - 1 is Fn
inline constexpr int up = 11, down = 12, left = 13, right = 14;
inline constexpr int next_field = 15, previous_field = 16;
inline constexpr int quit = 17;
inline constexpr int page_up = 18, page_down = 19;
inline constexpr int row_end = 20, row_start = 21;
inline constexpr int insert = 22, del = 23;
inline constexpr int first_item = 24, last_item = 25;
inline constexpr int word_left = 26, word_right = 27;
inline constexpr int text_start = 28, text_end = 29;
}  // namespace key_role

// Strings are CP437 byte strings; arrays are indexed from 1, element 0 unused.
struct SharedBlock {
  std::int16_t dbmake_flag = 0;                         // 1
  std::string db_drive;                                 // 2
  std::string db_path;                                  // 3
  std::string program_drive;                            // 4
  std::string program_path;                             // 5
  std::string menu_drive;                               // 6
  std::int16_t module_request = 0;                      // 7
  std::int16_t drf_word_1 = 0;                          // 8
  std::int16_t rule_char = 196;                         // 9
  std::int16_t drf_word_2 = 0;                          // 10
  std::int16_t show_descriptions = 1;                   // 11
  std::int16_t max_fields = 128;                        // 12
  std::int16_t sound_on = 1;                            // 13
  std::string active_form_letter;                       // 14
  std::string report_letter;                            // 15
  std::string label_letter;                             // 16
  std::string drf_string_1;                             // 17
  std::string drf_string_2;                             // 18
  std::array<std::string, max_table_fields + 1> field_name{};      // 19
  std::array<std::int16_t, max_table_fields + 1> field_length{};   // 20
  std::array<std::int16_t, max_table_fields + 1> field_type{};     // 21
  std::array<std::int16_t, max_table_fields + 1> field_decimals{}; // 22
  std::string db_name;                                  // 23
  std::int16_t record_count = 0;                        // 24
  std::int16_t field_count = 0;                         // 25
  std::int16_t record_length = 0;                       // 26
  std::int16_t work_number = 0;                         // 27
  std::int16_t dbmake_counter = 0;                      // 28
  std::int16_t single_disk = 1;                         // 28
  std::int16_t show_status = 1;                         // 29
  std::int16_t snow_check = 0;                          // 30
  std::int16_t screen_segment = static_cast<std::int16_t>(0xB800);  // 31
  std::int16_t crt_status_port = 0x3DA;                 // 32
  std::array<std::string, 13> month_name{};            // 33
  std::array<std::string, 8> day_name{};               // 34
  std::array<std::string, 73> list_text{};             // 35
  std::array<std::int16_t, colour::count> colours{};   // 36
  // 37: index and buffer tables (database builder only)
  std::array<std::string, 6> index_name{};
  std::int16_t index_count = 0;
  std::array<std::uint16_t, 2> field_list_segment{};
  std::array<std::uint16_t, 2> record_segment{};
  std::array<std::uint16_t, 6> index_segment{};
  std::uint16_t memo_segment = 0;
  std::array<std::string, 30> key_code{};              // 38
  // 39: expression tables (defaults come from the expression language)
  std::string function_classes;
  std::int16_t operator_stack_limit = 0;
  std::string function_names;
  std::int16_t value_stack_limit = 0;
  std::int16_t default_report_width = 80;
  std::string date_separator = "/";                    // 40
  std::int16_t lowest_free_memory = 0x7FFF;            // 41
  std::array<std::string, 6> database_description{};   // 42, elements 1..5

  // Members only the main program uses: "KVMENU" when the main program started the module
  // (empty when a module runs standalone; a module starts "KVMENU" whatever it holds), and the
  // 32-bit record count behind `record_count`.
  std::string main_program;
  std::int32_t record_count_32 = 0;
};

// The standalone defaults (documented in the README).
SharedBlock default_shared_block();

// JSON file: member names as keys, arrays as their elements 1..N, strings as the Unicode
// characters of their CP437 bytes (so every byte round-trips); missing members keep the
// defaults. load throws SharedBlockError with a one-line message for an unreadable or
// malformed file; save writes atomically.
struct SharedBlockError {
  std::string message;
};
SharedBlock load_shared_block(const std::string& host_path);
// "" when every member is within its limits (names as DOS names, no NUL or control bytes where
// a member cannot hold them, counts and numbers in range, main_program empty or "KVMENU"),
// else "member NAME: what is wrong". load_shared_block refuses a block that fails.
std::string check_shared_block(const SharedBlock& block);
void save_shared_block(const SharedBlock& block, const std::string& host_path);

// The colours of a terminal that shows none: light, bright and reverse only.
std::array<std::int16_t, colour::count> monochrome_colours();

// The user's configuration: the members of the block that are settings (colours, key_code,
// sound_on, show_descriptions, show_status, date_separator, month_name, day_name), in the
// shared block file's own forms. Each member present is checked as the shared block is; one
// that fails keeps the block's value and gives one line naming it. A missing file changes
// nothing. `colours_set` tells whether the file gave the colours.
struct ConfigurationResult {
  std::vector<std::string> warnings;
  bool colours_set = false;
};
ConfigurationResult apply_configuration(SharedBlock& block, const std::string& host_path);
// $XDG_CONFIG_HOME/kv/kv.json, else ~/.config/kv/kv.json; "" without a home directory.
std::string configuration_file();

}  // namespace kv
