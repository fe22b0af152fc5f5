// Test helper: a screen with a headless console behind it, fed from a key script.
#pragma once

#include <string>
#include <string_view>

#include "platform/headless_console.hpp"
#include "platform/keys.hpp"
#include "platform/primitives.hpp"
#include "platform/screen.hpp"

namespace kv::test {

struct HeadlessScreen {
  Screen screen;
  HeadlessConsole console;
  int snow_check = 0;

  explicit HeadlessScreen(std::string_view script = "", KeyCode quit_key = keys::quit)
      : console(parse_key_script(script, quit_key)) {}

  Video video() { return Video{screen, console, snow_check}; }

  // The characters of `count` cells from (row, col) on, as CP437 bytes.
  std::string text(int row, int col, int count) const {
    std::string s;
    for (int i = 0; i < count; ++i) {
      int off = (row - 1) * screen_cols + (col - 1) + i;
      s += static_cast<char>(screen.cells[static_cast<std::size_t>(off)].ch);
    }
    return s;
  }
  std::string row_text(int row) const { return text(row, 1, screen_cols); }
  std::uint8_t attr(int row, int col) const { return screen.at(row, col).attr; }
};

}  // namespace kv::test
