// Characters outside CP437 in screen cells: '?' in the byte, the character itself for display.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/screen.hpp"

namespace kv {

// The cell for `c`: its CP437 byte where CP437 has it; else '?' with `c` as the cell's glyph
// when it takes one column of a terminal; wide, combining and control characters (and those
// beyond U+FFFF) stay a plain '?' so that the 80 columns keep their places.
Cell unicode_cell(char32_t c, std::uint8_t attr);

// The byte of a code page table (bytes 32 to 255) that holds `c`; nullopt when none does.
std::optional<std::uint8_t> byte_of_character(const std::array<char32_t, 256>& charset, char32_t c);

// What a cell shows: its glyph, else the CP437 character of its byte (0 shows as a blank).
char32_t shown_character(const Cell& cell);

}  // namespace kv
