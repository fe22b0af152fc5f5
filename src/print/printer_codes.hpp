// Printer codes in printed lines: a letter's "<@ 27,69>" travels in the page's UTF-8 lines as
// private characters (printer_code_base + byte) that the text output writes as the bytes and
// the PDF and the preview leave out.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kv {

inline constexpr char32_t printer_code_base = 0xF700;

// The line with its printer codes as their bytes; the text between them goes through `text`
// (the identity for UTF-8 output, the CP437 conversion for CP437 output).
std::string printer_codes_as_bytes(std::string_view utf8,
                                   const std::function<std::string(std::string_view)>& text = {});
// The line without its printer codes.
std::string without_printer_codes(std::string_view utf8);
// True when the line holds a printer code (a quick test on the UTF-8 bytes).
bool has_printer_codes(std::string_view utf8);

}  // namespace kv
