// The letter buffer's line operations and the word wrap.
#include "letter/letter_buffer.hpp"

#include <algorithm>
#include <utility>

namespace kv::letter {

bool ends_with(std::string_view text, char c) { return !text.empty() && text.back() == c; }

// Only blanks are removed, so blanks in front of a closing hard return stay.
std::string trimmed_right(std::string_view text) {
  std::size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ') --n;
  return std::string(text.substr(0, n));
}

// Out-of-range positions give NUL, so callers can compare with a blank or a mark without checking
// the bounds first.
char char_at(const LetterBuffer& b, int i, int col) {
  if (i < 1 || i > max_lines || col < 1 || col > b.length(i)) return '\0';
  return b.line(i)[static_cast<std::size_t>(col - 1)];
}

void insert_line(LetterBuffer& b, std::string text) {
  if (b.cur_line < 1 || b.cur_line > max_lines) return;
  if (!b.line(max_lines).empty()) b.text_lost = true;
  // Element 0 is unused, so begin() + cur_line is the current line itself.
  auto first = b.text_line.begin() + b.cur_line;
  std::move_backward(first, b.text_line.end() - 1, b.text_line.end());
  *first = std::move(text);
  // A line inserted below the used ones makes everything up to it used.
  b.last_line = std::min(max_lines, std::max(b.last_line + 1, b.cur_line));
}

void delete_line(LetterBuffer& b) {
  // An unused line is left alone and last_line does not drop, which gather relies on at the
  // letter's end.
  if (b.cur_line < 1 || b.cur_line > b.last_line) return;
  auto first = b.text_line.begin() + b.cur_line;
  std::move(first + 1, b.text_line.end(), first);
  // A moved-from string has no defined content, so the freed last line is emptied explicitly.
  b.text_line.back().clear();
  --b.last_line;
}

void clamp_to_line_end(LetterBuffer& b) {
  std::string& l = b.current();
  l = trimmed_right(l);
  const int n = static_cast<int>(l.size());
  if (b.cur_col > n + 1) b.cur_col = n + 1;
  keep_before_soft_hyphen(b);
}

void keep_before_soft_hyphen(LetterBuffer& b) {
  const std::string& l = b.current();
  const int n = static_cast<int>(l.size());
  if (ends_with(l, soft_hyphen) && b.cur_col > n) b.cur_col = n;
}

namespace {

constexpr int break_span = std::min(16, line_width / 2);  // 16
// A blank left of column 56 is not used for a break, as it would leave the line too short; a word
// is then split at 64.
constexpr int lowest_break = line_width - break_span;    // 56
constexpr int forced_break = line_width - break_span / 2; // 64

std::string trimmed(std::string_view text) {
  std::size_t a = 0;
  while (a < text.size() && text[a] == ' ') ++a;
  return trimmed_right(text.substr(a));
}

// Step 2: takes lines into the paragraph text until it ends, is long enough to break, or the
// letter ends.
void gather(LetterBuffer& b, std::string& p, bool& has_text, int& taken) {
  bool after_hyphen = false;
  for (;;) {
    std::string l = trimmed_right(b.current());
    if (b.cur_line <= b.last_line) ++taken;
    delete_line(b);
    if (ends_with(l, soft_hyphen)) {
      // The mark joins this line to the next; to the text before it joins as any line does.
      l.pop_back();
      if (has_text && !after_hyphen && !l.empty()) p += ' ';
      p += l;
      after_hyphen = true;
      has_text = true;
      continue;
    }
    if (l.empty()) {
    } else if (!has_text) {
      p = std::move(l);
      has_text = true;
    } else if (after_hyphen) {
      p += l;
    } else {
      p += ' ';
      p += l;
    }
    after_hyphen = false;
    if (ends_with(p, hard_return) || static_cast<int>(p.size()) >= line_width ||
        b.cur_line > b.last_line)
      return;
  }
}

}  // namespace

// Takes the paragraph's lines out of the buffer, breaks the joined text and inserts the pieces
// again from the same line on. gather tops up the text after a break until a hard return or the
// letter's end is reached.
int reformat_paragraph(LetterBuffer& b) {
  if (b.cur_line < 1 || b.cur_line > max_lines) return 0;
  int taken = 0;
  std::string p;
  int target = b.cur_line;
  bool first_break = true;
  bool has_text = false;
  gather(b, p, has_text, taken);
  for (;;) {
    if (static_cast<int>(p.size()) < line_width) {
      insert_line(b, std::move(p));
      break;
    }
    // Step 4: the highest blank from column 72 down to 56, else a forced break at 64.
    int at = 0;
    for (int col = line_width; col >= lowest_break && at == 0; --col)
      if (p[static_cast<std::size_t>(col - 1)] == ' ') at = col;
    const bool forced = at == 0;
    if (forced) at = forced_break;
    std::string rest = trimmed(std::string_view(p).substr(static_cast<std::size_t>(at)));
    // A blank at the break stays as the line's last character; blanks after it are trimmed from
    // the rest.
    std::string first = p.substr(0, static_cast<std::size_t>(at));
    if (forced && rest != std::string(1, hard_return) && !ends_with(first, hard_return))
      first += soft_hyphen;
    insert_line(b, std::move(first));
    ++b.cur_line;
    // Only the first break can move the cursor, which starts on the first line. With a break at
    // column 68, column 78 becomes column 10 of the next line.
    if (first_break) {
      first_break = false;
      if (b.cur_col > at) {
        target = b.cur_line;
        b.cur_col -= at;
        if (target > max_lines) {
          target = max_lines;
          b.cur_col = line_width;
        }
      }
    }
    p = std::move(rest);
    if (b.cur_line > max_lines) {
      // The buffer is full: what is left does not fit.
      std::string& last = b.line(max_lines);
      if (!p.empty()) b.text_lost = true;
      last += p;
      if (static_cast<int>(last.size()) > line_width) last.resize(static_cast<std::size_t>(line_width));
      break;
    }
    if (!ends_with(p, hard_return)) {
      has_text = !p.empty();  // no blank in front of the next line's text
      gather(b, p, has_text, taken);
      continue;
    }
    // The paragraph's end is already in hand, so nothing more is gathered; a long remainder is
    // only broken again.
    if (static_cast<int>(p.size()) >= line_width) continue;
    insert_line(b, std::move(p));
    break;
  }
  b.cur_line = target;
  return taken;
}

}  // namespace kv::letter
