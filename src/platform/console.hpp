// The PC stand-in a module talks to: shows the screen, reads keys, sounds, lock states, events.
#pragma once

#include <cstdint>
#include <string>

#include "platform/screen.hpp"

namespace kv {

// Key code as the keyboard reader returns it: ASCII in the low byte, or 0 with the scan code in
// the high byte for an extended key.
using KeyCode = std::uint16_t;
constexpr KeyCode extended_key(int scan) { return static_cast<KeyCode>(scan << 8); }

enum class Sound { beep, click };

struct LockState {
  bool caps = false;
  bool num = false;
};

// Raised by a headless console when its key script is used up; the executable ends with status 3.
struct ScriptExhausted {};

class Console {
 public:
  virtual ~Console() = default;
  // Brings the device up to date with the screen (a terminal sends only what changed).
  virtual void present(const Screen& screen) = 0;
  // Shows the screen, then waits for one key.
  virtual KeyCode read_key(const Screen& screen) = 0;
  // The character behind the last key read when that key was keys::character; 0 otherwise.
  virtual char32_t last_character() const { return 0; }
  virtual bool key_waiting() = 0;
  virtual void sound(Sound s) = 0;
  virtual LockState lock_state() = 0;
  // One line per event for the --log file: "beep", "click", "start NAME", "exit N".
  virtual void log_event(const std::string& line) = 0;
  // True for the headless backend: program starts are recorded instead of carried out.
  virtual bool headless() const = 0;
  // False for a terminal that shows no colours (the main program then picks a monochrome
  // palette).
  virtual bool colours() const { return true; }
  // Called before the process image is replaced or the process ends: restores the terminal.
  virtual void shutdown() = 0;
};

}  // namespace kv
