// PC key codes: the ASCII keys and the scan codes of the extended keys this system reads.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.hpp"

namespace kv::keys {

inline constexpr KeyCode enter = 13;
inline constexpr KeyCode esc = 27;
inline constexpr KeyCode tab = 9;
inline constexpr KeyCode backspace = 8;
inline constexpr KeyCode space = 32;
inline constexpr KeyCode del_char = 127;  // Ctrl-Backspace on a PC: empties an input field

// Scan codes (the high byte of an extended key).
inline constexpr int scan_shift_tab = 15;
inline constexpr int scan_alt_e = 18;
inline constexpr int scan_f1 = 59;  // F1..F10 are 59..68
inline constexpr int scan_home = 71;
inline constexpr int scan_up = 72;
inline constexpr int scan_pgup = 73;
inline constexpr int scan_left = 75;
inline constexpr int scan_right = 77;
inline constexpr int scan_end = 79;
inline constexpr int scan_down = 80;
inline constexpr int scan_pgdn = 81;
inline constexpr int scan_ins = 82;
inline constexpr int scan_del = 83;
inline constexpr int scan_alt_f10 = 113;
inline constexpr int scan_ctrl_left = 115;
inline constexpr int scan_ctrl_right = 116;
inline constexpr int scan_ctrl_end = 117;
inline constexpr int scan_ctrl_pgdn = 118;
inline constexpr int scan_ctrl_home = 119;
inline constexpr int scan_ctrl_pgup = 132;

constexpr KeyCode f(int n) { return extended_key(scan_f1 + n - 1); }
inline constexpr KeyCode shift_tab = extended_key(scan_shift_tab);
inline constexpr KeyCode alt_e = extended_key(scan_alt_e);
inline constexpr KeyCode home = extended_key(scan_home);
inline constexpr KeyCode up = extended_key(scan_up);
inline constexpr KeyCode pgup = extended_key(scan_pgup);
inline constexpr KeyCode left = extended_key(scan_left);
inline constexpr KeyCode right = extended_key(scan_right);
inline constexpr KeyCode end = extended_key(scan_end);
inline constexpr KeyCode down = extended_key(scan_down);
inline constexpr KeyCode pgdn = extended_key(scan_pgdn);
inline constexpr KeyCode ins = extended_key(scan_ins);
inline constexpr KeyCode del = extended_key(scan_del);
inline constexpr KeyCode alt_f10 = extended_key(scan_alt_f10);
inline constexpr KeyCode ctrl_left = extended_key(scan_ctrl_left);
inline constexpr KeyCode ctrl_right = extended_key(scan_ctrl_right);
inline constexpr KeyCode ctrl_end = extended_key(scan_ctrl_end);
inline constexpr KeyCode ctrl_pgdn = extended_key(scan_ctrl_pgdn);
inline constexpr KeyCode ctrl_home = extended_key(scan_ctrl_home);
inline constexpr KeyCode ctrl_pgup = extended_key(scan_ctrl_pgup);
// A typed character that CP437 lacks (a letter of another code page): no PC key has this scan
// code; the character itself is the console's last_character().
inline constexpr int scan_character = 255;
inline constexpr KeyCode character = extended_key(scan_character);

// The standalone quit key. It must be a key that ends the input-field editor and has no other
// role in the key table, so that every input can offer the abandon question: Alt-F10.
inline constexpr KeyCode quit = alt_f10;

// Key string of the key table: one character, or NUL followed by the scan code.
std::string key_string(KeyCode k);
KeyCode key_from_string(std::string_view s);

// The key names of key scripts (<Enter>, <F1>, <C-Left>, ...) and the codes behind them.
struct NamedKey {
  std::string_view name;
  KeyCode code;
};
const std::vector<NamedKey>& named_keys();
std::optional<KeyCode> key_by_name(std::string_view name);

}  // namespace kv::keys
