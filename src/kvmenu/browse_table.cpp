// Browse: the records as a table, one record a row and the fields as columns, scrolled sideways;
// a cell is changed in place as in Change.
#include <algorithm>

#include "common/screen_kit.hpp"
#include "kvmenu/memo_window.hpp"
#include "kvmenu/record_values.hpp"
#include "kvmenu/record_order.hpp"
#include "kvmenu/records.hpp"

namespace kv {
namespace {

// Shows the records as a table of twenty rows and lets the user move through it, change cells and
// mark records deleted. browse_records runs the loop: settle puts the current record and column in
// view, draw_table redraws everything, and one key is then carried out. The view lives in
// RecordScreens: browse_top is a position in the screens' order, while r.number is a record
// number, so the two are converted through order_position and order_record. Drawing and editing
// both take their layout from shown_columns and table_records, which keeps an edited cell where it
// was drawn.
constexpr int header_row = 2;
constexpr int first_row = 3;
constexpr int table_rows = 20;  // rows 3 to 22
constexpr int first_col = 3;    // column 1 holds the deleted mark
// The first column stays in place while the others scroll; a wider one is shown cut to this.
constexpr int kept_column_width = 38;

// Keys are compared with the shared block's key table and not with fixed codes; F-keys count up
// from key_role::f1, so f1 + 9 is F10.
bool is_role(const RecordScreens& r, const std::string& key, int role) {
  return key == r.m.shared().key_code[static_cast<std::size_t>(role)];
}

// A column of the table: a database field, or one of the form's computed fields (read-only).
using Column = RecordScreens::BrowseColumn;

// Database fields come first, then the computed ones. In each column exactly one of the first two
// numbers is above 0: the field number or the computed number, both counted from 1. Later code
// tells the two kinds apart by testing computed > 0.
std::vector<Column> columns_of(const RecordScreens& r) {
  std::vector<Column> out;
  int n = 0;
  for (const dbf::Field& f : r.file.fields()) out.push_back({++n, 0, f.name, f.type, f.length, f.decimals});
  // The evaluator's count is used, not the form's, because bind_fields may take in fewer computed
  // fields than the form lists.
  const int computed = r.evaluator ? r.evaluator->computed_count() : 0;
  for (int j = 1; j <= computed; ++j) {
    const FormComputedField& c = r.form.computed[static_cast<std::size_t>(j - 1)];
    out.push_back({0, j, c.name, c.type, std::max(1, c.length), c.decimals});
  }
  return out;
}

const Column& column(const RecordScreens& r, int c) { return r.browse_columns[static_cast<std::size_t>(c - 1)]; }
int column_total(const RecordScreens& r) { return static_cast<int>(r.browse_columns.size()); }

// A memo needs 4 cells because cell_text shows only the word MEMO or memo, never the text itself.
int value_width(const Column& c) {
  switch (c.type) {
    case 'D': return 10;
    case 'M': return 4;
    default: return std::min(c.length, 76);
  }
}
// The heading counts too, so a one-character field named STATUS gets a column 6 wide.
int column_width(const Column& c) { return std::max(value_width(c), static_cast<int>(c.name.size())); }

// The item a cell is drawn and typed through.
FormField cell_item(const Column& c, int row, int col) {
  FormField it;
  it.field_number = c.field;
  it.computed = c.computed;
  it.row = row;
  it.column = col;
  it.length = it.window = column_width(c);
  it.justification = c.type == 'N' ? 2 : 0;
  it.decimals = c.decimals;
  return it;
}

struct Shown {
  int column;  // 1..column_total
  int col;     // screen column
  int width;   // cells shown
};

// Column 1 in place, then the columns from browse_first_field on that fit.
std::vector<Shown> shown_columns(const RecordScreens& r) {
  std::vector<Shown> out;
  // Without this test, column(r, 1) would index an empty list.
  if (column_total(r) == 0) return out;
  const int kept = column_total(r) > 1 ? std::min(column_width(column(r, 1)), kept_column_width)
                                       : column_width(column(r, 1));
  // With a first column 10 wide, it takes screen columns 3 to 12, one blank follows, and the next
  // column starts at 14.
  out.push_back({1, first_col, std::min(kept, 81 - first_col)});
  int col = first_col + kept + 1;
  // The scrolled part starts at column 2 at the earliest, so that column 1 is not drawn twice.
  for (int c = std::max(r.browse_first_field, 2); c <= column_total(r) && col <= 80; ++c) {
    const int w = column_width(column(r, c));
    // A column that would be cut ends the row, unless it is the first after column 1. That one is
    // shown cut, so that a very wide column can still be reached: after a kept column of 38 it
    // starts at 42 and gets at most 39 cells. The loop in settle relies on this.
    if (col + w - 1 > 80 && out.size() > 1) break;
    out.push_back({c, col, std::min(w, 81 - col)});
    col += w + 1;
  }
  return out;
}

// Gives the text before it is cut to the cells shown, and sets bad when the value cannot be
// computed; shown_value gets the same flag for values that do not suit the type. The caller must
// pass bad as false, since it is not reset here.
std::string cell_text(RecordScreens& r, const std::string& record, std::uint32_t number, const Column& c,
                      const FormField& it, bool current, bool& bad) {
  if (c.computed > 0) {
    const auto text = computed_value(r, record, number, c.computed);
    if (!text) {
      bad = true;
      return std::string(static_cast<std::size_t>(it.length), '?');
    }
    return justified_cells(shown_value(r.m.shared(), c.type, *text, it, bad), it);
  }
  const dbf::Field& f = r.file.fields()[static_cast<std::size_t>(c.field - 1)];
  // A record shorter than the field's end, such as an empty one, gives an empty cell; the substr
  // below needs this check to stay in range.
  if (static_cast<std::size_t>(f.offset + f.length) > record.size()) return "";
  const std::string_view bytes = std::string_view(record).substr(
      static_cast<std::size_t>(f.offset), static_cast<std::size_t>(f.length));
  if (f.type == 'M') {
    // A memo typed but not yet saved is only in r.memo_new, so for the current record that is
    // looked at as well as the stored bytes.
    const bool typed = current && r.memo_new.count(c.field) && !r.memo_new[c.field].empty();
    // Stored bytes of nothing but blanks and zeros mean that there is no memo.
    const bool has = typed || bytes.find_first_not_of(" 0") != std::string_view::npos;
    return has ? "MEMO" : "memo";
  }
  return justified_cells(shown_value(r.m.shared(), f.type, bytes, it, bad), it);
}

void draw_row(RecordScreens& r, int screen_row, std::uint32_t number) {
  Module& m = r.m;
  Video v = m.video();
  const Colours plain = role_colours(m.shared(), Role::menu_text);
  fill_blanks(v, screen_row, 1, plain.fg, plain.bg, 80);
  // Rows past the last record carry number 0 and stay blank.
  if (number == 0 || number > r.file.count()) return;
  std::string record;
  const bool current = number == r.number;
  if (current) {
    // The current record is drawn from memory, so that changes not yet saved are seen; the other
    // rows are read from the file at each redraw.
    record = r.record;
  } else {
    try {
      record = r.file.read(number);
    } catch (const StoreError&) {
      // One unreadable record takes up its own row with this message, and the rest of the table is
      // still drawn.
      say_at(m, screen_row, first_col, Role::warning, "record cannot be read");
      return;
    }
  }
  if (!record.empty() && record[0] == '*') say_at(m, screen_row, 1, Role::warning, "*");
  for (const Shown& s : shown_columns(r)) {
    const Column& c = column(r, s.column);
    const FormField it = cell_item(c, screen_row, s.col);
    bool bad = false;
    std::string text = cell_text(r, record, number, c, it, current, bad);
    // Cuts or pads the text to the cells shown, so that it cannot run into the next column.
    text.resize(static_cast<std::size_t>(s.width), ' ');
    Role role = bad ? Role::warning : c.computed > 0 ? Role::menu_text : Role::data_field;
    // Set last, so the bar on the current cell wins over the warning colour.
    if (current && s.column == r.browse_field) role = Role::selection_bar;
    put_data(r, screen_row, s.col, role, text);
  }
}

// Whether the screens pass over record n (hide_deleted and n deleted).
bool hidden(RecordScreens& r, std::uint32_t n) {
  if (!r.hide_deleted) return false;
  try {
    const std::string rec = r.file.read(n);
    return !rec.empty() && rec[0] == '*';
  } catch (const StoreError&) {
    return false;  // shown, and its failure with it
  }
}

// The records on the table's rows from position browse_top of the screens' order (0 past the
// end): every record in turn, or with hide_deleted the ones not deleted and the current record,
// whatever it is.
std::vector<std::uint32_t> table_records(RecordScreens& r) {
  std::vector<std::uint32_t> rows;
  const std::uint32_t count = order_count(r.file);
  for (std::uint32_t at = std::max<std::uint32_t>(1, r.browse_top);
       at <= count && static_cast<int>(rows.size()) < table_rows; ++at) {
    const std::uint32_t n = order_record(r.file, at);
    // Hidden records use up positions but no rows: if the second of three records is deleted, the
    // first two rows hold records 1 and 3.
    if (n != 0 && (n == r.number || !hidden(r, n))) rows.push_back(n);
  }
  // Callers index all twenty rows, so a short page is filled up with zeros.
  rows.resize(static_cast<std::size_t>(table_rows), 0);
  return rows;
}

// From record n, `steps` shown records on in direction `dir`, stopping at the last one there is.
std::uint32_t shown_steps(RecordScreens& r, std::uint32_t n, long steps, int dir) {
  for (long k = 0; k < steps; ++k) {
    const std::uint32_t at = order_position(r.file, n);
    // shown_record takes a position and gives a record number, hence the conversion at each step;
    // 0 means that no shown record is left in that direction.
    const std::uint32_t next = shown_record(r, dir < 0 ? at - 1 : at + 1, dir);
    if (next == 0) break;
    n = next;
  }
  return n;
}

void draw_legend(RecordScreens& r) {
  const bool deleted = !r.record.empty() && r.record[0] == '*';
  const bool writable = r.file.writable();
  std::vector<LegendEntry> e;
  if (writable) e.push_back({"Enter", "Change  ", false});
  e.push_back({"PgDn", "Next  ", false});
  e.push_back({"PgUp", "Prev  ", false});
  e.push_back({"F4", in_key_order(r.file) ? "Seek  " : "Search  ", false});
  e.push_back({"F6", "Find  ", false});
  e.push_back({"F5", "Go to  ", true});  // the one dropped when the row is full
  // The word follows the mark in r.record, so it changes as soon as F9 is pressed, before anything
  // is saved.
  if (writable) e.push_back({"F9", deleted ? "Recall  " : "Delete  ", false});
  e.push_back({"F10", "Done  ", false});
  e.push_back({"Esc", writable ? "Undo  " : "Records  ", false});
  draw_legend_entries(r.m, std::move(e));
}

void draw_table(RecordScreens& r) {
  Module& m = r.m;
  Video v = m.video();
  const Colours plain = role_colours(m.shared(), Role::menu_text);
  fill_blanks(v, header_row, 1, plain.fg, plain.bg, 80);
  for (const Shown& s : shown_columns(r)) {
    std::string name = column(r, s.column).name;
    name.resize(static_cast<std::size_t>(s.width), ' ');
    say_at(m, header_row, s.col, Role::hot, name);
  }
  const std::vector<std::uint32_t> rows = table_records(r);
  for (int i = 0; i < table_rows; ++i) draw_row(r, first_row + i, rows[static_cast<std::size_t>(i)]);
  draw_status(r);
  at(m, 24, 1);
  set_colours(m, Role::prompt);
  blank_line(m);
  if (!r.message.empty())  // may quote the data
    put_data(r, 24, 1, notice_message(r) ? Role::notice : Role::warning, r.message);
  draw_legend(r);
}

// Keeps the current record on the page and the current column among the columns shown.
void settle(RecordScreens& r) {
  // browse_top is a position in the screens' order (a record number in record-number order).
  const std::uint32_t at_row = order_position(r.file, r.number);
  // Moving above the page makes the current record its first row.
  if (at_row < r.browse_top) r.browse_top = at_row;
  if (r.hide_deleted) {
    // Positions cannot tell whether the record is on the page when hidden records lie between, so
    // the list of rows itself is searched. If the record is missing, the page starts 19 shown
    // records before it, which puts it on the last row.
    const auto rows = table_records(r);
    if (std::find(rows.begin(), rows.end(), r.number) == rows.end())
      r.browse_top = order_position(r.file, shown_steps(r, r.number, table_rows - 1, -1));
  } else if (at_row >= r.browse_top + table_rows) {
    // With browse_top 1 the page holds positions 1 to 20; moving to 21 makes the top 2, and the
    // record stands on the last row.
    r.browse_top = at_row - table_rows + 1;
  }
  r.browse_first_field = std::max(r.browse_first_field, 2);
  // Column 1 is on the screen however far the others are scrolled.
  if (r.browse_field == 1) return;
  if (r.browse_field < r.browse_first_field) r.browse_first_field = r.browse_field;
  // Scrolls right one column at a time until the current one is shown. This ends at the latest
  // when browse_first_field reaches browse_field, because shown_columns places that column even if
  // it must be cut.
  for (;;) {
    const auto cols = shown_columns(r);
    if (cols.size() <= 1 || cols.back().column >= r.browse_field) break;
    ++r.browse_first_field;
  }
}

void browse_move(RecordScreens& r, long delta) {
  if (r.hide_deleted) {
    const int dir = delta < 0 ? -1 : 1;
    const std::uint32_t target = shown_steps(r, r.number, delta < 0 ? -delta : delta, dir);
    if (target == r.number) {
      beep(r.m);
      return;
    }
    // Only a step of a whole page moves browse_top here; for single steps settle scrolls as far as
    // needed.
    const bool page = delta >= table_rows || delta <= -table_rows;
    const std::uint32_t top =
        page ? order_position(r.file, shown_steps(r, order_record(r.file, r.browse_top), table_rows, dir))
             : r.browse_top;
    // The new top is worked out before the move but kept only if move_to succeeds, so a refused
    // move leaves the page alone.
    if (move_to(r, target)) r.browse_top = top;
    return;
  }
  const long count = static_cast<long>(order_count(r.file));
  const long from = static_cast<long>(order_position(r.file, r.number));
  // A page down near the end stops at the last record: from position 95 of 100 the target is 100,
  // not 115.
  const long target = std::clamp(from + delta, 1L, count);
  if (target == from) {
    beep(r.m);
    return;
  }
  if (!move_to(r, order_record(r.file, static_cast<std::uint32_t>(target)))) return;
  // A page key moves the page with the record, so that a page down shows the next page.
  if (delta >= table_rows || delta <= -table_rows)
    r.browse_top = static_cast<std::uint32_t>(
        std::clamp(static_cast<long>(r.browse_top) + delta, 1L, std::max(1L, count - table_rows + 1)));
}

// Types into the current cell; returns the key that ended the entry ("" to stay).
std::string edit_cell(RecordScreens& r) {
  Module& m = r.m;
  const Column& c = column(r, r.browse_field);
  if (c.computed > 0) {
    beep(m);
    r.message = c.name + " is computed by the form: it follows the record and cannot be typed";
    return "";
  }
  const int n = c.field;
  const dbf::Field& f = r.file.fields()[static_cast<std::size_t>(n - 1)];
  Shown where{r.browse_field, first_col, 1};
  for (const Shown& s : shown_columns(r))
    if (s.column == r.browse_field) where = s;
  const auto rows = table_records(r);
  // settle ran before the key was handled, so the current record is among the rows; the first of
  // them is screen row 3.
  const int row = first_row + static_cast<int>(std::find(rows.begin(), rows.end(), r.number) - rows.begin());
  if (f.type == 'M') {
    auto text = memo_of(r, n);
    if (!text) {
      beep(m);
      r.message = "The memo text of " + f.name + " cannot be read from the memo file";
      return "";
    }
    std::string edited = *text;
    if (memo_window(m, f.name, edited, false, &r.characters.unicode)) {
      // The text waits in r.memo_new, where cell_text finds it for the redraw.
      r.memo_new[n] = edited;
      m.unsaved_changes = true;
    }
    return "";
  }
  const FormField it = cell_item(c, row, where.col);
  bool bad = false;
  // Called only for its verdict in bad: a value that does not suit its type is not offered for
  // editing.
  shown_value(m.shared(), f.type, field_bytes(r, n), it, bad);
  if (bad) {
    beep(m);
    r.message = f.name + " holds a value that is not " +
                std::string(f.type == 'N' ? "a number" : f.type == 'D' ? "a date" : "T, F, Y or N") +
                ": it is kept as stored";
    return "";
  }
  const FieldEntry e = field_entry(m.shared(), f.type, f.length, f.decimals, field_bytes(r, n));
  const std::string untouched = untouched_text(e.initial, e.length);
  ValueEdit ve;
  ve.row = row;
  ve.col = where.col;
  ve.length = e.length;
  ve.templ = e.templ;
  ve.initial = e.initial;
  ve.refuse_when_full = f.type == 'N';
  // A value longer than its cells scrolls inside them: one of 76 characters in a column cut to 39
  // is edited through a window of 39.
  ve.scroll = e.length > where.width;
  ve.width = ve.scroll ? where.width : e.length;
  for (;;) {
    put_data(r, row, where.col, Role::marked, std::string(static_cast<std::size_t>(where.width), ' '));
    const InputResult in = edit_value(r, ve);
    if (in.key == key_esc) return "";
    // An entry left as it was skips stored_value, so the stored bytes are not rewritten in another
    // form.
    if (in.text == untouched) return in.key == key_enter ? "" : in.key;
    std::string why;
    auto value = stored_value(m.shared(), f.type, f.length, f.decimals, in.text, field_bytes(r, n), why);
    if (!value) {
      beep(m);
      show_message(r, why);
      // After a refusal the editor opens again on what was typed, not on the old value.
      ve.initial = in.text;
      continue;
    }
    // Bytes are compared, so the same value typed in another way does not count as a change.
    if (*value != field_bytes(r, n)) {
      set_field_bytes(r, n, *value);
      m.unsaved_changes = true;
    }
    // Enter stays on the cell; any other ending key goes back to the main loop, so that an arrow
    // both ends the entry and moves.
    return in.key == key_enter ? "" : in.key;
  }
}

}  // namespace

void browse_records(RecordScreens& r) {
  Module& m = r.m;
  // Starts on the first record the screens show; if there is none, record 1 is asked for.
  load_record(r, std::max<std::uint32_t>(1, shown_record(r, 1, 1)));
  r.browse_columns = columns_of(r);
  r.browse_top = std::max<std::uint32_t>(1, order_position(r.file, r.number));
  r.browse_first_field = 2;
  r.browse_field = 1;
  new_screen(m, "B r o w s e   R e c o r d s");
  std::string pending;  // a key that ended a cell entry, handled as if pressed
  for (;;) {
    settle(r);
    draw_table(r);
    // A key left by edit_cell is used instead of reading the keyboard, but only after the table
    // has been settled and drawn with the new value.
    std::string key = pending;
    pending.clear();
    if (key.empty()) {
      Video v = m.video();
      show_cursor(v, false);
      key = read_key_string(m);
    }
    // Cleared only after the key has come, so a message stays for one drawing of the table.
    r.message.clear();
    if (key == key_esc) {
      undo_record(r);
      return;
    }
    if (is_role(r, key, key_role::f1 + 9)) {
      // When leave_record refuses, the loop goes on and the next drawing shows r.message.
      if (leave_record(r)) return;
    } else if (!r.file.writable() && (key == key_enter || is_role(r, key, key_role::f1 + 8))) {
      // Tested before the branches for Enter and F9, so a read-only file never gets as far as
      // begin_change.
      beep(m);
      r.message = "The data file cannot be written: its records can be viewed, not changed";
    } else if (key == key_enter) {
      // begin_change must agree first, and it may read the record again; edit_cell therefore takes
      // the field's bytes only afterwards.
      if (begin_change(r)) pending = edit_cell(r);
    } else if (is_role(r, key, key_role::quit)) {
      abandon_question(m);
    } else if (is_role(r, key, key_role::down)) {
      browse_move(r, 1);
    } else if (is_role(r, key, key_role::up)) {
      browse_move(r, -1);
    } else if (is_role(r, key, key_role::page_down)) {
      browse_move(r, table_rows);
    } else if (is_role(r, key, key_role::page_up)) {
      browse_move(r, -table_rows);
    } else if (is_role(r, key, key_role::text_start)) {
      move_to(r, shown_record(r, 1, 1));
    } else if (is_role(r, key, key_role::text_end)) {
      move_to(r, shown_record(r, order_count(r.file), -1));
    } else if (is_role(r, key, key_role::right) || is_role(r, key, key_role::next_field)) {
      if (r.browse_field < column_total(r)) ++r.browse_field; else beep(m);
    } else if (is_role(r, key, key_role::left) || is_role(r, key, key_role::previous_field)) {
      if (r.browse_field > 1) --r.browse_field; else beep(m);
    } else if (is_role(r, key, key_role::row_start)) {
      r.browse_field = 1;
    } else if (is_role(r, key, key_role::row_end)) {
      r.browse_field = column_total(r);
    } else if (is_role(r, key, key_role::f1 + 4)) {
      go_to_record(r);
    } else if (is_role(r, key, key_role::f1 + 5)) {
      find_record(r);
    } else if (is_role(r, key, key_role::f1 + 3)) {
      search_records(r);
    } else if (is_role(r, key, key_role::f1 + 8) && !r.record.empty()) {
      // The deleted mark is the record's first byte, '*' or a blank. It is switched in memory
      // only.
      if (begin_change(r)) r.record[0] = r.record[0] == '*' ? ' ' : '*';
      m.unsaved_changes = record_changed(r);
    } else {
      beep(m);
    }
  }
}

}  // namespace kv
