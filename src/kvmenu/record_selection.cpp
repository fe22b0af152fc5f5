// The Record Selection screen: a condition (F1 field names, F2 functions), the first and
// last record and the code page, each refused on the spot with its reason and asked again as
// typed.
#include "kvmenu/record_selection.hpp"

#include <array>

#include "common/screen_kit.hpp"
#include "eval/index_key.hpp"
#include "kvmenu/index_table.hpp"
#include "expr/help_lists.hpp"
#include "platform/keys.hpp"
#include "platform/primitives.hpp"

namespace kv {
namespace {

// The values index the text, cursor, row and label arrays. order_entry must stay last, because the
// dialog leaves it out by counting one entry fewer.
enum Entry { condition = 0, first_record = 1, last_record = 2, code_page_entry = 3, order_entry = 4 };
constexpr int entry_count = 5;

constexpr int max_condition_length = 254;
// The labels are 15 characters long, so values start in column 16; a condition window of 64 cells
// then ends in column 79.
constexpr int value_col = 16, condition_width = 64, number_length = 10, code_page_length = 4;
constexpr int count_row = 17;
constexpr int order_length = 12;
constexpr std::array<int, entry_count> entry_row = {6, 8, 10, 12, 14};
constexpr std::array<const char*, entry_count> entry_label = {"Condition    : ", "First record : ",
                                                              "Last record  : ", "Code page    : ",
                                                              "Order        : "};

// Holds the state of one showing of the screen. The texts are copies, so giving up leaves the
// remembered selection alone, while the module and the scope are references and must outlive the
// dialog.
struct Dialog {
  Dialog(Module& module, const ConditionScope& s, const RecordSelection& r)
      : m(module), scope(s), text{r.where, r.first, r.last, r.code_page, r.order} {
    // Members are set before this body runs, so entries is already known. Without an order entry a
    // remembered index name must go, or it would be carried into the result unseen and unchecked.
    if (entries < entry_count) text[order_entry].clear();
  }
  Module& m;
  const ConditionScope& scope;
  std::array<std::string, entry_count> text;
  std::array<int, entry_count> cursor{};
  std::array<bool, entry_count> first_key_replaces{true, true, true, true, true};
  KeyOrder order;  // of the index named, once it was checked
  // The order entry is shown only when index files lie beside the database.
  int entries = indexes_beside(m.platform).empty() ? entry_count - 1 : entry_count;
  Entry entry = condition;
  std::string message;  // a refusal shown on row 24 until the next entry ends
  HelpListPositions help;
};

int length_of(Entry e) {
  if (e == order_entry) return order_length;
  return e == condition ? max_condition_length : e == code_page_entry ? code_page_length : number_length;
}
// Only the condition is longer than its window, which is why edit_entry lets that entry alone
// scroll.
int width_of(Entry e) { return e == condition ? condition_width : length_of(e); }

std::string description_of(const Dialog& d, Entry e) {
  switch (e) {
    case condition: return "Print only the records for which this equation is true (empty: every record)";
    case first_record: return "The number of the first record to print (empty: from the first)";
    case last_record: return "The number of the last record to print (empty: to the last)";
    case code_page_entry: break;
    case order_entry: {
      const auto open = index_table(d.m.shared());
      return "Print in the key order of this index (empty: record-number order" +
             (open.empty() ? std::string(")") : "; the master is " + open.front() + ")");
    }
  }
  // Only the code page entry reaches this point; the other cases have returned.
  const int own = d.scope.named_code_page;
  return "Empty: the data file's own code page (" + (own == 0 ? std::string("none named: 437") : std::to_string(own)) +
         ")";
}

// Empty when `text` is empty or one of the code pages known; else the line naming them.
std::string code_page_error(const std::string& text) {
  const std::string t = trim_right(trim_left(text));
  if (t.empty()) return {};
  std::string known;
  for (int n : known_code_pages) {
    // The comparison is between texts, not numbers, so a known code page typed with a leading zero
    // is refused.
    if (t == std::to_string(n)) return {};
    known += (known.empty() ? "" : ", ") + std::to_string(n);
  }
  return "Code page " + t + " is not one of " + known;
}

void show_value(Dialog& d, Entry e) {
  std::string shown = d.text[e].substr(0, static_cast<std::size_t>(width_of(e)));
  // The blanks wipe what a longer value left in the window.
  shown.resize(static_cast<std::size_t>(width_of(e)), ' ');
  say_at(d.m, entry_row[e], value_col, Role::data_field, shown);
}

void mark_label(Dialog& d, Entry e, Role role) {
  at(d.m, entry_row[e], 1);
  // 13 cells cover the label's words and padding but not its colon.
  d.m.count = 13;
  colour_cells(d.m, role);
}

void draw(Dialog& d) {
  Module& m = d.m;
  new_screen(m, "R e c o r d   S e l e c t i o n");
  for (int i = 0; i < d.entries; ++i) {
    const Entry e = static_cast<Entry>(i);
    say_at(m, entry_row[e], 1, Role::menu_text, entry_label[e]);
    show_value(d, e);
  }
  const std::uint32_t n = d.scope.record_count;
  say_at(m, count_row, 1, Role::menu_text,
         "The database has " + std::to_string(n) + (n == 1 ? " record" : " records"));
  at(m, 25, 1);
  legend(m, "F1", "Fieldnames  ");
  legend(m, "F2", "Functions  ");
  legend(m, "F10", "Continue  ");
  legend(m, "Esc", "Print Menu");
}

void show_row_24(Dialog& d) {
  Module& m = d.m;
  at(m, 24, 1);
  set_colours(m, Role::menu_text);
  blank_line(m);
  // A refusal takes precedence over the description, and it is shown even when descriptions are
  // switched off.
  if (!d.message.empty())
    say_at(m, 24, 1, Role::notice, d.message.substr(0, 79));
  else if (m.shared().show_descriptions)
    say_at(m, 24, 1, Role::prompt, description_of(d, d.entry));
}

// Empty when the order entry is empty or names an index of this database beside it (its key
// order then kept in d.order); else why not.
std::string order_error(Dialog& d) {
  const std::string name = trim_right(trim_left(d.text[order_entry]));
  // The order is dropped first, so an emptied or refused name cannot leave the key order of an
  // earlier one behind.
  d.order = nullptr;
  if (name.empty()) return {};
  auto f = find_index_beside(d.m.platform, name);
  if (!f) return "There is no index " + name + " beside the database";
  const SharedBlock& s = d.m.shared();
  std::vector<dbf::Field> fields;
  // The field arrays count from 1. Stopping at field_count leaves out the computed fields, which
  // sit in the slots after it.
  for (int i = 1; i <= s.field_count && i <= max_table_fields; ++i) {
    const auto k = static_cast<std::size_t>(i);
    fields.push_back({s.field_name[k], static_cast<char>(s.field_type[k]), s.field_length[k], s.field_decimals[k], 0});
  }
  try {
    const SharedBlock table = shared_for_fields(fields);
    OpenIndex index = open_index(f->host, table, false);
    // The record numbers go into a shared vector because the index is local to this block, while
    // the choice needs them after the dialog has ended.
    d.order = std::make_shared<const std::vector<std::uint32_t>>(record_order(index));
  } catch (const IndexError& e) {
    // A failure to open or read the index becomes the refusal shown on row 24.
    return e.message;
  }
  return {};
}

// One edit of the current entry; the key that ended it is the module's last key.
void edit_entry(Dialog& d) {
  Module& m = d.m;
  const Entry e = d.entry;
  const Colours c = role_colours(m.shared(), Role::menu_text);
  EditFieldArgs a;
  a.row = entry_row[e];
  a.col = value_col;
  a.fg = c.fg;
  a.bg = c.bg;
  a.length = length_of(e);
  a.width = width_of(e);
  a.scroll = e == condition;
  a.cursor = d.cursor[e];
  a.first_key_replaces = d.first_key_replaces[e];
  a.initial = d.text[e];
  Video v = m.video();
  edit_field(v, a);
  m.last_key = keys::key_string(a.exit_key);
  // Text, cursor and first-key state are written back per entry, so coming back to an entry
  // resumes the edit where it was left.
  d.text[e] = a.result;
  d.cursor[e] = a.cursor;
  d.first_key_replaces[e] = a.first_key_replaces;
}

// The field table's computed fields are the scope's while the list is shown.
void pick_into_condition(Dialog& d, bool field_names) {
  Module& m = d.m;
  SharedBlock& s = m.shared();
  // The computed fields take the slots after the real ones: with 12 fields and 3 computed, slots
  // 13 to 15 are lent to the scope and restored after the pick.
  const int from = s.field_count + 1, to = s.field_count + d.scope.computed_count;
  std::vector<std::pair<std::string, std::int16_t>> kept;
  for (int n = from; n <= to && n <= max_table_fields; ++n) {
    const auto i = static_cast<std::size_t>(n);
    kept.emplace_back(s.field_name[i], s.field_type[i]);
    s.field_name[i] = d.scope.shared->field_name[i];
    s.field_type[i] = d.scope.shared->field_type[i];
  }
  // The editor drops trailing blanks; a name goes where the cursor stood, after them.
  std::string text = d.text[condition];
  if (d.cursor[condition] > static_cast<int>(text.size())) text.resize(static_cast<std::size_t>(d.cursor[condition]), ' ');
  TextAndCursor r = field_names ? pick_field_name(m, d.help, d.scope.computed_count, text, d.cursor[condition])
                                : pick_function(m, d.help, text, d.cursor[condition]);
  // The loop runs over what was saved, not up to the computed count, so it restores exactly the
  // slots changed above even when the table's limit cut the first loop short.
  for (int n = from; n < from + static_cast<int>(kept.size()); ++n) {
    const auto i = static_cast<std::size_t>(n);
    s.field_name[i] = kept[static_cast<std::size_t>(n - from)].first;
    s.field_type[i] = kept[static_cast<std::size_t>(n - from)].second;
  }
  // If the picked name would make the condition too long, the text and cursor stay as they were.
  if (static_cast<int>(r.text.size()) > max_condition_length) {
    beep(m);
    return;
  }
  d.text[condition] = r.text;
  d.cursor[condition] = r.cursor;
  // Otherwise the next key typed would replace the whole condition, the picked name included.
  d.first_key_replaces[condition] = false;
}

// The reason the entry cannot stand as typed; empty when it can.
std::string entry_error(Dialog& d, Entry e) {
  if (e == condition) {
    // Only trailing blanks are dropped, and a condition of nothing but blanks counts as empty,
    // which means every record.
    const std::string where = trim_right(d.text[condition]);
    return where.empty() ? std::string() : condition_error(d.scope, where, d.m.platform.clock->today());
  }
  if (e == code_page_entry) return code_page_error(d.text[code_page_entry]);
  if (e == order_entry) return order_error(d);
  int bad = 0;
  const std::string& first = d.text[first_record];
  if (e == first_record) return range_error(first, std::string(), d.scope.record_count, bad);
  // The last record is first checked alone, so its own faults are named before its relation to the
  // first. With first 20 and last 10 both pass alone, and the check of the pair then refuses the
  // last.
  std::string error = range_error(std::string(), d.text[last_record], d.scope.record_count, bad);
  // The last record is checked against the first as soon as it is left, unless the first is
  // at fault itself (then that entry's own check and F10 name it).
  if (error.empty() && range_error(first, std::string(), d.scope.record_count, bad).empty())
    error = range_error(first, d.text[last_record], d.scope.record_count, bad);
  return error;
}

// Every entry checked, the range as a whole too; the first one refused becomes current.
bool accept(Dialog& d) {
  // Entries are checked again even if they passed when left, because Up and F10 leave an entry
  // without a check. This also makes d.order belong to the index name as it now stands.
  for (int i = 0; i < d.entries; ++i) {
    const Entry e = static_cast<Entry>(i);
    d.message = entry_error(d, e);
    if (!d.message.empty()) {
      d.entry = e;
      return false;
    }
  }
  int bad = 0;
  d.message = range_error(d.text[first_record], d.text[last_record], d.scope.record_count, bad);
  if (d.message.empty()) return true;
  // range_error reports the text at fault through bad: 1 is the first record, 2 the last.
  d.entry = bad == 1 ? first_record : last_record;
  return false;
}

// std::stoull throws on a text without digits, so this may only be given a trimmed text that
// range_error has accepted as digits.
std::uint64_t number_of(const std::string& text) { return std::stoull(text); }

}  // namespace

// Checks each text alone, then the two together. An empty text passes, and bad tells the caller
// which one failed: 1, 2, or 0 when both stand.
std::string range_error(const std::string& first, const std::string& last, std::uint32_t count, int& bad) {
  const std::array<const std::string*, 2> texts = {&first, &last};
  for (int k = 0; k < 2; ++k) {
    const std::string t = trim_right(trim_left(*texts[static_cast<std::size_t>(k)]));
    if (t.empty()) continue;
    bad = k + 1;
    // Ten digits at most keep the number well inside 64 bits. It is then compared with the count
    // before any caller narrows it to 32 bits.
    if (t.size() > number_length || t.find_first_not_of("0123456789") != std::string::npos)
      return "A record number is written in digits only";
    const std::uint64_t v = number_of(t);
    if (count == 0) return "There is no record " + t + ": the database has no records";
    if (v < 1 || v > count)
      return "There is no record " + t + ": the numbers run from 1 to " + std::to_string(count);
  }
  const std::string a = trim_right(trim_left(first)), b = trim_right(trim_left(last));
  // Equal numbers pass and select a single record; 10 and 5 are refused, with the blame on the
  // last.
  if (!a.empty() && !b.empty() && number_of(a) > number_of(b)) {
    bad = 2;
    return "The last record comes before the first";
  }
  // The loop leaves bad at 1 or 2 even for a text that passed, so it is reset here.
  bad = 0;
  return {};
}

bool ask_record_selection(Module& m, const ConditionScope& scope, RecordSelection& remembered,
                          RecordChoice& choice) {
  Dialog d(m, scope, remembered);
  draw(d);
  for (;;) {
    show_row_24(d);
    mark_label(d, d.entry, Role::selection_bar);
    edit_entry(d);
    mark_label(d, d.entry, Role::menu_text);
    // Editing may have scrolled the condition, so the value is drawn again from its first
    // character.
    show_value(d, d.entry);
    d.message.clear();
    // Leaving here changes neither remembered nor choice.
    if (m.last_key == key_esc || last_key_is(m, key_role::quit)) return false;
    if (d.entry == condition && (last_key_is(m, key_role::f1) || last_key_is(m, key_role::f1 + 1))) {
      pick_into_condition(d, last_key_is(m, key_role::f1));
      show_value(d, condition);
      continue;
    }
    const bool forward = m.last_key == key_enter || last_key_is(m, key_role::down) ||
                         last_key_is(m, key_role::next_field);
    // Enter on the code page still ends the screen as it always did; Down reaches the order.
    const bool done = last_key_is(m, key_role::f1 + 9) ||
                      (m.last_key == key_enter && (d.entry == code_page_entry || d.entry == order_entry));
    if (forward && !done) {
      d.message = entry_error(d, d.entry);
      // The cursor moves on only from an entry that stands, and from the last one round to the
      // condition.
      if (d.message.empty()) d.entry = static_cast<Entry>((d.entry + 1) % d.entries);
    } else if (last_key_is(m, key_role::up) || last_key_is(m, key_role::previous_field)) {
      // Going up needs no valid entry. Adding entries first avoids a negative remainder: with 5
      // entries, 0 goes to (0 + 5 - 1) % 5 = 4.
      d.entry = static_cast<Entry>((d.entry + d.entries - 1) % d.entries);
    } else if (!done) {
      beep(m);
    }
    // When accept refuses, it has made the faulty entry current and set the message, so the loop
    // carries on there.
    if (done && accept(d)) break;
    if (!d.message.empty()) {
      beep(m);
      // A refused text is there to be corrected, so the next key must not replace it.
      d.first_key_replaces[d.entry] = false;
    }
  }
  Video v = m.video();
  show_cursor(v, false);
  // The values are matched by place, so they must follow the order of RecordSelection's members.
  // Every text has passed accept by now, which the number conversions below depend on.
  remembered = {trim_right(d.text[condition]), trim_right(trim_left(d.text[first_record])),
                trim_right(trim_left(d.text[last_record])), trim_right(trim_left(d.text[code_page_entry])),
                trim_right(trim_left(d.text[order_entry]))};
  choice.order = remembered.order.empty() ? nullptr : d.order;
  choice.where = remembered.where;
  choice.first_record = remembered.first.empty() ? 1 : static_cast<std::uint32_t>(number_of(remembered.first));
  // An empty last record becomes the largest 32-bit number, so the range has no upper end of its
  // own.
  choice.last_record = remembered.last.empty() ? 0xFFFFFFFF : static_cast<std::uint32_t>(number_of(remembered.last));
  choice.code_page = remembered.code_page.empty() ? 0 : std::stoi(remembered.code_page);
  return true;
}

}  // namespace kv
