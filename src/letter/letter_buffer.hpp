// The letter's text as the editor holds it: 200 lines of 72 characters, the cursor and window,
// and the line operations and word wrap that every editing step goes through.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace kv::letter {

inline constexpr int max_lines = 200;
inline constexpr int line_width = 72;
inline constexpr int window_rows = 22;
// Ends a paragraph; always the last character of its line.
inline constexpr char hard_return = '\x14';
// Ends a line the word wrap broke inside a word; the save joins the line with the next one.
// Its code is one no letter line can hold (a file's lines are split there, and the key is no
// character), so that every byte of a loaded file, 173 included, stays text.
inline constexpr char soft_hyphen = '\n';

// Invariants: 1 <= cur_line <= 200, 0 <= top_line < cur_line, lines after last_line are empty.
struct LetterBuffer {
  std::array<std::string, max_lines + 1> text_line;  // element 0 unused
  int last_line = 0;
  int cur_line = 1;
  int cur_col = 1;
  int top_line = 0;
  bool insert_mode = true;
  // Set when an operation pushed text past line 200; the editor then takes the edit back.
  bool text_lost = false;

  std::string& line(int i) { return text_line[static_cast<std::size_t>(i)]; }
  const std::string& line(int i) const { return text_line[static_cast<std::size_t>(i)]; }
  std::string& current() { return line(cur_line); }
  int length(int i) const { return static_cast<int>(line(i).size()); }
};

bool ends_with(std::string_view text, char c);
std::string trimmed_right(std::string_view text);

// Puts `text` as a new line at cur_line; the lines below move down and line 200's content drops.
void insert_line(LetterBuffer& b, std::string text);
// Removes line cur_line when it is in use; the lines below move up.
void delete_line(LetterBuffer& b);
// The word wrap from cur_line to the paragraph's end; the cursor follows its text, and
// cur_line is left on the cursor's line. Returns how many used lines it took in.
int reformat_paragraph(LetterBuffer& b);
// Trailing blanks of the current line removed; the cursor pulled back to the line's end, which
// on a line ending in a soft-hyphen mark is the mark's column: what is typed there goes in
// front of the mark.
void clamp_to_line_end(LetterBuffer& b);
// The cursor on the current line at most at the column of a soft-hyphen mark that ends it.
void keep_before_soft_hyphen(LetterBuffer& b);

// The character at column `col` (1-based) of line `i`, or NUL beyond its end.
char char_at(const LetterBuffer& b, int i, int col);

}  // namespace kv::letter
