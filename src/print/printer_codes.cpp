// Printer codes carried in UTF-8 lines.
#include "print/printer_codes.hpp"

namespace kv {
namespace {

// The printer code byte at `i` (U+F700..U+F7FF are EF 9C 80 .. EF 9F BF), or -1.
int code_at(std::string_view s, std::size_t i) {
  // A code takes three bytes, so a position with fewer than three left cannot hold one.
  if (i + 2 >= s.size()) return -1;
  const auto b0 = static_cast<unsigned char>(s[i]), b1 = static_cast<unsigned char>(s[i + 1]),
             b2 = static_cast<unsigned char>(s[i + 2]);
  if (b0 != 0xEF || (b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80) return -1;
  // Byte 27 travels as EF 9C 9B, which decodes to U+F71B; less the base U+F700 that is 27 again.
  const char32_t c = (char32_t(b0 & 0x0F) << 12) | (char32_t(b1 & 0x3F) << 6) | char32_t(b2 & 0x3F);
  return c >= printer_code_base && c <= printer_code_base + 0xFF ? static_cast<int>(c - printer_code_base) : -1;
}

}  // namespace

bool has_printer_codes(std::string_view utf8) {
  // EF also begins other characters, so each hit is checked by code_at() before it counts.
  for (std::size_t i = utf8.find('\xEF'); i != std::string_view::npos; i = utf8.find('\xEF', i + 1))
    if (code_at(utf8, i) >= 0) return true;
  return false;
}

std::string printer_codes_as_bytes(std::string_view utf8,
                                   const std::function<std::string(std::string_view)>& text) {
  std::string out;
  std::size_t from = 0;
  auto flush = [&](std::size_t to) {
    // Empty runs are skipped, so `text` is not called between two adjacent codes; without a `text`
    // function the run is copied as it is.
    if (to > from) out += text ? text(utf8.substr(from, to - from)) : std::string(utf8.substr(from, to - from));
  };
  for (std::size_t i = 0; i + 2 < utf8.size(); ++i) {
    const int b = code_at(utf8, i);
    if (b < 0) continue;
    flush(i);
    out += static_cast<char>(b);
    // Together with the loop's ++i this steps over the three bytes, and `from` marks the first
    // byte after them.
    i += 2;
    from = i + 1;
  }
  flush(utf8.size());
  return out;
}

std::string without_printer_codes(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (i + 2 < utf8.size() && code_at(utf8, i) >= 0) {
      i += 2;
      continue;
    }
    out += utf8[i];
  }
  return out;
}

}  // namespace kv
