// The real terminal console (ncursesw behind it); curses stays inside this folder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/console.hpp"

namespace kv {

// Takes over the terminal; the console restores it on shutdown, at exit and on SIGTERM/SIGHUP.
std::unique_ptr<Console> make_terminal_console(bool sound_on);

// The same on given descriptors (a pty in benchmarks and manual tests). With `handle_signals`
// false no signal or exit handlers are installed; `bytes_out`, when given, counts every byte
// the renderer writes.
struct TerminalOptions {
  int in_fd = 0;
  int out_fd = 1;
  bool handle_signals = true;
  std::uint64_t* bytes_out = nullptr;
  // The quit key and its name, the way out of the "Please enlarge the terminal" notice.
  KeyCode quit_key = extended_key(113);
  std::string quit_name = "Alt-F10";
};

// Thrown by a key read when the user left from the size notice (the quit key pressed twice):
// nothing is saved; the caller restores the terminal and ends the program.
struct TerminalLeft {};
std::unique_ptr<Console> make_terminal_console(bool sound_on, const TerminalOptions& options);

}  // namespace kv
