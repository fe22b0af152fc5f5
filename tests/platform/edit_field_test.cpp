// The input-field editor, driven by key scripts through the headless console.
#include <gtest/gtest.h>

#include <array>
#include <ostream>

#include "platform/primitives.hpp"
#include "support/headless_screen.hpp"

namespace kv {
namespace {

using test::HeadlessScreen;

// Records what the screen showed at each key read.
class RecordingConsole : public HeadlessConsole {
 public:
  using HeadlessConsole::HeadlessConsole;
  // The copy is taken before the key is fetched, so `seen[i]` is the screen as key i found it,
  // with the effect of keys 0 to i - 1 and none of its own. The effect of the last key is never
  // recorded here; tests look at the live screen for that.
  KeyCode read_key(const Screen& screen) override {
    seen.push_back(screen);
    return HeadlessConsole::read_key(screen);
  }
  std::vector<Screen> seen;
};

// Row and column count from 1 on an 80-column screen: row 3, column 5 is cell 2 * 80 + 4 = 164.
// Only the character is read, not the attribute, and a count that passes column 80 runs on into
// the next row.
std::string cells(const Screen& s, int row, int col, int count) {
  std::string out;
  for (int i = 0; i < count; ++i)
    out += static_cast<char>(s.cells[static_cast<std::size_t>((row - 1) * 80 + col - 1 + i)].ch);
  return out;
}

struct Case {
  const char* name;
  int length;
  std::string initial;
  std::string templ;
  int cursor;
  std::string script;
  std::string result;
  KeyCode exit_key;
  int cursor_out = -1;  // -1: not checked
};

std::ostream& operator<<(std::ostream& os, const Case& c) {
  return os << c.name << ": L " << c.length << " initial \"" << c.initial << "\" template \""
            << c.templ << "\" cursor " << c.cursor << " keys " << c.script;
}

// `edit_field` writes the result, its length, the exit key and the final cursor back into the
// arguments, so returning them hands the test both input and outcome.
EditFieldArgs run(HeadlessScreen& h, const Case& c) {
  EditFieldArgs a;
  a.row = 5;
  a.col = 10;
  a.length = c.length;
  a.width = c.length;
  a.cursor = c.cursor;
  a.initial = c.initial;
  a.templ = c.templ;
  auto v = h.video();
  edit_field(v, a);
  return a;
}

using namespace keys;

// Cursor positions count from 0 and include the template's fixed characters, while deleting and
// inserting shift only the typed ones. Del at 0 on 01/02/90 turns the digits 010290 into 10290,
// laid out again as 10/29/0. Backspace from position 3 steps over the slash and removes the 1 at
// position 1, giving 00/29/0. Typing 5 at 0 pushes the last digit out: 50/10/29. Without a
// template, a cursor of 0 on entry means the first typed character replaces the whole text, unless
// a key such as Home or Alt-E came first.
const Case editing_cases[] = {
    {"date template", 8, "", "__/__/__", 0, "010290<Enter>", "01/02/90", enter, 7},
    {"phone template", 13, "", "(___)___-____", 0, "5551234567<Tab>", "(555)123-4567", tab, 12},
    {"fixed blank", 5, "", "__|__", 0, "abcd<Enter>", "ab cd", enter},
    {"first key replaces", 10, "OLD", "", 0, "N<Enter>", "N", enter, 1},
    {"cursor not at 0 keeps text", 10, "OLD", "", 3, "N<Enter>", "OLDN", enter, 4},
    {"cursor beyond text goes to its end", 10, "OLD", "", 9, "N<Enter>", "OLDN", enter, 4},
    {"Alt-E clears the first-key flag", 10, "OLD", "", 0, "<A-E>N<Enter>", "NOLD", enter},
    {"ignored key keeps the flag", 10, "OLD", "", 0, "<#1><0;30>N<Enter>", "N", enter},
    {"Home clears the flag", 10, "OLD", "", 0, "<Home>N<Enter>", "NOLD", enter},
    {"End appends", 10, "AB", "", 0, "<End>C<Enter>", "ABC", enter, 3},
    {"insert into a full text loses the last", 3, "ABC", "", 0, "<Home>X<Enter>", "XAB", enter, 1},
    {"overwrite", 10, "OLD", "", 0, "<Home><Ins>X<Enter>", "XLD", enter, 1},
    {"overwrite past the end pads", 10, "AB", "", 2, "<Ins>C<Enter>", "ABC", enter},
    {"Del", 10, "ABC", "", 0, "<Home><Del><Enter>", "BC", enter, 0},
    {"Del at the end does nothing", 10, "ABC", "", 3, "<Del><Enter>", "ABC", enter, 3},
    {"Backspace", 10, "ABC", "", 3, "<BS><Enter>", "AB", enter, 2},
    {"Backspace at 0 does nothing", 10, "ABC", "", 0, "<Home><BS><Enter>", "ABC", enter, 0},
    {"Del over a template", 8, "01/02/90", "__/__/__", 0, "<Home><Del><Enter>", "10/29/0", enter},
    {"Backspace over a template", 8, "01/02/90", "__/__/__", 3, "<BS><Enter>", "00/29/0", enter, 1},
    {"insert over a template", 8, "01/02/90", "__/__/__", 0, "<Home>5<Enter>", "50/10/29", enter},
    {"Del drops a trailing blank", 5, "12/3", "__/__", 3, "<Del><Enter>", "12/", enter},
    {"Ctrl-Left", 20, "ONE TWO THREE", "", 13, "<C-Left>X<Enter>", "ONE TWO XTHREE", enter},
    {"Ctrl-Left twice", 20, "ONE TWO THREE", "", 13, "<C-Left><C-Left>X<Enter>", "ONE XTWO THREE",
     enter},
    {"Ctrl-Right", 20, "ONE TWO THREE", "", 0, "<Home><C-Right>X<Enter>", "ONE XTWO THREE", enter},
    {"Ctrl-Right at the last word goes to the end", 20, "ONE TWO", "", 5, "<C-Right>X<Enter>",
     "ONE TWOX", enter},
    {"code 127 empties", 10, "ABC", "", 3, "<#127>X<Enter>", "X", enter, 1},
    {"trailing blanks dropped", 10, "AB  ", "", 4, "<Enter>", "AB", enter},
    {"position 0 stays", 10, "   ", "", 3, "<Enter>", " ", enter},
    {"Right moves inside the text", 10, "ABC", "", 1, "<Right>X<Enter>", "ABXC", enter, 3},
    {"Left moves", 10, "ABC", "", 2, "<Left>X<Enter>", "AXBC", enter, 2},
    {"Left skips fixed text", 8, "01/02/90", "__/__/__", 3, "<Left>X<Enter>", "0X/10/29", enter},
    {"Right skips fixed text", 8, "01/02/90", "__/__/__", 1, "<Right><Ins>X<Enter>", "01/X2/90",
     enter},
    {"Right at the end of the text leaves", 10, "ABC", "", 3, "<Right>", "ABC", right, 3},
    {"Right on the last character leaves", 10, "ABC", "", 2, "<Right>", "ABC", right, 2},
    {"Right on the last position leaves", 3, "ABC", "", 2, "<Right>", "ABC", right, 2},
    {"Left at 0 leaves", 10, "ABC", "", 0, "<Left>", "ABC", left, 0},
    {"typing at the last position stays there", 3, "AB", "", 2, "CD<Enter>", "ABD", enter, 2},
    {"beyond L nothing more goes in", 2, "", "", 0, "abcdef<Enter>", "af", enter, 1},
};

TEST(EditField, Editing) {
  for (const auto& c : editing_cases) {
    HeadlessScreen h(c.script);
    auto a = run(h, c);
    EXPECT_EQ(a.result, c.result) << c;
    // `length` goes in as the field's capacity and comes back as the size of the result, so the
    // same arguments can't be reused for a second edit without setting it again.
    EXPECT_EQ(a.length, static_cast<int>(c.result.size())) << c;
    EXPECT_EQ(a.exit_key, c.exit_key) << c;
    if (c.cursor_out >= 0) {
      EXPECT_EQ(a.cursor, c.cursor_out) << c;
    }
    // Keys left over would mean the editor ended before the script's last key, for example by
    // taking an arrow as an exit.
    EXPECT_EQ(h.console.keys_left(), 0u) << c;
  }
}

TEST(EditField, ExitKeys) {
  const std::pair<const char*, KeyCode> exits[] = {
      {"<Enter>", enter},
      {"<Esc>", esc},
      {"<Tab>", tab},
      {"<S-Tab>", shift_tab},
      {"<Up>", up},
      {"<Down>", down},
      {"<PgUp>", pgup},
      {"<PgDn>", pgdn},
      {"<C-PgUp>", ctrl_pgup},
      {"<C-PgDn>", ctrl_pgdn},
      {"<C-Home>", ctrl_home},
      {"<C-End>", ctrl_end},
      {"<F1>", f(1)},
      {"<F5>", f(5)},
      {"<F10>", f(10)},
      {"<A-F10>", alt_f10},
      {"<Quit>", quit},
  };
  for (const auto& [script, key] : exits) {
    HeadlessScreen h(script);
    // The empty result and exit key 0 only fill the struct; `run` doesn't read them, and the
    // expectations below are written out.
    auto a = run(h, Case{"exit", 10, "TEXT", "", 2, script, "", 0});
    EXPECT_EQ(a.exit_key, key) << script;
    EXPECT_EQ(a.result, "TEXT") << script;
    // The cursor starts at 2, inside the text, so this shows that an exit key leaves the position
    // alone, even Ctrl-Home and Ctrl-End.
    EXPECT_EQ(a.cursor, 2) << script;
  }
}

TEST(EditField, ClickWhenTheLastPositionIsReplaced) {
  struct ClickCase {
    int length;
    std::string initial;
    std::string script;
    bool click;
  };
  // The click needs a nonblank character on the last position to be replaced, by overwriting or by
  // an insert that pushes it out. An empty or blank last position stays silent.
  const ClickCase cases[] = {
      {3, "ABC", "<Ins>X<Enter>", true},   // overwrite on the last position
      {3, "ABC", "X<Enter>", true},        // insert into a full text on the last position
      {3, "AB", "X<Enter>", false},        // the last position was empty
      {3, "AB ", "<Ins>X<Enter>", false},  // a blank was replaced
      {1, "A", "<A-E>X<Enter>", false},    // a field of one position never clicks
  };
  for (const auto& c : cases) {
    HeadlessScreen h(c.script);
    EditFieldArgs a;
    a.length = c.length;
    a.width = c.length;
    // Starting on the last position also keeps the first-key replacement away, as the cursor is
    // not 0. With a length of 1 it is 0 after all, which is why that script sends `<A-E>` before
    // the X.
    a.cursor = c.length - 1;
    a.initial = c.initial;
    auto v = h.video();
    edit_field(v, a);
    // The whole event list is compared, so a second click or any other recorded sound fails as
    // well.
    EXPECT_EQ(h.console.events(),
              c.click ? std::vector<std::string>{"click"} : std::vector<std::string>{})
        << c.initial << " " << c.script;
  }
}

TEST(EditField, ShowsTheTemplateTail) {
  // Underscores fill the positions the template doesn't reach, up to the length of 6. A '|' shows
  // as a blank between its neighbours, and a template of blanks alone counts as none.
  const std::pair<std::string, std::string> cases[] = {
      {"__/__/__", "__/__/"}, {"__|__", "__ ___"}, {"", "______"},
      {"  ", "______"},       {"(___)", "(___)_"}, {"AB-", "AB-___"},
  };
  for (const auto& [templ, shown] : cases) {
    Screen screen;
    RecordingConsole console(parse_key_script("<Enter>", quit));
    Video v{screen, console, 0};
    EditFieldArgs a;
    a.row = 3;
    a.col = 5;
    a.fg = 20;
    a.bg = 1;
    a.length = 6;
    a.width = 6;
    a.templ = templ;
    edit_field(v, a);
    ASSERT_EQ(console.seen.size(), 1u);
    EXPECT_EQ(cells(console.seen[0], 3, 5, 6), shown) << templ;
    // Foreground 20 is 16 + 4: the 16 becomes the attribute's top bit 0x80, background 1 gives
    // 0x10 and the remaining 4 is the low digit, together 0x94.
    EXPECT_EQ(console.seen[0].at(3, 5).attr, 0x94);
    // Column 11 is 5 + 6, the first cell after the field, which must stay untouched.
    EXPECT_EQ(cells(console.seen[0], 3, 11, 1), " ") << templ;
  }
}

TEST(EditField, ShowsTheTextAsItIsTyped) {
  Screen screen;
  RecordingConsole console(parse_key_script("01<Enter>", quit));
  Video v{screen, console, 0};
  EditFieldArgs a;
  a.row = 1;
  a.col = 1;
  a.length = 8;
  a.width = 8;
  a.templ = "__/__/__";
  edit_field(v, a);
  // The keys 0, 1 and Enter make three reads; `seen[1]` shows the field after the 0 and `seen[2]`
  // after the 1.
  ASSERT_EQ(console.seen.size(), 3u);
  EXPECT_EQ(cells(console.seen[1], 1, 1, 8), "0_/__/__");
  EXPECT_EQ(cells(console.seen[2], 1, 1, 8), "01/__/__");
  // The field starts in column 1 and the cursor is at position 3, so the column is 1 + 3 = 4.
  EXPECT_EQ(console.seen[2].cursor_col, 4);  // past the fixed "/"
}

TEST(EditField, CursorShapeAndVisibility) {
  struct ShapeCase {
    int snow;
    std::string script;
    CursorShape insert, overwrite;
  };
  // Insert mode shows a cursor of full height and overwrite mode only its two lowest lines. A
  // `snow` of 1 selects the shapes for 8 scan lines (0 to 7) instead of 14 (0 to 13).
  const ShapeCase cases[] = {
      {0, "<Ins><Enter>", {0, 13}, {12, 13}},
      {1, "<Ins><Enter>", {0, 7}, {6, 7}},
  };
  for (const auto& c : cases) {
    Screen screen;
    RecordingConsole console(parse_key_script(c.script, quit));
    Video v{screen, console, c.snow};
    EditFieldArgs a;
    a.row = 2;
    a.col = 3;
    a.length = 5;
    a.width = 5;
    a.initial = "AB";
    a.cursor = 1;
    edit_field(v, a);
    // The first read, of `<Ins>`, still sees insert mode, with which the editor starts; the
    // second, of `<Enter>`, sees the mode after the switch.
    ASSERT_EQ(console.seen.size(), 2u);
    EXPECT_TRUE(console.seen[0].cursor_visible);
    EXPECT_EQ(console.seen[0].cursor_shape, c.insert) << "snow " << c.snow;
    EXPECT_EQ(console.seen[1].cursor_shape, c.overwrite) << "snow " << c.snow;
    EXPECT_EQ(console.seen[0].cursor_row, 2);
    // Column 3 plus position 1.
    EXPECT_EQ(console.seen[0].cursor_col, 4);
    EXPECT_FALSE(screen.cursor_visible);  // hidden while (and after) the last key is handled
  }
}

TEST(EditField, WrapsRowsOfWidthCells) {
  Screen screen;
  RecordingConsole console(parse_key_script("<End><Enter>", quit));
  Video v{screen, console, 0};
  EditFieldArgs a;
  a.row = 5;
  a.col = 10;
  // Ten positions in rows of four take three rows, the last with two cells. Position p is at row 5
  // + p / 4 and column 10 + p % 4: position 9 gives row 7, column 11, and position 5 gives row 6,
  // column 11.
  a.length = 10;
  a.width = 4;
  a.initial = "ABCDEFGHI";
  a.cursor = 5;
  edit_field(v, a);
  // The last snapshot is taken at the read of `<Enter>`, when `<End>` has already moved the cursor
  // behind the nine characters.
  const Screen& s = console.seen.back();
  EXPECT_EQ(cells(s, 5, 10, 4), "ABCD");
  EXPECT_EQ(cells(s, 6, 10, 4), "EFGH");
  EXPECT_EQ(cells(s, 7, 10, 2), "I_");
  // This cell would be position 10, one beyond the length, so no underscore may appear even though
  // the row has room for it.
  EXPECT_EQ(cells(s, 7, 12, 1), " ");
  EXPECT_EQ(cells(s, 5, 14, 1), " ");
  EXPECT_EQ(s.cursor_row, 7);  // position 9
  EXPECT_EQ(s.cursor_col, 11);
  EXPECT_EQ(console.seen[0].cursor_row, 6);  // position 5
  EXPECT_EQ(console.seen[0].cursor_col, 11);
}

TEST(EditField, WrapsPastColumn80) {
  Screen screen;
  RecordingConsole console(parse_key_script("<End><Enter>", quit));
  Video v{screen, console, 0};
  EditFieldArgs a;
  a.row = 1;
  // From column 78 only three cells fit, so D and E go on in row 2 from column 1, not from column
  // 78. The text fills the field, so `<End>` stops on position 4, the E, and not behind it: row 2,
  // column 2.
  a.col = 78;
  a.length = 5;
  a.width = 5;
  a.initial = "ABCDE";
  a.cursor = 1;
  edit_field(v, a);
  const Screen& s = console.seen.back();
  EXPECT_EQ(cells(s, 1, 78, 3), "ABC");
  EXPECT_EQ(cells(s, 2, 1, 2), "DE");
  EXPECT_EQ(s.cursor_row, 2);
  EXPECT_EQ(s.cursor_col, 2);
}

TEST(EditField, ScrollWindow) {
  struct Step {
    std::string shown;
    int cursor_col;
  };
  struct ScrollCase {
    const char* name;
    int length, width, cursor;
    std::string initial, script;
    std::vector<Step> steps;  // one per key read
  };
  // In the first case the window starts at position 6, with the cursor at 10 in column 14. Four
  // Lefts move the cursor to position 6 while the text stands still; only the fifth pulls the
  // window to 5 and shows FGHIJ. In the second, a cursor of 8 is brought back to 7, the last
  // position, so the window starts at 3. While typing abcd in three cells, the window moves once
  // the cursor passes the third: after c it is at 3 and shows positions 1 to 3.
  const ScrollCase cases[] = {
      {"window follows the cursor right and left",
       20,
       5,
       10,
       "ABCDEFGHIJ",
       "<Left><Left><Left><Left><Left><Home><Enter>",
       {{"GHIJ_", 14},
        {"GHIJ_", 13},
        {"GHIJ_", 12},
        {"GHIJ_", 11},
        {"GHIJ_", 10},
        {"FGHIJ", 10},
        {"ABCDE", 10}}},
      {"last position shows the last W positions",
       8,
       5,
       8,
       "ABCDEFGH",
       "<Home><End><Enter>",
       {{"DEFGH", 14}, {"ABCDE", 10}, {"DEFGH", 14}}},
      {"typing scrolls",
       6,
       3,
       0,
       "",
       "abcd<Enter>",
       {{"___", 10}, {"a__", 11}, {"ab_", 12}, {"bc_", 12}, {"cd_", 12}}},
      {"W larger than L becomes L", 3, 10, 0, "AB", "<Enter>", {{"AB_ ", 10}}},
  };
  for (const auto& c : cases) {
    Screen screen;
    RecordingConsole console(parse_key_script(c.script, quit));
    Video v{screen, console, 0};
    EditFieldArgs a;
    a.row = 4;
    a.col = 10;
    a.length = c.length;
    a.width = c.width;
    a.scroll = true;
    a.cursor = c.cursor;
    a.initial = c.initial;
    edit_field(v, a);
    // There is one step for each key read, the exit key included, so a missing or extra redraw
    // state shows up here before the steps are indexed.
    ASSERT_EQ(console.seen.size(), c.steps.size()) << c.name;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const auto& st = c.steps[i];
      EXPECT_EQ(cells(console.seen[i], 4, 10, static_cast<int>(st.shown.size())), st.shown)
          << c.name << " step " << i;
      EXPECT_EQ(console.seen[i].cursor_col, st.cursor_col) << c.name << " step " << i;
      // With scrolling on, the text stays in one row, where the same width without it would wrap.
      EXPECT_EQ(console.seen[i].cursor_row, 4) << c.name << " step " << i;
    }
  }
}

// The options of the record screens: nothing typed is lost, the fixed text may be typed, and
// the text's bytes may be another code page's.
struct OptionCase {
  const char* name;
  int length;
  std::string initial;
  std::string templ;
  int cursor;
  std::string script;
  std::string result;
  // Counts only the "beep" events, so a click would not disturb the number.
  int beeps;
};

TEST(EditField, OptionsOfTheRecordScreens) {
  // A small code page: the ASCII half, "é" at 0xE9, "Г" at 0xC3 (as cp1251 and cp1252 have).
  std::array<char32_t, 256> page{};
  // Entries not set here stay 0 and so stand for no character: that is why ü, though CP437 has it,
  // is refused with a beep.
  for (int b = 0; b < 128; ++b) page[static_cast<std::size_t>(b)] = static_cast<char32_t>(b);
  page[0xE9] = U'é';
  page[0xC3] = U'Г';
  // After 12 the cursor has already passed the first fixed slash, so a typed slash there is
  // absorbed, and the date comes out the same with or without slashes. Only one is absorbed: in
  // `12//` the second is stored as text at position 3. The beep cases differ in where the key
  // falls: on a full field an insert is refused wherever the cursor is, while an overwrite is
  // refused only on the last position just typed.
  const OptionCase cases[] = {
      {"a digit too many beeps and is not taken", 5, "", "", 0, "123456<Enter>", "12345", 1},
      {"inserting into a full field beeps", 5, "12345", "", 2, "9<Enter>", "12345", 1},
      {"overwriting the last typed position beeps", 5, "", "", 0, "<Ins>123456<Enter>", "12345", 1},
      {"overwriting inside stays allowed", 5, "12345", "", 0, "<Ins><Home>9<Enter>", "92345", 0},
      {"the date typed with its slashes", 10, "", "__/__/____", 0, "12/31/1999<Enter>", "12/31/1999", 0},
      {"the date typed without them", 10, "", "__/__/____", 0, "12311999<Enter>", "12/31/1999", 0},
      {"a second slash is stored", 10, "", "__/__/____", 0, "12//<Enter>", "12//", 0},
      {"a letter of the code page typed", 10, "", "", 0, "éГx<Enter>", "\xE9\xC3x", 0},
      {"one it lacks beeps", 10, "", "", 0, "aüb<Enter>", "ab", 1},
  };
  for (const auto& c : cases) {
    HeadlessScreen h(c.script);
    EditFieldArgs a;
    a.row = 5;
    a.col = 10;
    a.length = a.width = c.length;
    a.cursor = c.cursor;
    a.initial = c.initial;
    a.templ = c.templ;
    // The editor gets only the table's address, so the table must outlive the call. It decides
    // which byte a typed letter is stored as: é as 0xE9, not as CP437's 0x82.
    a.charset = &page;
    a.refuse_when_full = true;
    a.typed_fixed_text = true;
    auto v = h.video();
    edit_field(v, a);
    EXPECT_EQ(a.result, c.result) << c.name;
    int beeps = 0;
    // The comparison yields 0 or 1, which is added up.
    for (const auto& e : h.console.events()) beeps += e == "beep";
    EXPECT_EQ(beeps, c.beeps) << c.name;
  }
  // The bytes show as the code page's characters: "Г" is no CP437 character, so its cell keeps
  // "?" with the glyph beside it; "é" is CP437's 0x82.
  HeadlessScreen h("<Enter>");
  EditFieldArgs a;
  a.row = 5;
  a.col = 10;
  a.length = a.width = 4;
  a.initial = "\xC3\xE9";
  a.charset = &page;
  auto v = h.video();
  edit_field(v, a);
  EXPECT_EQ(h.screen.at(5, 10).ch, '?');
  EXPECT_EQ(h.screen.at(5, 10).glyph, u'Г');
  EXPECT_EQ(h.screen.at(5, 11).ch, 0x82);
  // What is shown goes through CP437, but the stored bytes must come back unchanged, even where
  // the cell could only hold "?".
  EXPECT_EQ(a.result, "\xC3\xE9");
  // Without the options a letter CP437 lacks is ignored, and a full field loses its last one.
  HeadlessScreen plain("Г12345<Home>6<Enter>");
  EditFieldArgs b;
  b.length = b.width = 5;
  auto pv = plain.video();
  edit_field(pv, b);
  // 12345 fills the field; after `<Home>` the 6 goes in at position 0 and pushes the 5 out.
  EXPECT_EQ(b.result, "61234");
  EXPECT_TRUE(plain.console.events().empty());
}

}  // namespace
}  // namespace kv
