// The letter file's bytes: writing editor lines, reading file lines back into editor lines.
#include "letter/letter_file.hpp"

#include "letter/letter_buffer.hpp"

namespace kv::letter {

namespace {

void put_line(std::string& out, std::string_view text) {
  out += text;
  out += "\r\n";
}

// Pieces of one over-long line: every piece but the last ends in a soft-hyphen mark, so that
// the save joins them into the line again. A break falls after the highest blank of columns
// 56 to 71 (the mark takes column 72), else after column 64.
void lay_out_long_line(std::string text, bool paragraph_end, std::vector<std::string>& out,
                       std::size_t limit) {
  constexpr int lowest = 56, highest = line_width - 1, forced = 64;
  while (static_cast<int>(text.size()) + (paragraph_end ? 1 : 0) > line_width) {
    if (out.size() > limit) return;
    int at = forced;
    for (int col = highest; col >= lowest; --col)
      if (text[static_cast<std::size_t>(col - 1)] == ' ') {
        at = col;
        break;
      }
    out.push_back(text.substr(0, static_cast<std::size_t>(at)) + soft_hyphen);
    text.erase(0, static_cast<std::size_t>(at));
  }
  if (paragraph_end) text += hard_return;
  out.push_back(std::move(text));
}

}  // namespace

std::string letter_file_bytes(std::span<const std::string> lines) {
  std::string out;
  std::string carry;
  for (const std::string& l : lines) {
    std::string t = trimmed_right(carry + l);
    carry.clear();
    if (ends_with(t, soft_hyphen)) {
      t.pop_back();
      carry = std::move(t);
      continue;
    }
    if (ends_with(t, hard_return)) {
      t.pop_back();
      put_line(out, trimmed_right(t));
      put_line(out, "");
      continue;
    }
    put_line(out, t);
  }
  // The second half of a broken word was cut away: the first half is still text.
  if (!carry.empty()) put_line(out, trimmed_right(carry));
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
  for (std::string& l : marked) {
    if (static_cast<int>(l.size()) <= line_width) {
      r.lines.push_back(std::move(l));
    } else {
      const bool paragraph_end = ends_with(l, hard_return);
      if (paragraph_end) l.pop_back();
      lay_out_long_line(std::move(l), paragraph_end, r.lines, max_lines);
    }
    if (r.lines.size() > static_cast<std::size_t>(max_lines)) {
      r.too_long = true;
      r.lines.clear();
      return r;
    }
  }
  return r;
}

}  // namespace kv::letter
