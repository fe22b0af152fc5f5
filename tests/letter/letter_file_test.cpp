// Letter file bytes: editor lines written, file lines read back into editor lines, and the
// files the editor cannot hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "letter/letter_buffer.hpp"
#include "letter/letter_file.hpp"

namespace kv::letter {
namespace {

using Lines = std::vector<std::string>;
const std::string M(1, hard_return);
const std::string H(1, soft_hyphen);

std::string save(const Lines& lines) { return letter_file_bytes(lines); }

struct RoundTrip {
  const char* what;
  Lines editor;
  std::string file;
  Lines loaded;  // the editor lines read back from `file`
};

TEST(LetterFile, EditorLinesAndFileBytes) {
  const std::string w64(64, 'w'), w16(16, 'x');
  const RoundTrip cases[] = {
      {"an empty letter is an empty file", {}, "", {}},
      {"paragraph ends are empty lines", {"Hello" + M, "World" + M}, "Hello\r\n\r\nWorld\r\n\r\n",
       {"Hello" + M, "World" + M}},
      {"a blank paragraph is two empty lines", {"A" + M, M, "B" + M}, "A\r\n\r\n\r\n\r\nB\r\n\r\n",
       {"A" + M, M, "B" + M}},
      {"an empty unmarked line is one empty line", {"A" + M, "", "B" + M}, "A\r\n\r\n\r\nB\r\n\r\n",
       {"A" + M, "", "B" + M}},
      {"lines of one paragraph follow each other", {"one", "two" + M}, "one\r\ntwo\r\n\r\n", {"one", "two" + M}},
      {"a broken word is written whole", {"ab" + H, "cd" + M}, "abcd\r\n\r\n", {"abcd" + M}},
      {"no trailing blanks, not even before a mark", {"end   ", "para  " + M}, "end\r\npara\r\n\r\n",
       {"end", "para" + M}},
      {"a broken word at the letter's end keeps its first half", {"keep", "half" + H}, "keep\r\nhalf\r\n",
       {"keep", "half"}},
      {"a word longer than a line comes back broken as the wrap broke it", {w64 + H, w16 + M},
       w64 + w16 + "\r\n\r\n", {w64 + H, w16 + M}},
      {"a line ending in byte 173 keeps it and its line break", {"abc\xAD", "def" + M},
       "abc\xAD\r\ndef\r\n\r\n", {"abc\xAD", "def" + M}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(save(c.editor), c.file) << c.what;
    const ReadLetter r = read_letter(c.file);
    EXPECT_FALSE(r.too_long) << c.what;
    EXPECT_EQ(r.lines, c.loaded) << c.what;
    EXPECT_EQ(save(r.lines), c.file) << c.what << ": loads back unchanged";
  }
}

TEST(LetterFile, FileLinesFromOtherEditors) {
  // LF alone, an end-of-file byte, trailing blanks, no line end at the end.
  EXPECT_EQ(letter_file_lines("a  \nb\r\n\x1a"), (Lines{"a", "b"}));
  EXPECT_EQ(letter_file_lines("last"), (Lines{"last"}));
  EXPECT_EQ(letter_file_lines("x\r\n\r\n"), (Lines{"x", ""}));

  // Lines of 100 characters with single empty lines between them: paragraphs filled to 72
  // columns, broken after a blank with no mark, and saved as the editor laid them out.
  std::string line;
  for (int i = 0; i < 20; ++i) line += "word ";
  line = trimmed_right(line);  // 99 characters
  const std::string file = line + "\r\n\r\n" + line + "\r\n\r\n";
  const ReadLetter r = read_letter(file);
  ASSERT_EQ(r.lines.size(), 4u);
  EXPECT_EQ(r.lines[0], line.substr(0, 70)) << "the blank at column 70 is the last one";
  EXPECT_EQ(r.lines[1], line.substr(70) + M);
  EXPECT_EQ(r.lines[2], r.lines[0]);
  EXPECT_EQ(r.lines[3], r.lines[1]);
  const std::string paragraph = line.substr(0, 69) + "\r\n" + line.substr(70) + "\r\n\r\n";
  EXPECT_EQ(save(r.lines), paragraph + paragraph);
}

TEST(LetterFile, LongLinesAreFilledWithTheRestOfTheirParagraph) {
  // A long line and the short one after it make one paragraph; a word longer than the window
  // is broken with the mark, and the next load gives the same lines.
  const std::string x56(56, 'x'), y14(14, 'y'), z72(72, 'z');
  const std::string file = x56 + " " + y14 + z72 + "\r\nshort\r\n\r\n";
  const ReadLetter r = read_letter(file);
  ASSERT_FALSE(r.too_long);
  EXPECT_EQ(r.lines, (Lines{x56 + " ", y14 + z72.substr(0, 50) + H, z72.substr(50) + " short" + M}));
  const std::string saved = save(r.lines);
  EXPECT_EQ(saved, x56 + "\r\n" + y14 + z72 + " short\r\n\r\n");
  EXPECT_EQ(save(read_letter(saved).lines), saved);
}

TEST(LetterFile, ALetterLongerThanTheEditorIsRefusedWhole) {
  std::string file;
  for (int i = 1; i <= 200; ++i) file += "line " + std::to_string(i) + "\r\n";
  EXPECT_FALSE(read_letter(file).too_long) << "200 lines fit";
  EXPECT_EQ(read_letter(file).lines.size(), 200u);
  EXPECT_TRUE(read_letter(file + "one more\r\n").too_long);
  EXPECT_TRUE(read_letter(file + "one more\r\n").lines.empty()) << "nothing cut, nothing taken";
  EXPECT_FALSE(read_letter(file + "\r\n").too_long) << "a paragraph end takes no line";

  // A line of 10,000 characters takes 157 lines broken at column 64 and comes back whole;
  // twice that is too long.
  const std::string x10k(10000, 'x');
  ASSERT_FALSE(read_letter(x10k).too_long);
  EXPECT_EQ(read_letter(x10k).lines.size(), 157u);
  EXPECT_EQ(save(read_letter(x10k).lines), x10k + "\r\n");
  EXPECT_TRUE(read_letter(std::string(20000, 'x')).too_long);
  EXPECT_TRUE(read_letter(std::string(100000, '\n')).too_long);
}

TEST(LetterFile, EveryByteIsKeptThroughARoundTrip) {
  std::string text;
  for (int c = 0; c < 256; ++c)
    if (c != '\r' && c != '\n' && c != hard_return && c != static_cast<unsigned char>(soft_hyphen) && c != ' ')
      text += static_cast<char>(c);
  const std::string file = text + "\r\n";
  const ReadLetter r = read_letter(file);
  ASSERT_FALSE(r.too_long);
  EXPECT_EQ(save(r.lines), file);

  // Marks standing in another program's file end up as the editor would have written them.
  const std::string foreign[] = {"a\x14\x14\r\n", "\x00\x14\xAD\xAD\xAD", "x\xAD\x14\xAD", "tail\xAD\xAD"};
  for (const std::string& f : foreign) {
    const std::string once = save(read_letter(f).lines);
    EXPECT_EQ(save(read_letter(once).lines), once) << once;
  }
}

}  // namespace
}  // namespace kv::letter
