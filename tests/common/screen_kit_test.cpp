// Screen kit: roles, titles, legends, questions, inputs, menus and status indicators.
#include <gtest/gtest.h>

#include "common/screen_kit.hpp"
#include "platform/keys.hpp"
#include "support/module_fixture.hpp"

namespace kv {
namespace {

using test::ModuleFixture;
using test::role_key;

// An attribute byte holds the background in its high half and the foreground in its low half: 0x17
// is foreground 7 on background 1, and 0x4F is foreground 15 on background 4.
constexpr std::uint8_t menu_attr = 0x17, hot_attr = 0x1E, cap_attr = 0x30, rule_attr = 0x13,
                       bar_attr = 0x20, prompt_attr = 0x1B, notice_attr = 0x4F;

// Goes through say_as without a text argument, which writes m.text at the current position. Every
// role gets a row of its own, from row 2 down, so no case can overwrite the cells of another.
TEST(ScreenKit, EveryRoleWritesItsPair) {
  struct Case {
    Role role;
    std::uint8_t attr;
  } cases[] = {
      {Role::prompt, prompt_attr}, {Role::key_cap, cap_attr},   {Role::rule, rule_attr},
      {Role::selection_bar, bar_attr}, {Role::menu_text, menu_attr}, {Role::hot, hot_attr},
      {Role::marked, 0x70},        {Role::wait, 0xCF},          {Role::editor, 0x0A},
      {Role::data_field, 0x3F},    {Role::warning, 0x1C},       {Role::notice, notice_attr},
  };
  ModuleFixture f;
  int row = 2;
  for (const auto& c : cases) {
    f.m.text = "Role";
    at(f.m, row, 5);
    say_as(f.m, c.role);
    EXPECT_EQ(f.hp.text(row, 5, 4), "Role") << "row " << row;
    EXPECT_TRUE(f.hp.attrs_are(row, 5, 4, c.attr)) << "row " << row;
    EXPECT_EQ(f.m.col, 9) << "the column moves past the text";
    ++row;
  }
}

// The columns fit 40 minus half the length, rounded down, but not below 1. A length of 11 gives 40
// - 5 = 35, the same as 10, and 80 would give 0 and is held at 1. An odd title thus has its extra
// cell on the right.
TEST(ScreenKit, TitleStartColumns) {
  struct Case {
    int length;
    int col;
  } cases[] = {{10, 35}, {32, 24}, {11, 35}, {1, 40}, {2, 39}, {80, 1}, {79, 1}};
  for (const auto& c : cases) {
    ModuleFixture f;
    const std::string t(static_cast<std::size_t>(c.length), 'T');
    title(f.m, t);
    EXPECT_EQ(f.hp.text(1, c.col, c.length), t) << "length " << c.length;
    // The blank before the title shows that it does not start earlier. A title in column 1 has no
    // such cell, so the check is skipped for it.
    if (c.col > 1) {
      EXPECT_EQ(f.hp.text(1, c.col - 1, 1), " ") << "length " << c.length;
    }
    EXPECT_TRUE(f.hp.attrs_are(1, 1, 80, cap_attr)) << "length " << c.length;
    EXPECT_EQ(f.m.fg, 7);
    EXPECT_EQ(f.m.bg, 1) << "title leaves menu text colours";
  }
}

TEST(ScreenKit, ScreenFrameRuleAndLegend) {
  ModuleFixture f;
  // Differs from the 196 that the fixture starts with, so the rule can only match if new_screen
  // reads the character from the shared block.
  f.hp.shared().rule_char = 205;
  new_screen(f.m, "N o t i c e");
  EXPECT_EQ(f.hp.row_text(23), std::string(80, static_cast<char>(205)));
  EXPECT_TRUE(f.hp.attrs_are(23, 1, 80, rule_attr));
  EXPECT_EQ(f.hp.text(1, 35, 11), "N o t i c e");
  at(f.m, 25, 1);
  // The position is set once and each legend goes on where the last one ended. F10 takes columns 1
  // to 3, its text with the two trailing spaces 4 to 13, and so PgDn starts at 14.
  legend(f.m, "F10", "Continue  ");
  legend(f.m, "PgDn", "More  ");
  EXPECT_EQ(f.hp.trimmed_row(25), "F10Continue  PgDnMore");
  EXPECT_TRUE(f.hp.attrs_are(25, 1, 3, cap_attr));
  EXPECT_TRUE(f.hp.attrs_are(25, 4, 10, hot_attr));
  EXPECT_TRUE(f.hp.attrs_are(25, 14, 4, cap_attr));
}

TEST(ScreenKit, BeepOnlyWithSound) {
  ModuleFixture f;
  beep(f.m);
  // The first beep sounds with the fixture's own setting and the second must stay silent, which
  // leaves one event.
  f.hp.shared().sound_on = 0;
  beep(f.m);
  EXPECT_EQ(f.hp.count_events("beep"), 1);
}

TEST(ScreenKit, AskYesNo) {
  struct Case {
    const char* default_answer;
    const char* keys;
    const char* answer;
    int beeps;
  } cases[] = {
      {"", "<Enter>y", "Y", 1},      // an empty default refuses Enter
      {"N", "<Enter>", "N", 0},      // Enter takes the default
      {"Y", "<F10>", "Y", 0},        // F10 confirms like Enter
      {"Y", "xq5n", "N", 3},         // anything but Y or N beeps
      {"", "<Esc>", "\x1b", 0},      // Esc returns at once
      {"N", "<Down>Y", "Y", 1},      // an extended key is no answer
  };
  for (const auto& c : cases) {
    ModuleFixture f(c.keys);
    at(f.m, 10, 5);
    // The question is drawn in whatever colours are current, so they are chosen here to be
    // recognised in the check below.
    set_colours(f.m, Role::hot);
    EXPECT_EQ(ask_yes_no(f.m, c.default_answer), c.answer) << c.keys;
    EXPECT_EQ(f.hp.count_events("beep"), c.beeps) << c.keys;
    EXPECT_EQ(f.hp.text(10, 5, 8), "[Y/N] : ");
    // Esc returns its own code but leaves the default standing in the answer cell; any other way
    // out shows the answer itself. The question fills 8 cells from column 5, which puts the answer
    // in column 13.
    const std::string shown = std::string(c.answer) == "\x1b" ? std::string(c.default_answer) : c.answer;
    EXPECT_EQ(f.hp.text(10, 13, 1), shown.empty() ? " " : shown) << c.keys;
    EXPECT_TRUE(f.hp.attrs_are(10, 5, 8, hot_attr)) << c.keys;
    EXPECT_FALSE(f.hp.platform().screen.cursor_visible) << c.keys;
  }
}

// F10 is reported as "\r", so callers need to tell just two results apart: go on, or Esc. In the
// last case five keys are read and dropped before Esc counts.
TEST(ScreenKit, PressEnterEndsOnEnterEscF10Only) {
  struct Case {
    const char* keys;
    const char* result;
  } cases[] = {{"<Enter>", "\r"}, {"<Esc>", "\x1b"}, {"<F10>", "\r"}, {"ab<Down><F2> <Esc>", "\x1b"}};
  for (const auto& c : cases) {
    ModuleFixture f(c.keys);
    at(f.m, 25, 1);
    EXPECT_EQ(press_enter(f.m), c.result) << c.keys;
    // An empty script proves that the ignored keys were really read and did not end the wait
    // early.
    EXPECT_EQ(f.hp.console().keys_left(), 0u) << c.keys;
    EXPECT_EQ(f.hp.count_events("beep"), 0) << "other keys are ignored silently";
    EXPECT_EQ(f.hp.text(25, 1, 23), "Press Enter to Continue");
    EXPECT_TRUE(f.hp.attrs_are(25, 1, 23, hot_attr));
  }
}

// Typing over an untouched field replaces its text, but a cursor movement such as End turns the
// first key into an ordinary insertion: "OLD" becomes "OLDZ". Left and Right at the edges stay in
// the field, whereas Tab and Up end it and hand the key to the caller.
TEST(ScreenKit, InputTextEditing) {
  struct Case {
    const char* keys;
    const char* text;
    const char* key;
  } cases[] = {
      {"X<Enter>", "X", "\r"},                // the first key replaces the initial text
      {"<Left>AB<Enter>", "AB", "\r"},        // Left at the start stays in the field
      {"<End><Right>Z<Enter>", "OLDZ", "\r"}, // Right at the end stays in the field
      {"<Tab>", "OLD", "\t"},                 // other exit keys return
  };
  for (const auto& c : cases) {
    ModuleFixture f(c.keys);
    at(f.m, 6, 20);
    // These colours differ from the menu text colours, so the checks can tell the colours used for
    // editing from those put back afterwards.
    set_colours(f.m, Role::notice);
    const InputResult r = input_text(f.m, 5, "OLD");
    EXPECT_EQ(r.text, c.text) << c.keys;
    EXPECT_EQ(f.m.last_key, r.key);
    EXPECT_EQ(f.hp.text(6, 20, static_cast<int>(r.text.size())), r.text) << c.keys;
    // Checks 5 cells although the texts are shorter: the whole field width is coloured, not just
    // the part that holds text.
    EXPECT_TRUE(f.hp.attrs_are(6, 20, 5, menu_attr)) << "input_text edits in menu text colours";
    EXPECT_EQ(f.m.fg, 15) << "the current colours are put back";
  }
  ModuleFixture up("<Up>");
  EXPECT_EQ(input_text(up.m, 5, "OLD").key, keys::key_string(keys::up));
}

// Tab is refused with a beep, and the "AB" typed before it is dropped. The field starts over with
// "OLD", which C then replaces, so the result is "C" and neither "ABC" nor "OLDC".
TEST(ScreenKit, InputTextConfirmedRestartsOnOtherKeys) {
  ModuleFixture f("AB<Tab>C<Enter>");
  at(f.m, 6, 1);
  const InputResult r = input_text_confirmed(f.m, 4, "OLD");
  EXPECT_EQ(r.text, "C") << "after the refused key the field starts again from its initial text";
  EXPECT_EQ(f.hp.count_events("beep"), 1);
}

TEST(ScreenKit, InputTemplatedUsesSettingsOnce) {
  // Serves two inputs in turn: six digits for the template, where the slashes are stepped over,
  // then a single character for the scrolling field.
  ModuleFixture f("010290<Enter>0<Enter>");
  at(f.m, 7, 3);
  set_colours(f.m, Role::data_field);
  EXPECT_EQ(input_templated(f.m, 8, "__/__/__").text, "01/02/90");
  // Unlike input_text, the templated input edits in the current colours instead of changing to
  // those of menu text.
  EXPECT_TRUE(f.hp.attrs_are(7, 3, 8, 0x3F));
  // Width and scrolling are set just before the call they are meant for, because that call resets
  // both. Settings that lasted would narrow every later field.
  f.m.field_width = 3;
  f.m.field_scroll = true;
  input_templated(f.m, 10, "", "ABCDEFGHIJ");
  EXPECT_EQ(f.m.field_width, 0) << "settings apply to one use only";
  EXPECT_FALSE(f.m.field_scroll);
  // The date filled columns 3 to 10. The window covers columns 3 to 5, so columns 6 to 8 must
  // still hold the "02/" of "01/02/90".
  EXPECT_EQ(f.hp.text(7, 6, 3), "02/") << "a 3-cell scrolling window leaves the cells beyond it";
}

TEST(ScreenKit, InputTextReentryKeepsWhatWasTyped) {
  // Left at the start re-enters the field: the first key replaces the initial text only while
  // nothing was typed.
  struct Case {
    const char* keys;
    const char* want;
  } cases[] = {
      {"Hello<Home><Left>X<Enter>", "XHello"},
      {"<Left>X<Enter>", "X"},
      {"<Left><Left>X<Enter>", "X"},
      {"ab<Left><Left><Left>c<Enter>", "cab"},
  };
  // In the first case Hello replaces OLD, Home goes to the start and Left re-enters the field, so
  // X is inserted before the typed text. In the last case two Lefts reach the start and the third
  // re-enters, which gives "cab". With nothing typed, X still replaces OLD, however often Left was
  // pressed.
  for (const auto& c : cases) {
    ModuleFixture f(c.keys);
    at(f.m, 6, 20);
    EXPECT_EQ(input_text(f.m, 8, "OLD").text, c.want) << c.keys;
  }
}

TEST(ScreenKit, AbandonQuestion) {
  // Unsaved changes, answer N: rows 24 and 25, position and colours come back.
  ModuleFixture f("<Quit>nX<Enter>");
  f.m.unsaved_changes = true;
  at(f.m, 24, 1);
  // Both rows get known text and colours before the question, since it blanks row 24 and writes
  // over row 25.
  say_as(f.m, Role::prompt, "row 24 prompt");
  at(f.m, 25, 1);
  legend(f.m, "F1", "Help  ");
  at(f.m, 6, 10);
  set_colours(f.m, Role::data_field);
  const InputResult r = input_text(f.m, 3, "AB");
  EXPECT_EQ(r.text, "X") << "the field is edited again after the question";
  EXPECT_EQ(f.hp.trimmed_row(24), "row 24 prompt");
  EXPECT_TRUE(f.hp.attrs_are(24, 1, 13, prompt_attr));
  EXPECT_EQ(f.hp.trimmed_row(25), "F1Help");
  EXPECT_EQ(f.m.fg, 15);
  EXPECT_EQ(f.m.bg, 3);
  EXPECT_EQ(f.m.row, 6);
  EXPECT_EQ(f.m.col, 10);
  // The question takes an answer of its own in the middle of an input, so the length of the
  // interrupted field has to come back along with its position and colours.
  EXPECT_EQ(f.m.field_length, 3);
}

TEST(ScreenKit, AbandonQuestionTextAndLeaving) {
  ModuleFixture f("<Quit>y");
  f.hp.make_program('C', "KV/kvmenu");
  f.m.unsaved_changes = true;
  at(f.m, 6, 10);
  try {
    input_text(f.m, 3, "AB");
    FAIL() << "Y must leave the module";
  } catch (const ExitProgram& e) {
    EXPECT_EQ(e.status, 0);
  }
  EXPECT_EQ(f.hp.events(), std::vector<std::string>{"start KVMENU"});

  // The question itself, seen before the answer.
  ModuleFixture q("<Quit>");
  q.m.unsaved_changes = true;
  at(q.m, 24, 1);
  say_as(q.m, Role::prompt, "prompt");
  at(q.m, 6, 10);
  EXPECT_THROW(input_text(q.m, 3, "AB"), ScriptExhausted);
  EXPECT_EQ(q.hp.trimmed_row(25), "Are you sure you want to lose all changes [Y/N] :");
  // The wording with its trailing space is 42 cells long; the "[Y/N] : " of ask_yes_no follows
  // from column 43.
  EXPECT_TRUE(q.hp.attrs_are(25, 1, 42, hot_attr));
  EXPECT_EQ(q.hp.trimmed_row(24), "") << "row 24 is blanked";
}

TEST(ScreenKit, QuitWithoutChangesLeavesAtOnce) {
  // No answer is scripted. A question asked without need would therefore end in ScriptExhausted
  // instead of ExitProgram.
  ModuleFixture f("<Quit>");
  f.hp.make_program('C', "KV/kvmenu");
  Menu menu;
  menu.item_count = 3;
  menu.flags = menu_flag::options_menu;
  menu.hot_letters = "ABC";
  EXPECT_THROW(menu_select(f.m, menu), ExitProgram);
  EXPECT_EQ(f.hp.events(), std::vector<std::string>{"start KVMENU"});
  EXPECT_NE(f.hp.row_text(1).find("L o a d i n g   M a i n   M e n u"), std::string::npos);
}

TEST(ScreenKit, StringHelpers) {
  EXPECT_EQ(first_letter_upper("yes"), "Y");
  EXPECT_EQ(first_letter_upper("N"), "N");
  EXPECT_EQ(first_letter_upper(""), "");
  // An extended key passes through unchanged, so a caller can fold the case of any key it has read
  // and still compare it with a key code afterwards.
  const std::string ext = keys::key_string(keys::f(3));
  EXPECT_EQ(first_letter_upper(ext), ext);
  EXPECT_EQ(trim_right("  ab \t "), "  ab");
  EXPECT_EQ(trim_left(" \t ab  "), "ab  ");
  EXPECT_EQ(trim_right("    "), "");
  EXPECT_EQ(trim_left("    "), "");
  EXPECT_EQ(upper("abZ9"), "ABZ9");
  EXPECT_EQ(lower("ABz9"), "abz9");
  // A space or a hyphen starts a new word, but an apostrophe or a digit does not: hence
  // "Mc-Donald", but "O'neil" and "3rd".
  EXPECT_EQ(capitalise("o'neil mc-donald 3rd"), "O'neil Mc-Donald 3rd");
}

// Writes N menu items in column 10 from row 3 and runs menu_select with the given flags.
struct MenuRun {
  // The fixture must be declared before the menu part is used: the constructor writes the items
  // through f.m, and members are built in the order of their declaration.
  ModuleFixture f;
  Menu menu;
  // Sets the items up but does not run the menu, so a test can still change widths, letters or
  // settings before it calls run. The current argument has an effect just when the flags include
  // keep_current.
  MenuRun(int n, int flags, std::string_view script, int current = 0) : f(script) {
    menu.item_count = n;
    menu.first_row = 3;
    menu.first_col = 10;
    menu.flags = flags;
    menu.current_item = current;
    // Item i stands in row 3 + i, so the second item, where most of these tests move the bar, is
    // in row 4. Descriptions are numbered from 1, like choice_number.
    for (int i = 0; i < n; ++i) {
      at(f.m, 3 + i, 10);
      menu_item(f.m, "Item " + std::string(1, static_cast<char>('a' + i)));
      menu.item_description.push_back("Description " + std::to_string(i + 1));
    }
  }
  void run() { menu_select(f.m, menu); }
};

// The bar is two cells wider than the digits of the item count: 9 items give 3, while 10 and 12
// give 4. A width of the caller's own replaces that, except with letter_result and hot_letters
// together, where the bar is 3 cells wide whatever bar_width says.
TEST(MenuSelect, BarWidth) {
  struct Case {
    int n;
    int flags;
    int bar_width;
    int expected;
  } cases[] = {{12, 0, 0, 4}, {9, 0, 0, 3}, {10, 0, 0, 4}, {12, menu_flag::own_bar_width, 7, 7},
               {12, menu_flag::letter_result | menu_flag::hot_letters | menu_flag::own_bar_width, 7, 3}};
  for (const auto& c : cases) {
    // Down puts the bar on item 2, and the script then ends, so the menu is caught with its
    // highlight still on.
    MenuRun r(c.n, c.flags, "<Down>");
    r.menu.bar_width = c.bar_width;
    r.menu.hot_letters = std::string("ABCDEFGHIJKL").substr(0, static_cast<std::size_t>(c.n));
    EXPECT_THROW(r.run(), ScriptExhausted);
    EXPECT_TRUE(r.f.hp.attrs_are(4, 10, c.expected, bar_attr)) << "n " << c.n << " flags " << c.flags;
    // The cell just past the bar must have another colour; without this check a bar that is too
    // wide would pass.
    EXPECT_NE(r.f.hp.attr(4, 10 + c.expected), bar_attr) << "n " << c.n << " flags " << c.flags;
    EXPECT_NE(r.f.hp.attr(3, 10), bar_attr) << "the bar left item 1";
  }
}

TEST(MenuSelect, Navigation) {
  ModuleFixture probe;
  const SharedBlock& s = probe.hp.shared();
  // The keys for these roles are taken from the shared block, so the test asks a fixture for them
  // instead of naming fixed keys.
  const std::string tab = role_key(s, key_role::next_field), back = role_key(s, key_role::previous_field);
  const std::string first = role_key(s, key_role::first_item), last = role_key(s, key_role::last_item);
  struct Case {
    int n;
    int start;
    std::string keys;
    int chosen;
  } cases[] = {
      {12, 11, "<Down>", 1},       {12, 0, "<Up>", 12},        {12, 3, " ", 5},
      {12, 11, tab, 1},            {12, 0, tab, 6},            {12, 9, tab, 12},
      {12, 1, back, 1},            {12, 0, back, 12},          {12, 8, back, 4},
      {12, 5, first, 1},           {12, 5, last, 12},          {12, 4, "0123456789", 5},
      {12, 4, "<Left><Right>", 5}, {3, 1, "<Down><Down>", 1},
  };
  // Starts count from 0, choices from 1. Down, Up and space move by one and wrap. The field keys
  // move by five but stop at the ends: from 9 the next step of 14 is held at 11, item 12, and from
  // 8 the step back reaches 3, item 4. Pressed on an end item, they wrap too: from 11 to item 1,
  // and from 0 back to item 12. Digits, Left and Right change nothing here.
  for (const auto& c : cases) {
    MenuRun r(c.n, menu_flag::keep_current | menu_flag::no_descriptions, c.keys + "<Enter>", c.start);
    r.run();
    EXPECT_EQ(r.menu.choice_number, c.chosen) << "from " << c.start << " keys " << c.keys;
    EXPECT_EQ(r.menu.current_item, c.chosen - 1);
    // The text is made by number_text, which puts a space before the digits, so a caller that
    // compares it must expect " 2" and not "2".
    EXPECT_EQ(r.menu.choice_text, number_text(c.chosen));
    EXPECT_EQ(r.f.hp.count_events("beep"), 0);
  }
}

TEST(MenuSelect, StartsAtZeroWithoutFlag8) {
  // Item 4 is asked for, but without keep_current the request is ignored and Enter takes the first
  // item.
  MenuRun r(5, 0, "<Enter>", 3);
  r.run();
  EXPECT_EQ(r.menu.choice_number, 1);
}

TEST(MenuSelect, EnterAndEscTakeTheHighlightOff) {
  MenuRun r(4, menu_flag::keep_current, "<Down><Enter>", 0);
  r.run();
  EXPECT_EQ(r.menu.choice_number, 2);
  EXPECT_EQ(r.menu.choice_text, " 2");
  EXPECT_TRUE(r.f.hp.attrs_are(4, 10, 3, hot_attr)) << "plain state: first cells in hot colours";
  MenuRun e(4, 0, "<Down><Esc>");
  e.run();
  // Esc is told from a choice by number 0 and an empty text, even though the bar had already moved
  // to item 2.
  EXPECT_EQ(e.menu.choice_number, 0);
  EXPECT_EQ(e.menu.choice_text, "");
  EXPECT_EQ(e.f.m.last_key, "\x1b");
  EXPECT_FALSE(e.f.hp.attrs_are(4, 10, 3, bar_attr));
}

TEST(MenuSelect, HotLetters) {
  MenuRun s(4, menu_flag::hot_menu, "s");
  // The position of the letter in this string is the item number: s is folded to S, found in
  // second place, and chosen at once without Enter. The choice text is then the letter, not the
  // number.
  s.menu.hot_letters = "CSDE";
  s.run();
  EXPECT_EQ(s.menu.choice_number, 2);
  EXPECT_EQ(s.menu.choice_text, "S");
  EXPECT_EQ(s.menu.current_item, 1);

  MenuRun x(4, menu_flag::hot_menu, "x5<Esc>");
  x.menu.hot_letters = "CSDE";
  x.run();
  EXPECT_EQ(x.menu.choice_number, 0) << "x is not a hot letter";
  EXPECT_EQ(x.menu.current_item, 0);
  // Keys that match nothing are passed over without a beep, and the bar stays where it was.
  EXPECT_EQ(x.f.hp.count_events("beep"), 0);

  // Flag 512 plain state keeps the hot letter's colour when the bar moves on.
  MenuRun d(4, menu_flag::hot_menu, "<Down>");
  d.menu.hot_letters = "CSDE";
  EXPECT_THROW(d.run(), ScriptExhausted);
  EXPECT_EQ(d.f.hp.attr(3, 10), hot_attr);
  // With hot letters just the first cell keeps the hot colour and the next two go back to menu
  // text. In a menu without them, all three cells are left hot.
  EXPECT_TRUE(d.f.hp.attrs_are(3, 11, 2, menu_attr));

  MenuRun f10(4, menu_flag::hot_menu, "<Down><F10>");
  f10.menu.hot_letters = "CSDE";
  f10.run();
  EXPECT_EQ(f10.menu.choice_number, 2) << "F10 counts as Enter";
}

TEST(MenuSelect, LetterResultAndEndingKeys) {
  // The letter q is not among the hot letters but ends the menu all the same. The number 0 with a
  // text that is not empty tells the caller that a letter was typed rather than an item chosen.
  MenuRun lr(3, menu_flag::definition_picker, "q");
  lr.menu.hot_letters = "ABC";
  lr.run();
  EXPECT_EQ(lr.menu.choice_number, 0);
  EXPECT_EQ(lr.menu.choice_text, "Q") << "flag 32 returns the letter itself";

  MenuRun en(3, menu_flag::definition_picker, "<Down><Enter>");
  en.menu.hot_letters = "ABC";
  en.run();
  EXPECT_EQ(en.menu.choice_number, 2);
  EXPECT_TRUE(en.f.hp.attrs_are(4, 10, 3, bar_attr)) << "flag 32: Enter keeps the highlight";

  // These keys end the picker with number 0 and no text, so the caller has to look at the last key
  // to learn what was asked for.
  for (const char* key : {"<F3>", "<PgDn>", "<PgUp>", "<F1>"}) {
    MenuRun fk(3, menu_flag::definition_picker, key);
    fk.menu.hot_letters = "ABC";
    fk.run();
    EXPECT_EQ(fk.menu.choice_number, 0) << key;
    EXPECT_EQ(fk.menu.choice_text, "") << key;
  }
  MenuRun f3(3, menu_flag::function_keys_end, "<F3>");
  f3.run();
  EXPECT_EQ(f3.f.m.last_key, keys::key_string(keys::f(3)));
  MenuRun f10(3, menu_flag::function_keys_end, "<F10>");
  f10.run();
  EXPECT_EQ(f10.menu.choice_number, 0) << "without 512 the flag-1 test comes before F10 as Enter";
  // Without the flag F10 counts as Enter and takes the item under the bar, which is the opposite
  // of the case just above.
  MenuRun f10b(3, 0, "<Down><F10>");
  f10b.run();
  EXPECT_EQ(f10b.menu.choice_number, 2);

  // The digit is ignored and the letter ends the menu. It is kept in upper case, so callers
  // compare with "K".
  MenuRun le(3, menu_flag::letters_end, "5k");
  le.run();
  EXPECT_EQ(le.menu.choice_number, 0);
  EXPECT_EQ(le.f.m.last_key, "K");
}

TEST(MenuSelect, GridList) {
  ModuleFixture probe;
  const std::string row_end = role_key(probe.hp.shared(), key_role::row_end);
  const std::string row_start = role_key(probe.hp.shared(), key_role::row_start);
  // 10 items in columns of 4: column 0 items 0-3, column 1 items 4-7, column 2 items 8-9.
  struct Case {
    int start;
    std::string keys;
    int chosen;
  } cases[] = {{1, "<Right>", 6}, {9, "<Right>", 10}, {5, "<Left>", 2}, {1, "<Left>", 2},
               {1, row_end, 10},  {3, row_end, 8},  {9, row_start, 2}, {6, "<Down>", 8}};
  for (const auto& c : cases) {
    MenuRun r(10, menu_flag::grid | menu_flag::keep_current | menu_flag::no_descriptions, c.keys + "<Enter>",
              c.start);
    r.menu.rows_per_column = 4;
    r.menu.col_step = 20;
    r.run();
    EXPECT_EQ(r.menu.choice_number, c.chosen) << "from " << c.start << " keys " << c.keys;
  }
  // The grid list sum: letters and function keys end it.
  MenuRun g(10, menu_flag::grid_list, "<Right>m", 0);
  g.menu.rows_per_column = 4;
  // A column step of 20 puts the second column at 10 + 20 = 30. The items themselves were all
  // written in column 10, so these checks can rely on positions and colours but not on text.
  g.menu.col_step = 20;
  g.menu.bar_width = 12;
  g.run();
  EXPECT_EQ(g.f.m.last_key, "M");
  // The letter ends the list but leaves current_item on index 4, where Right had put it, so the
  // caller still knows which entry was selected.
  EXPECT_EQ(g.menu.current_item, 4);
  EXPECT_FALSE(g.f.hp.attrs_are(3, 30, 12, bar_attr)) << "highlight taken off";
}

TEST(MenuSelect, DescriptionsAndEcho) {
  MenuRun d(3, menu_flag::described_menu, "<Down>");
  d.menu.hot_letters = "ABC";
  EXPECT_THROW(d.run(), ScriptExhausted);
  EXPECT_EQ(d.f.hp.trimmed_row(24), "Description 2");
  EXPECT_TRUE(d.f.hp.attrs_are(24, 1, 80, prompt_attr));

  MenuRun off(3, menu_flag::described_menu, "<Down>");
  // The setting in the shared block overrides the menu's own flags: row 24 stays empty although
  // the menu brings descriptions.
  off.f.hp.shared().show_descriptions = 0;
  EXPECT_THROW(off.run(), ScriptExhausted);
  EXPECT_EQ(off.f.hp.trimmed_row(24), "");

  MenuRun h(3, menu_flag::hot_menu, "<Down>");
  h.menu.hot_letters = "ABC";
  EXPECT_THROW(h.run(), ScriptExhausted);
  EXPECT_EQ(h.f.hp.trimmed_row(24), "") << "flag 64: no descriptions";

  MenuRun e(3, menu_flag::echo_position | menu_flag::echo_prompt, "<Down>");
  e.menu.echo_row = 20;
  e.menu.echo_col = 5;
  e.menu.echo_prompt = "Choose  ";
  EXPECT_THROW(e.run(), ScriptExhausted);
  EXPECT_EQ(e.f.hp.text(20, 5, 8), "Choose  ");
  // The prompt takes 8 cells, and the 3 after it belong to the echo as well, so 11 cells are in
  // menu text colours.
  EXPECT_TRUE(e.f.hp.attrs_are(20, 5, 11, menu_attr));
}

TEST(ScreenKit, StatusIndicators) {
  // A lock change written after a key takes effect by the time that key has been read, so each
  // read below brings in the next change.
  ModuleFixture f("a<CapsOn>b<NumOn>c<CapsOff>");
  f.hp.shared().rule_char = 196;
  // The indicators share row 23 with the rule. It is drawn first because an indicator that goes
  // off must give its cells back to it.
  rule(f.m);
  const std::string rule4(4, static_cast<char>(196));
  show_status_indicators(f.m, false);
  EXPECT_EQ(f.hp.text(23, 68, 4), rule4);
  read_key_string(f.m);
  // The second argument stands for insert mode. CAPS has columns 68 to 71, NUM 73 to 75 and INS 77
  // to 79, and each of them goes on and off independently of the others.
  show_status_indicators(f.m, true);
  EXPECT_EQ(f.hp.text(23, 68, 4), "CAPS");
  EXPECT_TRUE(f.hp.attrs_are(23, 68, 4, cap_attr));
  EXPECT_EQ(f.hp.text(23, 77, 3), "INS");
  EXPECT_EQ(f.hp.text(23, 73, 3), rule4.substr(0, 3));
  read_key_string(f.m);
  // Only changed states are written: scribble over CAPS and see it stays.
  f.hp.platform().screen.at(23, 68).ch = 'X';
  show_status_indicators(f.m, true);
  EXPECT_EQ(f.hp.text(23, 68, 4), "XAPS");
  EXPECT_EQ(f.hp.text(23, 73, 3), "NUM");
  read_key_string(f.m);
  // Caps lock and insert go off in the same call, and both places must show the rule again in its
  // own character and colours.
  show_status_indicators(f.m, false);
  EXPECT_EQ(f.hp.text(23, 68, 4), rule4);
  EXPECT_TRUE(f.hp.attrs_are(23, 68, 4, rule_attr));
  EXPECT_EQ(f.hp.text(23, 77, 3), rule4.substr(0, 3));

  ModuleFixture g("a<CapsOn>");
  // The setting silences the lock indicators but not INS. No rule was drawn in this fixture, so
  // the unused CAPS cells are expected to be spaces.
  g.hp.shared().show_status = 0;
  read_key_string(g.m);
  show_status_indicators(g.m, true);
  EXPECT_EQ(g.hp.text(23, 68, 4), std::string(4, ' ')) << "only INS without show_status";
  EXPECT_EQ(g.hp.text(23, 77, 3), "INS");
}

}  // namespace
}  // namespace kv
