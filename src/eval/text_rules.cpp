// Text rules the equations and the printed formats share.
#include "eval/text_rules.hpp"

namespace kv {

// Edits letter case, trims and joins texts byte by byte; only the blank counts as space, and the
// trims return views into the caller's text.
void first_upper(std::string& s) {
  for (char& c : s) {
    if (c == ' ') continue;
    c = upper_of(c);
    return;
  }
}

void words_upper(std::string& s) {
  bool start = true;
  for (char& c : s) {
    if (start && c != ' ') c = upper_of(c);
    start = c == ' ';
  }
}

std::string_view trim_left(std::string_view s) {
  std::size_t a = 0;
  while (a < s.size() && s[a] == ' ') ++a;
  return s.substr(a);
}

std::string_view trim_right(std::string_view s) {
  std::size_t b = s.size();
  while (b > 0 && s[b - 1] == ' ') --b;
  return s.substr(0, b);
}

// The length is the sum of both: "ab  " and "cd" give "abcd  ".
void concatenate_trimmed(std::string& x, std::string_view y) {
  const std::size_t kept = trim_right(x).size();
  const std::size_t blanks = x.size() - kept;
  x.resize(kept);
  x += y;
  x.append(blanks, ' ');
}

}  // namespace kv
