// The keyboard that takes a record's lock at the first key typed into one of its values.
#include "kvmenu/change_guard.hpp"

#include "common/screen_kit.hpp"
#include "kvmenu/records.hpp"
#include "platform/keys.hpp"

namespace kv {
namespace {

constexpr KeyCode backspace = 8;
constexpr KeyCode del = extended_key(83);

bool edits_value(const RecordScreens& r, KeyCode k) {
  if (keys::key_string(k) == r.m.shared().key_code[static_cast<std::size_t>(key_role::quit)])
    return false;
  const unsigned low = k & 0xFF;
  return k == backspace || k == del || (low >= 32 && low != 127);
}

class GuardedConsole : public Console {
 public:
  GuardedConsole(Console& real, RecordScreens& r) : real_(real), r_(r) {}
  void present(const Screen& s) override { real_.present(s); }
  KeyCode read_key(const Screen& s) override {
    for (;;) {
      const KeyCode k = real_.read_key(s);
      if (asking_ || !r_.typing_value || r_.mode != RecordMode::change || !edits_value(r_, k))
        return k;
      const int field = r_.item >= 0 && r_.item < static_cast<int>(r_.form.items.size())
                            ? r_.form.items[static_cast<std::size_t>(r_.item)].field_number
                            : 0;
      const std::string shown(field_bytes(r_, field));
      asking_ = true;  // a failure shown by begin_change reads keys of its own
      const bool locked = begin_change(r_);
      asking_ = false;
      // Read again and this value changed: the editor ends at once (Enter) and starts again on
      // the new value; the key typed onto the old one is dropped.
      if (locked) return field_bytes(r_, field) == shown ? k : KeyCode{13};
      // Refused: the field editor never sees the key.
      Module& m = r_.m;
      const int row = m.row, col = m.col, fg = m.fg, bg = m.bg;
      at(m, 24, 1);
      set_colours(m, Role::prompt);
      blank_line(m);
      say_at(m, 24, 1, notice_message(r_) ? Role::notice : Role::warning, r_.message);
      at(m, row, col);
      m.fg = fg;
      m.bg = bg;
    }
  }
  char32_t last_character() const override { return real_.last_character(); }
  bool colours() const override { return real_.colours(); }
  bool key_waiting() override { return real_.key_waiting(); }
  void sound(Sound s) override { real_.sound(s); }
  LockState lock_state() override { return real_.lock_state(); }
  void log_event(const std::string& line) override { real_.log_event(line); }
  bool headless() const override { return real_.headless(); }
  void shutdown() override { real_.shutdown(); }

 private:
  Console& real_;
  RecordScreens& r_;
  bool asking_ = false;
};

}  // namespace

ChangeGuard::ChangeGuard(RecordScreens& r)
    : platform_(r.m.platform), console_(std::move(r.m.platform.console)) {
  platform_.console = std::make_unique<GuardedConsole>(*console_, r);
}

ChangeGuard::~ChangeGuard() { platform_.console = std::move(console_); }

}  // namespace kv
