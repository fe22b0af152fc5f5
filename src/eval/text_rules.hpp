// Text rules the equations and the printed formats share: letter case, trimming, joining.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/primitives.hpp"

namespace kv {

// The longest text an equation makes.
inline constexpr std::size_t max_text_length = 254;

// Letter case changes touch the letters A-Z and a-z only: the other bytes differ between
// code pages.
inline bool is_upper_letter(char c) { return c >= 'A' && c <= 'Z'; }
inline bool is_lower_letter(char c) { return c >= 'a' && c <= 'z'; }
inline bool is_letter(char c) { return is_upper_letter(c) || is_lower_letter(c); }
inline char upper_of(char c) { return is_lower_letter(c) ? static_cast<char>(c - 32) : c; }
inline char lower_of(char c) { return is_upper_letter(c) ? static_cast<char>(c + 32) : c; }

// to_upper and to_lower are the platform's string primitives.
// The first letter of the text (after leading blanks) in capitals.
void first_upper(std::string& s);
// The first letter of every word (after a blank or at the start) in capitals.
void words_upper(std::string& s);

std::string_view trim_left(std::string_view s);
std::string_view trim_right(std::string_view s);

// x - y: x's trailing blanks move behind y.
void concatenate_trimmed(std::string& x, std::string_view y);

}  // namespace kv
