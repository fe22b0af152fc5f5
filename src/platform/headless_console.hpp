// The headless console: keys from a key script, events recorded, nothing shown.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.hpp"

namespace kv {

struct KeyScriptError {
  std::string message;  // one line, names the offending <Name>
};

// One scripted event: a key, a change of a lock state, or a character that CP437 lacks (typed
// or pasted as the terminal sends it: refused with a beep, as the terminal refuses it).
struct ScriptItem {
  enum class Kind { key, caps_on, caps_off, num_on, num_off, refused } kind = Kind::key;
  KeyCode key = 0;
  char32_t character = 0;  // with keys::character: the character typed
};

// The key script syntax: literal characters, <Name> keys, <lt>, <#N>, <0;N>, lock states; line
// breaks ignored; lines starting with // are comments. `quit_key` is what <Quit> sends.
std::vector<ScriptItem> parse_key_script(std::string_view script, KeyCode quit_key);

class HeadlessConsole : public Console {
 public:
  explicit HeadlessConsole(std::vector<ScriptItem> script);
  void present(const Screen&) override {}
  KeyCode read_key(const Screen& screen) override;  // throws ScriptExhausted when used up
  char32_t last_character() const override { return last_character_; }
  bool key_waiting() override;
  void sound(Sound s) override;
  LockState lock_state() override { return locks_; }
  void log_event(const std::string& line) override { events_.push_back(line); }
  bool headless() const override { return true; }
  void shutdown() override {}

  const std::vector<std::string>& events() const { return events_; }
  // Keys left in the script.
  std::size_t keys_left() const;

 private:
  void apply_locks(bool refusals = false);
  std::deque<ScriptItem> script_;
  LockState locks_;
  char32_t last_character_ = 0;
  std::vector<std::string> events_;
};

// Screen dumps: 25 lines of 80 cells as UTF-8 glyphs (a cell's own glyph where it has one), and
// 25 rows of two-hex-digit attributes.
std::string dump_screen_text(const Screen& screen);
std::string dump_screen_attrs(const Screen& screen);

}  // namespace kv
