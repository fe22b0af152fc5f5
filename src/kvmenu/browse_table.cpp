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

constexpr int header_row = 2;
constexpr int first_row = 3;
constexpr int table_rows = 20;  // rows 3 to 22
constexpr int first_col = 3;    // column 1 holds the deleted mark

bool is_role(const RecordScreens& r, const std::string& key, int role) {
  return key == r.m.shared().key_code[static_cast<std::size_t>(role)];
}

const dbf::Field& field(const RecordScreens& r, int n) {
  return r.file.fields()[static_cast<std::size_t>(n - 1)];
}
int field_total(const RecordScreens& r) { return static_cast<int>(r.file.fields().size()); }

int value_width(const dbf::Field& f) {
  switch (f.type) {
    case 'D': return 10;
    case 'M': return 4;
    default: return std::min(f.length, 76);
  }
}
int column_width(const dbf::Field& f) {
  return std::max(value_width(f), static_cast<int>(f.name.size()));
}

// The item a cell is drawn and typed through.
FormField cell_item(const dbf::Field& f, int n, int row, int col) {
  FormField it;
  it.field_number = n;
  it.row = row;
  it.column = col;
  it.length = it.window = column_width(f);
  it.justification = f.type == 'N' ? 2 : 0;
  it.decimals = f.decimals;
  return it;
}

// Columns of the fields shown from browse_first_field on: (field number, column).
std::vector<std::pair<int, int>> shown_columns(const RecordScreens& r) {
  std::vector<std::pair<int, int>> out;
  int col = first_col;
  for (int n = r.browse_first_field; n <= field_total(r); ++n) {
    const int w = column_width(field(r, n));
    if (col + w - 1 > 80 && !out.empty()) break;
    out.emplace_back(n, col);
    col += w + 1;
  }
  return out;
}

std::string cell_text(RecordScreens& r, const std::string& record, int n, const FormField& it,
                      bool current, bool& bad) {
  const dbf::Field& f = field(r, n);
  if (static_cast<std::size_t>(f.offset + f.length) > record.size()) return "";
  const std::string_view bytes = std::string_view(record).substr(
      static_cast<std::size_t>(f.offset), static_cast<std::size_t>(f.length));
  if (f.type == 'M') {
    const bool typed = current && r.memo_new.count(n) && !r.memo_new[n].empty();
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
  if (number == 0 || number > r.file.count()) return;
  std::string record;
  const bool current = number == r.number;
  if (current) {
    record = r.record;
  } else {
    try {
      record = r.file.read(number);
    } catch (const StoreError&) {
      say_at(m, screen_row, first_col, Role::warning, "record cannot be read");
      return;
    }
  }
  if (!record.empty() && record[0] == '*') say_at(m, screen_row, 1, Role::warning, "*");
  for (auto [n, col] : shown_columns(r)) {
    const FormField it = cell_item(field(r, n), n, screen_row, col);
    bool bad = false;
    std::string text = cell_text(r, record, n, it, current, bad);
    text.resize(static_cast<std::size_t>(std::min(it.length, 81 - col)), ' ');
    Role role = bad ? Role::warning : Role::data_field;
    if (current && n == r.browse_field) role = Role::selection_bar;
    say_at(m, screen_row, col, role, text);
  }
}

void draw_table(RecordScreens& r) {
  Module& m = r.m;
  Video v = m.video();
  const Colours plain = role_colours(m.shared(), Role::menu_text);
  fill_blanks(v, header_row, 1, plain.fg, plain.bg, 80);
  for (auto [n, col] : shown_columns(r)) {
    std::string name = field(r, n).name;
    name.resize(static_cast<std::size_t>(std::min(column_width(field(r, n)), 81 - col)), ' ');
    say_at(m, header_row, col, Role::hot, name);
  }
  for (int i = 0; i < table_rows; ++i)
    draw_row(r, first_row + i, order_record(r.file, r.browse_top + static_cast<std::uint32_t>(i)));
  draw_status(r);
  at(m, 24, 1);
  set_colours(m, Role::prompt);
  blank_line(m);
  if (!r.message.empty()) say_at(m, 24, 1, Role::warning, r.message);
  at(m, 25, 1);
  set_colours(m, Role::menu_text);
  blank_line(m);
  at(m, 25, 1);
  const bool deleted = !r.record.empty() && r.record[0] == '*';
  legend(m, "Enter", "Change  ");
  legend(m, "PgDn", "Next  ");
  legend(m, "PgUp", "Prev  ");
  legend(m, "F5", "Go to  ");
  legend(m, "F6", "Find  ");
  legend(m, "F9", deleted ? "Recall  " : "Delete  ");
  legend(m, "F10", "Done  ");
  legend(m, "Esc", "Undo  ");
}

// Keeps the current record on the page and the current field among the columns shown.
void settle(RecordScreens& r) {
  // browse_top is a position in the record order (a record number in natural order).
  const std::uint32_t at_row = order_position(r.file, r.number);
  if (at_row < r.browse_top) r.browse_top = at_row;
  if (at_row >= r.browse_top + table_rows) r.browse_top = at_row - table_rows + 1;
  if (r.browse_field < r.browse_first_field) r.browse_first_field = r.browse_field;
  for (;;) {
    const auto cols = shown_columns(r);
    if (cols.empty() || cols.back().first >= r.browse_field) break;
    ++r.browse_first_field;
  }
}

void browse_move(RecordScreens& r, long delta) {
  const long count = static_cast<long>(order_count(r.file));
  const long from = static_cast<long>(order_position(r.file, r.number));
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
  const int n = r.browse_field;
  const dbf::Field& f = field(r, n);
  int col = first_col;
  for (auto [fn, c] : shown_columns(r))
    if (fn == n) col = c;
  const int row = first_row + static_cast<int>(order_position(r.file, r.number) - r.browse_top);
  if (f.type == 'M') {
    auto text = memo_of(r, n);
    if (!text) {
      beep(m);
      r.message = "The memo text of " + f.name + " cannot be read from the memo file";
      return "";
    }
    std::string edited = *text;
    if (memo_window(m, f.name, edited, false)) {
      r.memo_new[n] = edited;
      m.unsaved_changes = true;
    }
    return "";
  }
  const FormField it = cell_item(f, n, row, col);
  FieldEntry e = field_entry(m.shared(), f.type, f.length, f.decimals, field_bytes(r, n));
  std::string initial = e.initial;
  for (;;) {
    const int room = std::min(it.length, 81 - col);
    if (e.length > room) {
      m.field_scroll = true;
      m.field_width = room;
    } else {
      m.field_width = e.length;
    }
    at(m, row, col);
    set_colours(m, Role::marked);
    const InputResult in = input_templated(m, e.length, e.templ, initial);
    if (in.key == key_esc) return "";
    std::string why;
    auto value = stored_value(m.shared(), f.type, f.length, f.decimals, in.text, field_bytes(r, n), why);
    if (!value) {
      beep(m);
      show_message(r, why);
      initial = in.text;
      continue;
    }
    if (*value != field_bytes(r, n)) {
      set_field_bytes(r, n, *value);
      m.unsaved_changes = true;
    }
    return in.key == key_enter ? "" : in.key;
  }
}

}  // namespace

void browse_records(RecordScreens& r) {
  Module& m = r.m;
  load_record(r, order_record(r.file, 1));
  r.browse_top = 1;
  r.browse_first_field = r.browse_field = 1;
  new_screen(m, "B r o w s e   R e c o r d s");
  std::string pending;  // a key that ended a cell entry, handled as if pressed
  for (;;) {
    settle(r);
    draw_table(r);
    std::string key = pending;
    pending.clear();
    if (key.empty()) {
      Video v = m.video();
      show_cursor(v, false);
      key = read_key_string(m);
    }
    r.message.clear();
    if (key == key_esc) {
      undo_record(r);
      return;
    }
    if (is_role(r, key, key_role::f1 + 9)) {
      if (leave_record(r)) return;
    } else if (!r.file.writable() && (key == key_enter || is_role(r, key, key_role::f1 + 8))) {
      beep(m);
      r.message = "The data file cannot be written: its records can be viewed, not changed";
    } else if (key == key_enter) {
      pending = edit_cell(r);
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
      move_to(r, order_record(r.file, 1));
    } else if (is_role(r, key, key_role::text_end)) {
      move_to(r, order_record(r.file, order_count(r.file)));
    } else if (is_role(r, key, key_role::f1 + 3) && in_key_order(r.file)) {
      seek_record(r);
    } else if (is_role(r, key, key_role::right) || is_role(r, key, key_role::next_field)) {
      if (r.browse_field < field_total(r)) ++r.browse_field; else beep(m);
    } else if (is_role(r, key, key_role::left) || is_role(r, key, key_role::previous_field)) {
      if (r.browse_field > 1) --r.browse_field; else beep(m);
    } else if (is_role(r, key, key_role::row_start)) {
      r.browse_field = 1;
    } else if (is_role(r, key, key_role::row_end)) {
      r.browse_field = field_total(r);
    } else if (is_role(r, key, key_role::f1 + 4)) {
      go_to_record(r);
    } else if (is_role(r, key, key_role::f1 + 5)) {
      find_record(r);
    } else if (is_role(r, key, key_role::f1 + 8) && !r.record.empty()) {
      r.record[0] = r.record[0] == '*' ? ' ' : '*';
      m.unsaved_changes = record_changed(r);
    } else {
      beep(m);
    }
  }
}

}  // namespace kv
