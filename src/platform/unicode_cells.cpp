// Cells for characters outside CP437, with the column width taken from the C library's tables.
#include "platform/unicode_cells.hpp"

#include <locale.h>
#include <wchar.h>

#include "platform/cp437.hpp"

namespace kv {
namespace {

// Column width as terminals count it, under C.UTF-8 whatever the process locale is; without
// that locale no character outside CP437 counts as one column.
bool single_column(char32_t c) {
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (utf8 == static_cast<locale_t>(nullptr)) return false;
  const locale_t before = uselocale(utf8);
  const int width = wcwidth(static_cast<wchar_t>(c));
  uselocale(before);
  return width == 1;
}

}  // namespace

Cell unicode_cell(char32_t c, std::uint8_t attr) {
  if (auto byte = unicode_to_cp437(c)) return Cell{*byte, attr};
  if (c > 0xFFFF || !single_column(c)) return Cell{'?', attr};
  return Cell{'?', attr, static_cast<char16_t>(c)};
}

std::optional<std::uint8_t> byte_of_character(const std::array<char32_t, 256>& charset, char32_t c) {
  if (c == 0) return std::nullopt;
  for (int b = 32; b < 256; ++b)
    if (charset[static_cast<std::size_t>(b)] == c) return static_cast<std::uint8_t>(b);
  return std::nullopt;
}

char32_t shown_character(const Cell& cell) {
  if (cell.glyph != 0) return cell.glyph;
  return cell.ch == 0 ? U' ' : cp437_to_unicode(cell.ch);
}

}  // namespace kv
