// The options menu, the definition screen with its ranges and sizes, the field options screen,
// and the designer from the menu to the saved file.
#include <gtest/gtest.h>

#include "common/screen_kit.hpp"
#include "label/field_options.hpp"
#include "label/label_designer.hpp"
#include "label_fixture.hpp"
#include "platform/headless_console.hpp"
#include "support/module_fixture.hpp"

namespace kv {
namespace {

using test::item;
using test::line;
using test::times;

// Runs the label screens on scripted keys against a headless console, so the tests can check
// screen text, attributes, beeps, the label and the files written. The designer is built on the
// fixture's module, so `fx` has to stay declared before `d`. Label, usage counts, cursor and beep
// count live as long as the instance: a second run starts the screen again on whatever the first
// one left behind, and cases that must not influence each other build their own instance.
struct Screens {
  test::ModuleFixture fx;
  LabelDesigner d{fx.m};

  Screens() {
    // Items name their field by its number in this table, 1 (NAME) to 6 (AMOUNT), so it has to be
    // in the shared block before a screen looks up a name or type.
    test::use_label_fields(fx.hp.shared());
    fx.hp.make_program('C', "KV/kvmenu");
  }
  // Runs `screen` on `keys`; true when it returned before the keys ran out.
  template <class F>
  bool run(const std::string& keys, F screen) {
    // An empty script stops a screen at its first wait for a key, which leaves the freshly drawn
    // screen to be inspected. ExitProgram is not caught here, so tests that leave the module call
    // the designer themselves.
    fx.keys(keys);
    try {
      screen(d);
      return true;
    } catch (const ScriptExhausted&) {
      return false;
    }
  }
  int beeps() const { return fx.hp.count_events("beep"); }
  LabelItem& add(int row, int column, int field, int width = 5) {
    // Going through add_label_item keeps `usage` in step with the items. The new item is taken to
    // be the last one, at the 1-based index item_count.
    add_label_item(d.label, d.usage, LabelItem{row, column, field, label_just::suppress, width, 0, "N", ""});
    return item(d.label, d.label.item_count);
  }
  std::string file(const char* name) {
    return test::read_host_file(fx.hp.drive_dir('C') / "DATA" / name);
  }
};

TEST(LabelOptions, MenuAndEscToTheMainMenu) {
  Screens s;
  EXPECT_FALSE(s.run("", label_designer));
  EXPECT_EQ(s.fx.hp.text(1, 23, 35), "M a i l   L a b e l   O p t i o n s");
  EXPECT_EQ(s.fx.hp.text(6, 25, 24), "Create/Edit a Mail Label");
  EXPECT_EQ(s.fx.hp.text(8, 25, 18), "Erase a Mail Label");
  EXPECT_EQ(s.fx.hp.text(24, 1, 27), "Create or Edit a Mail Label");
  EXPECT_EQ(s.fx.hp.text(25, 1, 12), "EscMain Menu");
  // The bar is 25 columns wide, one more than the 24 characters of the menu text.
  EXPECT_TRUE(s.fx.hp.attrs_are(6, 25, 25, role_attribute(s.fx.hp.shared(), Role::selection_bar)));
  s.fx.keys("<Esc>");
  // Esc leaves the module by exception instead of returning, hence the direct call in place of
  // run().
  EXPECT_THROW(label_designer(s.d), ExitProgram);
  EXPECT_EQ(s.fx.hp.count_events("start KVMENU"), 1);
}

TEST(LabelDefinitionScreen, NewLabelDefaultsOnTheScreen) {
  Screens s;
  EXPECT_FALSE(s.run("", edit_label_definition));
  EXPECT_EQ(s.fx.hp.text(1, 25, 31), "L a b e l   D e f i n i t i o n");
  EXPECT_EQ(s.fx.hp.text(4, 1, 26), "Enter Label Description : ");
  // The value starts at column 66, so these 66 columns end with the first digit of the default
  // width, 30.
  EXPECT_EQ(s.fx.hp.text(6, 1, 66), "Label width (columns)                                  [10-78] : 3");
  const std::pair<int, const char*> values[] = {{6, "30"}, {7, "5"}, {8, "1"}, {9, "5"},
                                                {10, "1"}, {11, "1"}, {12, "0"}, {13, "1"}};
  // Compares just as many characters as the expected value has: for "30" two of the three columns
  // read, for "5" one.
  for (auto [row, v] : values) EXPECT_EQ(s.fx.hp.text(row, 66, 3).substr(0, std::string(v).size()), v) << row;
  EXPECT_EQ(s.fx.hp.trimmed_row(24), "Enter description for this Mail Label format");
  EXPECT_EQ(s.fx.hp.trimmed_row(25), "F10Continue  F9Change ID  F1Pre-defined Mail Label Sizes");
  const SharedBlock& sh = s.fx.hp.shared();
  EXPECT_TRUE(s.fx.hp.attrs_are(4, 1, 25, role_attribute(sh, Role::selection_bar)));
  EXPECT_TRUE(s.fx.hp.attrs_are(6, 66, 2, role_attribute(sh, Role::data_field)));
  EXPECT_TRUE(s.fx.hp.attrs_are(6, 1, 64, role_attribute(sh, Role::menu_text)));
  // The next field: its label in the bar over 64 columns, its help line.
  EXPECT_FALSE(s.run("<Enter>", edit_label_definition));
  EXPECT_TRUE(s.fx.hp.attrs_are(6, 1, 64, role_attribute(sh, Role::selection_bar)));
  EXPECT_EQ(s.fx.hp.trimmed_row(24), "Enter width for Label");
}

TEST(LabelDefinitionScreen, RangesOfEveryValue) {
  struct Case {
    int field;  // 1 = width .. 8 = copies
    const char* entry;
    int value;  // after the entry and Esc
    int beeps;
  } cases[] = {
      {1, "79", 30, 1}, {1, "78", 78, 0}, {1, "9", 30, 1},    {1, "10", 10, 0},
      {2, "0", 5, 1},   {2, "21", 5, 1},  {2, "20", 20, 0},   {3, "0", 1, 1},
      {3, "7", 1, 1},   {3, "6", 6, 0},   {4, "0", 5, 1},     {4, "20", 20, 0},
      {5, "16", 1, 1},  {5, "0", 0, 0},   {6, "41", 1, 1},    {6, "40", 40, 0},
      {7, "99", 99, 0}, {8, "0", 1, 1},   {8, "999", 999, 0}, {8, "7.6", 8, 0},
      {1, "", 30, 0},   // an empty answer keeps the value
  };
  for (const Case& c : cases) {
    Screens s;
    // The screen opens on the description, so `field` times Down reaches the field: case {3, "7"}
    // becomes three Downs, 7, Enter, Esc. The empty entry is sent as key 127, since sending
    // nothing would not test an emptied answer.
    const std::string keys = times(c.field, "<Down>") + (*c.entry ? std::string(c.entry) : "<#127>") + "<Enter><Esc>";
    EXPECT_TRUE(s.run(keys, edit_label_definition)) << c.field << " " << c.entry;
    // The unused 0 in front lets the 1-based field number index the array directly; the order must
    // stay that of the fields on the screen.
    const int values[] = {0, s.d.label.width, s.d.label.height, s.d.label.across,
                          s.d.label.columns_between, s.d.label.lines_between,
                          s.d.label.first_column, s.d.label.page_eject, s.d.label.copies};
    EXPECT_EQ(values[c.field], c.value) << c.field << " " << c.entry;
    EXPECT_EQ(s.beeps(), c.beeps) << c.field << " " << c.entry;
  }
}

TEST(LabelDefinitionScreen, MovingAroundAndLeaving) {
  Screens s;
  // Up from the description is the copies field; Down from copies the description again.
  EXPECT_TRUE(s.run("<Up>5<Enter>Shipping<Up>12<Esc>", edit_label_definition));
  EXPECT_EQ(s.d.label.copies, 12);  // Esc keeps what was entered, like F10
  EXPECT_EQ(s.d.label.description, "Shipping");
  EXPECT_EQ(s.fx.hp.text(13, 66, 5), "12   ");
}

TEST(LabelDefinitionScreen, PredefinedSizesSetOnlyTheirFourValues) {
  Screens s;
  EXPECT_FALSE(s.run("<F1>", edit_label_definition));
  const std::string title = "P r e - d e f i n e d   L a b e l   S i z e s ";
  // The title is 46 characters long with its trailing blank, and that blank counts when it is
  // centred; the 47th column read must be empty.
  EXPECT_EQ(s.fx.hp.text(1, centred_start_column(static_cast<int>(title.size())), 47), title + " ");
  EXPECT_EQ(s.fx.hp.text(6, 25, 37), "A.. 3 2/10 in. x  11/12 in. Cheshire ");
  EXPECT_EQ(s.fx.hp.text(12, 25, 37), "D.. 5 2/10 in. x  2 15/16 in.        ");

  struct Case {
    const char* letter;
    int width, height;
  } cases[] = {{"A", 32, 5}, {"B", 35, 5}, {"c", 40, 8}, {"D", 50, 17}};
  for (const Case& c : cases) {
    Screens t;
    t.d.label.copies = 4;
    // Sets 3 across first, so that this value and the 4 copies can be seen to survive the choice
    // of a size. The widest row here, 3 labels of 50 with gaps of 2, is 154 columns and stays
    // under the limit of 240.
    EXPECT_TRUE(t.run(times(3, "<Down>") + "3<Enter><F1>" + c.letter + "<F10>", edit_label_definition));
    EXPECT_EQ(t.d.label.width, c.width) << c.letter;
    EXPECT_EQ(t.d.label.height, c.height) << c.letter;
    EXPECT_EQ(t.d.label.lines_between, 1) << c.letter;
    EXPECT_EQ(t.d.label.columns_between, 2) << c.letter;
    EXPECT_EQ(t.d.label.across, 3) << c.letter;
    EXPECT_EQ(t.d.label.copies, 4) << c.letter;
  }
  Screens e;
  // Esc in the list of sizes returns to the definition with the width unchanged.
  EXPECT_TRUE(e.run("<F1><Esc><F10>", edit_label_definition));
  EXPECT_EQ(e.d.label.width, 30);
}

TEST(LabelDefinitionScreen, ChangeIdTakesAFreeLetter) {
  Screens s;
  s.d.letter = "A";
  // A letter counts as taken when the database has a label file ending in it: B is occupied here,
  // C is free.
  s.fx.hp.write_file('C', "DATA/CUSTOMER.LBB", "taken\r\n");
  EXPECT_TRUE(s.run("<F9>C<F10>", edit_label_definition));
  EXPECT_EQ(s.d.letter, "C");
  // The new letter has to reach the shared block as well as the designer.
  EXPECT_EQ(s.fx.hp.shared().label_letter, "C");
}

TEST(LabelDefinitionScreen, LeavingFitsTheLabelToTheNewGeometry) {
  Screens s;
  s.d.label.height = 10;
  s.add(6, 1, 1);
  s.add(2, 28, 2);
  s.add(5, 1, 3);
  line(s.d.label, 2) = std::string(30, 'x');
  s.d.editor.row = 9;
  s.d.editor.column = 30;
  // Width 25, height 5: first how much goes, with the abandon question's Y/N.
  const LabelDefinition before = s.d.label;
  EXPECT_FALSE(s.run("<Down>25<Enter>5<F10>", edit_label_definition));
  EXPECT_EQ(s.fx.hp.trimmed_row(24), "The new size removes 2 fields and the text of 1 line outside the label");
  EXPECT_EQ(s.fx.hp.trimmed_row(25), "Are you sure you want to lose them [Y/N] :");
  // No: back on the screen, nothing taken; Yes: the label fits the new size.
  EXPECT_FALSE(s.run("<Down>25<Enter>5<F10>N", edit_label_definition));
  EXPECT_EQ(s.d.label.items, before.items);
  EXPECT_EQ(s.d.label.lines, before.lines);
  EXPECT_EQ(s.fx.hp.trimmed_row(24), "Enter width for Label");
  EXPECT_TRUE(s.run("<Down>25<Enter>5<F10>Y", edit_label_definition));
  ASSERT_EQ(s.d.label.item_count, 1);
  EXPECT_EQ(item(s.d.label, 1).field_number, 3);
  // The usage counts must match a fresh count after items are dropped, or removed fields would
  // still be shown as used.
  EXPECT_EQ(s.d.usage, count_label_usage(s.d.label));
  EXPECT_EQ(line(s.d.label, 2), std::string(25, 'x'));
  // The cursor at (9, 30) is pulled back to the last row and column of the new size.
  EXPECT_EQ(s.d.editor.row, 5);
  EXPECT_EQ(s.d.editor.column, 25);
}

TEST(LabelDefinitionScreen, ARowWiderThanThePrintingIsRefusedAsItIsSet) {
  // 6 labels of 40 with gaps of 1 are 245 columns: more than the 240 printed.
  Screens s;
  s.d.label.width = 40;
  s.d.label.columns_between = 1;
  // The row is checked when Enter sets the value, not on leaving the screen: 6 * 40 + 5 * 1 = 245,
  // so across stays 1.
  EXPECT_FALSE(s.run("<Down><Down><Down>6<Enter>", edit_label_definition));
  EXPECT_EQ(s.d.label.across, 1);
  EXPECT_EQ(s.fx.hp.count_events("beep"), 1);
  EXPECT_EQ(s.fx.hp.trimmed_row(24),
            "A row of 6 labels would be 245 columns wide: at most 240 can be printed");
  // 5 across fit.
  EXPECT_TRUE(s.run("<Down><Down><Down>5<F10>", edit_label_definition));
  EXPECT_EQ(s.d.label.across, 5);
  // A pre-defined size that would make the row too wide is refused too: 5 of 50 are 258.
  Screens p;
  p.d.label.across = 5;
  p.d.label.width = 30;
  // Size D brings its own gap of 2 along with its width, so the check has to use both new values:
  // 5 * 50 + 4 * 2 = 258. Size C gives 5 * 40 + 4 * 2 = 208 and is taken.
  EXPECT_TRUE(p.run("<F1>D<F10>", edit_label_definition));
  EXPECT_EQ(p.d.label.width, 30);
  EXPECT_EQ(p.fx.hp.count_events("beep"), 1);
  EXPECT_TRUE(p.run("<F1>C<F10>", edit_label_definition));
  EXPECT_EQ(p.d.label.width, 40) << "5 of 40 are 208";
}

TEST(LabelFieldOptions, EntryRules) {
  struct Case {
    LabelOption column;
    const char* entry;
    // The field type decides which formats are allowed: numeric fields take X$, a comma or W,
    // character fields Z, and date fields a number such as 9 or 12 but not 0. Letters are stored
    // in upper case.
    int type;
    bool accepted;
    const char* format;  // the stored format after an accepted format entry
  } cases[] = {
      {LabelOption::format, "x$", 'N', true, "X$"},   {LabelOption::format, ",", 'N', true, ","},
      {LabelOption::format, "w", 'N', true, "W"},     {LabelOption::format, "X$B", 'N', false, ""},
      {LabelOption::format, "$", 'C', false, ""},     {LabelOption::format, "CW", 'C', false, ""},
      {LabelOption::format, "z", 'C', true, "Z"},     {LabelOption::format, "12", 'D', true, "12"},
      {LabelOption::format, "9", 'D', true, "9"},     {LabelOption::format, "9A", 'D', false, ""},
      {LabelOption::format, "0", 'D', false, ""},     {LabelOption::format, "Q", 'L', false, ""},
      {LabelOption::justification, "s", 'C', true, "N"}, {LabelOption::justification, "Q", 'C', false, "N"},
      {LabelOption::length, "0", 'C', false, "N"},    {LabelOption::length, "999", 'C', true, "N"},
      {LabelOption::decimals, "11", 'N', true, "N"},  {LabelOption::decimals, "12", 'N', false, "N"},
  };
  for (const Case& c : cases) {
    // The print width of 10 sets the limit for the decimals cases: 11 is the width + 1 and passes,
    // 12 does not.
    LabelItem it{1, 1, 1, label_just::left, 10, 0, "N", ""};
    EXPECT_EQ(apply_label_option(c.column, c.entry, it, c.type), c.accepted) << c.entry;
    // The `format` column of the other cases is not compared.
    if (c.accepted && c.column == LabelOption::format) {
      EXPECT_EQ(it.format, c.format) << c.entry;
    }
  }
  LabelItem it{1, 1, 1, label_just::left, 10, 0, "N", ""};
  EXPECT_TRUE(apply_label_option(LabelOption::justification, "r", it, 'C'));
  EXPECT_EQ(it.justification, label_just::right);
  // An empty entry is accepted and keeps the old length.
  EXPECT_TRUE(apply_label_option(LabelOption::length, "", it, 'C'));
  EXPECT_EQ(it.print_width, 10);
  // Decimal places: 0 to 16, and at most the print width + 1.
  it.print_width = 20;
  // At width 20 the width rule would allow 21, so the fixed maximum of 16 decides. The refused 17
  // leaves the stored 16 alone.
  EXPECT_TRUE(apply_label_option(LabelOption::decimals, "16", it, 'N'));
  EXPECT_FALSE(apply_label_option(LabelOption::decimals, "17", it, 'N'));
  EXPECT_EQ(it.decimals, 16);
}

TEST(LabelFieldOptions, ScreenAndEditing) {
  Screens s;
  s.add(1, 1, 6, 8);  // AMOUNT: the #dec column is reached
  s.add(2, 1, 1, 20);
  // Editing starts in the Len column of the first item, and Tab goes on to Just. Each accepted
  // Enter moves one column right: C, $ and 3 fill Just, Fmt and #dec of AMOUNT, and the next Enter
  // lands on NAME.
  EXPECT_TRUE(s.run("<Tab>c<Enter>$<Enter>3<Enter>" + std::string("<Tab>q<Enter>L<Enter>Q<Enter><F10>"),
                    edit_label_field_options));
  EXPECT_EQ(s.fx.hp.text(1, 28, 25), "F i e l d   O p t i o n s");
  EXPECT_EQ(s.fx.hp.text(2, 1, 59), "Num      Field          Len        Just       Fmt      #dec");
  EXPECT_EQ(s.fx.hp.row_text(3).substr(0, 61),
            "1        AMOUNT         8            C         $         3   ");
  const LabelItem& amount = item(s.d.label, 1);
  EXPECT_EQ(amount.justification, label_just::centre);
  EXPECT_EQ(amount.format, "$");
  EXPECT_EQ(amount.decimals, 3);
  // After the #dec column the next item's Len, then "q" refused (two beeps), "L", "Q" refused.
  const LabelItem& name = item(s.d.label, 2);
  EXPECT_EQ(name.justification, label_just::left);
  EXPECT_EQ(name.format, "N");
  // Two refused entries, q and Q, with two beeps each.
  EXPECT_EQ(s.beeps(), 4);
  EXPECT_EQ(s.fx.hp.text(4, 58, 3), "   ");  // no #dec for a character field
}

TEST(LabelFieldOptions, DownGoesOnWithFortyItems) {
  Screens s;
  // Fills the default 30 x 5 label in columns of five items, three screen columns apart; item 40
  // lands on row 5, column 22.
  for (int i = 1; i <= 40; ++i) s.add(1 + (i - 1) % 5, 1 + (i - 1) / 5 * 3, 1, 1);
  s.d.editor.item_under_cursor = 19;
  // The page starts with an item above 18; Down moves however many items the label holds.
  EXPECT_TRUE(s.run("<Down>5<Enter><F10>", edit_label_field_options));
  // The list opens on the item under the cursor, 19, and shows it on the first list row. Down then
  // reaches item 20, which gets the new length.
  EXPECT_EQ(s.fx.hp.text(3, 1, 2), "19");
  EXPECT_EQ(item(s.d.label, 20).print_width, 5);
  EXPECT_EQ(item(s.d.label, 19).print_width, 1);
  // Down on the last item stays there.
  Screens t;
  t.add(1, 1, 1, 1);
  t.add(2, 1, 1, 1);
  EXPECT_TRUE(t.run("<Down><Down><Down>7<Enter><F10>", edit_label_field_options));
  EXPECT_EQ(item(t.d.label, 2).print_width, 7);
}

TEST(LabelFieldOptions, NoItemsBeeps) {
  Screens s;
  // True on an empty script means the screen returned without asking for a key.
  EXPECT_TRUE(s.run("", edit_label_field_options));
  EXPECT_EQ(s.beeps(), 1);
}

TEST(LabelDesigner, FromTheMenuToTheSavedFile) {
  Screens s;
  // A filler other than 'B' makes the letter written into the settings file visible at offset 86.
  std::string settings(256, '\x07');
  s.fx.hp.write_file('C', "DATA/CUSTOMER.DRF", settings);
  // New label B, size B; NAME with F1, a text line, ZIP with its name, then save.
  s.fx.keys("CB<Enter><F1>B<F10><F1><Enter><Enter>  Dear<Enter><F2><Down><Enter><F10>");
  module_start(s.fx.m);
  try {
    label_designer(s.d);
    // Saving has to leave through ExitProgram, so an ordinary return is a failure just as running
    // out of keys is.
    ADD_FAILURE() << "the designer returned";
  } catch (const ExitProgram&) {
  } catch (const ScriptExhausted&) {
    ADD_FAILURE() << "keys ran out\n" << s.fx.hp.dump();
  }
  EXPECT_EQ(s.fx.hp.shared().label_letter, "B");
  std::string zones;
  // The item count, then the seven values from width to page eject, each padded to 14 columns: "
  // 35 " gets 10 blanks. The copies follow unpadded.
  for (const char* v : {" 2 ", " 35 ", " 5 ", " 1 ", " 2 ", " 1 ", " 1 ", " 0 "})
    zones += std::string(v) + std::string(14 - std::string(v).size(), ' ');
  // The file opens with the empty description. Item lines hold row, column, field number,
  // justification, width and decimals, followed by format and field name. The five text lines
  // start with a character for their leading blanks: '!' for none, '#', two codes higher, for the
  // two before "Dear".
  EXPECT_EQ(s.file("CUSTOMER.LBB"), "\r\n" + zones + " 1 \r\n 0 \r\n" +
                                        "1,1,1,3,20,0\r\nN\r\nNAME\r\n" +
                                        "3,5,3,3,5,0\r\nN\r\nZIP\r\n" +
                                        "!\r\n#Dear\r\n!ZIP:\r\n!\r\n!\r\n");
  EXPECT_EQ(s.file("CUSTOMER.DRF")[86], 'B');
  EXPECT_EQ(s.fx.hp.count_events("start KVMENU"), 1);
}

// Stored items are matched to the database by name, not number: ZIP, saved as field 9, becomes 3,
// and PHONE, which no longer exists, becomes 0.
TEST(LabelDesigner, AnExistingLabelIsReadAndReBound) {
  Screens s;
  LabelDefinition stored;
  stored.item_count = 2;
  item(stored, 1) = {1, 1, 9, label_just::left, 5, 0, "N", "ZIP"};    // ZIP moved to field 3
  item(stored, 2) = {2, 1, 2, label_just::left, 5, 0, "N", "PHONE"};  // dropped from the database
  s.fx.hp.write_file('C', "DATA/CUSTOMER.LBA", serialise_label(stored));
  EXPECT_FALSE(s.run("CA", label_designer));
  EXPECT_EQ(item(s.d.label, 1).field_number, 3);
  EXPECT_EQ(item(s.d.label, 2).field_number, 0);
  EXPECT_EQ(s.d.usage[3], 1);
  // PHONE's old number 2 now belongs to CITY and must not count as a use of it.
  EXPECT_EQ(s.d.usage[2], 0);
  // Row 1 of the label is drawn on screen row 2, below the frame; the five marks are ZIP at its
  // width of 5.
  EXPECT_NE(s.fx.hp.row_text(2).find("\x16\x16\x16\x16\x16"), std::string::npos);
  EXPECT_TRUE(s.fx.m.unsaved_changes);
}

TEST(LabelDesigner, DamagedLabelFileIsIncompatible) {
  Screens s;
  // The first number is the item count: 41, where a label holds at most 40.
  s.fx.hp.write_file('C', "DATA/CUSTOMER.LBA", "Description\r\n 41 30 5 1 5 1 1 0 1\r\n");
  s.fx.keys("CA<Enter>");
  try {
    // Runs under run_module with a designer of its own, so that the error is handled as in the
    // running program. ScriptExhausted is not caught, so a screen still waiting for keys would
    // fail the test.
    run_module(s.fx.hp.platform(), [&](Module& m) {
      LabelDesigner d(m);
      label_designer(d);
    });
  } catch (const ExitProgram&) {
  }
  EXPECT_EQ(s.fx.hp.trimmed_row(24), "Incompatible File");
}

}  // namespace
}  // namespace kv
