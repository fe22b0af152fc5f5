// Key strings of the key table and the key-script name table.
#include "platform/keys.hpp"

#include <charconv>

namespace kv::keys {

// Converts key codes to and from the strings of the key table, and finds the code behind a key
// name. A code with a non-zero low byte, and code 0 itself, becomes one character. Otherwise the
// string is NUL and then the high byte, so F1 (scan code 59) becomes the bytes 0, 59.
// key_from_string reverses this by testing the first byte for NUL.
std::string key_string(KeyCode k) {
  if ((k & 0xFF) != 0 || k == 0) return std::string(1, static_cast<char>(k & 0xFF));
  std::string s(2, '\0');
  s[1] = static_cast<char>(k >> 8);
  return s;
}

// A lone NUL and an empty string both give 0; bytes beyond the one or two that are used are
// ignored.
KeyCode key_from_string(std::string_view s) {
  if (s.empty()) return 0;
  auto b0 = static_cast<std::uint8_t>(s[0]);
  if (b0 == 0 && s.size() >= 2) return extended_key(static_cast<std::uint8_t>(s[1]));
  return b0;
}

const std::vector<NamedKey>& named_keys() {
  static const std::vector<NamedKey> table = {
      {"Enter", enter},      {"Esc", esc},          {"Tab", tab},
      {"S-Tab", shift_tab},  {"BS", backspace},     {"Up", up},
      {"Down", down},        {"Left", left},        {"Right", right},
      {"Home", home},        {"End", end},          {"PgUp", pgup},
      {"PgDn", pgdn},        {"Ins", ins},          {"Del", del},
      {"F1", f(1)},          {"F2", f(2)},          {"F3", f(3)},
      {"F4", f(4)},          {"F5", f(5)},          {"F6", f(6)},
      {"F7", f(7)},          {"F8", f(8)},          {"F9", f(9)},
      {"F10", f(10)},        {"C-Left", ctrl_left}, {"C-Right", ctrl_right},
      {"C-Home", ctrl_home}, {"C-End", ctrl_end},   {"C-PgUp", ctrl_pgup},
      {"C-PgDn", ctrl_pgdn}, {"A-E", alt_e},        {"A-F10", alt_f10},
  };
  return table;
}

namespace {
// All of the text must be a number: from_chars stops early on "12x", which is refused like 256 or
// "".
std::optional<int> byte_number(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  int n = 0;
  auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (ec != std::errc{} || p != digits.data() + digits.size() || n < 0 || n > 255)
    return std::nullopt;
  return n;
}
}  // namespace

// The fixed names plus <lt>, <#N> and <0;N>; <Quit> and the lock states belong to the script
// parser, which knows the key table.
std::optional<KeyCode> key_by_name(std::string_view name) {
  // The match is exact, including case.
  for (const auto& k : named_keys())
    if (k.name == name) return k.code;
  if (name == "lt") return KeyCode{'<'};
  if (name.size() > 1 && name[0] == '#') {
    if (auto n = byte_number(name.substr(1))) return static_cast<KeyCode>(*n);
    return std::nullopt;
  }
  // The same code can have two spellings: <0;59> equals <F1>.
  if (name.size() > 2 && name.substr(0, 2) == "0;") {
    if (auto n = byte_number(name.substr(2))) return extended_key(*n);
  }
  return std::nullopt;
}

}  // namespace kv::keys
