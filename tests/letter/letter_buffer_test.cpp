// The word wrap and the line operations of the letter buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "letter/letter_buffer.hpp"

namespace kv::letter {
namespace {

using Lines = std::vector<std::string>;
const std::string M(1, hard_return);
// A line ending in H goes on with the same word in the next line, so a join drops the H and adds
// no blank.
const std::string H(1, soft_hyphen);

LetterBuffer buffer(const Lines& lines, int cur_line = 1, int cur_col = 1) {
  LetterBuffer b;
  for (std::size_t i = 0; i < lines.size(); ++i) b.line(static_cast<int>(i) + 1) = lines[i];
  b.last_line = static_cast<int>(lines.size());
  b.cur_line = cur_line;
  b.cur_col = cur_col;
  return b;
}
// Reads only up to last_line, so whatever stands in the lines past it does not count.
Lines lines_of(const LetterBuffer& b) {
  Lines out;
  for (int i = 1; i <= b.last_line; ++i) out.push_back(b.line(i));
  return out;
}

TEST(Reformat, BreaksAndJoins) {
  const std::string a70(70, 'a'), a71(71, 'a'), a72(72, 'a'), a80(80, 'a');
  // With 15 c's and " dd" behind it, the text has blanks at columns 60 and 76. The break goes to
  // 60, as 76 lies past 72.
  const std::string s60 = std::string(59, 'b') + " ";  // a blank at column 60
  struct Case {
    const char* what;
    Lines in;
    Lines out;
  } cases[] = {
      {"a line shorter than 72 with its mark stays", {a70 + M}, {a70 + M}},
      {"71 characters and the mark are 72: they break", {a71 + M}, {std::string(64, 'a') + H, std::string(7, 'a') + M}},
      {"72 characters without a blank break with a mark at 64",
       {a72 + M}, {std::string(64, 'a') + H, std::string(8, 'a') + M}},
      {"a word longer than the line is broken after 64", {a80}, {std::string(64, 'a') + H, std::string(16, 'a')}},
      {"the highest blank from 72 down to 56 breaks; the blank stays on the first line",
       {s60 + std::string(15, 'c') + " dd" + M}, {s60, std::string(15, 'c') + " dd" + M}},
      {"short lines of a paragraph are joined with one blank", {"one", "two", "three" + M}, {"one two three" + M}},
      {"a broken word is joined without a blank", {"ab" + H, "cd" + M}, {"abcd" + M}},
      {"the first half of a broken word joins the line before it with a blank",
       {"one", "ab" + H, "cd" + M}, {"one abcd" + M}},
      {"the paragraph ends at its mark", {"one" + M, "two" + M}, {"one" + M, "two" + M}},
      {"a forced break before a lone mark takes no hyphen", {std::string(64, 'a') + " " + std::string(7, 'b') + M},
       {std::string(64, 'a') + " ", std::string(7, 'b') + M}},
  };
  for (const auto& c : cases) {
    LetterBuffer b = buffer(c.in);
    reformat_paragraph(b);
    EXPECT_EQ(lines_of(b), c.out) << c.what;
  }
}

TEST(Reformat, TheCursorFollowsItsText) {
  // Typing "the" at the end of a 70-character line with a blank at column 60.
  const std::string line = std::string(59, 'x') + " " + std::string(10, 'y') + "the";
  LetterBuffer b = buffer({line}, 1, 73);
  reformat_paragraph(b);
  EXPECT_EQ(lines_of(b), (Lines{std::string(59, 'x') + " ", std::string(10, 'y') + "the"}));
  EXPECT_EQ(b.cur_line, 2);
  EXPECT_EQ(b.cur_col, 73 - 60);
}

TEST(Reformat, AFullBufferReportsTheTextItCannotHold) {
  Lines full(max_lines, "x");
  // 76 characters with the blank at column 72: the break would send "tail" to a line past
  // max_lines, and text_lost tells the caller so.
  full[max_lines - 1] = std::string(71, 'z') + " tail";
  LetterBuffer b = buffer(full, max_lines, 1);
  reformat_paragraph(b);
  EXPECT_TRUE(b.text_lost);
  EXPECT_EQ(b.last_line, max_lines);

  LetterBuffer c = buffer(full, 1, 1);
  insert_line(c, "new");
  EXPECT_TRUE(c.text_lost) << "line 200 dropped";
}

TEST(LineOperations, InsertAndDeleteKeepTheUsedLines) {
  LetterBuffer b = buffer({"a", "b"}, 2);
  insert_line(b, "new");
  EXPECT_EQ(lines_of(b), (Lines{"a", "new", "b"}));
  delete_line(b);
  EXPECT_EQ(lines_of(b), (Lines{"a", "b"}));
  b.cur_line = 3;
  delete_line(b);
  EXPECT_EQ(b.last_line, 2) << "an unused line is not deleted";
  b.cur_line = 5;
  insert_line(b, "far");
  EXPECT_EQ(b.last_line, 5) << "the lines up to an inserted one are in use";
}

}  // namespace
}  // namespace kv::letter
