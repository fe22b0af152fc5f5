// The form designer driven by key scripts: options menu, editor screen and keys, placing fields,
// line commands, print definition, field options, and the way from the menu to the saved file.
#include "form/form_designer.hpp"

#include <gtest/gtest.h>

#include "form/form_file.hpp"
#include "common/screen_kit.hpp"
#include "form_fixture.hpp"
#include "platform/app/app.hpp"
#include "platform/headless_console.hpp"
#include "support/module_fixture.hpp"

namespace kv {
namespace {

// Drives the form designer with scripted keys on a headless console, then inspects the screen, the
// form in memory and the files written. A script usually stops in the middle of a screen: the
// exception for exhausted keys ends the run there, and what was drawn and stored stays to be
// examined. The designer's state lives on between runs of the same object, so a test can continue
// where it left off or draw the page afresh. Tests that leave through the menu or by saving expect
// ExitProgram instead.
std::string times(int n, const std::string& key) {
  std::string s;
  for (int i = 0; i < n; ++i) s += key;
  return s;
}

struct Designer {
  test::ModuleFixture fx;
  // Holds on to fx.m, so fx has to be declared, and thereby built, before it.
  FormDesigner d{fx.m};

  Designer() {
    // Just the field table is taken over from the form fixture; the rest of the module's shared
    // block keeps its own values.
    const SharedBlock fields = test::form_shared_block();
    SharedBlock& s = fx.hp.shared();
    s.field_name = fields.field_name;
    s.field_type = fields.field_type;
    s.field_length = fields.field_length;
    s.field_decimals = fields.field_decimals;
    s.field_count = fields.field_count;
    fx.m.unsaved_changes = true;
    // Leaving the designer starts KVMENU, so the program has to exist on drive C.
    fx.hp.make_program('C', "KV/kvmenu");
  }
  // Runs `screen` on `keys`; true when it returned before the keys ran out.
  template <class F>
  bool run(const std::string& keys, F screen) {
    // ExitProgram is not caught here and passes through to the test; running out of keys is the
    // one exception turned into a result.
    fx.keys(keys);
    try {
      screen(d);
      return true;
    } catch (const ScriptExhausted&) {
      return false;
    }
  }
  // Each call enters the editor anew and draws the page, but the form and the cursor in d carry
  // over from the call before.
  bool edit(const std::string& keys) { return run(keys, layout_editor); }
  // Counts from the creation of the fixture, so beeps of earlier runs are included in the figure.
  int beeps() const { return fx.hp.count_events("beep"); }
  std::string row(int r) const { return fx.hp.row_text(r); }
  // Items are numbered from 1, like the field numbers.
  FormItem& item(int i) { return d.form.items[static_cast<std::size_t>(i)]; }
  // Pages and rows count from 1, but the characters in the returned string from 0: screen column 6
  // is index 5.
  std::string& text(int page, int r) {
    return d.form.page_text[static_cast<std::size_t>(page)][static_cast<std::size_t>(r)];
  }
  std::uint8_t attr(Role role) { return role_attribute(fx.hp.shared(), role); }
};

TEST(FormOptions, MenuChoices) {
  {
    Designer s;
    s.run("s", form_designer);
    EXPECT_EQ(s.fx.hp.trimmed_row(6), "You must first Create a Form.");
    s.run("s<Enter>", form_designer);
    EXPECT_EQ(s.d.menu_position, 0);  // back on the first item
    EXPECT_NE(s.row(1).find("F o r m   O p t i o n s"), std::string::npos);
  }
  {
    Designer s;
    // The test writes no file for form B, so the delete choice just clears the letter and asks
    // nothing.
    s.fx.hp.shared().active_form_letter = "B";
    s.run("d", form_designer);
    EXPECT_EQ(s.fx.hp.shared().active_form_letter, "");
    EXPECT_EQ(s.row(25).find("Are you sure"), std::string::npos);
  }
  {
    Designer s;
    s.fx.keys("<Esc>");
    // Comes before form_designer in the tests that leave it through ExitProgram.
    module_start(s.fx.m);
    EXPECT_THROW(form_designer(s.d), ExitProgram);
    EXPECT_EQ(s.fx.hp.count_events("start KVMENU"), 1);
  }
}

TEST(FormEditor, StatusRowAndLegend) {
  Designer s;
  s.edit("");
  // 0xC4 is the horizontal line of the PC character set, which fills the status row where nothing
  // else is shown.
  const std::string rule(23, '\xc4');
  EXPECT_EQ(s.fx.hp.text(23, 1, 23), rule);
  EXPECT_EQ(s.fx.hp.text(23, 24, 32), " Page : 1   Row :  1   Col :  1 ");
  EXPECT_TRUE(s.fx.hp.attrs_are(23, 24, 32, s.attr(Role::menu_text)));
  EXPECT_EQ(s.fx.hp.text(23, 77, 3), "INS");
  EXPECT_TRUE(s.fx.hp.attrs_are(23, 77, 3, s.attr(Role::key_cap)));
  EXPECT_EQ(s.fx.hp.trimmed_row(25),
            "F1Fields F2Fields w/name F5Options F6Printer F7Draw F8Calc. flds F9Line F10Save");
  EXPECT_TRUE(s.fx.hp.attrs_are(25, 1, 2, s.attr(Role::key_cap)));
  EXPECT_TRUE(s.fx.hp.attrs_are(25, 3, 7, s.attr(Role::hot)));

  // End on an empty row stays in column 1, so twelve steps to the right lead to column 13.
  s.edit("<Ins><End><Down><Down>" + times(12, "<Right>"));
  EXPECT_EQ(s.fx.hp.text(23, 24, 32), " Page : 1   Row :  3   Col : 13 ");
  // Ins switched insert mode off, and the line takes the place of the INS mark.
  EXPECT_EQ(s.fx.hp.text(23, 77, 3), std::string(3, '\xc4'));
  s.edit(test::role_key(s.fx.hp.shared(), key_role::last_item));
  EXPECT_EQ(s.fx.hp.text(23, 24, 32), " Page : 1   Row : 22   Col : 80 ");
}

TEST(FormEditor, PageKeysStopAtTheFirstAndLastPage) {
  Designer s;
  s.edit("<PgUp>");
  EXPECT_EQ(s.beeps(), 1);
  EXPECT_EQ(s.d.editor.cursor.page, 1);
  // Six of the seven PgDn keys lead from page 1 to page 7; the last one beeps, which makes two
  // with the earlier PgUp. Changing the page also takes the cursor from column 3 back to column 1.
  s.edit("<Right><Right>" + times(7, "<PgDn>"));
  EXPECT_EQ(s.beeps(), 2);
  EXPECT_EQ(s.d.editor.cursor.page, 7);
  EXPECT_EQ(s.d.editor.cursor.column, 1);
  EXPECT_EQ(s.fx.hp.text(23, 24, 10), " Page : 7 ");
}

TEST(FormEditor, PlacingFields) {
  {  // F1 on AMOUNT (N8.2) in column 10.
    Designer s;
    s.edit(times(9, "<Right>") + "<F1><Down><Enter>");
    ASSERT_EQ(s.d.form.item_count, 1);
    const FormItem& t = s.item(1);
    EXPECT_EQ(t.field_number, 2);
    EXPECT_EQ(t.column, 10);
    EXPECT_EQ(t.length, 8);
    EXPECT_EQ(t.window, 8);
    EXPECT_EQ(t.justification, 2);
    EXPECT_EQ(t.decimals, 2);
    EXPECT_EQ(t.format, "N");
    // The cursor lands just behind the field: column 10 plus 8 characters.
    EXPECT_EQ(s.d.editor.cursor.column, 18);
    EXPECT_EQ(s.fx.hp.text(1, 10, 8), std::string(8, '\x16'));
    EXPECT_TRUE(s.fx.hp.attrs_are(1, 10, 8, s.attr(Role::editor)));
    // Continues from column 18 to 15, inside the field's columns 10 to 17, which makes the status
    // row show its name.
    s.edit(times(3, "<Left>"));
    EXPECT_EQ(s.fx.hp.text(23, 1, 6), "AMOUNT");
    EXPECT_TRUE(s.fx.hp.attrs_are(23, 1, 6, s.attr(Role::marked)));
    EXPECT_EQ(s.d.usage[2], 1);
  }
  {  // F2 on NAME in column 1: "NAME:" and the item behind it; DUE gets format 1.
    Designer s;
    s.edit("<F2><Enter><Enter><F1>" + times(2, "<Down>") + "<Enter>");
    EXPECT_EQ(s.text(1, 1), "NAME:");
    // The label "NAME:" fills columns 1 to 5, so the field follows in column 6.
    EXPECT_EQ(s.item(1).column, 6);
    EXPECT_EQ(s.item(1).length, 20);
    EXPECT_EQ(s.item(2).field_number, 4);
    EXPECT_EQ(s.item(2).length, 10);
    EXPECT_EQ(s.item(2).format, "1");
    EXPECT_EQ(s.fx.hp.text(1, 1, 5), "NAME:");
  }
  {  // A character field of 120: the display width and then the window width are asked.
    Designer q;
    q.fx.hp.shared().field_length[1] = 120;
    q.edit("<F1><Enter>");
    EXPECT_EQ(q.fx.hp.trimmed_row(25).substr(0, 31), "Enter display width for NAME : ");
    Designer s;
    s.fx.hp.shared().field_length[1] = 120;
    // The second Enter accepts the full display width of 120; the answers after it are for the
    // window width.
    s.edit("<F1><Enter><Enter>0<Enter>90<Enter>40<Enter>");
    EXPECT_EQ(s.beeps(), 2);  // window 0, and 90 past column 80, refused
    ASSERT_EQ(s.d.form.item_count, 1);
    EXPECT_EQ(s.item(1).length, 120);
    EXPECT_EQ(s.item(1).window, 40);
    // 120 characters in a window of 40 take three rows, which is why the cursor ends in row 3,
    // behind the window in column 41.
    EXPECT_EQ(block_rows(s.item(1)), 3);
    EXPECT_EQ(s.d.editor.cursor.row, 3);
    EXPECT_EQ(s.d.editor.cursor.column, 41);
    // The blank in column 41 proves that the filling stops at the window's edge.
    for (int r = 1; r <= 3; ++r) EXPECT_EQ(s.fx.hp.text(r, 1, 41), std::string(40, '\x16') + " ") << r;
  }
  {  // Esc in the list places nothing.
    Designer s;
    s.edit("<F1><Esc>");
    EXPECT_EQ(s.d.form.item_count, 0);
  }
}

TEST(FormEditor, PlacingFieldsAtTheEdgesOfThePage) {
  {  // F2 measures the width from the cursor column: NAME (20) at 55 asks nothing.
    Designer s;
    s.edit(times(54, "<Right>") + "<F2><Enter>");
    ASSERT_EQ(s.d.form.item_count, 1);
    EXPECT_EQ(s.item(1).column, 60);
    EXPECT_EQ(s.item(1).length, 20);
    EXPECT_EQ(s.text(1, 1), std::string(54, ' ') + "NAME:");
  }
  {  // On row 22 no field fits: refused at once, before the list and any width question.
    Designer s;
    s.fx.hp.shared().field_length[1] = 120;
    EXPECT_FALSE(s.edit(times(21, "<Down>") + "<F1>"));
    EXPECT_EQ(s.beeps(), 1);
    EXPECT_EQ(s.d.form.item_count, 0);
    EXPECT_EQ(s.row(25).substr(0, 9), "F1Fields ");
  }
  {  // A block made by the questions may reach column 80, as typing may push one there.
    Designer s;
    s.fx.hp.shared().field_length[1] = 120;
    s.edit(times(70, "<Right>") + "<F1><Enter><Enter>10<Enter>");
    EXPECT_EQ(s.beeps(), 0);
    ASSERT_EQ(s.d.form.item_count, 1);
    EXPECT_EQ(s.item(1).column, 71);
    EXPECT_EQ(s.item(1).window, 10);
    EXPECT_TRUE(item_within_page(s.item(1)));
  }
}

TEST(FormEditor, TypingRedrawsWhatAFullDrawingShows) {
  Designer s;
  s.d.form.item_count = 2;
  s.item(1) = {1, 3, 78, 1, 5, 5, 0, 0, "N"};
  // 30 characters in a window of 10 make a block of three rows, so the typing also has to redraw
  // rows below the cursor.
  s.item(2) = {1, 3, 40, 1, 30, 10, 0, 0, "N"};
  // Typed characters redraw only the rows they change: the last keys are typing only.
  s.edit("<Down><Down>Hello there<Home>" + times(30, "x") + "<Ins>ab");
  // Keeps the rows as the partial redraws left them, before the next run paints over them.
  std::vector<std::string> typed;
  for (int r = 1; r <= 22; ++r) typed.push_back(s.row(r));
  s.edit("");  // the editor draws the whole page on start
  for (int r = 1; r <= 22; ++r) EXPECT_EQ(s.row(r), typed[static_cast<std::size_t>(r - 1)]) << r;
  EXPECT_EQ(s.item(1).row, 4);  // pushed on to the next row
}

TEST(FormEditor, LineCommandRefusalChangesNothing) {
  auto designer = [](Designer& s) {
    s.d.form.item_count = 2;
    s.item(1) = {1, 5, 1, 1, 10, 10, 0, 0, "N"};
    // A block of three rows at the top of page 2. Deleting a line on page 1 would pull its first
    // row back across the page boundary and split it.
    s.item(2) = {2, 1, 1, 1, 30, 10, 0, 0, "N"};
    s.d.form.page_count = 2;
    // The items were set directly and not placed with the editor, so the usage counts have to be
    // brought into line by hand.
    s.d.usage = count_usage(s.d.form);
  };
  Designer s;
  designer(s);
  s.edit(times(4, "<Down>") + "<F9>d");
  EXPECT_EQ(s.fx.hp.trimmed_row(24), "Cannot scroll a multi-line field across a page boundary");
  EXPECT_TRUE(s.fx.hp.attrs_are(24, 1, 10, s.attr(Role::warning)));
  EXPECT_EQ(s.fx.hp.trimmed_row(25), "Press Enter to Continue");

  Designer t;
  designer(t);
  const FormDefinition before = t.d.form;
  t.edit(times(4, "<Down>") + "<F9>d<Enter>");
  // Comparing the whole form shows that the refusal comes before anything is moved, not after part
  // of the work.
  EXPECT_EQ(t.d.form, before);
  EXPECT_EQ(t.fx.hp.trimmed_row(24), "");
  EXPECT_EQ(t.fx.hp.trimmed_row(25).substr(0, 8), "F1Fields");

  Designer u;
  designer(u);
  // The third beep comes with the refusal itself: row 5 holds item 1, and shifting a line is for
  // rows of text alone.
  u.edit(times(4, "<Down>") + "<F9>x<F9>l");  // x and F9 beep; Left on a row with an item
  EXPECT_EQ(u.beeps(), 3);
  EXPECT_EQ(u.fx.hp.trimmed_row(24), "The line to be adjusted may only contain text.");
  EXPECT_TRUE(u.fx.hp.attrs_are(24, 1, 10, u.attr(Role::notice)));
}

TEST(FormEditor, DrawCommandPreviewAndFigure) {
  // Starts the figure in row 2, column 1 and moves to its opposite corner in row 4, column 6.
  const std::string to_box = "<Down><F7>a<Down><Down>" + times(5, "<Right>");
  Designer s;
  s.edit("<Down><F7>");
  EXPECT_EQ(s.fx.hp.row_text(25).substr(0, 19), "Select line type:  ");
  Designer t;
  t.edit(to_box);
  EXPECT_EQ(t.fx.hp.trimmed_row(25), "Point to ending position and press ENTER");
  // 218 is the upper left corner of a single-line box in the PC character set.
  EXPECT_EQ(static_cast<unsigned char>(t.fx.hp.text(2, 1, 1)[0]), 218);  // the preview
  EXPECT_TRUE(t.fx.hp.attrs_are(2, 1, 6, t.attr(Role::hot)));
  EXPECT_EQ(t.text(1, 2), "");  // not yet in the page
  Designer u;
  u.edit(to_box + "<Esc>");
  // Esc has to restore the screen as well as leave the page alone, since the preview was already
  // drawn over it.
  EXPECT_EQ(u.fx.hp.text(2, 1, 1), " ");
  EXPECT_EQ(u.text(1, 2), "");
  Designer v;
  v.edit("<Down><F7>q<F7>b<Down><Down>" + times(5, "<Right>") + "<Enter>");
  EXPECT_EQ(v.beeps(), 2);  // q and F7 are no line types
  // 201 and 188 are the upper left and lower right corners of a double-line box; type b draws
  // double lines where a draws single ones.
  EXPECT_EQ(static_cast<unsigned char>(v.text(1, 2)[0]), 201);
  EXPECT_EQ(static_cast<unsigned char>(v.text(1, 4)[5]), 188);
  EXPECT_EQ(static_cast<unsigned char>(v.fx.hp.text(4, 6, 1)[0]), 188);
}

TEST(FormEditor, AnEmptyFormIsNotSaved) {
  Designer s;
  s.d.form.item_count = 1;
  // Field number 0 marks it, so an item count of 1 alone does not make the form worth saving, and
  // neither does the text.
  s.item(1) = {1, 1, 1, 0, 5, 5, 0, 0, "N"};  // a field that no longer exists
  s.edit("Text only<F10>");
  EXPECT_EQ(s.fx.hp.trimmed_row(6), "An empty form cannot be saved!");
  EXPECT_TRUE(s.fx.hp.attrs_are(6, 1, 30, s.attr(Role::notice)));
  EXPECT_EQ(s.beeps(), 1);
  s.edit("<Enter>");
  EXPECT_FALSE(s.fx.hp.file_exists('C', "DATA/CUSTOMER.IFA"));
  // The typed text is still in the page after the refusal.
  EXPECT_EQ(s.fx.hp.text(1, 1, 9), "Text only");
}

TEST(FormPrintDefinition, ItemsRangesAndHeadings) {
  Designer s;
  s.run("", print_definition);
  EXPECT_EQ(s.fx.hp.text(4, 1, 52), "Number of records per page                [1.. ] : 1");
  EXPECT_EQ(s.fx.hp.text(9, 52, 1), "Y");
  EXPECT_TRUE(s.fx.hp.attrs_are(9, 52, 1, s.attr(Role::data_field)));
  // With no header lines set, the main heading is not offered and its row stays empty.
  EXPECT_EQ(s.fx.hp.trimmed_row(6), "");
  EXPECT_EQ(s.fx.hp.trimmed_row(24), "Enter the number of records to print on each page");
  EXPECT_TRUE(s.fx.hp.attrs_are(4, 1, 50, s.attr(Role::selection_bar)));

  // 0 and 100 per page refused (100 cannot be typed: two characters), then 12; two header
  // lines; an empty answer keeps the main heading; sub-heading 2 is passed over.
  s.d.form.main_heading = "Kept";
  EXPECT_TRUE(s.run("0<Enter>100<Enter>2<Enter><Enter>Sub<Enter>n<Enter><F10>",
                    print_definition));
  // The one beep is for the 0. Of 100 the entry takes two characters, so 10 is stored, and the 2
  // that follows answers the question about header lines.
  EXPECT_EQ(s.beeps(), 1);
  EXPECT_EQ(s.d.form.records_per_page, 10);
  EXPECT_EQ(s.d.form.header_lines, 2);
  EXPECT_EQ(s.d.form.main_heading, "Kept");
  EXPECT_EQ(s.d.form.sub_heading_1, "Sub");
  EXPECT_EQ(s.d.form.print_page_numbers, 0);
  EXPECT_EQ(s.fx.hp.text(7, 1, 19), "Sub-heading 1 : Sub");
  // Two header lines cover the main heading and sub-heading 1, so the row for the second
  // sub-heading stays empty.
  EXPECT_EQ(s.fx.hp.trimmed_row(8), "");

  // Up from the first item is the last one; a yes/no that is neither refuses.
  Designer t;
  // The x is refused with a beep and the item stays open for the n.
  EXPECT_TRUE(t.run("<Up>x<Enter>n<Esc>", print_definition));
  EXPECT_EQ(t.beeps(), 1);
  EXPECT_EQ(t.d.form.suppress_blank_at_end, 0);
}

TEST(FormFieldOptions, TableEntriesAndOrder) {
  Designer s;
  s.run("", field_options);  // no items: the screen, a beep, back
  EXPECT_EQ(s.beeps(), 1);

  Designer t;
  t.d.form.item_count = 6;
  // Item i shows field i, so the field numbers reveal the order after a move.
  for (int i = 1; i <= 6; ++i) t.item(i) = {1, i, 1, i, 5, 5, 0, 0, "N"};
  t.run("", field_options);
  EXPECT_EQ(t.fx.hp.trimmed_row(2), "Num      Field          Page   Len   Window   Just   Fmt   #dec");
  EXPECT_EQ(t.fx.hp.text(3, 1, 12), "1        NAM");
  EXPECT_EQ(t.fx.hp.text(4, 55, 8), "N     0 ");  // AMOUNT shows its decimals
  // NAME is a character field, so its decimals column is left blank.
  EXPECT_EQ(t.fx.hp.text(3, 55, 8), "N       ");
  // Item 1 (NAME): format Q becomes N; item 2 (AMOUNT): Q refused with two beeps.
  t.run("<Tab><Tab><Tab>q<Enter>", field_options);
  EXPECT_EQ(t.item(1).format, "N");
  EXPECT_EQ(t.beeps(), 0);
  // The script begins at the first item again, so one Down reaches AMOUNT.
  t.run("<Down><Tab><Tab><Tab>q<Enter>", field_options);
  EXPECT_EQ(t.beeps(), 2);
  EXPECT_EQ(t.item(2).format, "N");
  EXPECT_EQ(t.fx.hp.trimmed_row(24), "None  $  Xtended  ,  X$;  Sub-formats:  B  *  -");
  // Item 5 moved in front of item 2.
  EXPECT_TRUE(t.run(times(4, "<Down>") + "<F4><Up><Up><Up><Enter><F10>", field_options));
  std::vector<int> order;
  for (int i = 1; i <= 6; ++i) order.push_back(t.item(i).field_number);
  // Four Downs reach item 5, F4 picks it up and three Ups carry it past 4, 3 and 2; the items it
  // passed move down by one.
  EXPECT_EQ(order, (std::vector<int>{1, 5, 2, 3, 4, 6}));
}

TEST(FormDesigner, CreateSaveAndEditAgain) {
  Designer s;
  // Filling the record with a recognisable byte shows which positions the designer writes.
  s.fx.hp.write_file('C', "DATA/CUSTOMER.DRF", std::string(256, '\x07'));
  // Creates form B with a description, types "Hi", places the first field behind it, types an x on
  // page 2 and saves with F10.
  s.fx.keys("cB<Enter>Form B<Enter>Hi<F1><Enter><PgDn>x<F10>");
  module_start(s.fx.m);
  try {
    form_designer(s.d);
  } catch (const ExitProgram&) {
  } catch (const ScriptExhausted&) {
    ADD_FAILURE() << "keys ran out\n" << s.fx.hp.dump();
  }
  const std::string record = test::read_host_file(s.fx.hp.drive_dir('C') / "DATA" / "CUSTOMER.DRF");
  // The form letter goes into byte 84, and byte 0 keeps its filling, so the record is updated in
  // place and not rebuilt.
  EXPECT_EQ(record[84], 'B');
  EXPECT_EQ(record[0], '\x07');
  EXPECT_EQ(s.fx.hp.shared().active_form_letter, "B");
  ASSERT_TRUE(s.fx.hp.file_exists('C', "DATA/CUSTOMER.IFB"));
  const std::string bytes = test::read_host_file(s.fx.hp.drive_dir('C') / "DATA" / "CUSTOMER.IFB");
  // Reading the saved file back with parse_form tests the writer and the reader against each
  // other.
  const FormDefinition f = parse_form(bytes, s.fx.hp.shared());
  EXPECT_EQ(f.description, "Form B");
  // The x on page 2 is what makes the form two pages long.
  EXPECT_EQ(f.page_count, 2);
  ASSERT_EQ(f.item_count, 1);
  // "Hi" takes columns 1 and 2, so the field starts in column 3.
  EXPECT_EQ(f.items[1].column, 3);
  EXPECT_EQ(f.page_text[2][1], "x");

  // Edited again: the description stays, Esc in the editor leads back to it.
  Designer again;
  again.fx.hp.write_file('C', "DATA/CUSTOMER.IFB", bytes);
  again.fx.keys("cB<Enter><Esc><Enter><F10>");
  module_start(again.fx.m);
  EXPECT_THROW(form_designer(again.d), ExitProgram);
  // Saving an unchanged form must give the same bytes, so nothing may be lost or reordered between
  // loading and writing.
  EXPECT_EQ(test::read_host_file(again.fx.hp.drive_dir('C') / "DATA" / "CUSTOMER.IFB"), bytes);
}

}  // namespace
}  // namespace kv
