// Screen and string primitives against the cell buffer.
#include "platform/primitives.hpp"

#include <gtest/gtest.h>

#include "platform/headless_console.hpp"
#include "platform/memory.hpp"
#include "support/headless_screen.hpp"

namespace kv {
namespace {

using test::HeadlessScreen;

// The foreground's low four bits and the background's low three bits form the attribute, and a
// foreground of 16 or more sets the blink bit. For 20 on 1 that is 0x80 for blink, 0x10 for the
// background and 4 for the colour, 0x94 together. Background 8 wraps to 0 and 9 to 1.
TEST(ColourAttribute, FollowsTheFormula) {
  struct Case {
    int fg, bg;
    std::uint8_t attr;
  };
  const Case cases[] = {
      {20, 1, 0x94},  // blinking red on blue
      {7, 0, 0x07},  {15, 7, 0x7F}, {16, 0, 0x80}, {31, 7, 0xFF}, {0, 8, 0x00}, {3, 9, 0x13},
  };
  for (const auto& c : cases)
    EXPECT_EQ(colour_attribute(c.fg, c.bg), c.attr) << "fg " << c.fg << " bg " << c.bg;
}

TEST(PutText, WritesInTheColourAndContinuesOnTheNextRow) {
  HeadlessScreen h;
  auto v = h.video();
  // Columns 78 to 80 take "ABC"; the remaining "DE" carries on at column 1 of row 4 in the same
  // colour.
  put_text(v, 3, 78, 20, 1, "ABCDE");
  EXPECT_EQ(h.text(3, 78, 3), "ABC");
  EXPECT_EQ(h.text(4, 1, 2), "DE");
  EXPECT_EQ(h.attr(4, 2), 0x94);
  EXPECT_EQ(h.text(4, 3, 1), " ");
}

TEST(PutText, DropsWhatRunsPastTheLastCell) {
  HeadlessScreen h;
  auto v = h.video();
  put_text(v, 25, 79, 7, 0, "WXYZ");
  EXPECT_EQ(h.text(25, 79, 2), "WX");
  put_text(v, 26, 1, 7, 0, "nothing");  // entirely outside: ignored
  // Nine of these ten cells lie past the end of the screen and are dropped, as are the surplus
  // cells of the 5000 asked for below.
  fill_blanks(v, 25, 80, 7, 1, 10);
  EXPECT_EQ(h.attr(25, 80), 0x17);
  set_colour(v, 25, 1, 7, 2, 5000);
  EXPECT_EQ(h.attr(25, 80), 0x27);
}

TEST(PutTextBox, FillsWidthCellsPerRowThenBlanks) {
  HeadlessScreen h;
  auto v = h.video();
  put_text(v, 2, 1, 7, 0, std::string(80, '#'));
  put_text(v, 3, 1, 7, 0, std::string(80, '#'));
  // The box is 4 cells wide and 7 is the total number of cells, not a row count. Row 2 takes
  // "HELL"; row 3 takes "O" and two blanks, which uses up the 7, so column 13 keeps its old '#'
  // and colour.
  put_text_box(v, 2, 10, 1, 2, 4, 7, "HELLO");
  EXPECT_EQ(h.text(2, 9, 6), "#HELL#");
  EXPECT_EQ(h.text(3, 9, 6), "#O  ##");
  EXPECT_EQ(h.attr(3, 12), 0x21);
  EXPECT_EQ(h.attr(3, 13), 0x07);
}

TEST(PutChars, KeepsAttributes) {
  HeadlessScreen h;
  auto v = h.video();
  fill_blanks(v, 1, 1, 14, 1, 5);
  // Just the characters change: the cells keep 0x1E, yellow on blue, from the fill before.
  put_chars(v, 1, 2, "ab");
  EXPECT_EQ(h.text(1, 1, 4), " ab ");
  EXPECT_EQ(h.attr(1, 2), 0x1E);
}

TEST(PutUnicodeText, KeepsWhatCp437LacksAsTheCellsGlyph) {
  HeadlessScreen h;
  auto v = h.video();
  // CP437 letters stay bytes; narrow letters it lacks are '?' shown as themselves; wide,
  // combining, control and astral characters are a plain '?' (one cell each, none spanning two).
  put_unicode_text(v, 1, 1, 15, 1, U"\u00E9\u2500\u0413\u0142\uFFFD\u4E2D\u0301\u0007\U0001D400Z");
  struct Case {
    int col;
    std::uint8_t ch;
    char16_t glyph;
  } cases[] = {{1, 0x82, 0}, {2, 0xC4, 0}, {3, '?', u'\u0413'}, {4, '?', u'\u0142'},
               {5, '?', u'\uFFFD'}, {6, '?', 0}, {7, '?', 0}, {8, '?', 0}, {9, '?', 0}, {10, 'Z', 0}};
  // The ten characters land in columns 1 to 10, one cell apiece. A glyph of 0 means the cell shows
  // its CP437 byte, which is how a plain '?' is told from a '?' standing in for a narrow letter.
  for (const Case& c : cases) {
    EXPECT_EQ(h.screen.at(1, c.col).ch, c.ch) << "column " << c.col;
    EXPECT_EQ(h.screen.at(1, c.col).glyph, c.glyph) << "column " << c.col;
    EXPECT_EQ(h.attr(1, c.col), 0x1F) << "column " << c.col;
  }
  const std::string dump = dump_screen_text(h.screen);
  // The dump prefers a cell's glyph to its byte, so the narrow letters reappear while the four
  // unsupported characters stay '?'. The first blank cell ends the compared part.
  EXPECT_EQ(dump.substr(0, dump.find(' ')), "\u00E9\u2500\u0413\u0142\uFFFD????Z");
  // Writing the byte again, in any way, leaves the glyph behind; a new colour keeps it.
  set_colour(v, 1, 3, 7, 0, 2);
  EXPECT_EQ(h.screen.at(1, 3).glyph, u'\u0413');
  put_chars(v, 1, 3, "?");
  put_text(v, 1, 4, 7, 0, "?");
  // Comparing whole cells also checks that the glyph is gone. put_chars left the attribute alone,
  // so the 0x07 in column 3 comes from set_colour.
  EXPECT_EQ(h.screen.at(1, 3), (Cell{'?', 0x07}));
  EXPECT_EQ(h.screen.at(1, 4), (Cell{'?', 0x07}));
}

TEST(SetColour, KeepsCharactersAndCountZeroDoesNothing) {
  HeadlessScreen h;
  auto v = h.video();
  put_text(v, 1, 1, 7, 0, "abc");
  // A count of 0 must leave even the starting cell untouched.
  set_colour(v, 1, 1, 0, 7, 0);
  EXPECT_EQ(h.attr(1, 1), 0x07);
  set_colour(v, 1, 2, 0, 7, 2);
  EXPECT_EQ(h.text(1, 1, 3), "abc");
  EXPECT_EQ(h.attr(1, 1), 0x07);
  EXPECT_EQ(h.attr(1, 2), 0x70);
  EXPECT_EQ(h.attr(1, 3), 0x70);
  EXPECT_EQ(h.attr(1, 4), 0x07);
}

TEST(PutTextSlice, ShowsCountCellsFromStart) {
  struct Case {
    std::string text;
    int start, count;
    std::string shown;
  };
  // start counts from 1: "ABCDEFG" from 6 for 4 cells gives "FG" and two blanks. A start beyond
  // the text gives blanks alone, so old screen content never shows through the field.
  const Case cases[] = {
      {"ABCDEFG", 3, 3, "CDE"}, {"ABCDEFG", 6, 4, "FG  "}, {"ABC", 5, 3, "   "},
      {"ABC", 1, 3, "ABC"},     {"", 1, 2, "  "},
  };
  for (const auto& c : cases) {
    HeadlessScreen h;
    auto v = h.video();
    put_text(v, 1, 1, 7, 0, "########");
    put_text_slice(v, 1, 2, 7, 0, c.text, c.start, c.count);
    EXPECT_EQ(h.text(1, 2, c.count), c.shown) << c.text << " start " << c.start;
    // The cell just after the field must still hold its '#', which catches a slice that writes one
    // cell too many.
    EXPECT_EQ(h.text(1, 2 + c.count, 1), "#") << c.text << " start " << c.start;
  }
}

TEST(SaveRegion, CopiesCharThenAttributeAndRestores) {
  HeadlessScreen h;
  auto v = h.video();
  put_text(v, 1, 80, 4, 1, "XY");
  // The buffer's size sets how many cells are copied: 6 bytes are 3 cells of character plus
  // attribute. Starting at column 80 the run covers that cell and the first two of row 2.
  std::string buf(6, '\0');
  save_region(v, 1, 80, buf);
  EXPECT_EQ(buf, std::string("X\x14Y\x14 \x07", 6));
  // Clearing to another colour makes restored cells stand out; the cell after the third keeps
  // 0x70.
  v.screen.clear(0x70);
  restore_region(v, 1, 80, buf);
  EXPECT_EQ(h.text(1, 80, 1), "X");
  EXPECT_EQ(h.attr(2, 1), 0x14);
  EXPECT_EQ(h.attr(2, 2), 0x07);
  EXPECT_EQ(h.attr(2, 3), 0x70);
}

TEST(PutMenuItem, HighlightsTheFirstCapital) {
  struct Case {
    std::string text;
    int hot;
  };  // hot: 0-based index or -1
  // hot is the position of the first capital letter, so in "3 Labels" the digit and the blank are
  // passed over. Without a capital, no cell is highlighted.
  const Case cases[] = {
      {"Create/Edit a Form", 0}, {"eXit", 1}, {"no capital here", -1}, {"3 Labels", 2}, {"", -1},
  };
  for (const auto& c : cases) {
    HeadlessScreen h;
    auto v = h.video();
    put_menu_item(v, 5, 10, 7, 0, 15, 1, c.text);
    EXPECT_EQ(h.text(5, 10, static_cast<int>(c.text.size())), c.text);
    for (int i = 0; i < static_cast<int>(c.text.size()); ++i)
      EXPECT_EQ(h.attr(5, 10 + i), i == c.hot ? 0x1F : 0x07) << c.text << " cell " << i;

    // Recolouring the same cells gives the same colours.
    recolour_menu_item(v, 5, 10, static_cast<int>(c.text.size()), 0, 7, 4, 7);
    // The recolouring call got a length but no text, so the capital has to be found again from the
    // characters on the screen. Plain cells become 0x70 and the capital 0x74.
    for (int i = 0; i < static_cast<int>(c.text.size()); ++i)
      EXPECT_EQ(h.attr(5, 10 + i), i == c.hot ? 0x74 : 0x70) << c.text << " cell " << i;
  }
}

TEST(PutFarText, ReadsMemoryBlocks) {
  HeadlessScreen h;
  auto v = h.video();
  MemoryBlocks mem;
  auto seg = mem.alloc_block(32);
  ASSERT_NE(seg, 0);
  // The explicit length keeps the NUL inside the string: "HELLO" lies at offsets 0 to 4, the NUL
  // at 5 and "WORLD" from 6.
  mem.copy_to_block(seg, 0, std::string("HELLO\0WORLD", 11));
  put_far_text(v, mem, 1, 1, 7, 1, seg, 6, 5);
  EXPECT_EQ(h.text(1, 1, 5), "WORLD");
  EXPECT_EQ(h.attr(1, 1), 0x17);
  put_far_asciiz(v, mem, 2, 1, 7, 0, seg, 0);
  // The text ends at the NUL, so column 6 stays blank although the block holds more text behind
  // it.
  EXPECT_EQ(h.text(2, 1, 6), "HELLO ");
}

TEST(Cursor, PositionVisibilityAndShape) {
  HeadlessScreen h;
  auto v = h.video();
  set_cursor(v, 12, 40);
  show_cursor(v, true);
  shape_cursor(v, 0, 13);
  EXPECT_EQ(h.screen.cursor_row, 12);
  EXPECT_EQ(h.screen.cursor_col, 40);
  EXPECT_TRUE(h.screen.cursor_visible);
  EXPECT_EQ(h.screen.cursor_shape, (CursorShape{0, 13}));
  show_cursor(v, false);
  EXPECT_FALSE(h.screen.cursor_visible);
}

TEST(Keyboard, ReadsAndPeeksThroughTheConsole) {
  HeadlessScreen h("a<F1>");
  auto v = h.video();
  // Asking whether a key waits does not consume it; the next read still returns 'a'.
  EXPECT_TRUE(key_waiting(v));
  EXPECT_EQ(read_key(v), 'a');
  EXPECT_EQ(read_key(v), keys::f(1));
  EXPECT_FALSE(key_waiting(v));
  EXPECT_THROW(read_key(v), ScriptExhausted);
}

TEST(Sounds, AlwaysSound) {
  HeadlessScreen h;
  auto v = h.video();
  beep(v);
  click(v);
  EXPECT_EQ(h.console.events(), (std::vector<std::string>{"beep", "click"}));
}

TEST(Trimming, CountsCode32AndBelowAsBlank) {
  struct Case {
    std::string text;
    int right, left;
  };
  // The results are the lengths left after trimming one side, not the number of blanks removed.
  // For "\x1F x" the left side loses two characters, since code 31 counts as blank, leaving 1,
  // while the right side loses none and stays 3.
  const Case cases[] = {
      {"", 0, 0},       {"   ", 0, 0}, {" ab ", 3, 3}, {std::string("ab\0\t\x01", 5), 2, 5},
      {"\x1F x", 3, 1}, {"abc", 3, 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trimmed_length_right(c.text), c.right) << '"' << c.text << '"';
    EXPECT_EQ(trimmed_length_left(c.text), c.left) << '"' << c.text << '"';
  }
}

TEST(CaseConversion, OnlyAsciiLetters) {
  // The brackets, '@' and '`' sit directly beside the letter ranges in ASCII and would reveal a
  // range that is off by one. The bytes 0x81 and 0x9A are letters in CP437, yet they stay
  // unchanged.
  std::string s = "abc XYZ 123 \x81\x9A{}[]@`";
  to_upper(s);
  EXPECT_EQ(s, "ABC XYZ 123 \x81\x9A{}[]@`");
  to_lower(s);
  EXPECT_EQ(s, "abc xyz 123 \x81\x9A{}[]@`");
}

TEST(CapitaliseWords, FirstLetterOfEachWord) {
  struct Case {
    std::string in, out;
  };
  // An apostrophe, a digit or an underscore does not start a new word, but a hyphen, full stop,
  // comma or blank does. Letters after the first keep their case: "mIXED" becomes "MIXED", not
  // "Mixed".
  const Case cases[] = {
      {"o'neil mc-donald 3rd", "O'neil Mc-Donald 3rd"},
      {"hello world", "Hello World"},
      {"mIXED case", "MIXED Case"},
      {"a.b,c", "A.B,C"},
      {"", ""},
      {"  x", "  X"},
      {"_under score", "_under Score"},  // "_" (95) belongs to a word
  };
  for (const auto& c : cases) {
    std::string s = c.in;
    capitalise_words(s);
    EXPECT_EQ(s, c.out) << c.in;
  }
}

}  // namespace
}  // namespace kv
