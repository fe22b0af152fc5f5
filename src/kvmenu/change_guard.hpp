// The first key that would change a value in Change takes the record's lock: a keyboard
// between the field editor and the console that asks before a typing key gets through.
#pragma once

#include <memory>

#include "platform/console.hpp"

namespace kv {

struct Platform;
struct RecordScreens;

// While it lives, a key that edits a value (a character, Backspace, Del) typed into a field of
// Change reaches the field editor only once the current record is locked (begin_change); when
// another session is changing the record the key is swallowed, with a beep and the word on
// row 24, so the field stays as it was. When the record read again holds another value in
// this field, the key is dropped and the editor ended, to start again on the new value.
class ChangeGuard {
 public:
  explicit ChangeGuard(RecordScreens& r);
  ~ChangeGuard();
  ChangeGuard(const ChangeGuard&) = delete;
  ChangeGuard& operator=(const ChangeGuard&) = delete;

 private:
  Platform& platform_;
  std::unique_ptr<Console> console_;  // the real one, back in place at the end
};

}  // namespace kv
