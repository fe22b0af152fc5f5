// The block commands: marking with its limits and highlight, cut, copy and insert.
#include <gtest/gtest.h>

#include "letter_fixture.hpp"

namespace kv::letter::test {
namespace {

using Lines = std::vector<std::string>;
const std::string M(1, mark);
const std::string H(1, hyphen);

Lines numbered(int n) {
  Lines out;
  for (int i = 1; i <= n; ++i) out.push_back("line " + std::to_string(i));
  return out;
}

TEST(LetterBlocks, CopyAtOnceTakesTheCharacterUnderTheCursor) {
  LetterRun r;
  r.set_lines({"abc"});
  // Columns count from 1, so column 2 is the b; Enter straight after F4 makes a block of that one
  // character.
  r.l.text.cur_col = 2;
  r.edit("<F4><Enter>");
  EXPECT_EQ(r.l.block_count, 1);
  EXPECT_EQ(r.l.block_buffer[1], "b");
  EXPECT_EQ(r.lines(), Lines{"abc"});
  EXPECT_EQ(r.f.hp.text(23, 60, 7), "Cut:  1");
  EXPECT_EQ(r.row(25), "F1Fieldnames  F2Options  F3Cut Block  F4Copy Block  F5Insert Block  F10Save");
}

TEST(LetterBlocks, MarkingScreenAndHighlight) {
  LetterRun r;
  r.set_lines({"first line", "second line"});
  r.l.text.cur_col = 3;
  // The script ends while the block is still being marked, so the checks below see the marking
  // screen itself.
  r.edit("<F3><Down><Right>");
  EXPECT_EQ(r.f.hp.text(23, 1, 3), "Cut");
  EXPECT_EQ(r.row(25), "Use cursor keys to position to end of block.  EnterDo Cut  EscForget Cut");
  const auto marked = r.f.hp.attr(1, 3);
  EXPECT_NE(marked, r.f.hp.attr(1, 2)) << "the block starts at its column";
  EXPECT_TRUE(r.f.hp.attrs_are(1, 3, 70, marked)) << "to column 72 on the start line";
  EXPECT_TRUE(r.f.hp.attrs_are(2, 1, 4, marked)) << "to the cursor on the last line";
  EXPECT_NE(r.f.hp.attr(2, 5), marked);
  EXPECT_EQ(r.f.hp.text(23, 60, 7), "Cut:  2");
}

TEST(LetterBlocks, CutTakesTheTextOutAndRewraps) {
  LetterRun r;
  r.set_lines({"keep " + std::string(60, 'k'), "two two", "three", "tail end" + M});
  // Column 6 is the first k. End goes to column 6 of "three", one past its text, and Left steps
  // back to the last e, since the character under the cursor belongs to the block.
  r.l.text.cur_col = 6;
  // From column 6 of line 1 to the last character of line 3.
  r.edit("<F3><Down><Down><End><Left><Enter>");
  EXPECT_EQ(r.l.block_count, 3);
  EXPECT_EQ(r.l.block_buffer[1], std::string(60, 'k'));
  EXPECT_EQ(r.l.block_buffer[2], "two two");
  EXPECT_EQ(r.l.block_buffer[3], "three");
  EXPECT_EQ(r.lines(), (Lines{"keep tail end" + M})) << "head and the next line joined by the wrap";
  EXPECT_EQ(r.l.text.cur_line, 1);
  EXPECT_EQ(r.l.text.cur_col, 6);
}

TEST(LetterBlocks, ABlockHasAtMost22Lines) {
  LetterRun r;
  r.set_lines(numbered(40));
  std::string script = "<F4>";
  for (int i = 0; i < 30; ++i) script += "<Down>";
  r.edit(script);
  EXPECT_EQ(r.l.text.cur_line, 22);
  EXPECT_EQ(r.f.hp.text(23, 60, 7), "Cut: 22");
  LetterRun e;
  e.set_lines(numbered(40));
  e.edit("<F4><Enter><F4><Down><Down><Esc>");
  EXPECT_EQ(e.l.block_count, 1) << "Esc restores the count of the last copy";
  EXPECT_EQ(e.f.hp.text(23, 60, 7), "Cut:  1");
}

TEST(LetterBlocks, InsertPutsTheBlockAtTheCursor) {
  LetterRun r;
  r.set_lines({"one two" + M});
  r.l.block_buffer[1] = "X";
  r.l.block_buffer[2] = "Y";
  r.l.block_count = 2;
  r.l.text.cur_col = 5;
  // The insert at column 5 gives "one X" and "Ytwo", which the wrap joins with a blank. The cursor
  // stays at column 5, so a second F5 puts the block in front of the first.
  r.edit("<F5>");
  EXPECT_EQ(r.lines(), (Lines{"one X Ytwo" + M})) << "buffer lines, then the rest as it stood, wrapped";
  EXPECT_EQ(r.l.text.cur_col, 5);
  r.edit("<F5>");
  EXPECT_EQ(r.lines(), (Lines{"one X YX Ytwo" + M})) << "inserted twice";

  // In the middle of a word or after a blank, the rest of the line follows the inserted text.
  const struct {
    const char* line;
    int col;
    Lines after;
  } middles[] = {
      {"abcd", 3, {"abXYcd"}},
      {"ab cd", 4, {"ab XYcd"}},
      {"ab cd", 3, {"abXY cd"}},
      {"abcd", 5, {"abcdXY"}},
  };
  for (const auto& c : middles) {
    LetterRun m;
    m.set_lines({c.line});
    m.l.block_buffer[1] = "XY";
    m.l.block_count = 1;
    m.l.text.cur_col = c.col;
    m.edit("<F5>");
    EXPECT_EQ(m.lines(), c.after) << c.line << " at " << c.col;
  }

  LetterRun empty;
  empty.edit("<F5>");
  EXPECT_EQ(empty.beeps(), 1);

  LetterRun full;
  // Three lines put into one add two: 199 + 2 = 201, one over the limit. Room is counted before
  // the wrap, which could have joined these short lines.
  full.set_lines(Lines(199, "z"));
  full.l.block_buffer[1] = "a";
  full.l.block_buffer[2] = "b";
  full.l.block_buffer[3] = "c";
  full.l.block_count = 3;
  full.edit("<F5>");
  EXPECT_EQ(full.lines(), Lines(199, "z")) << "a block that does not fit is refused whole";
  EXPECT_EQ(full.beeps(), 1);
}

TEST(LetterBlocks, CuttingTheSecondHalfOfABrokenWordKeepsTheFirstInTheFile) {
  LetterRun r;
  r.set_lines({std::string(64, 'w') + H, "half"});
  r.l.text.cur_line = 2;
  r.l.letter_name = "CUT.LTR";
  EXPECT_EQ(r.edit("<F3><End><Left><Enter><F10>"), 0);
  EXPECT_EQ(r.file("DATA/CUT.LTR"), std::string(64, 'w') + "\r\n");
}

}  // namespace
TEST(LetterBlocks, MarkingFromTheOptionsMenuNeverLeavesTheLetter) {
  // Found by the designer fuzzer: marking a block straight after the options menu took the
  // cursor to line -21.
  LetterRun r;
  // run enters through the options menu, where edit starts in the editor. Only the cursor's range
  // is checked, because a number outside 1 to 200 names no line of the buffer.
  r.run("==C<Enter>D=<0;62>D<0;73>A");
  EXPECT_GE(r.l.text.cur_line, 1);
  EXPECT_LE(r.l.text.cur_line, 200);
}

}  // namespace kv::letter::test
