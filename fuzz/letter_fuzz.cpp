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

  // What the editor writes for a loaded letter loads back to what it writes again: long
  // lines are filled into paragraphs at the first load, so from the second save on the file
  // stays as it is.
  const std::string saved = letter_file_bytes(r.lines);
  const ReadLetter again = read_letter(saved);
  if (again.too_long) std::abort();
  // (Text only: control bytes such as NUL are kept, but where a filled paragraph breaks
  // around them may move once more.)
  bool text = true;
  for (unsigned char c : bytes) text = text && (c >= 32 || c == '\r' || c == '\n');
  const std::string resaved = letter_file_bytes(again.lines);
  const ReadLetter third = read_letter(resaved);
  if (third.too_long || (text && letter_file_bytes(third.lines) != resaved)) std::abort();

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
