// The CP437 <-> Unicode table (PC glyphs for 1..31 and 127) and the UTF-8 helpers around it.
#include "platform/cp437.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace kv {
namespace {

// Invariant: a bijection between the 256 bytes and 256 distinct code points.
// clang-format off
constexpr std::array<char16_t, 256> table = {
    // 0x00: 0 stays U+0000; 1..31 are the PC glyphs.
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    // 0x20..0x7E: ASCII; 0x7F the house.
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    // 0x80
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    // 0x90
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    // 0xA0
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    // 0xB0
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    // 0xC0
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    // 0xD0
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    // 0xE0
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    // 0xF0
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// clang-format on

// The inverse, sorted by code point, built once.
using InversePair = std::pair<char16_t, std::uint8_t>;
// Filled on the first call from the forward table, so the two directions cannot disagree. Pairs
// sort by code point first, and as the code points are distinct the byte never decides the order.
const std::array<InversePair, 256>& inverse() {
  static const std::array<InversePair, 256> inv = [] {
    std::array<InversePair, 256> a{};
    for (int b = 0; b < 256; ++b) a[b] = {table[b], static_cast<std::uint8_t>(b)};
    std::sort(a.begin(), a.end());
    return a;
  }();
  return inv;
}

}  // namespace

// The byte type covers exactly the 256 entries, so no range check is needed. Byte 0 gives U+0000,
// not a space.
char32_t cp437_to_unicode(std::uint8_t byte) { return table[byte]; }

std::optional<std::uint8_t> unicode_to_cp437(char32_t c) {
  // Printable ASCII and 0 map to themselves and skip the search. The other controls and 0x7F must
  // not take this path: their bytes stand for glyphs in the table, so U+007F is not found below
  // while U+2302 gives byte 0x7F.
  if (c < 0x7F && (c >= 0x20 || c == 0)) return static_cast<std::uint8_t>(c);
  if (c > 0xFFFF) return std::nullopt;
  const auto& inv = inverse();
  // Byte 0 is the smallest second member, so the search cannot step past the wanted pair: for
  // U+00E9 it looks for {0xE9, 0} and lands on {0xE9, 0x82}.
  auto it = std::lower_bound(inv.begin(), inv.end(), InversePair{static_cast<char16_t>(c), 0});
  // For an absent character lower_bound gives the next larger entry (U+20AC lands on U+2190), so
  // the code point has to be compared.
  if (it == inv.end() || it->first != c) return std::nullopt;
  return it->second;
}

// The caller must pass a real character: surrogates and values above U+10FFFF are not checked for.
// The lead byte carries the top bits and each following byte six more, so U+2500 becomes E2 94 80.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string cp437_to_utf8(std::string_view bytes) {
  std::string out;
  // Only an estimate: ASCII takes one byte, accented letters two and line-drawing characters
  // three, and the string grows if that is not enough.
  out.reserve(bytes.size() * 2);
  for (char ch : bytes) append_utf8(out, cp437_to_unicode(static_cast<std::uint8_t>(ch)));
  return out;
}

namespace {

// The character at `i`: its length in bytes, or 0 when no well-formed sequence starts there
// (overlong forms and surrogates included).
std::size_t read_utf8_char(std::string_view utf8, std::size_t i, char32_t& c) {
  // The caller guarantees that `i` is inside the text. `c` may hold a partial value when 0 is
  // returned, so it counts only with a non-zero length.
  auto b0 = static_cast<std::uint8_t>(utf8[i]);
  std::size_t len;
  if (b0 < 0x80) {
    c = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    c = b0 & 0x1F;
    len = 2;
  } else if ((b0 & 0xF0) == 0xE0) {
    c = b0 & 0x0F;
    len = 3;
  } else if ((b0 & 0xF8) == 0xF0) {
    c = b0 & 0x07;
    len = 4;
  } else {
    // A continuation byte (0x80..0xBF) or 0xF8 and above cannot start a character.
    return 0;
  }
  // A sequence cut off by the end of the text is refused here, which also keeps the loop below
  // within the view.
  if (i + len > utf8.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    auto b = static_cast<std::uint8_t>(utf8[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    // For E2 94 80, `c` goes from 2 to 0x94 to 0x2500.
    c = (c << 6) | (b & 0x3F);
  }
  // Smallest value that needs each length, indexed by `len`. C0 80 decodes to 0 in two bytes,
  // below 0x80, and is refused as overlong.
  static constexpr char32_t min_for_len[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < min_for_len[len] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return 0;
  return len;
}

// `lossy`: a byte that does not start a well-formed sequence, and a character outside CP437,
// are dropped instead of failing the whole text.
std::optional<std::string> decode_utf8(std::string_view utf8, bool accept_controls,
                                       bool lossy = false) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    char32_t c = 0;
    const std::size_t len = read_utf8_char(utf8, i, c);
    if (len == 0) {
      if (!lossy) return std::nullopt;
      // Skips one byte only, as the next may start a good character: E2 41 loses the E2 but keeps
      // the "A".
      ++i;
      continue;
    }
    auto byte = unicode_to_cp437(c);
    // Reached only when the table has no match, so glyphs and raw controls can be mixed in one
    // text: U+25BA and U+0010 both give byte 16.
    if (!byte && accept_controls && (c < 0x20 || c == 0x7F)) byte = static_cast<std::uint8_t>(c);
    if (!byte) {
      if (!lossy) return std::nullopt;
      // The sequence was well formed, so the character is dropped whole.
      i += len;
      continue;
    }
    out.push_back(static_cast<char>(*byte));
    i += len;
  }
  return out;
}

}  // namespace

// Strict about controls as well: a tab or line feed is not in the table, so a single one makes the
// whole text fail.
std::optional<std::string> utf8_to_cp437(std::string_view utf8) { return decode_utf8(utf8, false); }

std::optional<std::string> utf8_to_cp437_accepting_controls(std::string_view utf8) {
  return decode_utf8(utf8, true);
}

// The dereference relies on the lossy mode of decode_utf8 having no path that returns nullopt; a
// new failure exit there must keep to that.
std::string utf8_to_cp437_dropping(std::string_view utf8) { return *decode_utf8(utf8, false, true); }

std::u32string utf8_to_unicode(std::string_view utf8) {
  std::u32string out;
  // An upper bound, since each character uses up at least one byte.
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    char32_t c = 0;
    const std::size_t len = read_utf8_char(utf8, i, c);
    // A cut-off E2 94 gives two U+FFFD, one per byte, because the position moves on by one after a
    // failure. Unlike the CP437 conversions, this one keeps every well-formed character.
    out.push_back(len == 0 ? U'\uFFFD' : c);
    i += len == 0 ? 1 : len;
  }
  return out;
}

}  // namespace kv
