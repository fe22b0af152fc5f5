// The field selection list of quick setup and the field options list of a custom report.
#include <algorithm>
#include <string>

#include "common/screen_kit.hpp"
#include "report/field_options.hpp"
#include "report/report_designer.hpp"

namespace kv {

namespace {

// Edits the report's fields as a full-screen table, one row per field and one column per option,
// writing straight into d.report. run() loops: it brings the cursor's entry into view, prompts for
// the current cell, reads it, stores an accepted value, then acts on the key that ended the input.
// The drawing methods place rows relative to top, so top must be set before a redraw. In quick
// mode entries can also be added, moved and deleted; otherwise just their options change. An entry
// with field number 0 is an empty row.
constexpr int list_rows = 19;  // entries on rows 3 .. 21

struct CellSpec {
  OptionColumn column;
  int col;
  int width;  // input width
};
// The order is fixed: first_cell(), last_cell() and draw_row() use literal indexes, with the name
// at 0 and the decimals at 6.
constexpr CellSpec cells[] = {
    {OptionColumn::field_name, 7, 10},   {OptionColumn::length, 41, 3},
    {OptionColumn::window, 47, 3},       {OptionColumn::justification, 55, 1},
    {OptionColumn::summary, 62, 3},      {OptionColumn::format, 69, 3},
    {OptionColumn::decimals, 75, 2},
};

// Entries count from 1 and index r().fields directly, so the list leaves slot 0 alone. Once run()
// is in its main loop there is at least one entry, which lets it call field(entry) without a
// check.
struct FieldList {
  ReportDesigner& d;
  bool quick;
  int entry = 1;   // the cursor's entry
  int cell = 0;    // index into `cells`
  int top = 1;     // entry on row 3
  int moving = 0;  // entry marked for a move, 0 when none

  Module& m() { return d.m; }
  ReportDefinition& r() { return d.report; }
  int count() { return r().field_count_in_report; }
  ReportField& field(int e) { return r().fields[static_cast<std::size_t>(e)]; }
  // The clamp keeps a field number outside the table from indexing past it; an empty entry reads
  // slot 0.
  int type_of(const ReportField& f) {
    return d.shared().field_type[static_cast<std::size_t>(std::clamp(f.field_number, 0, max_table_fields))];
  }
  // Outside quick mode the name cell is out of reach, so an entry's field can't be exchanged
  // there.
  int first_cell() const { return quick ? 0 : 1; }
  // The decimals cell exists for numeric fields alone; for other types the format cell is the
  // last.
  int last_cell(const ReportField& f) { return type_of(f) == 'N' ? 6 : 5; }

  std::string cell_text(const ReportField& f, int c) {
    switch (cells[c].column) {
      case OptionColumn::field_name:
        return d.shared().field_name[static_cast<std::size_t>(std::clamp(f.field_number, 0, max_table_fields))];
      case OptionColumn::length: return std::to_string(f.length);
      case OptionColumn::window: return std::to_string(f.window);
      case OptionColumn::justification:
        return std::string(1, "LCR"[std::clamp(f.justification, 0, 2)]);
      case OptionColumn::summary: return f.summary;
      case OptionColumn::format: return f.format;
      case OptionColumn::decimals: return std::to_string(f.decimals);
    }
    return {};
  }

  // Cuts or pads to exactly `width` columns, so a shorter value wipes out the longer one it
  // replaces.
  void put(int row, int col, int width, std::string_view text) {
    std::string t(text.substr(0, static_cast<std::size_t>(width)));
    t.resize(static_cast<std::size_t>(width), ' ');
    say_at(m(), row, col, Role::menu_text, t);
  }

  // Entry `e` lands on row 3 + e - top: with top 5, entry 7 is on row 5. The caller must pass an
  // entry that is in view.
  void draw_row(int e) {
    const int row = 3 + e - top;
    at(m(), row, 1);
    set_colours(m(), Role::menu_text);
    blank_line(m());
    // The row is blanked before this return, which is what clears the line of an entry that has
    // been deleted.
    if (e > count()) return;
    put(row, 1, 4, std::to_string(e));
    if (e == moving) put(row, 5, 1, "\x1a");
    const ReportField& f = field(e);
    if (f.field_number == 0) return;
    put(row, 7, 12, cell_text(f, 0));
    put(row, 19, 21, section_name(f.section));
    for (int c = 1; c <= 5; ++c) put(row, cells[c].col, 3, cell_text(f, c));
    if (type_of(f) == 'N') put(row, 75, 2, cell_text(f, 6));
  }

  void draw_rows() {
    for (int e = top; e < top + list_rows; ++e) draw_row(e);
  }

  void legend_line() {
    Module& mm = m();
    at(mm, 25, 1);
    set_colours(mm, Role::menu_text);
    blank_line(mm);
    at(mm, 25, 1);
    if (quick) {
      legend(mm, "F3", "Insert  ");
      legend(mm, "F4", "Move  ");
      legend(mm, "F5", "Delete  ");
      legend(mm, "F6", "Defn.  ");
      legend(mm, "F8", "Comp. fields  ");
    }
    legend(mm, "F10", "Continue");
  }

  // The width of this text changes with its numbers, hence the padding to 12 columns. run() calls
  // it on every pass, so draw_all() leaves it out.
  void counter() {
    if (!quick) return;
    std::string text = "[" + std::to_string(columns_in_use(r(), d.design.default_spaces)) + " of " +
                       std::to_string(r().width) + "]";
    text.resize(12, ' ');
    say_at(m(), 25, 66, Role::hot, text);
  }

  void draw_all() {
    new_screen(m(), quick ? "F i e l d   S e l e c t i o n" : "F i e l d   O p t i o n s");
    say_at(m(), 2, 1, Role::menu_text,
           "Num   Field       Section               Len   Window  Just   Data  Fmt   #dec");
    draw_rows();
    legend_line();
  }

  void prompt(const ReportField& f) {
    Module& mm = m();
    at(mm, 24, 1);
    set_colours(mm, Role::prompt);
    blank_line(mm);
    at(mm, 24, 1);
    switch (cells[cell].column) {
      case OptionColumn::field_name:
        say_as(mm, Role::prompt, "Enter field  ");
        legend(mm, "F1", "Fieldnames  ");
        break;
      case OptionColumn::length:
        say_as(mm, Role::prompt, "Enter the number of characters from this field to be printed");
        break;
      case OptionColumn::window:
        say_as(mm, Role::prompt, "Enter the number of characters to print per line");
        break;
      case OptionColumn::justification:
        say_as(mm, Role::prompt, "Enter field justification: Left, Center, Right");
        break;
      case OptionColumn::summary:
        say_as(mm, Role::prompt, "Enter summary option: Value, Unique, Count");
        if (type_of(f) == 'N') say_as(mm, Role::prompt, ", Total, Average, Biggest, Smallest");
        break;
      case OptionColumn::format:
        switch (type_of(f)) {
          case 'C':
            say_as(mm, Role::prompt, "None  Caps  Lower  First  Word  X=Lower & First  Z=Lower & Word");
            break;
          case 'N':
            say_as(mm, Role::prompt, "None  $  Xtended  ,  X$;  Sub-formats:  B  *  -");
            break;
          case 'D':
            say_as(mm, Role::prompt, "1:MM-DD-YYYY  2:DD-MM-YYYY  3:DD Month YYYY  4:Month DD, YYYY  5-9:Others");
            break;
          default: say_as(mm, Role::prompt, "No special formatting"); break;
        }
        break;
      case OptionColumn::decimals:
        say_as(mm, Role::prompt, "Enter the number of decimal places for this field [0-14]");
        break;
    }
  }

  // Keeps the cursor's entry on the screen; true when the view moved.
  bool scroll_to_cursor() {
    int old = top;
    if (entry < top) top = entry;
    // Scrolls just far enough to put the entry on the last row: from top 1, entry 25 gives top 7
    // and shows entries 7 to 25.
    if (entry > top + list_rows - 1) top = entry - list_rows + 1;
    top = std::max(top, 1);
    if (top != old) draw_rows();
    return top != old;
  }

  // A layout that exactly fills the report's width still gets a new row; one already wider does
  // not.
  bool may_append() {
    return quick && count() < max_report_fields &&
           columns_in_use(r(), d.design.default_spaces) <= r().width;
  }

  // With at_entry at count() + 1 nothing shifts and the row is appended. There is no limit check
  // here: callers test max_report_fields, have just removed an entry, or start from an empty list.
  void insert_empty(int at_entry) {
    // Copies from the end backwards, so each entry is saved one slot up before its own slot is
    // overwritten.
    for (int k = count(); k >= at_entry; --k) r().fields[static_cast<std::size_t>(k + 1)] = field(k);
    field(at_entry) = ReportField{};
    ++r().field_count_in_report;
  }

  // Runs from the last entry to the first, so a removal can't shift an entry that is still to be
  // checked.
  void drop_empty_rows() {
    for (int e = count(); e >= 1; --e)
      if (field(e).field_number == 0) remove_report_field(r(), e);
  }

  // Deleting the sole entry puts an empty one in its place, and the clamp pulls the cursor back
  // when the last entry went.
  void delete_entry(int e) {
    remove_report_field(r(), e);
    if (count() == 0) insert_empty(1);
    entry = std::clamp(entry, 1, count());
  }

  // On the last entry this appends an empty row when may_append() allows it; otherwise the cursor
  // stays. Callers compare `entry` before and after to see whether it moved.
  void down() {
    if (entry < count()) {
      ++entry;
    } else if (may_append()) {
      insert_empty(count() + 1);
      ++entry;
      if (!scroll_to_cursor()) draw_row(entry);  // the new row shows its number at once
    }
  }

  // F4: choose where the marked entry goes.
  void move_entry() {
    Module& mm = m();
    // Set before the redraw, because draw_row() marks the row whose number equals `moving`.
    moving = entry;
    draw_row(entry);
    at(mm, 25, 1);
    set_colours(mm, Role::menu_text);
    blank_line(mm);
    say_at(mm, 25, 1, Role::hot, "Insert before which field");
    int target = entry;
    for (;;) {
      // The cursor follows the target so that scroll_to_cursor() keeps it visible. The target may
      // be count() + 1, meaning after the last entry, so `entry` is briefly past the list until
      // the clamp below the loop.
      entry = target;
      scroll_to_cursor();
      Video v = mm.video();
      set_cursor(v, 3 + target - top, 1);
      show_cursor(v, true);
      std::string k = read_key_string(mm);
      // Esc leaves the order as it was, but the cursor stays at the target it had reached.
      if (k == key_esc) break;
      if (k == key_enter) {
        // Copied out first, since the removal and the insertion both rewrite the slots.
        ReportField moved = field(moving);
        int to = target;
        remove_report_field(r(), moving);
        // Removing the entry moves the later ones up by one. Moving 2 before 5 makes `to` 4, where
        // the old entry 5 now stands; the moved field takes slot 4 and the old 5 returns to slot
        // 5.
        if (to > moving) --to;
        insert_empty(std::clamp(to, 1, count() + 1));
        field(std::clamp(to, 1, count())) = moved;
        target = std::clamp(to, 1, count());
        break;
      }
      if (d.last_key_was(key_role::up)) target = std::max(target - 1, 1);
      else if (d.last_key_was(key_role::down)) target = std::min(target + 1, count() + 1);
      else if (d.last_key_was(key_role::page_up)) target = std::max(target - list_rows, 1);
      else if (d.last_key_was(key_role::page_down)) target = std::min(target + list_rows, count() + 1);
      else if (d.last_key_was(key_role::first_item) || d.last_key_was(key_role::row_start)) target = 1;
      else if (d.last_key_was(key_role::last_item) || d.last_key_was(key_role::row_end)) target = count() + 1;
      else if (d.last_key_was(key_role::quit)) abandon_question(mm);
    }
    // Cleared before the redraw so the mark disappears.
    moving = 0;
    entry = std::clamp(target, 1, count());
    draw_rows();
    legend_line();
  }

  // A custom report without placed fields: the list shows "1" and only Esc leaves.
  void run_empty() {
    draw_all();
    say_at(m(), 3, 1, Role::menu_text, "1  ");
    for (;;) {
      std::string k = read_key_string(m());
      if (k == key_esc) return;
      if (d.last_key_was(key_role::quit)) abandon_question(m());
    }
  }

  void run(int first_entry) {
    if (!quick && count() == 0) return run_empty();
    if (count() == 0) insert_empty(1);
    entry = std::clamp(first_entry, 1, count());
    // Entries 1 to 18 open with the list at its start; a later one, such as 20, opens on the top
    // row.
    top = entry <= 18 ? 1 : entry;
    cell = first_cell();
    draw_all();
    Module& mm = m();
    for (;;) {
      scroll_to_cursor();
      ReportField& f = field(entry);
      // An empty entry has no options to edit yet, so the cursor is held on the name cell until a
      // field is chosen.
      if (f.field_number == 0 && quick) cell = 0;
      if (!quick && f.field_number == 0) cell = 1;
      // Moving from the decimals of a numeric field to a text field would leave the cursor on a
      // cell that row lacks; it drops back from 6 to 5.
      cell = std::min(cell, last_cell(f));
      prompt(f);
      counter();
      const int row = 3 + entry - top;
      at(mm, row, cells[cell].col);
      InputResult in = input_cell(mm, cells[cell].width, f.field_number == 0 && cell == 0 ? "" : cell_text(f, cell));
      std::string entry_text = trim_right(in.text);

      if (cells[cell].column == OptionColumn::field_name) {
        if (d.last_key_was_f(1)) {
          at(mm, 24, 1);
          mm.count = 160;
          set_colours(mm, Role::menu_text);
          blank_cells(mm);
          int picked = pick_field_name(d);
          draw_all();
          // Nothing picked: the entry keeps its field and the cell is asked for again.
          if (picked == 0) continue;
          // Taken as if typed and confirmed with Enter: the cursor moves on.
          entry_text = d.shared().field_name[static_cast<std::size_t>(picked)];
          mm.last_key = std::string(key_enter);
          in.key = mm.last_key;
        }
        // Blanking the name deletes the entry. F10, Esc, F6 and F8 still go on to do their own
        // work; other keys are used up here, among them F5, which would otherwise delete a second
        // entry.
        if (trim_left(entry_text).empty()) {
          delete_entry(entry);
          draw_rows();
          if (!d.last_key_was_f(10) && mm.last_key != key_esc && !d.last_key_was_f(6) &&
              !d.last_key_was_f(8))
            continue;
        } else {
          int n = find_field(d.shared(), r().computed_count, entry_text);
          if (n == 0) {
            beep(mm);
            draw_row(entry);
            continue;
          }
          // Defaults are applied just when the field changes, so confirming the same name again
          // keeps the options already set.
          if (n != f.field_number) apply_field_defaults(f, n, d.shared(), r(), d.design.default_spaces);
          draw_row(entry);
        }
      } else if (mm.last_key != key_esc) {
        // Validation works on a copy, so a refused value leaves the stored entry untouched.
        ReportField edited = f;
        if (!validate_option(cells[cell].column, entry_text, edited, type_of(f))) {
          beep(mm);
          draw_row(entry);
          continue;
        }
        f = edited;
        draw_row(entry);
      }

      // Keys.
      if (mm.last_key == key_esc) return;
      // F10, and F6 on to the layout, need a list that starts with a field; rows left empty
      // are no fields and go.
      if (d.last_key_was_f(10) || (quick && d.last_key_was_f(6))) {
        if (count() >= 1 && field(1).field_number != 0) {
          drop_empty_rows();
          return;
        }
        continue;
      }
      if (quick && d.last_key_was_f(3)) {
        if (count() < max_report_fields) {
          // The new row takes the cursor's place and the current entry moves down by one, so the
          // cursor is already on the empty row.
          insert_empty(entry);
          cell = 0;
          draw_rows();
        }
        continue;
      }
      if (quick && d.last_key_was_f(4)) {
        if (count() > 1) move_entry();
        continue;
      }
      if (quick && d.last_key_was_f(5)) {
        delete_entry(entry);
        draw_rows();
        continue;
      }
      if (quick && d.last_key_was_f(8)) {
        open_computed_fields(d);
        draw_all();
        continue;
      }
      ReportField& now = field(std::clamp(entry, 1, count()));
      if (in.key == key_enter || d.last_key_was(key_role::next_field) || d.last_key_was(key_role::right)) {
        // Past the last cell the cursor goes on to the first cell of the next entry; if down()
        // can't move, it stays where it is.
        if (cell >= last_cell(now)) {
          int before = entry;
          down();
          if (entry != before) cell = first_cell();
        } else {
          ++cell;
        }
      } else if (d.last_key_was(key_role::previous_field) || d.last_key_was(key_role::left)) {
        // Stops at the first cell instead of going back to the previous entry.
        cell = std::max(cell - 1, first_cell());
      } else if (d.last_key_was(key_role::row_start)) {
        cell = first_cell();
      } else if (d.last_key_was(key_role::row_end)) {
        cell = last_cell(now);
      } else if (d.last_key_was(key_role::up)) {
        entry = std::max(entry - 1, 1);
      } else if (d.last_key_was(key_role::down)) {
        down();
      } else if (d.last_key_was(key_role::page_up)) {
        entry = std::max(entry - list_rows, 1);
        top = std::max(top - list_rows, 1);
        draw_rows();
      } else if (d.last_key_was(key_role::page_down)) {
        entry = std::min(entry + list_rows, count());
        // The view stops once the last entry is on the bottom row. With 30 entries, top 1 and
        // entry 5, the cursor goes to 24 and top to 12, not 20, showing entries 12 to 30.
        top = std::max(std::min(top + list_rows, count() - list_rows + 1), 1);
        draw_rows();
      } else if (d.last_key_was(key_role::first_item)) {
        entry = 1;
      } else if (d.last_key_was(key_role::last_item)) {
        // No redraw is needed here: scroll_to_cursor() at the start of the next pass brings the
        // entry into view.
        entry = count();
      }
    }
  }
};

}  // namespace

// Accepted cells are stored at once, so leaving with Esc does not undo them. An out-of-range
// `first_entry` is brought to the nearest existing entry.
void edit_field_list(ReportDesigner& d, bool quick, int first_entry) {
  FieldList list{d, quick};
  list.run(first_entry);
}

}  // namespace kv
