// The letter editor driven by key scripts: typing and the word wrap, the editing and moving
// keys, the status row, and the limits of the buffer.
#include <gtest/gtest.h>

#include "letter/letter_file.hpp"
#include "letter_fixture.hpp"
#include "platform/primitives.hpp"

namespace kv::letter::test {
namespace {

using Lines = std::vector<std::string>;
const std::string M(1, mark);
const std::string H(1, hyphen);

// A case gives the buffer and cursor before the script and both again after it. Lines and columns
// count from 1; the column one past the text is where typing appends.
struct KeyCase {
  const char* what;
  Lines before;
  int line, col;
  const char* script;
  Lines after;
  int cur_line, cur_col;
};

TEST(LetterEditor, EditingKeys) {
  const std::string x70(70, 'x');
  const KeyCase cases[] = {
      {"80 characters without a blank break after 64 with a soft hyphen", {}, 1, 1,
       "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
       {std::string(64, 'a') + H, std::string(16, 'a')}, 2, 17},
      {"Enter on the S of Dear Sir", {"Dear Sir"}, 1, 6, "<Enter>", {"Dear " + M, "Sir"}, 2, 1},
      {"Enter on the blank before Sir", {"Dear Sir"}, 1, 5, "<Enter>", {"Dear" + M, " Sir"}, 2, 1},
      {"Enter at a line's end inserts no line", {"one", "two" + M}, 1, 4, "<Enter>", {"one" + M, "two" + M}, 2, 1},
      {"Backspace at a paragraph's start joins two paragraphs", {"one" + M, "two" + M}, 2, 1, "<BS>",
       {"one two" + M}, 1, 4},
      {"Backspace below two empty lines takes the last character above, here the mark",
       {"abc" + M, "", "", "def"}, 4, 1, "<BS>", {"abc def"}, 1, 4},
      {"Backspace after a broken word takes its last letter, not the mark",
       {std::string(64, 'a') + H, "bbbb"}, 2, 1, "<BS>", {std::string(63, 'a') + "bbbb"}, 1, 64},
      {"Tab at column 70 in insert mode asks for 73 and stops at 72", {"x"}, 1, 70, "<Tab>", {"x"}, 1, 72},
      {"Tab in a full line wraps it", {x70}, 1, 70, "<Tab>", {std::string(69, 'x') + "   ", "x"}, 2, 1},
      {"overwriting the mark rewraps with the next paragraph", {"one" + M, "two" + M}, 1, 4, "<Ins>!",
       {"one! two" + M}, 1, 5},
      {"the cursor stays left of a mark after Down", {"long line here", "ab" + M}, 1, 14, "<Down>",
       {"long line here", "ab" + M}, 2, 3},
      {"Del at a line's end pulls the next line up", {"one", "two" + M}, 1, 4, "<Del>", {"one two" + M}, 1, 4},
      {"Del takes the character under the cursor", {"abc" + M}, 1, 2, "<Del>", {"ac" + M}, 1, 2},
      {"127 empties the line, its mark too", {"one" + M, "two" + M}, 1, 2, "<#127>", {"two" + M}, 1, 1},
      {"PgDn in an empty letter stays on line 1", {}, 1, 1, "<PgDn>x", {"x"}, 1, 2},
      {"last item in an empty letter stays on line 1", {}, 1, 1, "<C-End>x", {"x"}, 1, 2},
      {"end of text in an empty letter stays on line 1", {}, 1, 1, "<C-PgDn>x", {"x"}, 1, 2},
      {"inserting into a full 72-character line wraps its end", {std::string(60, 'a') + " " + std::string(11, 'b')},
       1, 1, "Z", {"Z" + std::string(60, 'a') + " ", std::string(11, 'b')}, 1, 2},
      {"word right and word left", {"one two three"}, 1, 1, "<C-Right><C-Right><C-Left>", {"one two three"}, 1, 5},
      {"Enter on line 200 beeps and goes to column 1", Lines(200, "z"), 200, 2, "<Enter>", Lines(200, "z"), 200, 1},
  };
  for (const auto& c : cases) {
    LetterRun r;
    // set_lines puts in a new buffer, so the cursor has to be set after it or its position would
    // be lost.
    r.set_lines(c.before);
    r.l.text.cur_line = c.line;
    r.l.text.top_line = std::max(0, c.line - window_rows);
    r.l.text.cur_col = c.col;
    // 3 means the script ran out with the editor still open; none of these scripts leaves it.
    EXPECT_EQ(r.edit(c.script), 3) << c.what;
    EXPECT_EQ(r.lines(), c.after) << c.what;
    EXPECT_EQ(r.l.text.cur_line, c.cur_line) << c.what;
    EXPECT_EQ(r.l.text.cur_col, c.cur_col) << c.what;
  }
}

TEST(LetterEditor, ScreenAndStatusRow) {
  LetterRun r;
  r.set_lines({std::string(64, 'a') + H, "end" + M});
  r.edit("<Down><End>");
  EXPECT_EQ(r.f.hp.text(1, 64, 2), "a-") << "the soft hyphen shows as -";
  EXPECT_EQ(r.f.hp.text(2, 1, 4), "end\x14");
  EXPECT_EQ(r.row(3), "=== End ===");
  EXPECT_EQ(r.f.hp.text(23, 33, 24), " Line:   2   Column:  4 ");
  EXPECT_EQ(r.f.hp.text(23, 68, 3), "Ins");
  EXPECT_EQ(r.row(25), "F1Fieldnames  F2Options  F3Cut Block  F4Copy Block  F5Insert Block  F10Save");

  LetterRun o;
  o.edit("<Ins><CapsOn>");
  const std::string rule(3, static_cast<char>(o.f.hp.shared().rule_char));
  EXPECT_EQ(o.f.hp.text(23, 68, 3), rule) << "overwrite mode";
  EXPECT_EQ(o.f.hp.text(23, 73, 4), "Caps");
  EXPECT_NE(o.f.hp.attr(23, 73), o.f.hp.attr(23, 40)) << "indicators in reverse";
}

TEST(LetterEditor, ATypedCharacterRedrawsOneRowUnlessItWraps) {
  LetterRun r;
  r.set_lines({"first", "second", std::string(70, 'w')});
  draw_editor_screen(r.l);
  Screen& screen = r.f.hp.platform().screen;
  auto poke = [&] {
    // Column 79 lies right of the 72 text columns. A # there stays until its row is drawn again,
    // so the number left is the number of rows not redrawn.
    for (int row = 1; row <= 22; ++row) screen.at(row, 79).ch = '#';
  };
  auto poked_rows = [&] {
    int n = 0;
    for (int row = 1; row <= 22; ++row) n += screen.at(row, 79).ch == '#';
    return n;
  };
  // Each call plants the # signs afresh and hands the key straight to editor_key, so a count
  // covers the last key only.
  auto type = [&](int line, int col, const std::string& k) {
    r.l.text.cur_line = line;
    r.l.text.cur_col = col;
    poke();
    r.f.m.last_key = k;
    editor_key(r.l, k);
  };
  type(2, 7, "!");
  EXPECT_EQ(poked_rows(), 21) << "only the cursor's row";
  EXPECT_EQ(r.l.text.line(2), "second!");
  // The first y makes 71 characters, which still fit; the second makes 72, and the line breaks
  // after 64 for want of a blank.
  type(3, 71, "y");
  type(3, 72, "y");
  EXPECT_EQ(poked_rows(), 0) << "a wrap redraws the window";
}

TEST(LetterEditor, TheWrapsMarkNeverReachesTheFile) {
  // Typed after End, after Up or after Right on a line the wrap broke inside a word, the text
  // goes in front of the mark: the word is written whole, without the mark.
  const std::string a64(64, 'a');
  const struct {
    const char* what;
    int line, col;
    const char* script;
    std::string file;
  } cases[] = {
      {"End", 1, 1, "<End>ZY<F10>", a64 + "ZYbbbb\r\n"},
      {"Up from a longer line", 2, 70, "<Up>Z<F10>", a64 + "Z" + std::string(70, 'b') + "\r\n"},
      {"Right onto the mark", 1, 64, "<Right>Z<F10>", a64 + "Zbbbb\r\n"},
      {"Right from the mark goes on in the next line", 1, 64, "<Right><Right>Z<F10>", a64 + "Zbbbb\r\n"},
      {"overwrite on the mark", 1, 1, "<Ins><End>Z<F10>", a64 + "Zbbbb\r\n"},
  };
  for (const auto& c : cases) {
    LetterRun r;
    r.set_lines({a64 + H, c.line == 2 ? std::string(70, 'b') : "bbbb"});
    r.l.letter_name = "HYPHEN.LTR";
    r.l.text.cur_line = c.line;
    r.l.text.cur_col = c.col;
    EXPECT_EQ(r.edit(c.script), 0) << c.what;
    const std::string file = r.file("DATA/HYPHEN.LTR");
    EXPECT_EQ(file, c.file) << c.what;
    EXPECT_EQ(file.find('\xAD'), std::string::npos) << c.what;
  }
}

TEST(LetterEditor, CharactersOfTheCodePageAreTypedAndOthersRefused) {
  // 173 is a character of the code page like any other; a character it lacks (as a paste
  // brings it) is refused with a beep.
  LetterRun r;
  r.l.letter_name = "CHARS.LTR";
  EXPECT_EQ(r.edit("ab<#173>c\u20ACd<F10>"), 0);
  // The literal is split because a hex escape takes in the hex digits that follow it: c and d
  // would be read as part of \xAD.
  EXPECT_EQ(r.file("DATA/CHARS.LTR"), "ab\xAD" "cd\r\n");
  EXPECT_EQ(r.beeps(), 1);
}

TEST(LetterEditor, AnEditThatWouldPushTextPastLine200IsTakenBack) {
  LetterRun r;
  Lines full(200, std::string(60, 'f') + " " + std::string(10, 'g'));
  r.set_lines(full);
  r.edit("Q");  // one paragraph of 200 lines: the wrap would run past the end
  EXPECT_EQ(r.lines(), full) << "nothing moved, nothing dropped";
  EXPECT_EQ(r.beeps(), 1);
}

TEST(LetterEditor, EscAsksBeforeTheLetterIsLost) {
  LetterRun r;
  r.f.m.unsaved_changes = true;
  // N goes back to the text and the key row returns. The second edit below runs on the same
  // buffer, where Y leaves with status 0.
  r.edit("abc<Esc>N");
  EXPECT_EQ(r.lines(), Lines{"abc"});
  EXPECT_EQ(r.row(25), "F1Fieldnames  F2Options  F3Cut Block  F4Copy Block  F5Insert Block  F10Save");
  EXPECT_EQ(r.edit("<Esc>Y"), 0);
}

TEST(LetterEditor, AFailedSaveKeepsTheLetterInTheEditor) {
  LetterRun r;
  r.l.menu_choice = 1;
  r.l.letter_name = "BUSY.LTR";
  // Writing a file below BUSY.LTR makes that name a directory, so the save cannot write a file
  // there. The run then ends with 3, still in the editor.
  r.f.hp.write_file('C', "DATA/BUSY.LTR/INSIDE", "kept");  // a directory holds the name
  EXPECT_EQ(r.edit("Text<F10><Enter>"), 3);
  EXPECT_EQ(r.lines(), Lines{"Text"});
  EXPECT_EQ(r.file("DATA/BUSY.LTR/INSIDE"), "kept");
  EXPECT_EQ(r.row(25), "F1Fieldnames  F2Options  F3Cut Block  F4Copy Block  F5Insert Block  F10Save");
  EXPECT_EQ(r.l.menu_choice, 2) << "the next save offers another file";
  EXPECT_EQ(r.beeps(), 1);
}

TEST(LetterEditor, SaveWritesTheLetterAndLeaves) {
  LetterRun r;
  r.l.menu_choice = 1;
  r.l.letter_name = "NEW.LTR";
  // Enter ends "Hello" with a mark, which is saved as a line end and an empty line; "World" has no
  // mark and gets one line end.
  EXPECT_EQ(r.edit("Hello<Enter>World<F10>"), 0);
  EXPECT_EQ(r.file("DATA/NEW.LTR"), "Hello\r\n\r\nWorld\r\n");

  LetterRun e;
  e.l.letter_name = "EMPTY.LTR";
  e.f.hp.write_file('C', "DATA/EMPTY.LTR", "old");
  EXPECT_EQ(e.edit("<Down><Enter><Up><F10>"), 0);
  EXPECT_EQ(e.file("DATA/EMPTY.LTR"), "\r\n\r\n") << "the blank paragraph the Enter made";
  LetterRun z;
  z.l.letter_name = "EMPTY.LTR";
  // The old content shows that saving an empty letter empties the file instead of leaving it as it
  // was.
  z.f.hp.write_file('C', "DATA/EMPTY.LTR", "old");
  EXPECT_EQ(z.edit("<PgDn><F10>"), 0);
  EXPECT_EQ(z.file("DATA/EMPTY.LTR"), "") << "a letter never typed in is an empty file";
}

}  // namespace
}  // namespace kv::letter::test
