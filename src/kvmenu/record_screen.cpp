// View, Change and Enter: a record drawn through the form, the status row, moving between
// records and pages, and typing values into the placed fields.
#include <algorithm>

#include "common/error_handler.hpp"
#include "common/screen_kit.hpp"
#include "kvmenu/change_guard.hpp"
#include "kvmenu/memo_window.hpp"
#include "kvmenu/record_values.hpp"
#include "kvmenu/record_order.hpp"
#include "kvmenu/records.hpp"
#include "platform/keys.hpp"

namespace kv {
namespace {

bool is_role(const RecordScreens& r, const std::string& key, int role) {
  return key == r.m.shared().key_code[static_cast<std::size_t>(role)];
}
bool is_f(const RecordScreens& r, const std::string& key, int n) {
  // The function key roles follow one another from f1, so n = 10 asks for role f1 + 9.
  return is_role(r, key, key_role::f1 + n - 1);
}

int field_total(const RecordScreens& r) { return static_cast<int>(r.file.fields().size()); }

const dbf::Field* field_of(const RecordScreens& r, const FormField& it) {
  // Field numbers count from 1. Null marks an item with no field behind it, and edit_item uses the
  // result without a test, so r.item may only name items that editable accepts.
  if (it.unusable || it.field_number < 1 || it.field_number > field_total(r)) return nullptr;
  return &r.file.fields()[static_cast<std::size_t>(it.field_number - 1)];
}

bool editable(const RecordScreens& r, const FormField& it) {
  // The whole block must lie on the page, not just its first row: an item of three rows at row 5
  // ends on row 7, and that row is the one compared with form_rows.
  return field_of(r, it) != nullptr && it.page >= 1 && it.page <= r.form.page_count &&
         it.row >= 1 && it.row + block_rows(it) - 1 <= form_rows;
}

// Writes an item's cells, clipped to the page rows.
void put_item_cells(RecordScreens& r, const FormField& it, const std::string& cells, Role role) {
  const Colours c = role_colours(r.m.shared(), role);
  Video v = r.m.video();
  for (int i = 0; i < static_cast<int>(cells.size()); ++i) {
    // cell_offset gives a place counted from 0 over the whole page, 80 to a row: offset 165 is row
    // 3, column 6. Cells off the page are skipped one by one, so the rest of the item is still
    // drawn.
    const int off = cell_offset(it, i);
    if (off < 0 || off >= form_rows * 80) continue;
    put_text_in(v, off / 80 + 1, off % 80 + 1, c.fg, c.bg,
                std::string_view(&cells[static_cast<std::size_t>(i)], 1), r.characters.unicode);
  }
}

std::string item_cells(RecordScreens& r, const FormField& it, bool& bad) {
  const auto length = static_cast<std::size_t>(std::max(it.length, 1));
  // A computed item is settled before any field is looked up, as it needs no field number. Each
  // path that finds no value sets bad, which draw_item turns into the warning colours.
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
    // A one-row memo is laid out over the item's full length, a block over its window width. The
    // resize then gives exactly one character for each cell of the item, so short text leaves no
    // old cells behind.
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

void draw_legend(RecordScreens& r) {
  const bool many_pages = r.form.page_count > 1;
  // Byte 0 of a record is its deletion mark. The record can be empty, so the size is tested first.
  const bool deleted = !r.record.empty() && r.record[0] == '*';
  std::vector<LegendEntry> e;
  if (r.mode != RecordMode::enter) {
    e.push_back({"PgDn", "Next  ", false});
    e.push_back({"PgUp", "Prev  ", false});
    e.push_back({"F5", "Go to  ", true});
    e.push_back({"F6", "Find  ", true});
    // after F6: the first dropped when the row is full
    e.push_back({"F4", in_key_order(r.file) ? "Seek  " : "Search  ", true});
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
  draw_legend_entries(r.m, std::move(e));
}

}  // namespace

void draw_legend_entries(Module& m, std::vector<LegendEntry> e) {
  auto width = [&] {
    std::size_t w = 0;
    for (const auto& x : e) w += std::char_traits<char>::length(x.key) + x.label.size();
    return w;
  };
  while (width() > 80) {
    // The search runs from the right, so the last optional entry goes first. In Change with
    // several pages and no index the row needs 93 cells: dropping F4 leaves 83, dropping F6 leaves
    // 75, and F5 stays.
    auto it = std::find_if(e.rbegin(), e.rend(), [](const LegendEntry& x) { return x.optional; });
    // With no optional entry left the loop has to end here, or it would never stop on a row that
    // is still too wide.
    if (it == e.rend()) break;
    // A reverse iterator's base is one element further on, so it is advanced once to erase the
    // entry found and not its neighbour.
    e.erase(std::next(it).base());
  }
  at(m, 25, 1);
  set_colours(m, Role::menu_text);
  blank_line(m);
  at(m, 25, 1);
  for (const auto& x : e) legend(m, x.key, x.label);
}

void draw_record_screen(RecordScreens& r) {
  Module& m = r.m;
  const Colours plain = role_colours(m.shared(), Role::menu_text);
  const Colours text = role_colours(m.shared(), Role::hot);
  Video v = m.video();
  fill_blanks(v, 1, 1, plain.fg, plain.bg, form_rows * 80);
  // The inner max keeps the upper bound from falling below 1, since std::clamp needs its bounds in
  // order. The page is settled before anything below uses it, the items and the status row
  // included.
  r.page = std::clamp(r.page, 1, std::max(1, static_cast<int>(r.form.page_text.size())));
  const auto& rows = r.form.page_text[static_cast<std::size_t>(r.page - 1)];
  for (int row = 1; row <= form_rows; ++row) {
    const std::string& t = rows[static_cast<std::size_t>(row)];
    if (!t.empty()) put_text(v, row, 1, text.fg, text.bg, std::string_view(t).substr(0, 80));
  }
  // The items come after the page text, so a value covers any form text in its cells.
  for (const FormField& it : r.form.items)
    if (it.page == r.page) draw_item(r, it);
  draw_status(r);
  at(m, 24, 1);
  set_colours(m, Role::prompt);
  blank_line(m);
  if (!r.message.empty())  // may quote the data
    put_data(r, 24, 1, notice_message(r) ? Role::notice : Role::warning, r.message);
  draw_legend(r);
}

namespace {

// Index of the next editable item after (dir 1) or before (dir -1) `from`, or -1.
int next_editable(const RecordScreens& r, int from, int dir) {
  const int n = static_cast<int>(r.form.items.size());
  // The start itself is never tested, so callers may pass a place outside the list: -1 with dir 1
  // finds the first editable item, and the item count with dir -1 finds the last.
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
  // -1 tells view_records that there is nothing to type into, and it then reads plain keys.
  r.item = -1;
}

void go_to_item(RecordScreens& r, int i) {
  r.item = i;
  // The page follows the item, so moving to a field on another page turns the page at the next
  // draw. With -1 the page stays.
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
  // -1 equals no item's index, so no text is waiting.
  int item = -1;
  std::string text;
};

std::string type_name(int type) {
  switch (type) {
    case 'N': return "a number";
    case 'D': return "a date";
    default: return "T, F, Y or N";
  }
}

// Edits the current item; returns the key that ended it, "" to stay on the item.
std::string edit_item(RecordScreens& r, Retype& retype) {
  Module& m = r.m;
  const FormField& it = r.form.items[static_cast<std::size_t>(r.item)];
  const dbf::Field& f = *field_of(r, it);
  bool bad = false;
  const std::string_view bytes = field_bytes(r, it.field_number);
  // A memo field's bytes are not its text, so they are neither shown nor checked here, and bad
  // stays false for it.
  const std::string shown = f.type == 'M' ? std::string() : shown_value(m.shared(), f.type, bytes, it, bad);
  if (bad) {
    // A stored value that is not one of its type stays as it is: the editor would refuse to
    // leave it, and nothing typed should replace bytes the user never saw as a value.
    if (r.message.empty())
      show_message(r, f.name + " holds a value that is not " + type_name(f.type) +
                          ": it is kept as stored");
    r.message.clear();
    Video v = m.video();
    set_cursor(v, it.row, it.column);
    show_cursor(v, true);
    const std::string key = read_key_string(m);
    show_cursor(v, false);
    return key;
  }
  if (r.message.empty()) {
    at(m, 24, 1);
    say_as(m, Role::prompt, f.name + ": " + type_hint(f.type, m.shared()));
  }
  // The old message has been drawn by now. Clearing it here leaves room for a new one: when this
  // method returns "", view_records goes straight to the next draw, and a message set below is
  // shown once.
  r.message.clear();
  if (f.type == 'M') {
    draw_item(r, it, Role::marked);
    const std::string key = read_key_string(m);
    if (key != key_enter) return key;
    // The change is begun before the memo is read, so the window opens on the text as it stands
    // after that step. A refusal keeps the user on the item.
    if (!begin_change(r)) return "";
    auto text = memo_of(r, it.field_number);
    if (!text) {
      beep(m);
      r.message = "The memo text of " + f.name + " cannot be read from the memo file";
      return "";
    }
    std::string edited = *text;
    if (memo_window(m, f.name, edited, false, &r.characters.unicode)) {
      // The new text waits in memo_new under its field number; the record's own bytes are not
      // touched here. If memo_window returns false, nothing is kept.
      r.memo_new[it.field_number] = edited;
      m.unsaved_changes = true;
    }
    return "";
  }
  FieldEntry e = field_entry(m.shared(), f.type, f.length, f.decimals, field_bytes(r, it.field_number));
  // A text starts as the item shows it (its case conversion applied).
  if (f.type == 'C') e.initial = shown;
  // This is taken before a refused text replaces e.initial. Otherwise a refused text left as it is
  // would count as untouched and slip past the check it failed.
  const std::string untouched = untouched_text(e.initial, e.length);
  if (retype.item == r.item) e.initial = retype.text;
  // The refused text is offered once; a further refusal below stores it again.
  retype.item = -1;
  ValueEdit ve;
  ve.row = it.row;
  ve.col = it.column;
  ve.length = e.length;
  ve.templ = e.templ;
  ve.initial = e.initial;
  ve.refuse_when_full = f.type == 'N';
  // A value longer than its item scrolls: a field of 60 in an item of 20 cells is edited through
  // at most 20, or fewer if the item's window is narrower. A value that fits is edited at full
  // length, or in a block at the window's width.
  if (e.length > it.length) {
    ve.scroll = true;
    ve.width = std::min(it.length, it.window);
  } else {
    ve.width = block_rows(it) > 1 ? it.window : e.length;
  }
  // The item's cells beyond what the editor covers show nothing of the value as it was shown.
  put_item_cells(r, it, std::string(static_cast<std::size_t>(std::max(it.length, 1)), ' '), Role::marked);
  // This has to be a copy: field_bytes gives a view, and the record's bytes may be replaced while
  // edit_value runs, which is just what the comparison below looks for.
  const std::string before(field_bytes(r, it.field_number));
  r.typing_value = true;
  const InputResult in = edit_value(r, ve);
  r.typing_value = false;
  // Esc is tested before the checks, so a half-typed value can never hold the user on the item.
  if (in.key == key_esc) return in.key;
  if (field_bytes(r, it.field_number) != before) {
    // Read again at the first key: what was typed went onto an older copy of this value.
    beep(m);
    r.message = record_changed_text;
    return "";
  }
  // A value that was not typed into keeps its bytes, whatever they are.
  if (in.text == untouched) return in.key;
  const std::string typed = f.type == 'C' ? case_converted(in.text, it.format) : in.text;
  std::string why;
  auto value = stored_value(m.shared(), f.type, f.length, f.decimals, typed,
                            field_bytes(r, it.field_number), why);
  if (!value) {
    beep(m);
    r.message = why;
    // The text is kept as typed, before case conversion, so the user gets back exactly what was
    // refused.
    retype = {r.item, in.text};
    return "";
  }
  // A value typed anew to the same bytes begins no change and leaves unsaved_changes alone.
  if (*value != field_bytes(r, it.field_number)) {
    if (!begin_change(r)) return "";
    set_field_bytes(r, it.field_number, *value);
    m.unsaved_changes = true;
  }
  return in.key;
}

// Next or previous record; a beep and a word at either end.
void step_record(RecordScreens& r, int dir) {
  // Left first: in key order a changed key moves the record.
  if (!leave_record(r)) return;
  // The next position is worked out only after leave_record, and 0 means that no record to show
  // follows in that direction.
  const std::uint32_t next = shown_record(r, next_position(r, dir), dir);
  if (next == 0) {
    beep(r.m);
    r.message = dir < 0 ? "This is the first record" : "This is the last record";
    return;
  }
  move_to(r, next);
}

void change_page(RecordScreens& r, int dir) {
  const int p = r.page + dir;
  if (p < 1 || p > r.form.page_count) {
    beep(r.m);
    return;
  }
  r.page = p;
  // The current item must lie on the page shown, or typing would go to a field out of sight. View
  // has no current item to move.
  if (r.mode != RecordMode::view) first_item_of_page(r);
}

// The first memo item of the page, read-only in the memo window.
void show_memo(RecordScreens& r) {
  for (const FormField& it : r.form.items) {
    const dbf::Field* f = field_of(r, it);
    // Only the first memo on the page counts. If its text cannot be read, the loop ends with a
    // beep and no later memo is tried.
    if (it.page != r.page || !f || f->type != 'M') continue;
    auto text = memo_of(r, it.field_number);
    if (!text) break;
    memo_window(r.m, f->name, *text, true, &r.characters.unicode);
    return;
  }
  beep(r.m);
}

// Enter: the record typed is appended (unless blank) and a blank one follows.
bool next_new_record(RecordScreens& r) {
  // If leave_record refuses, the typed record stays on the screen and no blank one is loaded over
  // it.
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
  // Number 0 stands for a record not yet in the file.
  std::string where = r.number == 0
                          ? " New record   (" + std::to_string(r.file.count()) + " in the file) "
                          : " Record " + std::to_string(r.number) + " of " +
                                std::to_string(r.file.count()) + " ";
  say_at(m, 23, 3, Role::menu_text, where);
  if (!r.record.empty() && r.record[0] == '*') say_at(m, 23, 28, Role::warning, " Deleted ");
  if (r.form.page_count > 1 && r.mode != RecordMode::browse)
    say_at(m, 23, 39, Role::menu_text,
           " Page " + std::to_string(r.page) + " of " + std::to_string(r.form.page_count) + " ");
  static constexpr const char* names[] = {" View ", " Change ", " Enter ", " Browse "};
  // The mode's value is the index here, so the names must keep the order of RecordMode, and a new
  // mode needs its name added.
  say_at(m, 23, 54, Role::key_cap, names[static_cast<int>(r.mode)]);
  if (r.mode == RecordMode::change || r.mode == RecordMode::enter) {
    // -1 is neither on nor off, so no earlier state of the three indicators is taken as still on
    // the screen.
    m.caps_shown = m.num_shown = m.ins_shown = -1;
    show_status_indicators(m, true);
  }
}

void put_data(RecordScreens& r, int row, int col, Role role, std::string_view bytes) {
  const Colours c = role_colours(r.m.shared(), role);
  Video v = r.m.video();
  put_text_in(v, row, col, c.fg, c.bg, bytes, r.characters.unicode);
}

// Gives the text the editor would hand back if nothing were typed: cut to the length, ended at the
// first NUL, trailing blanks dropped. One character always stays, so "AB  " becomes "AB" but four
// blanks become one blank. edit_item compares with it to tell whether a value was touched.
std::string untouched_text(std::string_view initial, int length) {
  std::string t(initial.substr(0, std::min(initial.size(), static_cast<std::size_t>(std::max(length, 0)))));
  if (const auto nul = t.find('\0'); nul != std::string::npos) t.resize(nul);
  while (t.size() > 1 && t.back() == ' ') t.pop_back();
  return t;
}

InputResult edit_value(RecordScreens& r, const ValueEdit& e) {
  Module& m = r.m;
  const Colours c = role_colours(m.shared(), e.prompt ? Role::menu_text : Role::marked);
  m.field_length = e.length;
  std::string text = e.initial;
  int cursor = 0;
  bool first_key_replaces = true;
  // Each pass is one run of edit_field. The text, cursor and first-key state live outside the
  // loop, so a pass can either resume where the last one ended or start afresh from the initial
  // text.
  for (;;) {
    EditFieldArgs a;
    a.row = e.row;
    a.col = e.col;
    a.fg = c.fg;
    a.bg = c.bg;
    a.length = e.length;
    a.width = e.width;
    a.scroll = e.scroll;
    a.initial = text;
    a.cursor = cursor;
    a.first_key_replaces = first_key_replaces;
    a.templ = e.templ;
    a.charset = &r.characters.unicode;
    a.refuse_when_full = e.refuse_when_full;
    a.typed_fixed_text = !e.templ.empty();
    a.sound_on = m.shared().sound_on != 0;
    m.row = e.row;
    m.col = e.col;
    Video v = m.video();
    edit_field(v, a);
    m.last_key = keys::key_string(a.exit_key);
    // If the program goes on after the quit question, whatever was typed is dropped and the edit
    // begins again from e.initial.
    if (is_role(r, m.last_key, key_role::quit)) {
      abandon_question(m);
      text = e.initial;
      cursor = 0;
      first_key_replaces = true;
      continue;
    }
    std::string result = a.result.substr(0, static_cast<std::size_t>(std::max(a.length, 0)));
    // In a prompt there is no neighbouring field to go to, so left and right resume the edit. On
    // the form they end it, and view_records moves to another item.
    if (e.prompt && (is_role(r, m.last_key, key_role::left) || is_role(r, m.last_key, key_role::right))) {
      text = result;
      cursor = a.cursor;
      first_key_replaces = a.first_key_replaces;
      continue;
    }
    return {result, m.last_key};
  }
}

void show_message(RecordScreens& r, const std::string& text) {
  r.message = text;
  at(r.m, 24, 1);
  set_colours(r.m, Role::prompt);
  blank_line(r.m);
  put_data(r, 24, 1, Role::warning, text);
}

void show_file_error(RecordScreens& r, int code) {
  Module& m = r.m;
  at(m, 24, 1);
  set_colours(m, Role::notice);
  // 160 cells are two rows of 80, so rows 24 and 25 are both cleared for the error and the wait
  // for Enter.
  m.count = 160;
  blank_cells(m);
  say(m, error_message(code, 0));
  beep(m);
  at(m, 25, 1);
  press_enter(m);
}

void view_records(RecordScreens& r) {
  Module& m = r.m;
  const ChangeGuard guard(r);
  if (r.mode == RecordMode::enter) {
    load_new_record(r);
  } else {
    // When no record may be shown, shown_record gives 0 and record 1 is loaded instead.
    load_record(r, std::max<std::uint32_t>(1, shown_record(r, 1, 1)));
  }
  if (r.mode != RecordMode::view) first_item_of_page(r);
  Retype retype;
  for (;;) {
    draw_record_screen(r);
    std::string key;
    const bool typing = r.mode != RecordMode::view && r.item >= 0;
    if (typing) {
      key = edit_item(r, retype);
      // An empty key means that the item is not finished: the screen is redrawn and the same item
      // edited again, with the message still in place.
      if (key.empty()) continue;
    } else {
      Video v = m.video();
      show_cursor(v, false);
      key = read_key_string(m);
    }
    r.message.clear();
    const bool view = r.mode == RecordMode::view;
    const bool enter = r.mode == RecordMode::enter;
    // F10 only looks like Esc in View, where nothing was typed. In the other modes it reaches the
    // next test, which saves through leave_record and stays on the screen if that refuses.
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
      // Past the last item, Enter mode files the record and offers a blank one, while Change goes
      // to the next record's first item. On the last record Change finds no next one and just
      // returns to the first item.
      const int next = next_editable(r, r.item, 1);
      if (next >= 0)
        go_to_item(r, next);
      else if (enter)
        next_new_record(r);
      else if (leave_record(r)) {  // left first: in key order a changed key moves the record
        if (const std::uint32_t n = shown_record(r, next_position(r, 1), 1); n != 0) move_to(r, n);
        go_to_item(r, next_editable(r, -1, 1));
      }
    } else if (typing && (is_role(r, key, key_role::previous_field) ||
                          is_role(r, key, key_role::up) || is_role(r, key, key_role::left))) {
      const int prev = next_editable(r, r.item, -1);
      // Going back from the first item wraps round to the last one of the form.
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
      move_to(r, shown_record(r, 1, 1));
    } else if (!enter && is_role(r, key, key_role::text_end)) {
      // The search for a record to show starts at the last position and goes backward, so a last
      // record that is not shown gives way to the one before it.
      move_to(r, shown_record(r, order_count(r.file), -1));
    } else if (!enter && is_f(r, key, 5)) {
      go_to_record(r);
    } else if (!enter && is_f(r, key, 6)) {
      find_record(r);
    } else if (!enter && is_f(r, key, 4)) {
      search_records(r);
    } else if (is_f(r, key, 7)) {
      change_page(r, -1);
    } else if (is_f(r, key, 8)) {
      change_page(r, 1);
    } else if (view && is_f(r, key, 3)) {
      show_memo(r);
    } else if (!view && is_f(r, key, 9) && !r.record.empty()) {
      if (begin_change(r)) r.record[0] = r.record[0] == '*' ? ' ' : '*';
      // The state is asked anew rather than set to true, because a second F9 can put the deletion
      // byte back as it was.
      m.unsaved_changes = record_changed(r);
    } else {
      beep(m);
    }
    // A page without fields leaves r.item at -1, so after each key an item is looked for again on
    // the page now current.
    if (r.mode != RecordMode::view && r.item < 0) first_item_of_page(r);
  }
}

}  // namespace kv
