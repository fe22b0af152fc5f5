// The label layout editor driven by key scripts: the screen, typing, fields, line commands, F10.
#include <gtest/gtest.h>

#include "common/screen_kit.hpp"
#include "expr/function_table.hpp"
#include "label/label_designer.hpp"
#include "label_fixture.hpp"
#include "platform/headless_console.hpp"
#include "support/module_fixture.hpp"

namespace kv {
namespace {

using test::item;
using test::line;
using test::times;

constexpr char mark = '\x16';

// A 30 x 5 label in the editor; NAME C20, CITY C15, ZIP C5, DUE D8, NOTES M10, AMOUNT N8.2.
struct Editor {
  test::ModuleFixture fx;
  LabelDesigner d{fx.m};

  Editor() {
    test::use_label_fields(fx.hp.shared());
    fx.hp.make_program('C', "KV/kvmenu");
    d.letter = "A";
    fx.m.unsaved_changes = true;
  }
  // Runs the editor until the keys run out; false when it left the module instead.
  bool run(const std::string& keys) {
    fx.keys(keys);
    try {
      label_layout_editor(d);
    } catch (const ScriptExhausted&) {
      return true;
    } catch (const ExitProgram&) {
    }
    return false;
  }
  LabelItem& add(int row, int column, int field, int width = 5) {
    add_label_item(d.label, d.usage, LabelItem{row, column, field, label_just::suppress, width, 0, "N", ""});
    return item(d.label, d.label.item_count);
  }
  int beeps() const { return fx.hp.count_events("beep"); }
  std::string& text(int r) { return line(d.label, r); }
  int row() const { return d.editor.row; }
  int col() const { return d.editor.column; }
  std::string role(int r) { return test::role_key(fx.hp.shared(), r); }
};

TEST(LabelLayoutEditor, FrameItemsPreviewsAndStatus) {
  Editor ed;
  ed.d.label.across = 2;
  ed.d.label.columns_between = 30;  // the right-hand preview starts at column 62, cut at 80
  ed.text(1) = "Hello";
  ed.add(2, 28, 1, 20);  // runs past the right edge: drawn up to it
  ed.run("<Down><Right>");
  const std::string rule(30, '\xC4');
  EXPECT_EQ(ed.fx.hp.text(1, 1, 32), "\xC9" + rule + "\xBB");
  EXPECT_EQ(ed.fx.hp.text(2, 1, 32), "\xBAHello" + std::string(25, ' ') + "\xBA");
  EXPECT_EQ(ed.fx.hp.text(3, 29, 4), std::string(3, mark) + "\xBA");
  EXPECT_EQ(ed.fx.hp.text(7, 1, 32), "\xC8" + rule + "\xBC");
  EXPECT_EQ(ed.fx.hp.text(2, 61, 20), " " + std::string(19, '\xB0'));
  // Rows 8 and 9 stay free (lines between 1), the labels below start on row 8.
  EXPECT_EQ(ed.fx.hp.text(8, 1, 32), " " + std::string(30, '\xB0') + " ");
  EXPECT_EQ(ed.fx.hp.text(12, 62, 19), std::string(19, '\xB0'));
  EXPECT_EQ(ed.fx.hp.text(13, 1, 80), std::string(80, ' '));
  const SharedBlock& s = ed.fx.hp.shared();
  EXPECT_TRUE(ed.fx.hp.attrs_are(1, 1, 32, role_attribute(s, Role::rule)));
  EXPECT_TRUE(ed.fx.hp.attrs_are(2, 2, 5, role_attribute(s, Role::hot)));
  // Row 23: no item under (2, 2); the row and column; row 25 the legend.
  EXPECT_EQ(ed.fx.hp.text(23, 1, 43), std::string(23, '\xC4') + " Row :  2   Col :  2");
  EXPECT_EQ(ed.fx.hp.trimmed_row(25),
            "F1Fields F2Fields w/name F5Options F6Definition F8Calc. flds F9Line F10Save");
  ed.run(times(26, "<Right>"));
  EXPECT_EQ(ed.col(), 28);
  EXPECT_EQ(ed.fx.hp.text(23, 1, 11), "NAME      \xC4");
  EXPECT_TRUE(ed.fx.hp.attrs_are(23, 1, 10, role_attribute(s, Role::marked)));
  EXPECT_EQ(ed.fx.hp.text(23, 24, 20), " Row :  2   Col : 28");
}

TEST(LabelLayoutEditor, MovesWrapAtEveryEdge) {
  Editor ed;
  ed.run("<Left>");
  EXPECT_EQ(ed.col(), 30);
  ed.run("<Right>");
  EXPECT_EQ(ed.col(), 1);
  ed.run("<Up>");
  EXPECT_EQ(ed.row(), 5);
  ed.run("<Down><Enter>");
  EXPECT_EQ(ed.row(), 2);
  ed.run(ed.role(key_role::last_item));
  EXPECT_EQ(ed.row(), 5);
  EXPECT_EQ(ed.col(), 30);
  ed.run(ed.role(key_role::first_item));
  EXPECT_EQ(ed.row(), 1);
  EXPECT_EQ(ed.col(), 1);
  EXPECT_EQ(ed.beeps(), 0);
  ed.run("<Tab><PgDn><F3>");  // keys without a role here
  EXPECT_EQ(ed.beeps(), 3);
}

TEST(LabelLayoutEditor, TypingAroundItems) {
  Editor ed;
  LabelItem& before = ed.add(1, 5, 1);
  ed.add(1, 30, 3, 1);
  // Insert mode: the item after the cursor moves right, the one at the last column beeps.
  ed.run("<Ins>ab");
  EXPECT_EQ(ed.text(1), "ab");
  EXPECT_EQ(before.column, 7);
  EXPECT_EQ(item(ed.d.label, 2).column, 30);
  EXPECT_EQ(ed.beeps(), 2);
  EXPECT_EQ(ed.fx.hp.platform().screen.cursor_shape.start, 0);
  // Overwrite mode: text under an item stays in the line, hidden by the bar.
  ed.run("<Ins>" + times(5, "<Right>") + "Z");
  EXPECT_EQ(ed.text(1), "ab     Z");
  EXPECT_EQ(ed.fx.hp.text(2, 8, 5), std::string(5, mark));
  // Typing on the last column wraps to column 1 of the same row.
  ed.run(ed.role(key_role::row_start) + "<Left>Q");
  EXPECT_EQ(ed.row(), 1);
  EXPECT_EQ(ed.col(), 1);
  // Backspace pulls the items behind the cursor left; on column 1 it beeps.
  const int beeps = ed.beeps();
  ed.run("<Right><BS>");
  EXPECT_EQ(ed.text(1), "b     Z" + std::string(21, ' ') + "Q");
  EXPECT_EQ(before.column, 6);
  ed.run("<BS>");
  EXPECT_EQ(ed.beeps(), beeps + 1);
  // Del on an item deletes it; elsewhere it deletes the character.
  ed.run(times(5, "<Right>") + "<Del>");
  EXPECT_EQ(ed.d.label.item_count, 1);
  EXPECT_EQ(ed.d.usage[1], 0);
  ed.run(ed.role(key_role::row_start) + "<Del>");
  EXPECT_EQ(ed.text(1), "     Z" + std::string(21, ' ') + "Q");
}

TEST(LabelLayoutEditor, PlusAndMinusKeepTheWidthInRange) {
  Editor ed;
  LabelItem& wide = ed.add(1, 1, 1, 999);
  LabelItem& narrow = ed.add(2, 1, 3, 1);
  ed.run("+<Down>-");
  EXPECT_EQ(wide.print_width, 999);
  EXPECT_EQ(narrow.print_width, 1);
  ed.run("+");
  EXPECT_EQ(narrow.print_width, 2);
  EXPECT_EQ(ed.fx.hp.text(3, 2, 3), std::string(2, mark) + " ");
  ed.run("<Down>+");  // no item: "+" is typed
  EXPECT_EQ(ed.text(3), "+");
}

TEST(LabelLayoutEditor, EndStopsPastTheLineOrTheFurthestItem) {
  Editor ed;
  ed.text(1) = "abc   ";
  ed.run(ed.role(key_role::row_end));
  EXPECT_EQ(ed.text(1), "abc");
  EXPECT_EQ(ed.col(), 4);
  ed.add(2, 10, 1, 6);
  ed.run("<Down>" + ed.role(key_role::row_end));
  EXPECT_EQ(ed.col(), 16);
  ed.add(3, 20, 1, 20);
  ed.run("<Down>" + ed.role(key_role::row_end));
  EXPECT_EQ(ed.col(), 30);  // the last column, not past the label
}

TEST(LabelLayoutEditor, PlacingFields) {
  struct Case {
    const char* what;
    std::string keys;  // from (1, 1)
    int field, column, width;
    const char* format;
    int decimals;
    int cursor;
  } cases[] = {
      {"F1 NAME", "<F1><Enter>", 1, 1, 20, "N", 0, 21},
      {"F1 DUE", "<F1><Down><Down><Down><Enter>", 4, 1, 10, "1", 0, 11},
      {"F1 AMOUNT", "<F1><End><Enter>", 6, 1, 8, "N", 2, 9},
      {"F1 CITY at 20 asks", times(19, "<Right>") + "<F1><Down><Enter>25<Enter>", 2, 20, 25, "N", 0, 15},
      {"F2 ZIP", "<F2><Down><Down><Enter>", 3, 5, 5, "N", 0, 10},
  };
  for (const Case& c : cases) {
    Editor ed;
    ed.run(c.keys);
    ASSERT_EQ(ed.d.label.item_count, 1) << c.what << "\n" << ed.fx.hp.dump();
    const LabelItem& it = item(ed.d.label, 1);
    EXPECT_EQ(it.field_number, c.field) << c.what;
    EXPECT_EQ(it.column, c.column) << c.what;
    EXPECT_EQ(it.print_width, c.width) << c.what;
    EXPECT_EQ(it.format, c.format) << c.what;
    EXPECT_EQ(it.justification, label_just::suppress) << c.what;
    EXPECT_EQ(it.decimals, c.decimals) << c.what;
    EXPECT_EQ(ed.col(), c.cursor) << c.what;  // moved on by the width, wrapping
    EXPECT_EQ(ed.d.usage[static_cast<std::size_t>(c.field)], 1) << c.what;
    EXPECT_EQ(ed.beeps(), 0) << c.what;
  }
  Editor ed;
  ed.run("<F2><Down><Down><Enter>");
  EXPECT_EQ(ed.text(1), "ZIP:");
  EXPECT_EQ(ed.fx.hp.trimmed_row(25),
            "F1Fields F2Fields w/name F5Options F6Definition F8Calc. flds F9Line F10Save");
}

TEST(LabelLayoutEditor, TheWidthQuestion) {
  // NAME (20) at column 9: 20 + 9 + 1 is not below 30, so the width is asked.
  const std::string at_9 = times(8, "<Right>") + "<F1><Enter>";
  {
    Editor ed;
    ed.run(at_9);
    EXPECT_EQ(ed.fx.hp.trimmed_row(25), "Enter display width for NAME : 20_");
  }
  {
    Editor ed;
    ed.run(at_9 + "0<Enter><Esc><Esc>");  // 0 beeps; Esc goes back to the list, Esc there
    EXPECT_EQ(ed.beeps(), 1);
    EXPECT_EQ(ed.d.label.item_count, 0);
  }
  {
    Editor ed;
    ed.run(at_9 + "<Enter>");  // the offered width, running past the label
    ASSERT_EQ(ed.d.label.item_count, 1);
    EXPECT_EQ(item(ed.d.label, 1).print_width, 20);
    EXPECT_EQ(ed.col(), 29 % 30);
  }
}

TEST(LabelLayoutEditor, RefusedFields) {
  {
    Editor ed;
    ed.run("<F1><Down><Down><Down><Down><Enter>");  // NOTES, a memo field
    EXPECT_EQ(ed.fx.hp.trimmed_row(24), "Memo fields may not be selected in a Mail Label!");
    EXPECT_TRUE(ed.fx.hp.attrs_are(24, 1, 48, role_attribute(ed.fx.hp.shared(), Role::notice)));
    EXPECT_EQ(ed.fx.hp.text(25, 1, 23), "Press Enter to Continue");
    ed.run("<F1><Up><Enter><Enter>");  // the list opens after NOTES: Up is NOTES again
    EXPECT_EQ(ed.d.label.item_count, 0);
    EXPECT_EQ(ed.text(1), "");
  }
  {
    // ZIP with its name at column 27 of 30 would put the item at 31: refused.
    Editor ed;
    ed.run(times(26, "<Right>") + "<F2><Down><Down><Enter><Enter>");
    EXPECT_EQ(ed.d.label.item_count, 0);
    EXPECT_EQ(ed.text(1), "");
    EXPECT_EQ(ed.beeps(), 1);
    // At column 26 the item lands on the last column.
    ed.run("<Left><F2><Up><Enter><Enter>");
    ASSERT_EQ(ed.d.label.item_count, 1);
    EXPECT_EQ(item(ed.d.label, 1).column, 30);
    EXPECT_EQ(ed.text(1).substr(25), "ZIP:");
  }
  {
    Editor ed;
    for (int i = 0; i < 40; ++i) ed.add(1 + i % 5, 1 + i / 5, 1, 1);
    ed.run("<F1><F2>");
    EXPECT_EQ(ed.beeps(), 2);
    EXPECT_EQ(ed.d.label.item_count, 40);
  }
}

TEST(LabelLayoutEditor, LineCommands) {
  Editor ed;
  ed.add(5, 1, 1);
  ed.add(4, 3, 2);
  ed.text(4) = "four";
  ed.run("<Down><Down><Down><Down><F9>");
  EXPECT_EQ(ed.fx.hp.trimmed_row(25), "Line Commands : Insert, Delete");
  ed.run("<F9>xi");  // x beeps and waits; I inserts on row 5: its item is pushed off the label
  EXPECT_EQ(ed.beeps(), 1);
  ASSERT_EQ(ed.d.label.item_count, 1);
  EXPECT_EQ(item(ed.d.label, 1).row, 4);
  EXPECT_EQ(ed.d.usage[1], 0);
  ed.run("<Up><F9>D");
  EXPECT_EQ(ed.d.label.item_count, 0);
  EXPECT_EQ(ed.text(4), "");
  EXPECT_EQ(ed.fx.hp.trimmed_row(25),
            "F1Fields F2Fields w/name F5Options F6Definition F8Calc. flds F9Line F10Save");
  ed.run("<F9><Esc>");
  EXPECT_EQ(ed.d.label.item_count, 0);
}

TEST(LabelLayoutEditor, AnEmptyLabelCannotBeSaved) {
  Editor ed;
  ed.text(1) = "only text";
  ed.add(2, 1, 0);  // an item without a field counts as nothing
  ed.run("<Down><Down><F10>");
  EXPECT_EQ(ed.fx.hp.text(10, 20, 31), "An empty label cannot be saved!");
  EXPECT_EQ(ed.fx.hp.text(12, 20, 23), "Press Enter to Continue");
  EXPECT_EQ(ed.beeps(), 1);
  ed.run("<F10><Enter>");
  EXPECT_EQ(ed.row(), 1);
  EXPECT_EQ(ed.col(), 1);
  EXPECT_FALSE(ed.fx.hp.file_exists('C', "DATA/CUSTOMER.LBA"));
  // With a field it is saved and the module leaves.
  EXPECT_FALSE(ed.run("<F1><Enter><F10>"));
  EXPECT_TRUE(ed.fx.hp.file_exists('C', "DATA/CUSTOMER.LBA"));
  EXPECT_EQ(ed.fx.hp.shared().label_letter, "A");
  EXPECT_FALSE(ed.fx.m.unsaved_changes);
}

TEST(LabelLayoutEditor, EscAsksBeforeLosingTheLabel) {
  Editor ed;
  ed.run("<Esc>");
  EXPECT_EQ(ed.fx.hp.text(25, 1, 42), "Are you sure you want to lose all changes ");
  ed.run("<Esc>N");
  EXPECT_EQ(ed.fx.hp.text(25, 1, 8), "F1Fields");
  EXPECT_FALSE(ed.run("<Esc>Y"));
  EXPECT_EQ(ed.fx.hp.count_events("start KVMENU"), 1);
  EXPECT_FALSE(ed.fx.hp.file_exists('C', "DATA/CUSTOMER.LBA"));
}

TEST(LabelLayoutEditor, DefinitionScreenAndBack) {
  Editor ed;
  ed.d.label.height = 10;
  ed.add(8, 1, 1);
  ed.run("<Up><Up><Up><F6><Down><Down>5<F10>Y");
  EXPECT_EQ(ed.d.label.height, 5);
  EXPECT_EQ(ed.d.label.item_count, 0);
  EXPECT_EQ(ed.row(), 5);
  EXPECT_EQ(ed.fx.hp.text(7, 1, 1), "\xC8");
}

TEST(LabelLayoutEditor, ComputedFieldsArePlacedAndSavedWithTheLabel) {
  Editor ed;
  // F8: TAG = 'AB'; then TAG, the seventh line of the field list, placed with F1 and saved.
  apply_expression_defaults(ed.fx.hp.shared());
  EXPECT_FALSE(ed.run("<F8>TAG<Enter>'AB'<Enter><F10><F1><End><Enter><F10>")) << ed.fx.hp.dump();
  EXPECT_EQ(ed.fx.hp.shared().field_name[7], "TAG");
  const std::string bytes =
      test::read_host_file(ed.fx.hp.drive_dir('C') / "DATA" / "CUSTOMER.LBA");
  const std::string computed = " 1 \r\nTAG\r\n2,67,0\r\n'AB'\r\n 4 \r\n 242 , 65 , 66 , 0 , \r\n";
  EXPECT_NE(bytes.find(computed + "1,1,7,3,2,0\r\nN\r\nTAG\r\n"), std::string::npos) << bytes;
}

}  // namespace
}  // namespace kv
