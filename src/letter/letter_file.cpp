// The letter file's bytes: writing editor lines, reading file lines back into editor lines.
#include "letter/letter_file.hpp"

#include <algorithm>

#include "letter/letter_buffer.hpp"

namespace kv::letter {

namespace {

void put_line(std::string& out, std::string_view text) {
  out += text;
  out += "\r\n";
}

// A line that ends its paragraph: the text without its marks and blanks, then the empty line.
void put_paragraph_end(std::string& out, std::string t) {
  while (!t.empty() && (t.back() == ' ' || t.back() == hard_return)) t.pop_back();
  put_line(out, t);
  put_line(out, "");
}

// Pieces of one over-long line, for a letter whose paragraphs filled anew would not fit the
// editor: every piece but the last ends in a soft-hyphen mark, so that the save joins them
// into the line again. A break falls after the highest blank of columns
// 56 to 71 (the mark takes column 72), else after column 64; but never in more pieces than
// lines filled to the last column take, which is as many as the editor had when it wrote them.
std::vector<std::string> lay_out_long_line(const std::string& line, bool paragraph_end) {
  constexpr int lowest = 56, highest = line_width - 1, forced = 64;
  const int mark = paragraph_end ? 1 : 0;
  auto lay_out = [&](bool at_blanks) {
    std::vector<std::string> pieces;
    std::string_view text = line;
    while (static_cast<int>(text.size()) + mark > line_width) {
      int at = at_blanks ? forced : highest;
      for (int col = highest; at_blanks && col >= lowest; --col)
        if (text[static_cast<std::size_t>(col - 1)] == ' ') {
          at = col;
          break;
        }
      pieces.push_back(std::string(text.substr(0, static_cast<std::size_t>(at))) + soft_hyphen);
      text.remove_prefix(static_cast<std::size_t>(at));
    }
    pieces.push_back(std::string(text) + (paragraph_end ? std::string(1, hard_return) : std::string()));
    return pieces;
  };
  std::vector<std::string> pieces = lay_out(true);
  std::vector<std::string> filled = lay_out(false);
  return pieces.size() <= filled.size() ? pieces : filled;
}

// The lines longer than the editor's filled as their paragraphs, as the word wrap lays out
// typed text; false when the letter would then not fit.
bool fill_long_lines(const std::vector<std::string>& marked, std::vector<std::string>& out) {
  LetterBuffer b;
  for (std::size_t i = 0; i < marked.size(); ++i) b.line(static_cast<int>(i) + 1) = marked[i];
  b.last_line = static_cast<int>(marked.size());
  for (int i = 1; i <= b.last_line; ++i) {
    if (b.length(i) <= line_width) continue;
    b.cur_line = i;
    b.cur_col = 1;
    reformat_paragraph(b);
    if (b.text_lost) return false;
  }
  for (int i = 1; i <= b.last_line; ++i) out.push_back(std::move(b.line(i)));
  return true;
}

// The lines longer than the editor's laid out over pieces in place; false when even these do
// not fit.
bool split_long_lines(std::vector<std::string>& marked, std::vector<std::string>& out) {
  for (std::string& l : marked) {
    if (static_cast<int>(l.size()) <= line_width) {
      out.push_back(std::move(l));
    } else {
      const bool paragraph_end = ends_with(l, hard_return);
      if (paragraph_end) l.pop_back();
      for (std::string& piece : lay_out_long_line(l, paragraph_end)) out.push_back(std::move(piece));
    }
    if (out.size() > static_cast<std::size_t>(max_lines)) return false;
  }
  return true;
}

}  // namespace

std::string letter_file_bytes(std::span<const std::string> lines) {
  std::string out;
  std::string carry;
  for (const std::string& l : lines) {
    std::string t = trimmed_right(carry + l);
    // Only a mark that ends the line means a join; one anywhere else would split the file line.
    if (const auto mark = t.find(soft_hyphen); mark != std::string::npos && mark + 1 < t.size()) {
      const bool joins = ends_with(t, soft_hyphen);
      std::erase(t, soft_hyphen);
      if (joins) t += soft_hyphen;
    }
    carry.clear();
    if (ends_with(t, soft_hyphen)) {
      t.pop_back();
      carry = std::move(t);
      continue;
    }
    if (ends_with(t, hard_return)) {
      put_paragraph_end(out, std::move(t));
      continue;
    }
    put_line(out, t);
  }
  // The second half of a broken word was cut away: the first half is still text, without the
  // marks and blanks it ends in (a line never ends in a soft-hyphen mark in the file).
  while (!carry.empty() && (carry.back() == ' ' || carry.back() == soft_hyphen)) carry.pop_back();
  if (ends_with(carry, hard_return))
    put_paragraph_end(out, std::move(carry));
  else if (!carry.empty())
    put_line(out, carry);
  return out;
}

std::vector<std::string> letter_file_lines(std::string_view bytes) {
  if (!bytes.empty() && bytes.back() == '\x1a') bytes.remove_suffix(1);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    const bool ended = end != std::string_view::npos;
    if (!ended) end = bytes.size();
    std::string_view l = bytes.substr(start, end - start);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    lines.push_back(trimmed_right(l));
    start = ended ? end + 1 : end;
  }
  return lines;
}

ReadLetter read_letter(std::string_view bytes) {
  ReadLetter r;
  const std::vector<std::string> file = letter_file_lines(bytes);
  // First the paragraph marks: an empty file line ends the line of text before it.
  std::vector<std::string> marked;
  for (const std::string& l : file) {
    if (l.empty() && !marked.empty() && !ends_with(marked.back(), hard_return)) {
      marked.back() += hard_return;
      continue;
    }
    if (marked.size() == static_cast<std::size_t>(max_lines)) {
      r.too_long = true;
      return r;
    }
    marked.push_back(l);
  }
  // A line of thousands of characters is not laid out beyond what the editor holds.
  for (const std::string& l : marked)
    if (l.size() > static_cast<std::size_t>((max_lines + 1) * line_width)) {
      r.too_long = true;
      return r;
    }
  // The lines longer than the editor's are filled with their paragraphs; where the letter
  // would then outgrow the editor (paragraphs filled anew can take a line more than the editor
  // gave them), they keep their own lines, broken into pieces the save joins again.
  if (fill_long_lines(marked, r.lines)) return r;
  r.lines.clear();
  if (!split_long_lines(marked, r.lines)) {
    r.too_long = true;
    r.lines.clear();
  }
  return r;
}

}  // namespace kv::letter
