// Edits of a form in memory: item cells, typing, line commands, drawing, order and option rules.
#include "form/form_edits.hpp"

#include <gtest/gtest.h>

#include "form/field_options.hpp"

namespace kv {
namespace {

// An item whose window equals its length: its cells run on to column 80 and then continue at
// column 1 of the next row.
FormItem one_row(int page, int row, int column, int length, int field = 1) {
  return {page, row, column, field, length, length, 0, 0, "N"};
}
// An item with a separate window width: its rows start at the item's own column, so length 120 in
// a window of 40 fills three rows below each other.
FormItem block(int page, int row, int column, int length, int window, int field = 1) {
  return {page, row, column, field, length, window, 0, 0, "N"};
}

// A form together with its usage counts. The two have to change in step, so items go in through
// add, not by writing to the list directly.
struct Form {
  FormDefinition f = new_form();
  UsageCounts usage{};
  // Returns the item just appended, which is the last one because items count from 1. A refused
  // item only marks the test as failed; the reference is then to whatever stands at item_count.
  FormItem& add(const FormItem& t) {
    EXPECT_TRUE(add_item(f, usage, t, max_form_items));
    return f.items[static_cast<std::size_t>(f.item_count)];
  }
  FormItem& item(int i) { return f.items[static_cast<std::size_t>(i)]; }
  // Page and row both count from 1, like the cursor. The string holds only the text entered so
  // far, so it may be shorter than 80 characters.
  std::string& row(int page, int r) {
    return f.page_text[static_cast<std::size_t>(page)][static_cast<std::size_t>(r)];
  }
};

TEST(FormItems, CellsWrapCountsAndBlocks) {
  struct Case {
    FormItem item;
    // rows_below is what rows_taken returns: 0 for an item that stays in its row, wraps + 1 once
    // it wraps, and the number of rows for a block. The 200 cells from column 1 fill 80 + 80 + 40,
    // so 2 wraps and 3 rows.
    int wraps, rows_below;
    CellPosition last;
  } cases[] = {
      {one_row(1, 1, 70, 10), 0, 0, {1, 79}},
      {one_row(1, 1, 71, 10), 1, 2, {1, 80}},  // ends in column 80: counts as wrapping
      {one_row(1, 1, 75, 10), 1, 2, {2, 4}},
      {one_row(1, 1, 1, 200), 2, 3, {3, 40}},
      {block(1, 2, 10, 120, 40), 1, 3, {4, 49}},
      {block(1, 2, 10, 101, 50), 1, 3, {4, 10}},  // the last row holds the one cell left
      {block(1, 2, 10, 5, 8), 0, 1, {2, 14}},      // window wider than the length: one row
  };
  for (const Case& c : cases) {
    // Wrapping at column 80 has no meaning for a block, so the wraps value of those cases is not
    // compared.
    if (!is_block_item(c.item)) {
      EXPECT_EQ(wrap_count(c.item), c.wraps) << c.item.column;
    }
    EXPECT_EQ(rows_taken(c.item), c.rows_below) << c.item.length;
    EXPECT_EQ(last_cell(c.item).row, c.last.row) << c.item.length;
    EXPECT_EQ(last_cell(c.item).column, c.last.column) << c.item.length;
  }
  // 101 cells in a window of 50 take rows 2 to 4 in columns 10 to 59, with a single cell on row 4.
  const FormItem b = block(1, 2, 10, 101, 50);
  EXPECT_TRUE(item_covers(b, 3, 59));
  EXPECT_FALSE(item_covers(b, 3, 60));
  EXPECT_TRUE(item_covers(b, 4, 10));
  EXPECT_FALSE(item_covers(b, 4, 11));  // beyond the last cell
  EXPECT_FALSE(item_covers(b, 1, 10));
  // Six cells fill columns 75 to 80 of row 1, the other four columns 1 to 4 of row 2.
  const FormItem w = one_row(1, 1, 75, 10);
  EXPECT_TRUE(item_covers(w, 2, 1));
  EXPECT_TRUE(item_covers(w, 2, 4));
  EXPECT_FALSE(item_covers(w, 2, 5));
  EXPECT_FALSE(item_covers(w, 1, 74));
}

TEST(FormItems, TheFirstItemInListOrderIsUnderTheCursor) {
  Form f;
  f.add(one_row(1, 3, 10, 10, 1));
  f.add(block(1, 2, 5, 40, 10, 2));  // covers rows 2..5, columns 5..14
  f.add(one_row(2, 3, 10, 10, 3));
  // Row 3, column 12 lies in both item 1 (columns 10 to 19) and the block; the lower list number
  // wins. Where no item covers the cell the result is 0, which is free because items count from 1.
  EXPECT_EQ(item_at(f.f, 1, 3, 12), 1);
  EXPECT_EQ(item_at(f.f, 1, 3, 6), 2);
  EXPECT_EQ(item_at(f.f, 1, 4, 12), 2);
  EXPECT_EQ(item_at(f.f, 2, 3, 12), 3);
  EXPECT_EQ(item_at(f.f, 1, 6, 5), 0);
}

TEST(FormTyping, InsertMovesTheRowsItems) {
  Form f;
  f.add(one_row(1, 4, 79, 1));
  f.add(one_row(1, 4, 20, 5));
  f.add(one_row(1, 5, 20, 5));  // another row: stays
  CursorPlace c{1, 4, 10};
  // Items on the cursor's row and right of it move one column with the text. The row was empty, so
  // it is padded with nine blanks to put the x in column 10.
  EditResult r = typed_character(f.f, c, 'x', true);
  EXPECT_EQ(r.beeps, 0);
  EXPECT_EQ(f.item(1).row, 5);  // from column 79 to column 1 of the next row
  EXPECT_EQ(f.item(1).column, 1);
  EXPECT_EQ(f.item(2).column, 21);
  EXPECT_EQ(f.item(3).column, 20);
  EXPECT_EQ(f.row(1, 4), std::string(9, ' ') + "x");
  EXPECT_EQ(c.column, 11);

  // Overwrite moves nothing.
  CursorPlace o{1, 4, 21};
  // The row held 10 characters; it is padded up to column 20 and the y becomes character 21.
  typed_character(f.f, o, 'y', false);
  EXPECT_EQ(f.item(2).column, 21);
  EXPECT_EQ(f.row(1, 4).size(), 21u);
}

TEST(FormTyping, PageCountFollowsTheTypedPage) {
  Form f;
  CursorPlace c{3, 1, 1};
  // A new form has one page; typing on page 3 raises the count so that the page belongs to the
  // form.
  typed_character(f.f, c, 'a', true);
  EXPECT_EQ(f.f.page_count, 3);
}

TEST(FormTyping, NeverPastColumn80) {
  Form f;
  f.row(1, 1) = std::string(80, '.');
  CursorPlace c{1, 1, 80};
  // The character pushed out of column 80 is dropped, and the cursor stays there instead of moving
  // to the next row.
  typed_character(f.f, c, 'a', true);
  EXPECT_EQ(c.column, 80);
  EXPECT_EQ(f.row(1, 1), std::string(79, '.') + "a");
  typed_character(f.f, c, 'b', false);
  EXPECT_EQ(c.column, 80);
  EXPECT_EQ(f.row(1, 1).size(), 80u);
}

TEST(FormTyping, ABlockItemPushedPastColumn80RefusesTheCharacter) {
  Form f;
  f.add(block(1, 2, 71, 30, 10));  // columns 71..80
  f.add(one_row(1, 2, 30, 5));
  f.row(1, 2) = "text";
  CursorPlace c{1, 2, 2};
  // The block would need columns 72 to 81. The check comes before any change: even item 2, which
  // has room to move, keeps its column, and the text and cursor stay too.
  const EditResult r = typed_character(f.f, c, 'x', true);
  EXPECT_TRUE(r.refused);
  EXPECT_EQ(r.beeps, 1);
  EXPECT_EQ(f.row(1, 2), "text");
  EXPECT_EQ(f.item(1).column, 71);
  EXPECT_EQ(f.item(2).column, 30);
  EXPECT_EQ(c.column, 2);
}

TEST(FormTyping, AnItemThatWouldLeaveThePageStays) {
  Form f;
  f.add(one_row(1, 22, 71, 10));  // ends in column 80; one more would wrap below row 22
  CursorPlace c{1, 22, 1};
  // Unlike the block above, this item does not stop the typing: the character goes in with a beep,
  // and only the item keeps its place.
  const EditResult r = typed_character(f.f, c, 'x', true);
  EXPECT_FALSE(r.refused);
  EXPECT_EQ(r.beeps, 1);
  EXPECT_EQ(f.item(1).column, 71);
  EXPECT_EQ(f.row(1, 22), "x");
}

TEST(FormTyping, BackspaceAndDelete) {
  Form f;
  f.row(1, 1) = "abcdef";
  f.add(one_row(1, 1, 5, 3));
  CursorPlace c{1, 1, 1};
  EXPECT_TRUE(backspace(f.f, c).refused);
  c.column = 3;
  // Removes the b left of the cursor and moves the cursor back with it; the item follows from
  // column 5 to 4.
  backspace(f.f, c);
  EXPECT_EQ(f.row(1, 1), "acdef");
  EXPECT_EQ(c.column, 2);
  EXPECT_EQ(f.item(1).column, 4);
  // Removes the c under the cursor in column 2; the cursor stays while the item moves on from
  // column 4 to 3.
  delete_character(f.f, c);
  EXPECT_EQ(f.row(1, 1), "adef");
  EXPECT_EQ(f.item(1).column, 3);
}

TEST(FormLines, DeleteThatWouldSplitABlockChangesNothing) {
  Form f;
  f.add(one_row(1, 5, 1, 10));  // on the row to delete
  f.add(block(2, 1, 1, 30, 10));
  f.row(1, 5) = "row five";
  f.row(1, 6) = "row six";
  const FormDefinition before = f.f;
  // Row 1 of page 2 would move up to row 22 of page 1 and tear the block from its other rows. The
  // refusal must come before the item on row 5 is removed, so both uses of field 1 are still
  // counted.
  EXPECT_EQ(delete_line(f.f, f.usage, CursorPlace{1, 5, 1}), LineRefusal::multi_line_field);
  EXPECT_EQ(f.f, before);
  EXPECT_EQ(f.usage[1], 2);

  // A one-row item at row 1 of page 3 that wraps is refused too.
  Form g;
  g.add(one_row(3, 1, 75, 10));
  const FormDefinition g_before = g.f;
  // The deletion pulls up every later page, so an item on page 3 can refuse it although the cursor
  // is on page 1.
  EXPECT_EQ(delete_line(g.f, g.usage, CursorPlace{1, 5, 1}), LineRefusal::multi_line_field);
  EXPECT_EQ(g.f, g_before);
}

TEST(FormLines, DeleteRemovesTheRowsItemsAndMovesRowsUpAcrossPages) {
  Form f;
  f.add(one_row(1, 5, 1, 10, 1));
  f.add(one_row(1, 9, 1, 10, 2));
  f.add(one_row(2, 1, 3, 10, 3));
  f.f.page_count = 2;
  f.row(1, 5) = "five";
  f.row(1, 6) = "six";
  f.row(2, 1) = "page two";
  f.row(2, 22) = "last";
  // Removing the first item closes the gap in the list: former items 2 and 3 are now 1 and 2. Row
  // 1 of page 2 becomes row 22 of page 1, for text and items alike.
  EXPECT_EQ(delete_line(f.f, f.usage, CursorPlace{1, 5, 1}), LineRefusal::none);
  ASSERT_EQ(f.f.item_count, 2);
  EXPECT_EQ(f.usage[1], 0);
  EXPECT_EQ(f.item(1).row, 8);
  EXPECT_EQ(f.item(2).page, 1);
  EXPECT_EQ(f.item(2).row, 22);
  EXPECT_EQ(f.row(1, 5), "six");
  EXPECT_EQ(f.row(1, 22), "page two");
  EXPECT_EQ(f.row(2, 21), "last");
  EXPECT_EQ(f.row(2, 22), "");
}

TEST(FormLines, InsertMovesRowsOnToANewPage) {
  Form f;
  f.row(1, 3) = "three";
  f.row(1, 22) = "bottom";
  f.add(one_row(1, 22, 5, 10));
  // The item on row 22 has only one row, so it may cross to the next page along with its text.
  EXPECT_EQ(insert_line(f.f, CursorPlace{1, 3, 1}), LineRefusal::none);
  EXPECT_EQ(f.row(1, 3), "");
  EXPECT_EQ(f.row(1, 4), "three");
  EXPECT_EQ(f.row(2, 1), "bottom");  // not lost: the form grows a page
  EXPECT_EQ(f.f.page_count, 2);
  EXPECT_EQ(f.item(1).page, 2);
  EXPECT_EQ(f.item(1).row, 1);
}

TEST(FormLines, InsertBelowTheLastUsedPageAddsNoPage) {
  Form f;
  f.row(1, 3) = "three";
  const FormDefinition before = f.f;
  // No used row lies at or below the cursor, so there is nothing to move and the page count must
  // not rise to 3.
  EXPECT_EQ(insert_line(f.f, CursorPlace{3, 5, 1}), LineRefusal::none);
  EXPECT_EQ(f.f, before);
  EXPECT_EQ(f.f.page_count, 1);
}

TEST(FormLines, InsertRefusals) {
  struct Case {
    const char* what;
    FormItem item;
    std::string page7_row22;
    LineRefusal why;
  } cases[] = {
      {"a block reaching row 22", block(1, 20, 1, 30, 10), "", LineRefusal::multi_line_field},
      {"a wrapped item ending on row 22", one_row(2, 21, 75, 10), "", LineRefusal::multi_line_field},
      {"an item pushed past page 7", one_row(7, 22, 1, 5), "", LineRefusal::form_full},
      {"text pushed past page 7", one_row(1, 1, 1, 5), "the end", LineRefusal::form_full},
  };
  for (const Case& c : cases) {
    Form f;
    f.add(c.item);
    f.f.page_count = 7;
    f.row(7, 22) = c.page7_row22;
    // Text below the cursor that a partly done insertion would have moved, so the comparison with
    // the earlier form notices it.
    f.row(1, 10) = "ten";
    const FormDefinition before = f.f;
    EXPECT_EQ(insert_line(f.f, CursorPlace{1, 2, 1}), c.why) << c.what;
    EXPECT_EQ(f.f, before) << c.what;
  }
}

TEST(FormLines, FillAndAdjust) {
  Form f;
  f.row(1, 1) = "ab";
  // Filling runs from the cursor to column 80: columns 78 to 80 get three characters, and the
  // empty row is padded with 77 blanks before them.
  fill_line(f.f, CursorPlace{2, 1, 78}, '*');
  EXPECT_EQ(f.row(2, 1), std::string(77, ' ') + "***");
  EXPECT_EQ(f.f.page_count, 2);

  struct Case {
    std::string text;
    Adjust how;
    // First column of the trimmed text, counted from 1. Right adjustment leaves column 80 blank:
    // 80 - 3 = 77, so abc ends in column 79. Centring gives (80 - 10) / 2 = 35. Text of 80
    // characters still starts in column 1.
    int start;
  } cases[] = {
      {"  abc ", Adjust::right, 77},
      {"abc", Adjust::left, 1},
      {"0123456789", Adjust::centre, 35},
      {"012345678", Adjust::centre, 36},  // an exact half rounded up
      {std::string(79, 'x'), Adjust::centre, 1},
      {std::string(80, 'x'), Adjust::right, 1},
  };
  for (const Case& c : cases) {
    Form g;
    g.row(1, 4) = c.text;
    ASSERT_TRUE(adjust_line(g.f, CursorPlace{1, 4, 1}, c.how));
    const std::string trimmed = c.text.substr(c.text.find_first_not_of(' '), c.text.find_last_not_of(' ') - c.text.find_first_not_of(' ') + 1);
    EXPECT_EQ(g.row(1, 4).size(), 80u) << c.text;
    EXPECT_EQ(g.row(1, 4).find(trimmed), static_cast<std::size_t>(c.start - 1)) << c.text;
  }
  Form h;
  h.row(1, 5) = "text";
  h.add(one_row(1, 4, 75, 10));  // its cells reach row 5
  EXPECT_FALSE(adjust_line(h.f, CursorPlace{1, 5, 1}, Adjust::centre));
  EXPECT_EQ(h.row(1, 5), "text");
}

TEST(FormDrawing, BoxCornersLinesAndCrossings) {
  Form f;
  ASSERT_TRUE(draw_figure(f.f, 1, 0, 5, 30, 2, 10));  // the points in any order
  // Reads a cell by row and column counted from 1. The cast is needed because codes above 127 are
  // negative where char is signed and would never equal the numbers below.
  auto at = [&](int r, int c) { return static_cast<unsigned char>(f.row(1, r)[static_cast<std::size_t>(c - 1)]); };
  EXPECT_EQ(at(2, 10), 218);
  EXPECT_EQ(at(2, 30), 191);
  EXPECT_EQ(at(5, 10), 192);
  EXPECT_EQ(at(5, 30), 217);
  EXPECT_EQ(at(2, 20), 196);
  EXPECT_EQ(at(5, 29), 196);
  EXPECT_EQ(at(3, 10), 179);
  EXPECT_EQ(at(4, 30), 179);
  EXPECT_EQ(at(3, 20), ' ');
  EXPECT_EQ(f.row(1, 2).size(), 80u);

  // Type B has its own corners and verticals; a line across the box overwrites what it crosses.
  ASSERT_TRUE(draw_figure(f.f, 1, 1, 3, 5, 3, 40));
  // The line on row 3 runs from column 5 to 40 and so crosses both sides of the box; no joining
  // characters are made.
  EXPECT_EQ(at(3, 10), 205);
  EXPECT_EQ(at(3, 30), 205);
  ASSERT_TRUE(draw_figure(f.f, 1, 1, 7, 1, 9, 3));
  EXPECT_EQ(at(7, 1), 201);
  EXPECT_EQ(at(7, 3), 187);
  EXPECT_EQ(at(9, 1), 200);
  EXPECT_EQ(at(9, 3), 188);
  EXPECT_EQ(at(8, 1), 186);
  // Other types use their own character everywhere; G erases.
  ASSERT_TRUE(draw_figure(f.f, 1, 4, 11, 1, 12, 2));
  EXPECT_EQ(at(11, 1), 178);
  EXPECT_EQ(at(12, 2), 178);
  // Both points in one column give a plain vertical line without corners.
  ASSERT_TRUE(draw_figure(f.f, 1, 0, 14, 4, 18, 4));
  EXPECT_EQ(at(16, 4), 179);
  ASSERT_TRUE(draw_figure(f.f, 1, 6, 16, 1, 16, 80));
  EXPECT_EQ(at(16, 4), ' ');
  // Two equal points are neither line nor box, so nothing is drawn.
  EXPECT_FALSE(draw_figure(f.f, 1, 0, 4, 4, 4, 4));
}

TEST(FormItems, ChangeOrderAndGrowth) {
  Form f;
  for (int i = 1; i <= 6; ++i) f.add(one_row(1, i, 1, 5, i));
  // Takes the item at position 5 out and puts it in front of the one at position 2; those between
  // move back by one.
  move_item_before(f.f, 5, 2);
  int order[6];
  for (int i = 1; i <= 6; ++i) order[i - 1] = f.item(i).field_number;
  EXPECT_EQ(std::vector<int>(order, order + 6), (std::vector<int>{1, 5, 2, 3, 4, 6}));
  // The target position counts as it was before the move: position 5 holds field 4, and field 5
  // ends up at position 4.
  move_item_before(f.f, 2, 5);  // 5 goes back in front of 4
  for (int i = 1; i <= 6; ++i) order[i - 1] = f.item(i).field_number;
  EXPECT_EQ(std::vector<int>(order, order + 6), (std::vector<int>{1, 2, 3, 5, 4, 6}));

  Form g;
  g.add(one_row(1, 22, 71, 10));
  g.add(block(1, 1, 1, 30, 10));
  // The item already ends in column 80 of row 22, so one more cell has no place on the page.
  // Shrinking it by one takes the window along, while a block below only changes its length.
  EXPECT_FALSE(grow_item(g.f, 1, 1));  // would wrap below row 22
  EXPECT_TRUE(grow_item(g.f, 1, -1));
  EXPECT_EQ(g.item(1).window, 9);
  EXPECT_TRUE(grow_item(g.f, 2, 1));
  EXPECT_EQ(g.item(2).length, 31);
  EXPECT_EQ(g.item(2).window, 10);

  Form h;
  // The last argument is the limit on the number of items; with 0 even the first one is refused.
  EXPECT_FALSE(add_item(h.f, h.usage, one_row(1, 1, 1, 1), 0));
  EXPECT_FALSE(form_has_fields(h.f));
  h.add(one_row(1, 1, 1, 1, 0));
  EXPECT_FALSE(form_has_fields(h.f));  // a field that no longer exists does not count
}

TEST(FormOptions, EntryRules) {
  struct Case {
    FormOption option;
    const char* entry;
    int type;
    // The result tells whether the entry is accepted, not whether it is used as typed: Q for a
    // character field is accepted but stored as N, while for a numeric field it is refused.
    bool ok;
    const char* format;
  } cases[] = {
      {FormOption::format, "Q", 'C', true, "N"},
      {FormOption::format, "w", 'C', true, "W"},
      {FormOption::format, "Q", 'N', false, "N"},
      {FormOption::format, "x$b", 'N', true, "X$B"},
      {FormOption::format, ",", 'N', true, ","},
      {FormOption::format, "7", 'D', true, "7"},
      {FormOption::format, "A", 'D', true, "N"},
      {FormOption::format, "C", 'L', true, "N"},
      {FormOption::justification, "c", 'C', true, "N"},
      {FormOption::justification, "x", 'C', false, "N"},
      {FormOption::decimals, "17", 'N', false, "N"},
      {FormOption::decimals, "11", 'N', true, "N"},  // at most length + 1
      {FormOption::decimals, "12", 'N', false, "N"},
      {FormOption::length, "0", 'C', false, "N"},
      {FormOption::length, "", 'C', true, "N"},
  };
  for (const Case& c : cases) {
    // A fresh item for each case, with length 10, which is what the decimals limit of 11 comes
    // from.
    FormItem t = one_row(1, 2, 5, 10);
    EXPECT_EQ(apply_form_option(c.option, c.entry, t, c.type), c.ok) << c.entry;
    EXPECT_EQ(t.format, c.format) << c.entry;
  }
  // A block item may neither run below row 22 nor past column 80.
  FormItem b = block(1, 20, 61, 30, 10);  // rows 20..22
  // 31 cells in a window of 10 need a fourth row, row 23. A length of 25 still takes three rows
  // and fits.
  EXPECT_FALSE(apply_form_option(FormOption::length, "31", b, 'C'));
  EXPECT_EQ(b.length, 30);
  EXPECT_TRUE(apply_form_option(FormOption::length, "25", b, 'C'));
  // From column 61 a window of 21 would end in column 81; 20 ends exactly in column 80, which is
  // allowed.
  EXPECT_FALSE(apply_form_option(FormOption::window, "21", b, 'C'));
  EXPECT_TRUE(apply_form_option(FormOption::window, "20", b, 'C'));
  // A longer length makes a one-row item a block of two rows: not on row 22.
  FormItem w = one_row(1, 22, 1, 79);
  // The window stays at 79, so the 80th cell falls on the row below: row 23 here, but row 22 once
  // the item starts on row 21.
  EXPECT_FALSE(apply_form_option(FormOption::length, "80", w, 'C'));
  w.row = 21;
  EXPECT_TRUE(apply_form_option(FormOption::length, "80", w, 'C'));
}

}  // namespace
}  // namespace kv
