// The 80 x 25 text screen: CP437 and attribute bytes per cell, their glyph overrides, the cursor.
#pragma once

#include <array>
#include <cstdint>

namespace kv {

inline constexpr int screen_rows = 25;
inline constexpr int screen_cols = 80;

// `glyph`, when not 0, is a character of the data that CP437 lacks, shown in place of `ch`
// (which then holds '?', so that whatever reads the bytes keeps working). Only single-column
// characters of the Basic Multilingual Plane are kept; every write of `ch` clears it.
struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  char16_t glyph = 0;
  bool operator==(const Cell&) const = default;
};

// Scan lines of the hardware cursor: block is 0..13, underline 12..13 (6..7 / 0..7 with snow
// avoidance). The terminal shows start <= 2 as a block and anything else as an underline.
struct CursorShape {
  int start = 12;
  int end = 13;
  bool operator==(const CursorShape&) const = default;
};

// Rows and columns count from 1 in every interface; the cell array is 0-based.
struct Screen {
  std::array<Cell, screen_rows * screen_cols> cells{};
  int cursor_row = 1;
  int cursor_col = 1;
  bool cursor_visible = false;
  CursorShape cursor_shape{};

  // Cell by linear offset from (1,1); writes past row 25 are dropped by callers of `at`.
  Cell& at(int row, int col) { return cells[static_cast<std::size_t>((row - 1) * screen_cols + (col - 1))]; }
  const Cell& at(int row, int col) const {
    return cells[static_cast<std::size_t>((row - 1) * screen_cols + (col - 1))];
  }
  void clear(std::uint8_t attr = 0x07) {
    for (auto& c : cells) c = Cell{' ', attr};
  }
};

// attribute = (fg AND 15) OR (128 if fg AND 16) OR ((bg AND 7) * 16)
constexpr std::uint8_t colour_attribute(int fg, int bg) {
  return static_cast<std::uint8_t>((fg & 15) | ((fg & 16) ? 128 : 0) | ((bg & 7) * 16));
}

}  // namespace kv
