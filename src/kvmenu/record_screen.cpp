// View, Change and Enter: a record drawn through the form, the status row, moving between
// records and pages, and typing values into the placed fields.
#include <algorithm>

#include "common/error_handler.hpp"
#include "common/screen_kit.hpp"
#include "kvmenu/memo_window.hpp"
#include "kvmenu/record_values.hpp"
#include "kvmenu/record_order.hpp"
#include "kvmenu/records.hpp"

namespace kv {
namespace {

bool is_role(const RecordScreens& r, const std::string& key, int role) {
  return key == r.m.shared().key_code[static_cast<std::size_t>(role)];
}
bool is_f(const RecordScreens& r, const std::string& key, int n) {
  return is_role(r, key, key_role::f1 + n - 1);
}

int field_total(const RecordScreens& r) { return static_cast<int>(r.file.fields().size()); }

const dbf::Field* field_of(const RecordScreens& r, const FormField& it) {
  if (it.unusable || it.field_number < 1 || it.field_number > field_total(r)) return nullptr;
  return &r.file.fields()[static_cast<std::size_t>(it.field_number - 1)];
}

bool editable(const RecordScreens& r, const FormField& it) {
  return field_of(r, it) != nullptr && it.page >= 1 && it.page <= r.form.page_count &&
         it.row >= 1 && it.row + block_rows(it) - 1 <= form_rows;
}

// Writes an item's cells, clipped to the page rows.
void put_item_cells(RecordScreens& r, const FormField& it, const std::string& cells, Role role) {
  const Colours c = role_colours(r.m.shared(), role);
  Video v = r.m.video();
  for (int i = 0; i < static_cast<int>(cells.size()); ++i) {
    const int off = cell_offset(it, i);
    if (off < 0 || off >= form_rows * 80) continue;
    put_text(v, off / 80 + 1, off % 80 + 1, c.fg, c.bg, std::string_view(&cells[static_cast<std::size_t>(i)], 1));
  }
}

std::string item_cells(RecordScreens& r, const FormField& it, bool& bad) {
  const auto length = static_cast<std::size_t>(std::max(it.length, 1));
  if (it.computed > 0 && it.computed <= static_cast<int>(r.form.computed.size())) {
    const auto text = computed_text(r, it.computed);
    if (!text) {
      bad = true;
      return std::string(length, '?');
    }
    const int type = r.form.computed[static_cast<std::size_t>(it.computed - 1)].type;
    return justified_cells(shown_value(r.m.shared(), type, *text, it, bad), it);
  }
  const dbf::Field* f = field_of(r, it);
  if (!f) {
    bad = true;
    return std::string(length, '?');
  }
  if (f->type == 'M') {
    auto text = memo_of(r, it.field_number);
    if (!text) {
      bad = true;
      return justified_cells("memo missing", it);
    }
    const int rows = block_rows(it);
    std::string cells = wrapped_memo(*text, rows == 1 ? it.length : it.window, rows);
    cells.resize(length, ' ');
    return cells;
  }
  return justified_cells(shown_value(r.m.shared(), f->type, field_bytes(r, it.field_number), it, bad), it);
}

void draw_item(RecordScreens& r, const FormField& it, Role role = Role::data_field) {
  bool bad = false;
  const std::string cells = item_cells(r, it, bad);
  put_item_cells(r, it, cells, bad ? Role::warning : role);
}

struct LegendEntry {
  const char* key;
  std::string label;
  bool optional;
};

void draw_legend(RecordScreens& r) {
  const bool many_pages = r.form.page_count > 1;
  const bool deleted = !r.record.empty() && r.record[0] == '*';
  std::vector<LegendEntry> e;
  if (r.mode != RecordMode::enter) {
    e.push_back({"PgDn", "Next  ", false});
    e.push_back({"PgUp", "Prev  ", false});
    e.push_back({"F5", "Go to  ", true});
    e.push_back({"F6", "Find  ", true});
    if (in_key_order(r.file)) e.push_back({"F4", "Seek  ", true});
  } else {
    e.push_back({"PgDn", "Next  ", false});
  }
  if (many_pages) {
    e.push_back({"F7", "Page-  ", false});
    e.push_back({"F8", "Page+  ", false});
  }
  if (r.mode == RecordMode::view) {
    e.push_back({"F3", "Memo  ", true});
    e.push_back({"Esc", "Records  ", false});
  } else {
    e.push_back({"F9", deleted ? "Recall  " : "Delete  ", false});
    e.push_back({"F10", "Done  ", false});
    e.push_back({"Esc", "Undo  ", false});
  }
  auto width = [&] {
    std::size_t w = 0;
    for (const auto& x : e) w += std::char_traits<char>::length(x.key) + x.label.size();
    return w;
  };
  while (width() > 80) {
    auto it = std::find_if(e.rbegin(), e.rend(), [](const LegendEntry& x) { return x.optional; });
    if (it == e.rend()) break;
    e.erase(std::next(it).base());
  }
  at(r.m, 25, 1);
  set_colours(r.m, Role::menu_text);
  blank_line(r.m);
  at(r.m, 25, 1);
  for (const auto& x : e) legend(r.m, x.key, x.label);
}

}  // namespace

void draw_record_screen(RecordScreens& r) {
  Module& m = r.m;
  const Colours plain = role_colours(m.shared(), Role::menu_text);
  const Colours text = role_colours(m.shared(), Role::hot);
  Video v = m.video();
  fill_blanks(v, 1, 1, plain.fg, plain.bg, form_rows * 80);
  r.page = std::clamp(r.page, 1, std::max(1, static_cast<int>(r.form.page_text.size())));
  const auto& rows = r.form.page_text[static_cast<std::size_t>(r.page - 1)];
  for (int row = 1; row <= form_rows; ++row) {
    const std::string& t = rows[static_cast<std::size_t>(row)];
    if (!t.empty()) put_text(v, row, 1, text.fg, text.bg, std::string_view(t).substr(0, 80));
  }
  for (const FormField& it : r.form.items)
    if (it.page == r.page) draw_item(r, it);
  draw_status(r);
  at(m, 24, 1);
  set_colours(m, Role::prompt);
  blank_line(m);
  if (!r.message.empty()) say_at(m, 24, 1, Role::warning, r.message);
  draw_legend(r);
}

namespace {

// Index of the next editable item after (dir 1) or before (dir -1) `from`, or -1.
int next_editable(const RecordScreens& r, int from, int dir) {
  const int n = static_cast<int>(r.form.items.size());
  for (int i = from + dir; i >= 0 && i < n; i += dir)
    if (editable(r, r.form.items[static_cast<std::size_t>(i)])) return i;
  return -1;
}

void first_item_of_page(RecordScreens& r) {
  for (std::size_t i = 0; i < r.form.items.size(); ++i)
    if (r.form.items[i].page == r.page && editable(r, r.form.items[i])) {
      r.item = static_cast<int>(i);
      return;
    }
  r.item = -1;
}

void go_to_item(RecordScreens& r, int i) {
  r.item = i;
  if (i >= 0) r.page = r.form.items[static_cast<std::size_t>(i)].page;
}

std::string type_hint(int type, const SharedBlock& s) {
  const char sep = s.date_separator.empty() ? '/' : s.date_separator[0];
  switch (type) {
    case 'N': return "a number";
    case 'D': return std::string("a date MM") + sep + "DD" + sep + "YYYY";
    case 'L': return "T, F, Y or N";
    case 'M': return "memo: Enter opens the memo window";
    default: return "text";
  }
}

// The retyped text after a refusal, edited again instead of the stored value.
struct Retype {
  int item = -1;
  std::string text;
};

// Edits the current item; returns the key that ended it, "" to stay on the item.
std::string edit_item(RecordScreens& r, Retype& retype) {
  Module& m = r.m;
  const FormField& it = r.form.items[static_cast<std::size_t>(r.item)];
  const dbf::Field& f = *field_of(r, it);
  if (r.message.empty()) {
    at(m, 24, 1);
    say_as(m, Role::prompt, f.name + ": " + type_hint(f.type, m.shared()));
  }
  r.message.clear();
  if (f.type == 'M') {
    draw_item(r, it, Role::marked);
    const std::string key = read_key_string(m);
    if (key != key_enter) return key;
    auto text = memo_of(r, it.field_number);
    if (!text) {
      beep(m);
      r.message = "The memo text of " + f.name + " cannot be read from the memo file";
      return "";
    }
    std::string edited = *text;
    if (memo_window(m, f.name, edited, false)) {
      r.memo_new[it.field_number] = edited;
      m.unsaved_changes = true;
    }
    return "";
  }
  FieldEntry e = field_entry(m.shared(), f.type, f.length, f.decimals, field_bytes(r, it.field_number));
  if (retype.item == r.item) e.initial = retype.text;
  retype.item = -1;
  if (e.length > it.length) {
    m.field_scroll = true;
    m.field_width = std::min(it.length, it.window);
  } else {
    m.field_width = block_rows(it) > 1 ? it.window : e.length;
  }
  at(m, it.row, it.column);
  set_colours(m, Role::marked);
  const InputResult in = input_templated(m, e.length, e.templ, e.initial);
  if (in.key == key_esc) return in.key;
  std::string why;
  auto value = stored_value(m.shared(), f.type, f.length, f.decimals, in.text,
                            field_bytes(r, it.field_number), why);
  if (!value) {
    beep(m);
    r.message = why;
    retype = {r.item, in.text};
    return "";
  }
  if (*value != field_bytes(r, it.field_number)) {
    set_field_bytes(r, it.field_number, *value);
    m.unsaved_changes = true;
  }
  return in.key;
}

// Next or previous record; a beep and a word at either end.
void step_record(RecordScreens& r, int dir) {
  // Left first: in key order a changed key moves the record.
  if (!leave_record(r)) return;
  const std::uint32_t n = step_in_order(r.file, r.number, dir);
  if (n == 0) {
    beep(r.m);
    r.message = dir < 0 ? "This is the first record" : "This is the last record";
    return;
  }
  move_to(r, n);
}

void change_page(RecordScreens& r, int dir) {
  const int p = r.page + dir;
  if (p < 1 || p > r.form.page_count) {
    beep(r.m);
    return;
  }
  r.page = p;
  if (r.mode != RecordMode::view) first_item_of_page(r);
}

// The first memo item of the page, read-only in the memo window.
void show_memo(RecordScreens& r) {
  for (const FormField& it : r.form.items) {
    const dbf::Field* f = field_of(r, it);
    if (it.page != r.page || !f || f->type != 'M') continue;
    auto text = memo_of(r, it.field_number);
    if (!text) break;
    memo_window(r.m, f->name, *text, true);
    return;
  }
  beep(r.m);
}

// Enter: the record typed is appended (unless blank) and a blank one follows.
bool next_new_record(RecordScreens& r) {
  if (!leave_record(r)) return false;
  load_new_record(r);
  first_item_of_page(r);
  return true;
}

}  // namespace

void draw_status(RecordScreens& r) {
  Module& m = r.m;
  const SharedBlock& s = m.shared();
  Video v = m.video();
  const Colours rc = role_colours(s, Role::rule);
  put_text(v, 23, 1, rc.fg, rc.bg, std::string(80, static_cast<char>(s.rule_char)));
  std::string where = r.number == 0
                          ? " New record   (" + std::to_string(r.file.count()) + " in the file) "
                          : " Record " + std::to_string(r.number) + " of " +
                                std::to_string(r.file.count()) + " ";
  say_at(m, 23, 3, Role::menu_text, where);
  if (!r.record.empty() && r.record[0] == '*') say_at(m, 23, 28, Role::warning, " Deleted ");
  if (r.form.page_count > 1)
    say_at(m, 23, 39, Role::menu_text,
           " Page " + std::to_string(r.page) + " of " + std::to_string(r.form.page_count) + " ");
  static constexpr const char* names[] = {" View ", " Change ", " Enter ", " Browse "};
  say_at(m, 23, 54, Role::key_cap, names[static_cast<int>(r.mode)]);
  if (r.mode == RecordMode::change || r.mode == RecordMode::enter) {
    m.caps_shown = m.num_shown = m.ins_shown = -1;
    show_status_indicators(m, true);
  }
}

void show_message(RecordScreens& r, const std::string& text) {
  r.message = text;
  at(r.m, 24, 1);
  set_colours(r.m, Role::prompt);
  blank_line(r.m);
  say_at(r.m, 24, 1, Role::warning, text);
}

void show_file_error(RecordScreens& r, int code) {
  Module& m = r.m;
  at(m, 24, 1);
  set_colours(m, Role::notice);
  m.count = 160;
  blank_cells(m);
  say(m, error_message(code, 0));
  beep(m);
  at(m, 25, 1);
  press_enter(m);
}

void view_records(RecordScreens& r) {
  Module& m = r.m;
  if (r.mode == RecordMode::enter) {
    load_new_record(r);
  } else {
    load_record(r, order_record(r.file, 1));
  }
  if (r.mode != RecordMode::view) first_item_of_page(r);
  Retype retype;
  for (;;) {
    draw_record_screen(r);
    std::string key;
    const bool typing = r.mode != RecordMode::view && r.item >= 0;
    if (typing) {
      key = edit_item(r, retype);
      if (key.empty()) continue;
    } else {
      Video v = m.video();
      show_cursor(v, false);
      key = read_key_string(m);
    }
    r.message.clear();
    const bool view = r.mode == RecordMode::view;
    const bool enter = r.mode == RecordMode::enter;
    if (key == key_esc || (view && is_f(r, key, 10))) {
      undo_record(r);
      return;
    }
    if (is_f(r, key, 10)) {
      if (leave_record(r)) return;
    } else if (is_role(r, key, key_role::quit)) {
      abandon_question(m);
    } else if (typing && (key == key_enter || is_role(r, key, key_role::next_field) ||
                          is_role(r, key, key_role::down) || is_role(r, key, key_role::right))) {
      const int next = next_editable(r, r.item, 1);
      if (next >= 0)
        go_to_item(r, next);
      else if (enter)
        next_new_record(r);
      else if (leave_record(r) && step_in_order(r.file, r.number, 1) &&
               move_to(r, step_in_order(r.file, r.number, 1)))
        go_to_item(r, next_editable(r, -1, 1));
      else
        go_to_item(r, next_editable(r, -1, 1));
    } else if (typing && (is_role(r, key, key_role::previous_field) ||
                          is_role(r, key, key_role::up) || is_role(r, key, key_role::left))) {
      const int prev = next_editable(r, r.item, -1);
      go_to_item(r, prev >= 0 ? prev : next_editable(r, static_cast<int>(r.form.items.size()), -1));
    } else if (typing && is_role(r, key, key_role::first_item)) {
      go_to_item(r, next_editable(r, -1, 1));
    } else if (typing && is_role(r, key, key_role::last_item)) {
      go_to_item(r, next_editable(r, static_cast<int>(r.form.items.size()), -1));
    } else if (is_role(r, key, key_role::page_down) || (view && is_role(r, key, key_role::down))) {
      if (enter)
        next_new_record(r);
      else
        step_record(r, 1);
    } else if (!enter && (is_role(r, key, key_role::page_up) || (view && is_role(r, key, key_role::up)))) {
      step_record(r, -1);
    } else if (!enter && is_role(r, key, key_role::text_start)) {
      move_to(r, order_record(r.file, 1));
    } else if (!enter && is_role(r, key, key_role::text_end)) {
      move_to(r, order_record(r.file, order_count(r.file)));
    } else if (!enter && is_f(r, key, 4) && in_key_order(r.file)) {
      seek_record(r);
    } else if (!enter && is_f(r, key, 5)) {
      go_to_record(r);
    } else if (!enter && is_f(r, key, 6)) {
      find_record(r);
    } else if (is_f(r, key, 7)) {
      change_page(r, -1);
    } else if (is_f(r, key, 8)) {
      change_page(r, 1);
    } else if (view && is_f(r, key, 3)) {
      show_memo(r);
    } else if (!view && is_f(r, key, 9) && !r.record.empty()) {
      r.record[0] = r.record[0] == '*' ? ' ' : '*';
      m.unsaved_changes = record_changed(r);
    } else {
      beep(m);
    }
    if (r.mode != RecordMode::view && r.item < 0) first_item_of_page(r);
  }
}

}  // namespace kv
