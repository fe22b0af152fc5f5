// The headless console: the key-script parser, scripted keys and lock states, and screen dumps.
#include "platform/headless_console.hpp"

#include <algorithm>

#include "platform/cp437.hpp"
#include "platform/keys.hpp"
#include "platform/unicode_cells.hpp"

namespace kv {

namespace {

// Length of the well-formed UTF-8 sequence at s[i], or 0.
std::size_t utf8_length(std::string_view s, std::size_t i) {
  // The lead byte fixes the length: the two bytes C3 A9 give 2. Bytes 0x80..0xC1 give 0, since
  // they are continuation bytes or could only begin an overlong form.
  auto b = static_cast<std::uint8_t>(s[i]);
  std::size_t n = b >= 0xF0 && b < 0xF5 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
  // A sequence cut off by the end of the text also counts as malformed. This test has to come
  // before the loop, which reads s[i + k] unchecked.
  if (n == 0 || i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k)
    if ((static_cast<std::uint8_t>(s[i + k]) & 0xC0) != 0x80) return 0;
  return n;
}

// Control bytes become \xNN so that an error message quoting a key name stays on one line: a tab
// inside the name shows as \x09. Bytes from 128 up pass unchanged.
std::string printable(std::string_view s) {
  std::string out;
  for (char c : s) {
    auto b = static_cast<std::uint8_t>(c);
    if (b < 32 || b == 127) {
      static const char hex[] = "0123456789ABCDEF";
      out += "\\x";
      out += hex[b >> 4];
      out += hex[b & 15];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

// One pass from left to right, appending one item per character or <Name>. The first error throws,
// so the caller never gets a partial list.
std::vector<ScriptItem> parse_key_script(std::string_view script, KeyCode quit_key) {
  std::vector<ScriptItem> items;
  auto key = [&](KeyCode k) { items.push_back(ScriptItem{ScriptItem::Kind::key, k}); };
  int line = 1;
  bool line_start = true;
  std::size_t i = 0;
  while (i < script.size()) {
    char c = script[i];
    // Only "//" at the very start of a line is a comment; "a//b" types four keys. The index is
    // left on the newline, so the branch below still counts the line.
    if (line_start && script.substr(i, 2) == "//") {
      auto nl = script.find('\n', i);
      if (nl == std::string_view::npos) break;
      i = nl;
      continue;
    }
    line_start = false;
    // Both CR and LF start a new line, but only LF is counted, so a CR LF pair advances the number
    // in error messages by one.
    if (c == '\n' || c == '\r') {
      if (c == '\n') ++line;
      line_start = true;
      ++i;
      continue;
    }
    if (c == '<') {
      // The search stops at a newline too, so an unclosed "<" is reported on its own line instead
      // of taking a ">" from a later one.
      auto close = script.find_first_of(">\n", i + 1);
      if (close == std::string_view::npos || script[close] != '>')
        throw KeyScriptError{"key script line " + std::to_string(line) +
                             ": \"<\" without a closing \">\" (write <lt> for a literal \"<\")"};
      auto name = script.substr(i + 1, close - i - 1);
      i = close + 1;
      using K = ScriptItem::Kind;
      // These names are compared exactly, case included, and before the key table is asked, so a
      // table entry of the same name would have no effect.
      if (name == "Quit") {
        key(quit_key);
      } else if (name == "CapsOn") {
        items.push_back({K::caps_on, 0});
      } else if (name == "CapsOff") {
        items.push_back({K::caps_off, 0});
      } else if (name == "NumOn") {
        items.push_back({K::num_on, 0});
      } else if (name == "NumOff") {
        items.push_back({K::num_off, 0});
      } else if (auto k = keys::key_by_name(name)) {
        key(*k);
      } else {
        throw KeyScriptError{"key script line " + std::to_string(line) + ": unknown key <" +
                             printable(name) + ">"};
      }
      continue;
    }
    // A literal character; UTF-8 letters of CP437 type their CP437 byte, others keys::character.
    if (auto n = utf8_length(script, i)) {
      // Strips the length bits from the lead byte, then adds six bits per continuation byte: C3 A9
      // gives 0x03, then 0x03 << 6 | 0x29 = 0xE9.
      char32_t cp = static_cast<std::uint8_t>(script[i]) & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
      for (std::size_t k = 1; k < n; ++k)
        cp = (cp << 6) | (static_cast<std::uint8_t>(script[i + k]) & 0x3F);
      // CP437 has priority. A mapping to 0 is not accepted as a key, and what is left over, such
      // as an unmapped character beyond U+FFFF, is refused.
      if (auto b = unicode_to_cp437(cp); b && *b != 0) {
        key(*b);
      } else if (cp > 0xA0 && cp <= 0xFFFF) {
        items.push_back(ScriptItem{ScriptItem::Kind::key, keys::character, cp});
      } else {
        items.push_back(ScriptItem{ScriptItem::Kind::refused, 0});  // as the terminal refuses it
      }
      i += n;
      continue;
    }
    // ASCII and bytes that form no valid sequence end here. The cast keeps byte 0xE9 at 233 where
    // char is signed.
    key(static_cast<std::uint8_t>(c));
    ++i;
  }
  return items;
}

HeadlessConsole::HeadlessConsole(std::vector<ScriptItem> script)
    : script_(script.begin(), script.end()) {}

// Consumes items up to the next key. Afterwards the script is empty or starts with a key, or with
// a refused character when `refusals` is false.
void HeadlessConsole::apply_locks(bool refusals) {
  while (!script_.empty() && script_.front().kind != ScriptItem::Kind::key) {
    // A refused character beeps when the module reads the key after it, not earlier.
    if (!refusals && script_.front().kind == ScriptItem::Kind::refused) return;
    switch (script_.front().kind) {
      case ScriptItem::Kind::caps_on:
        locks_.caps = true;
        break;
      case ScriptItem::Kind::caps_off:
        locks_.caps = false;
        break;
      case ScriptItem::Kind::num_on:
        locks_.num = true;
        break;
      case ScriptItem::Kind::num_off:
        locks_.num = false;
        break;
      case ScriptItem::Kind::refused:
        sound(Sound::beep);
        break;
      case ScriptItem::Kind::key:
        break;
    }
    script_.pop_front();
  }
}

// Refused characters and lock changes ahead of the key take effect first, even when no key follows
// and ScriptExhausted is thrown.
KeyCode HeadlessConsole::read_key(const Screen&) {
  apply_locks(true);
  if (script_.empty()) throw ScriptExhausted{};
  KeyCode k = script_.front().key;
  // Reset to 0 for an ordinary key, so that a character from an earlier read is not taken for this
  // one. It must be read before the item is popped.
  last_character_ = k == keys::character ? script_.front().character : 0;
  script_.pop_front();
  // Lock changes written right after a key are in force before the module looks at them.
  apply_locks();
  return k;
}

// Scripted keys count as typed ahead: a key is waiting while the script has one left.
bool HeadlessConsole::key_waiting() {
  // Even this query consumes leading lock changes; otherwise a script ending in <CapsOff> would
  // still report a waiting key.
  apply_locks();
  return !script_.empty();
}

// Sounds share one list with log_event lines, which keeps their relative order.
void HeadlessConsole::sound(Sound s) { events_.push_back(s == Sound::beep ? "beep" : "click"); }

std::size_t HeadlessConsole::keys_left() const {
  return static_cast<std::size_t>(std::count_if(
      script_.begin(), script_.end(), [](auto& it) { return it.kind == ScriptItem::Kind::key; }));
}

std::string dump_screen_text(const Screen& screen) {
  std::string out;
  // Three bytes is the longest UTF-8 form up to U+FFFF; the extra one is the newline.
  out.reserve(screen_rows * (screen_cols * 3 + 1));
  for (int r = 1; r <= screen_rows; ++r) {
    for (int c = 1; c <= screen_cols; ++c) append_utf8(out, shown_character(screen.at(r, c)));
    out += '\n';
  }
  return out;
}

std::string dump_screen_attrs(const Screen& screen) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(screen_rows * (screen_cols * 2 + 1));
  for (int r = 1; r <= screen_rows; ++r) {
    for (int c = 1; c <= screen_cols; ++c) {
      // High nibble first: attribute 0x1F is written as "1F".
      auto a = screen.at(r, c).attr;
      out += hex[a >> 4];
      out += hex[a & 15];
    }
    out += '\n';
  }
  return out;
}

}  // namespace kv
