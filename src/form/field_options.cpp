// The field options table of a form: the items with their options, the entry rules and the
// change of order.
#include "form/field_options.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include "common/screen_kit.hpp"
#include "form/form_designer.hpp"

namespace kv {

namespace {

// The numeric value of an entry, rounded; 0 when it holds no number.
long entry_value(std::string_view entry) {
  const std::string t = trim_left(entry);
  const double v = std::strtod(t.c_str(), nullptr);
  // The bound is tested before rounding so that the result fits an int. Both callers refuse -1.
  // Text without a number counts as 0, which is refused as a length or window but accepted as
  // decimals.
  if (!std::isfinite(v) || std::fabs(v) > 1e6) return -1;
  return std::lround(v);
}

// The stored format for a type; nullopt for a numeric entry it refuses.
std::optional<std::string> format_for_type(const std::string& entry, int field_type) {
  switch (field_type) {
    case 'C':
      // An unknown or longer code is not refused: it is replaced by "N", so the row has to be
      // redrawn to show what was stored.
      if (entry.size() == 1 && std::string_view("NCLFWZX").find(entry[0]) != std::string_view::npos)
        return entry;
      return "N";
    case 'D':
      if (entry == "N" || (entry >= "1" && entry <= "9")) return entry;
      return "N";
    case 'N':
      // Reading the first character relies on apply_form_option having returned early for an empty
      // entry. Only the start is checked; whatever follows is stored as typed.
      if (entry.rfind("X$", 0) == 0 || std::string_view("N$X,").find(entry[0]) != std::string_view::npos)
        return entry;
      return std::nullopt;
    default:
      return "N";
  }
}

}  // namespace

bool apply_form_option(FormOption column, std::string_view entry, FormItem& item, int field_type) {
  if (entry.empty()) return true;
  // All checks run on a copy, because the page test needs the new length or window in place before
  // it can decide.
  FormItem t = item;
  switch (column) {
    case FormOption::length:
    case FormOption::window: {
      const long v = entry_value(entry);
      if (v < 1 || v > max_form_item_length) return false;
      (column == FormOption::length ? t.length : t.window) = static_cast<int>(v);
      // Changing only the length can turn a one-row item into a block. Length and window 10 with a
      // new length of 25 give 3 rows: at row 20 the sum is 23 and fits, at row 21 it is 24 and is
      // refused.
      if (t.row + rows_taken(t) > form_rows + 1) return false;
      // A window of 10 fits from column 71, ending in column 80, but not from column 72.
      if (is_block_item(t) && t.column + t.window - 1 > form_columns) return false;
      break;
    }
    case FormOption::justification: {
      const std::string a = first_letter_upper(entry);
      const auto p = std::string_view("LCR").find(a);
      // The size test is needed because find also succeeds for an empty string or for "LC". The
      // position found is the stored code, so C gives 1.
      if (a.size() != 1 || p == std::string_view::npos) return false;
      t.justification = static_cast<int>(p);
      break;
    }
    case FormOption::format:
    {
      auto stored = format_for_type(upper(entry), field_type);
      if (!stored) return false;
      t.format = std::move(*stored);
      break;
    }
    case FormOption::decimals: {
      const long v = entry_value(entry);
      // Besides the fixed limit of 16, the item's current length counts: length 5 allows at most
      // 6. Shortening the item later does not check the decimals again.
      if (v < 0 || v > 16 || v > t.length + 1) return false;
      t.decimals = static_cast<int>(v);
      break;
    }
  }
  item = t;
  return true;
}

namespace {

constexpr int list_rows = 19;  // items on rows 3 .. 21

struct CellSpec {
  FormOption option;
  int col;
  int width;
};
// The order is the order of cursor movement. Decimals must stay last, because last_cell leaves it
// out by index for fields that are not numeric, and draw_row addresses it as cell 4.
constexpr CellSpec cells[] = {{FormOption::length, 32, 3},
                              {FormOption::window, 38, 3},
                              {FormOption::justification, 48, 1},
                              {FormOption::format, 55, 3},
                              {FormOption::decimals, 61, 2}};

// The editing state of the table. Items count from 1, and an item's screen row is 3 + item - top.
// The form is held by reference, so each accepted entry changes it at once and leaving with Esc
// does not undo earlier entries.
struct FieldOptionsTable {
  FormDesigner& d;
  FormDefinition& f;
  int current = 1;  // the cursor's item
  int cell = 0;     // index into `cells`
  int top = 1;      // the item on row 3
  int moving = 0;   // the item marked for a move

  Module& m() { return d.m; }
  int count() const { return f.item_count; }
  FormItem& item(int i) { return f.items[static_cast<std::size_t>(i)]; }
  int type_of(const FormItem& t) const {
    // The clamp keeps a stray field number inside the field table; 0 reads the unused first entry.
    return d.shared().field_type[static_cast<std::size_t>(std::clamp(t.field_number, 0, max_table_fields))];
  }
  int last_cell(const FormItem& t) const { return type_of(t) == 'N' ? 4 : 3; }

  std::string cell_text(const FormItem& t, int c) const {
    switch (cells[c].option) {
      case FormOption::length: return std::to_string(t.length);
      case FormOption::window: return std::to_string(t.window);
      case FormOption::justification: return std::string(1, "LCR"[std::clamp(t.justification, 0, 2)]);
      case FormOption::format: return t.format;
      case FormOption::decimals: return std::to_string(t.decimals);
    }
    return {};
  }

  // Cuts or pads the text to the full width, so a shorter value leaves nothing of the old one
  // behind.
  void put(int row, int col, int width, std::string_view text, Role role = Role::menu_text) {
    std::string s(text.substr(0, static_cast<std::size_t>(width)));
    s.resize(static_cast<std::size_t>(width), ' ');
    say_at(m(), row, col, role, s);
  }

  void draw_row(int i) {
    const int row = 3 + i - top;
    // Items scrolled off the list are ignored, so callers may pass any item number.
    if (row < 3 || row > 2 + list_rows) return;
    at(m(), row, 1);
    set_colours(m(), Role::menu_text);
    blank_line(m());
    // The row is blanked before this test, so rows below the last item lose what was there before
    // scrolling.
    if (i > count()) return;
    say_at(m(), row, 1, Role::menu_text, std::to_string(i) + " ");
    if (i == moving) put(row, 8, 1, "\x1a", Role::hot);
    const FormItem& t = item(i);
    // An item whose field no longer exists shows only its number and a possible move mark.
    if (t.field_number == 0) return;
    put(row, 10, 12, d.shared().field_name[static_cast<std::size_t>(std::clamp(t.field_number, 0, max_table_fields))]);
    say_at(m(), row, 25, Role::menu_text, std::to_string(t.page));
    for (int c = 0; c <= 3; ++c) put(row, cells[c].col, cells[c].width, cell_text(t, c));
    if (type_of(t) == 'N') put(row, cells[4].col, cells[4].width, cell_text(t, 4));
  }

  void draw_rows() {
    for (int i = top; i < top + list_rows; ++i) draw_row(i);
  }

  void legend_line() {
    Module& mm = m();
    at(mm, 25, 1);
    set_colours(mm, Role::menu_text);
    blank_line(mm);
    at(mm, 25, 1);
    legend(mm, "F4", "Change Order  ");
    legend(mm, "F10", "Continue");
  }

  void draw_all() {
    new_screen(m(), "F i e l d   O p t i o n s");
    legend_line();
    say_at(m(), 2, 1, Role::hot, "Num      Field          Page   Len   Window   Just   Fmt   #dec");
    draw_rows();
  }

  // Fills row 24 for the current cell. The format text also depends on the field type, so it must
  // be called again when either the cell or the item changes.
  void help_line(const FormItem& t) {
    Module& mm = m();
    at(mm, 24, 1);
    set_colours(mm, Role::prompt);
    blank_line(mm);
    const char* text = "";
    switch (cells[cell].option) {
      case FormOption::length: text = "Enter the number of characters from this field to be printed"; break;
      case FormOption::window: text = "Enter the number of characters to print per line"; break;
      case FormOption::justification: text = "Enter field justification: Left, Center, Right"; break;
      case FormOption::decimals: text = "Enter the number of decimal places for this field [0-14]"; break;
      case FormOption::format:
        switch (type_of(t)) {
          case 'N': text = "None  $  Xtended  ,  X$;  Sub-formats:  B  *  -"; break;
          case 'D': text = "1:MM-DD-YYYY  2:DD-MM-YYYY  3:DD Month YYYY  4:Month DD, YYYY  5-9:Others"; break;
          case 'C': text = "None  Caps  Lower  First  Word  X=Lower & First  Z=Lower & Word"; break;
          default: text = "No special formatting"; break;
        }
        break;
    }
    say_at(mm, 24, 1, Role::prompt, text);
  }

  // Keeps the current item on the screen.
  void scroll_to_current() {
    const int old = top;
    if (current < top) top = current;
    // Scrolls no further than needed: with top 1, moving to item 20 makes top 2. The rows are
    // redrawn only if top really changed.
    if (current > top + list_rows - 1) top = current - list_rows + 1;
    top = std::max(top, 1);
    if (top != old) draw_rows();
  }

  // Marks the current item, lets the keys choose a target and moves the marked item in front of it
  // on Enter. The cursor stays on the target row afterwards, also after Esc.
  void change_order() {
    Module& mm = m();
    moving = current;
    draw_row(current);
    blank_row(24);
    blank_row(25);
    say_at(mm, 25, 1, Role::hot, "Insert before which field?  [Move cursor to new location, then ENTER]");
    int target = current;
    for (;;) {
      // scroll_to_current looks only at the current item, so the target must be copied there
      // before the row is worked out.
      current = target;
      scroll_to_current();
      const int row = 3 + target - top;
      at(mm, row, 1);
      // Set again before each colour_cells call, for the three cells of the item number.
      mm.count = 3;
      colour_cells(mm, Role::selection_bar);
      const std::string k = read_key_string(mm);
      at(mm, row, 1);
      mm.count = 3;
      // The bar is removed before the key is handled, or it would stay behind on the old row.
      colour_cells(mm, Role::menu_text);
      if (k == key_esc) break;
      if (k == key_enter) {
        move_item_before(f, moving, target);
        break;
      }
      if (k == key_space || d.last_key_was(key_role::down) || d.last_key_was(key_role::next_field))
        target = std::min(target + 1, count());
      else if (d.last_key_was(key_role::up) || d.last_key_was(key_role::previous_field))
        target = std::max(target - 1, 1);
      else if (d.last_key_was(key_role::page_down))
        target = std::min(target + list_rows, count());
      else if (d.last_key_was(key_role::page_up))
        target = std::max(target - list_rows, 1);
      else if (d.last_key_was(key_role::row_start))
        target = top;
      else if (d.last_key_was(key_role::row_end))
        target = std::min(top + list_rows - 1, count());
      else if (d.last_key_was(key_role::first_item))
        target = 1;
      else if (d.last_key_was(key_role::last_item))
        target = count();
      else if (d.last_key_was(key_role::quit))
        abandon_question(mm);
    }
    // Cleared before drawing, or the move mark would appear again. The full redraw also brings
    // back the help and legend rows that the prompt replaced.
    moving = 0;
    draw_all();
  }

  void blank_row(int row) {
    at(m(), row, 1);
    set_colours(m(), Role::menu_text);
    blank_line(m());
  }

  // Each pass edits one cell: scroll, limit the cell to the row, show help, read until the entry
  // is accepted, then act on the key that ended the input. Thus a movement key also stores the
  // entry, and a refused entry holds the cursor in its cell.
  void run() {
    Module& mm = m();
    if (count() == 0) {
      draw_all();
      beep(mm);
      return;
    }
    const int start = std::clamp(d.editor.item_under_cursor, 0, count());
    current = start == 0 ? 1 : start;
    // Items up to 18 open with the list at its start; a later one opens on the top row.
    top = current <= 18 ? 1 : current;
    cell = 0;
    draw_all();
    for (;;) {
      scroll_to_current();
      // Bound anew in each pass, since moving the cursor or changing the order puts another item
      // at this position.
      FormItem& t = item(current);
      // Going from a numeric row to another type can leave the cell on decimals, which that row
      // does not have.
      cell = std::min(cell, last_cell(t));
      help_line(t);
      const int row = 3 + current - top;
      InputResult in;
      for (;;) {
        at(mm, row, cells[cell].col);
        in = input_text(mm, cells[cell].width, cell_text(t, cell));
        // Leaves before the entry is applied, so the text in the current cell is dropped.
        if (in.key == key_esc) return;
        if (apply_form_option(cells[cell].option, trim_right(in.text), t, type_of(t))) break;
        beep(mm);
        beep(mm);
        // Puts the stored value back over the refused text before input starts again.
        draw_row(current);
        help_line(t);
      }
      draw_row(current);
      const int last = last_cell(t);
      if (in.key == key_enter || d.last_key_was(key_role::next_field) || d.last_key_was(key_role::right)) {
        // Enter walks through the cells and then to the first cell of the next item. On the last
        // cell of the last item it stays.
        if (cell < last) {
          ++cell;
        } else if (current < count()) {
          ++current;
          cell = 0;
        }
      } else if (d.last_key_was(key_role::previous_field) || d.last_key_was(key_role::left)) {
        cell = std::max(cell - 1, 0);
      } else if (d.last_key_was(key_role::row_start)) {
        cell = 0;
      } else if (d.last_key_was(key_role::row_end)) {
        cell = last;
      } else if (d.last_key_was(key_role::up)) {
        current = std::max(current - 1, 1);
      } else if (d.last_key_was(key_role::down)) {
        current = std::min(current + 1, count());
      } else if (d.last_key_was(key_role::page_up)) {
        if (current > 1) {
          const int screen_row = current - top;
          // Keeps the cursor's height on the screen where possible: top 20 and item 25 become top
          // 6 and item 11.
          top = std::max(current - list_rows, 1);
          current = std::min(top + screen_row, count());
          draw_rows();
        }
      } else if (d.last_key_was(key_role::page_down)) {
        if (count() > list_rows) {
          // The upper limit keeps the last page full: with 50 items top stops at 32. The test
          // above ensures that this limit is at least 2, as clamp needs ordered bounds.
          top = std::clamp(current + list_rows, 1, count() - 18);
          current = top;
          draw_rows();
        }
      } else if (d.last_key_was(key_role::first_item)) {
        // Goes to the first item on the screen, not to item 1 as the same key does while changing
        // the order.
        current = top;
        cell = 0;
      } else if (d.last_key_was(key_role::last_item)) {
        current = std::min(top + list_rows - 1, count());
        // May be too far for a field that is not numeric; the next pass lowers it to 3.
        cell = 4;
      } else if (d.last_key_was_f(4)) {
        if (count() > 1) change_order();
      } else if (d.last_key_was_f(10)) {
        // Unlike Esc, this comes after the entry has been applied, so the current cell is kept.
        return;
      } else {
        beep(mm);
      }
    }
  }
};

}  // namespace

void field_options(FormDesigner& d) {
  FieldOptionsTable table{d, d.form};
  table.run();
}

}  // namespace kv
