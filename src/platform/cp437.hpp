// The CP437 glyphs as Unicode: one constant table at the display edge and for the shared block
// file. Codes 0..31 and 127 are their PC glyphs (16 is U+25BA, 196 U+2500); 0 shows as a blank.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

char32_t cp437_to_unicode(std::uint8_t byte);
// Exact inverse of cp437_to_unicode (U+0000 for 0 too); nullopt for characters outside CP437.
std::optional<std::uint8_t> unicode_to_cp437(char32_t c);
std::string cp437_to_utf8(std::string_view bytes);
// nullopt when the text is not valid UTF-8 or holds a character outside CP437.
std::optional<std::string> utf8_to_cp437(std::string_view utf8);
// As utf8_to_cp437, but also takes U+0001..U+001F and U+007F as the bytes of the same value
// (hand-written files that use control characters instead of the PC glyphs).
std::optional<std::string> utf8_to_cp437_accepting_controls(std::string_view utf8);
// As utf8_to_cp437, dropping what it cannot take: bytes that are not well-formed UTF-8 and
// characters outside CP437 (host file names in any encoding, for their DOS aliases).
std::string utf8_to_cp437_dropping(std::string_view utf8);
// UTF-8 as characters; each byte that starts no well-formed sequence becomes U+FFFD.
std::u32string utf8_to_unicode(std::string_view utf8);
void append_utf8(std::string& out, char32_t c);

}  // namespace kv
