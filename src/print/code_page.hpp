// Code pages of the data's text: the bytes of a data file as Unicode characters.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kv {

// The code pages a user can name; CP437 is the PC's own and the default.
inline constexpr std::array<int, 7> known_code_pages = {437, 850, 852, 866, 1250, 1251, 1252};

struct CodePage {
  int number = 437;
  std::array<char32_t, 256> unicode{};  // by byte; 0..31 and 127 are the PC glyphs
};

// The table of a known code page; nullopt for any other number.
std::optional<CodePage> code_page(int number);

// The code page a data file's language driver byte (header offset 29) names; 0 for none or
// one we do not know (the text is then CP437).
int code_page_of_language_driver(std::uint8_t byte);

// Bytes of a code page as UTF-8.
void append_decoded(std::string& out, std::string_view bytes, const CodePage& page);

// UTF-8 back to CP437 bytes; a character CP437 does not have becomes "?".
std::string utf8_to_cp437_lossy(std::string_view utf8);

// UTF-8 text back to the bytes of a code page: ASCII as itself, every other character by the
// page's table (the PC glyphs of the control codes too).
class CodePageEncoder {
 public:
  explicit CodePageEncoder(const CodePage& page);
  // Appends the bytes to `out`; false at text that is not UTF-8 (`missing` 0) or at a
  // character the page lacks (`missing` that character).
  bool encode(std::string_view utf8, std::string& out, char32_t& missing) const;

 private:
  std::unordered_map<char32_t, char> bytes_;
};

}  // namespace kv
