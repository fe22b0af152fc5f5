// The real terminal console (ncursesw behind it); curses stays inside this folder.
#pragma once

#include <memory>

#include "platform/console.hpp"

namespace kv {

// Takes over the terminal; the console restores it on shutdown, at exit and on SIGTERM/SIGHUP.
std::unique_ptr<Console> make_terminal_console(bool sound_on);

}  // namespace kv
