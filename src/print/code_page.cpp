// Code page tables built from the C library's converters, and the language driver bytes.
#include "print/code_page.hpp"

#include <iconv.h>

#include <cstring>

#include "platform/cp437.hpp"

namespace kv {
namespace {

// Translates text between single-byte code pages, Unicode and UTF-8. code_page() fills a 256-entry
// table, the lower half from the CP437 glyphs and the upper half from iconv, and append_decoded()
// looks bytes up in it. CodePageEncoder turns the same table around into a map for the way back.
const char* iconv_name(int number) {
  switch (number) {
    case 437: return "IBM437";
    case 850: return "IBM850";
    case 852: return "IBM852";
    case 866: return "IBM866";
    case 1250: return "CP1250";
    case 1251: return "CP1251";
    case 1252: return "CP1252";
    default: return nullptr;
  }
}

// The upper half from the converter; a byte it has no character for shows as U+FFFD.
bool fill_upper_half(CodePage& page, const char* name) {
  // Naming the byte order keeps iconv from writing a byte order mark, so each character comes out
  // as exactly four bytes; the memcpy below takes them in the host's order.
  iconv_t cd = iconv_open("UTF-32LE", name);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  for (int b = 128; b < 256; ++b) {
    char in = static_cast<char>(b);
    char out[8] = {};
    char* ip = &in;
    char* op = out;
    std::size_t il = 1, ol = sizeof out;
    // Puts the converter back in its initial state, so that a byte that failed cannot affect the
    // next one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char32_t c = U'\uFFFD';
    // `ol` starts at 8, so 4 left means exactly one character was written; any other result keeps
    // U+FFFD.
    if (iconv(cd, &ip, &il, &op, &ol) != static_cast<std::size_t>(-1) && ol == 4) {
      std::uint32_t v = 0;
      std::memcpy(&v, out, 4);
      c = static_cast<char32_t>(v);
    }
    page.unicode[static_cast<std::size_t>(b)] = c;
  }
  iconv_close(cd);
  return true;
}

}  // namespace

std::optional<CodePage> code_page(int number) {
  const char* name = iconv_name(number);
  if (!name) return std::nullopt;
  CodePage page;
  page.number = number;
  // The lower half is ASCII in every one of them, with the PC glyphs for the control codes.
  for (int b = 0; b < 128; ++b)
    page.unicode[static_cast<std::size_t>(b)] = cp437_to_unicode(static_cast<std::uint8_t>(b));
  // CP437 needs no converter, so it is available even where iconv_open() would fail; the other
  // pages then give nullopt.
  if (number == 437) {
    for (int b = 128; b < 256; ++b)
      page.unicode[static_cast<std::size_t>(b)] = cp437_to_unicode(static_cast<std::uint8_t>(b));
    return page;
  }
  if (!fill_upper_half(page, name)) return std::nullopt;
  return page;
}

int code_page_of_language_driver(std::uint8_t byte) {
  switch (byte) {
    case 0x01: return 437;
    case 0x02: return 850;
    case 0x03: case 0x57: case 0x58: case 0x59: return 1252;
    case 0x64: return 852;
    case 0x26: case 0x66: return 866;
    case 0xC8: return 1250;
    case 0xC9: return 1251;
    default: return 0;
  }
}

void append_decoded(std::string& out, std::string_view bytes, const CodePage& page) {
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b >= 32 && b < 127) out += ch;
    else if (b == 0) out += ' ';
    else append_utf8(out, page.unicode[b]);
  }
}

std::string utf8_to_cp437_lossy(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (char32_t c : utf8_to_unicode(utf8)) {
    auto mapped = unicode_to_cp437(c);
    out += mapped ? static_cast<char>(*mapped) : '?';
  }
  return out;
}

CodePageEncoder::CodePageEncoder(const CodePage& page) {
  // Going down makes the lowest byte win when two bytes share a character, as the later store
  // overwrites. ASCII stays out because encode() copies it without a lookup.
  for (int b = 255; b >= 1; --b) {
    const char32_t c = page.unicode[static_cast<std::size_t>(b)];
    if (c != U'\uFFFD' && c >= 128) bytes_[c] = static_cast<char>(b);
  }
}

// On false, `out` keeps the bytes appended before the failure, so a caller must not take it for
// the whole text.
bool CodePageEncoder::encode(std::string_view utf8, std::string& out, char32_t& missing) const {
  missing = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    // One well-formed sequence: no overlong form, no surrogate, nothing beyond U+10FFFF.
    const int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
    if (extra < 0 || b > 0xF4 || i + static_cast<std::size_t>(extra) >= utf8.size()) return false;
    // The mask keeps the lead byte's payload bits: E2 82 AC has `extra` 2, mask 0x0F, and gives 2,
    // then 0x82, then 0x20AC.
    char32_t c = b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      const auto n = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
      if ((n & 0xC0) != 0x80) return false;
      c = (c << 6) | (n & 0x3F);
    }
    static constexpr char32_t least[4] = {0, 0x80, 0x800, 0x10000};
    // Indexed by `extra`, the least value refuses overlong forms: C0 80 decodes to 0, below 0x80.
    if (c < least[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    const auto it = bytes_.find(c);
    if (it == bytes_.end()) {
      missing = c;
      return false;
    }
    out += it->second;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

}  // namespace kv
