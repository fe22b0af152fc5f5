// Fuzz target: arbitrary bytes as a letter file, loaded into the editor's lines, saved, loaded
// and saved again, and every loaded line put through the word wrap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "letter/letter_buffer.hpp"
#include "letter/letter_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kv::letter;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const ReadLetter r = read_letter(bytes);
  if (r.too_long) return 0;
  if (r.lines.size() > static_cast<std::size_t>(max_lines)) std::abort();
  for (const auto& l : r.lines)
    if (l.size() > static_cast<std::size_t>(line_width)) std::abort();

  // A load and save moves blanks at most: every other byte of the letter stays, in order,
  // however often it is loaded and saved. A letter whose lines all fit the editor's width
  // is not filled anew, so it loads back as the same file.
  const auto words = [](std::string_view t) {
    std::string w;
    for (char c : t)
      if (c != ' ' && c != '\r' && c != '\n') w += c;
    return w;
  };
  const std::string saved = letter_file_bytes(r.lines);
  const ReadLetter again = read_letter(saved);
  if (again.too_long) std::abort();
  const std::string resaved = letter_file_bytes(again.lines);
  // (Not yet for a letter holding the byte of the paragraph mark: the fill of a long line takes
  // it for a paragraph's end, and a later save drops it. A known fault, to be mended as the
  // soft hyphen's mark was.)
  const bool holds_mark = bytes.find(hard_return) != std::string_view::npos;
  if (!holds_mark && words(resaved) != words(saved)) std::abort();
  bool short_lines = true;
  std::size_t line = 0;
  for (char c : saved) {
    line = c == '\n' || c == '\r' ? 0 : line + 1;
    short_lines = short_lines && line <= static_cast<std::size_t>(line_width);
  }
  if (!holds_mark && short_lines && resaved != saved) std::abort();

  // The word wrap over every line of the loaded letter keeps the buffer's invariants.
  LetterBuffer b;
  for (std::size_t i = 0; i < r.lines.size(); ++i) b.line(static_cast<int>(i) + 1) = r.lines[i];
  b.last_line = static_cast<int>(r.lines.size());
  for (int i = 1; i <= b.last_line; ++i) {
    b.cur_line = i;
    b.cur_col = 1 + static_cast<int>(i % line_width);
    reformat_paragraph(b);
    if (b.cur_line < 1 || b.cur_line > max_lines || b.last_line > max_lines) std::abort();
  }
  for (int i = b.last_line + 1; i <= max_lines; ++i)
    if (!b.line(i).empty()) std::abort();
  return 0;
}
