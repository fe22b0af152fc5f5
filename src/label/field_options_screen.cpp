// The label's field options screen (F5): the placed fields a page of 19, with their options.
#include <algorithm>
#include <array>
#include <string>

#include "common/screen_kit.hpp"
#include "label/field_options.hpp"
#include "label/label_designer.hpp"
#include "platform/primitives.hpp"

namespace kv {

namespace {

// Shows the placed fields as a table and edits one cell at a time. Each turn of run() brings the
// current item onto the page, limits the cell to the columns its field type has, reads an entry,
// lets apply_label_option() store or refuse it, and then moves by the key that ended the input.
// The items are changed in place in the designer's label, so entries accepted earlier remain when
// Esc leaves the screen. The current item, the cell and the top item are the state that drawing
// and movement share.
constexpr int page_rows = 19;  // items on rows 3 .. 21

struct Cell {
  LabelOption option;
  int col;
  int width;  // input width
};
// The position here is the value of `cell`: last_cell() counts on decimals being the last entry,
// and the columns must agree with those draw_row() prints at.
constexpr std::array<Cell, 4> cells = {{{LabelOption::length, 25, 3},
                                        {LabelOption::justification, 38, 1},
                                        {LabelOption::format, 48, 3},
                                        {LabelOption::decimals, 58, 2}}};

// Items count from 1. An item stands on row 3 + i - top, so `current` must lie within top .. top +
// 18 before its cell is edited; keep_on_page() sees to that.
struct FieldOptions {
  LabelDesigner& d;
  LabelDefinition& l;
  int current = 1;  // the item being edited
  int cell = 0;     // index into `cells`
  int top = 1;      // the item on row 3

  Module& m() { return d.m; }
  LabelItem& item(int i) { return l.items[static_cast<std::size_t>(i)]; }
  // The clamp keeps a field number outside the table from indexing beyond it; the result is the
  // type's character code, such as 'N'.
  int type_of(const LabelItem& it) {
    return d.shared().field_type[static_cast<std::size_t>(std::clamp(it.field_number, 0, max_table_fields))];
  }
  // The #dec column belongs to Numeric fields only.
  int last_cell(const LabelItem& it) { return type_of(it) == 'N' ? 3 : 2; }

  std::string cell_text(const LabelItem& it, int c) {
    switch (cells[static_cast<std::size_t>(c)].option) {
      case LabelOption::length: return std::to_string(it.print_width);
      // The stored number is an index into these letters, so 2 shows as R; apply_label_option()
      // uses the same order the other way round.
      case LabelOption::justification: return std::string(1, "LCRS"[std::clamp(it.justification, 0, 3)]);
      case LabelOption::format: return it.format;
      case LabelOption::decimals: return std::to_string(it.decimals);
    }
    return {};
  }

  // Cuts or fills to exactly `width` characters: "X$" at width 3 becomes "X$" and one blank.
  static std::string padded(std::string_view t, int width) {
    std::string s(t.substr(0, static_cast<std::size_t>(width)));
    s.resize(static_cast<std::size_t>(width), ' ');
    return s;
  }

  // The row is cleared before the item count is tested, so rows below the last item lose what an
  // earlier page left there. With top 5, item 7 goes on row 5.
  void draw_row(int i) {
    Module& mm = m();
    const int row = 3 + i - top;
    at(mm, row, 1);
    set_colours(mm, Role::menu_text);
    blank_line(mm);
    if (i > l.item_count) return;
    const LabelItem& it = item(i);
    say_at(mm, row, 1, Role::menu_text, std::to_string(i) + "   ");
    // An item without a field number shows its number only, as the other columns describe a field.
    if (it.field_number == 0) return;
    say_at(mm, row, 10, Role::menu_text,
           padded(d.shared().field_name[static_cast<std::size_t>(std::clamp(it.field_number, 0, max_table_fields))], 12));
    say_at(mm, row, 25, Role::menu_text, cell_text(it, 0) + "    ");
    say_at(mm, row, 38, Role::menu_text, cell_text(it, 1));
    say_at(mm, row, 48, Role::menu_text, padded(it.format, 3));
    if (type_of(it) == 'N') say_at(mm, row, 58, Role::menu_text, padded(cell_text(it, 3), 3));
  }

  void draw_page() {
    for (int i = top; i < top + page_rows; ++i) draw_row(i);
  }

  void draw_all() {
    Module& mm = m();
    new_screen(mm, "F i e l d   O p t i o n s");
    at(mm, 25, 1);
    legend(mm, "F10", "Continue");
    say_at(mm, 2, 1, Role::hot, "Num      Field          Len        Just       Fmt      #dec");
    draw_page();
  }

  void help_line(const LabelItem& it) {
    Module& mm = m();
    at(mm, 24, 1);
    set_colours(mm, Role::prompt);
    // The help texts differ in length, so the rest of a longer one must be wiped first.
    blank_line(mm);
    std::string_view help;
    switch (cells[static_cast<std::size_t>(cell)].option) {
      case LabelOption::length: help = "Enter the number of characters from this field to be printed"; break;
      case LabelOption::justification:
        help = "Enter field justification: Left, Center, Right, Supress trailing spaces";
        break;
      case LabelOption::format:
        help = type_of(it) == 'N'   ? "None  $  Xtended  ,  X$"
               : type_of(it) == 'D' ? "1:MM-DD-YYYY  2:DD-MM-YYYY  3:DD Month YYYY  4:Month DD, YYYY  5-9:Others"
                                    : "None  Caps  Lower  First  Word  X=Lower & First  Z=Lower & Word";
        break;
      case LabelOption::decimals: help = "Enter the number of decimal places for this field [0-14]"; break;
    }
    say_at(mm, 24, 1, Role::prompt, help);
  }

  // Keeps the current item on the page, scrolling by one at its edges; true when it moved.
  bool keep_on_page() {
    // With top 1, moving to item 20 makes top 2, which puts the item on row 21. The page is
    // redrawn only when top changed.
    const int old = top;
    if (current < top) top = current;
    if (current > top + page_rows - 1) top = current - page_rows + 1;
    if (top != old) draw_page();
    return top != old;
  }

  // Moves the item and the page together and stops both at the ends. With 45 items, page down from
  // item 5 and top 1 gives item 24 and top 20; the next gives item 43 and top 27, the last full
  // page. The inner max keeps the upper bound at 1 for short labels, and the first clamp needs at
  // least one item.
  void page_by(int by) {
    current = std::clamp(current + by, 1, l.item_count);
    top = std::clamp(top + by, 1, std::max(l.item_count - page_rows + 1, 1));
    draw_page();
  }

  // Returns when the user leaves for the editor.
  void run() {
    Module& mm = m();
    // The clamps and item(1) further on need at least one item, so an empty label is turned away
    // before anything is drawn.
    if (l.item_count == 0) {
      beep(mm);
      return;
    }
    const int under = d.editor.item_under_cursor;
    current = under >= 1 && under <= l.item_count ? under : 1;
    // Items 1 to 18 open on the first page; a later one, say 25, opens on row 3 as the top item.
    top = current > 18 ? current : 1;
    draw_all();
    for (;;) {
      keep_on_page();
      LabelItem& it = item(current);
      // Moving from the #dec cell of a Numeric field to a field of another type falls back to the
      // Fmt cell, 3 becoming 2.
      cell = std::min(cell, last_cell(it));
      help_line(it);
      const Cell& c = cells[static_cast<std::size_t>(cell)];
      at(mm, 3 + current - top, c.col);
      set_colours(mm, Role::selection_bar);
      InputResult in = input_templated(mm, c.width, "", cell_text(it, cell));
      const std::string entry = trim_left(trim_right(in.text));
      // Esc is tested first, so text typed before it is dropped. A refused entry brings back the
      // stored value and stays on the cell; the key that ended it, even F10, has no further
      // effect.
      if (in.key != key_esc && !apply_label_option(c.option, entry, it, type_of(it))) {
        beep(mm);
        beep(mm);
        draw_row(current);
        continue;
      }
      if (in.key != key_esc && !entry.empty()) mm.unsaved_changes = true;
      // The row is drawn from the item, so the entry appears as stored, for example a format typed
      // as "x" shows as "X".
      draw_row(current);
      if (in.key == key_esc || d.last_key_was_f(10)) return;
      // Past the last cell this goes on to the first cell of the next item; on the last item it
      // stays where it is.
      if (in.key == key_enter || d.last_key_was(key_role::next_field) || d.last_key_was(key_role::right)) {
        if (cell < last_cell(it)) {
          ++cell;
        } else if (current < l.item_count) {
          ++current;
          cell = 0;
        }
      } else if (d.last_key_was(key_role::previous_field) || d.last_key_was(key_role::left)) {
        cell = std::max(cell - 1, 0);
      } else if (d.last_key_was(key_role::row_start)) {
        cell = 0;
      } else if (d.last_key_was(key_role::row_end)) {
        cell = last_cell(it);
      } else if (d.last_key_was(key_role::up)) {
        current = std::max(current - 1, 1);
      } else if (d.last_key_was(key_role::down)) {
        // Down stops only on the last item, however many items the label holds.
        current = std::min(current + 1, l.item_count);
      } else if (d.last_key_was(key_role::page_up)) {
        page_by(-page_rows);
      } else if (d.last_key_was(key_role::page_down)) {
        page_by(page_rows);
      } else if (d.last_key_was(key_role::first_item)) {
        // First and last item mean those of the visible page, not of the whole label.
        current = top;
        cell = 0;
      } else if (d.last_key_was(key_role::last_item)) {
        // The minimum matters on a page that is not full: with 12 items and top 1 it gives 12, not
        // 19.
        current = std::min(top + page_rows - 1, l.item_count);
        cell = last_cell(item(current));
      }
    }
  }
};

}  // namespace

// The screen holds a reference to d.label, so nothing has to be copied back afterwards.
void edit_label_field_options(LabelDesigner& d) {
  FieldOptions screen{d, d.label};
  screen.run();
  Video v = d.m.video();
  show_cursor(v, false);
}

}  // namespace kv
