// The Indexes screen. Opening an index puts it in the shared block's index table (at most 5,
// the first the master), where the record screens and prints find it.
#include "kvmenu/index_screen.hpp"

#include <algorithm>

#include "common/error_handler.hpp"
#include "common/screen_kit.hpp"
#include "dbservice/db_error.hpp"
#include "dbservice/dbf_file.hpp"
#include "eval/index_key.hpp"
#include "kvmenu/index_table.hpp"
#include "kvmenu/last_database.hpp"
#include "kvmenu/record_store.hpp"

namespace kv {
namespace {

// The list fills rows 4 to 20, clear of the message on row 24 and the key legend on row 25.
constexpr int first_row = 4, shown_rows = 17;

struct IndexScreen {
  Module& m;
  std::vector<IndexFileName> files;
  // A working copy of the shared block's table, the master first. A change made here counts for
  // the other screens only after set_index_table.
  std::vector<std::string> open;  // the table
  int current = 0;
  int top = 0;
  // Drawn on row 24 by the next draw and cleared once a key is read, so it is seen for one round
  // of the loop.
  std::string message;
};

// Keys are compared with the codes held in the shared block. The screen's loop reaches F2 to F4 as
// f1 + 1 to f1 + 3, so those roles must stay consecutive.
bool is_key(const Module& m, const std::string& key, int role) {
  return key == m.shared().key_code[static_cast<std::size_t>(role)];
}

db::DbfTable open_table(Module& m) {
  const SharedBlock& s = m.shared();
  return db::DbfTable::open(m.platform.dos.resolve(s.db_drive + s.db_path + s.db_name + ".DBF"));
}

// "KEY  C 30  master" for a file of the list.
std::string describe(IndexScreen& d, const IndexFileName& f, const SharedBlock& fields) {
  std::string state;
  auto at_open = std::find(d.open.begin(), d.open.end(), f.dos);
  // Both tests are needed: with no index open, begin and end are the same, and the first test
  // alone would call every file the master.
  if (at_open == d.open.begin() && at_open != d.open.end())
    state = "master";
  else if (at_open != d.open.end())
    state = "open";
  std::string key;
  try {
    // Each shown file is opened on every draw just to read its key. One that fails gets a text in
    // place of the key, so it does not keep the rest of the list from showing.
    OpenIndex i = open_index(f.host, fields, false);
    key = i.key.expression;
  } catch (const IndexError&) {
    key = "(cannot be used here)";
  }
  std::string line = f.dos;
  // Padding sets the columns under the heading in draw: the name in 14 places, the state in the
  // next 8, the key from there on.
  line.resize(14, ' ');
  line += state;
  line.resize(22, ' ');
  line += key;
  if (line.size() > 78) line.resize(78);
  return line;
}

void draw(IndexScreen& d) {
  Module& m = d.m;
  new_screen(m, "I n d e x e s");
  const SharedBlock& s = m.shared();
  say_at(m, 2, 1, Role::menu_text,
         "Index files beside " + s.db_name + ".DBF: up to 5 open, the first the master");
  say_at(m, 3, 3, Role::hot, "Name          State   Key");
  std::vector<dbf::Field> fields;
  // If the data file cannot be read the field list stays empty and the screen is still drawn.
  try {
    fields = open_table(m).fields();
  } catch (const db::DbError&) {
  }
  const SharedBlock table = shared_for_fields(fields);
  if (d.files.empty())
    say_at(m, first_row, 3, Role::menu_text, "There are no index files beside the database.");
  for (int i = 0; i < shown_rows && d.top + i < static_cast<int>(d.files.size()); ++i) {
    const int n = d.top + i;
    std::string line = describe(d, d.files[static_cast<std::size_t>(n)], table);
    // Padded to one width so that the selection bar is equally long on each row.
    line.resize(76, ' ');
    say_at(m, first_row + i, 3, n == d.current ? Role::selection_bar : Role::menu_text, line);
  }
  at(m, 24, 1);
  set_colours(m, Role::prompt);
  blank_line(m);
  if (!d.message.empty()) say_at(m, 24, 1, Role::warning, d.message.substr(0, 79));
  at(m, 25, 1);
  set_colours(m, Role::menu_text);
  blank_line(m);
  at(m, 25, 1);
  legend(m, "Enter", "Open/Close  ");
  legend(m, "F2", "Master  ");
  legend(m, "F3", "Create  ");
  legend(m, "F4", "Rebuild  ");
  legend(m, "Esc", "Records Menu");
}

// Row 25 question; nullopt after Esc.
std::optional<std::string> ask(Module& m, const std::string& prompt, int length) {
  at(m, 25, 1);
  set_colours(m, Role::menu_text);
  blank_line(m);
  say_at(m, 25, 1, Role::menu_text, prompt);
  const InputResult in = input_text(m, length, "");
  // Esc gives nullopt and a blank answer gives ""; create gives up on either.
  if (in.key == key_esc) return std::nullopt;
  return trim_right(trim_left(in.text));
}

void rebuild(IndexScreen& d, const IndexFileName& f, const std::string& expression, bool unique) {
  auto table = open_table(d.m);
  const SharedBlock fields = shared_for_fields(table.fields());
  // Compiled before build_index runs, so a key refused here throws before the index file is built.
  const IndexKey key = compile_index_key(fields, expression);
  build_index(f.host, table, fields, key, unique);
}

void toggle(IndexScreen& d) {
  const IndexFileName& f = d.files[static_cast<std::size_t>(d.current)];
  auto it = std::find(d.open.begin(), d.open.end(), f.dos);
  if (it != d.open.end()) {
    // Closing the master makes the next index in the list the master, as the first place alone
    // decides it.
    d.open.erase(it);
  } else if (d.open.size() >= static_cast<std::size_t>(max_open_indexes)) {
    d.message = "At most 5 indexes can be open: close one first";
    return;
  } else {
    auto problems = choose_indexes(d.m.platform, [&] {
      auto v = d.open;
      v.push_back(f.dos);
      return v;
    }());
    if (!problems.empty()) d.message = problems.front();
    // Read back because choose_indexes sets the table itself and may not have taken the index; the
    // copy here must match what is really open. The call at the end is therefore for closing only.
    d.open = index_table(d.m.shared());
    return;
  }
  set_index_table(d.m.shared(), d.open);
}

void create(IndexScreen& d) {
  Module& m = d.m;
  // 12 places hold the longest name: 8 characters, the dot and NDX.
  auto name = ask(m, "New index name : ", 12);
  if (!name || name->empty()) return;
  auto f = new_index_beside(m.platform, *name);
  if (!f) {
    d.message = "An index name has at most 8 letters or digits and the extension .NDX";
    return;
  }
  auto expression = ask(m, "Key : ", 60);
  if (!expression || expression->empty()) return;
  try {
    rebuild(d, *f, *expression, false);
  } catch (const IndexError& e) {
    d.message = e.message;
    return;
  } catch (const db::DbError& e) {
    d.message = e.detail == db::detail::in_use
                    ? std::string(database_in_use_text)
                    : "The index could not be written: " + error_message(runtime_code_of(e), 0);
    return;
  }
  // The list is read again to include the new file, and the bar is moved to it by name, since its
  // place in the list is not known beforehand.
  d.files = indexes_beside(m.platform);
  for (std::size_t i = 0; i < d.files.size(); ++i)
    if (d.files[i].dos == f->dos) d.current = static_cast<int>(i);
  // A name already in the table is not entered twice, and the limit of 5 holds here as it does in
  // toggle.
  if (std::find(d.open.begin(), d.open.end(), f->dos) == d.open.end() &&
      d.open.size() < static_cast<std::size_t>(max_open_indexes)) {
    d.open.push_back(f->dos);
    set_index_table(m.shared(), d.open);
  }
  d.message =
      f->dos + " created on " + *expression + (d.open.size() == 1 ? ": the master" : ": open");
}

void rebuild_current(IndexScreen& d) {
  const IndexFileName& f = d.files[static_cast<std::size_t>(d.current)];
  try {
    // Key and uniqueness come from the index file's own header, so nothing is asked. If the header
    // is not readable the key is unknown, and the message sends the user to create the index
    // again.
    const ndx::Header h = db::NdxFile::read_header(f.host);
    rebuild(d, f, h.expression, h.unique);
    d.message = f.dos + " rebuilt";
  } catch (const IndexError& e) {
    d.message = e.message;
  } catch (const db::DbError& e) {
    d.message = e.result == db::result::bad_format ? f.dos + ": " + ndx::failure_text(e.detail) + "; create it again"
                : e.detail == db::detail::in_use  ? std::string(database_in_use_text)
                                                  : "The index could not be written: " + error_message(runtime_code_of(e), 0);
  }
}

}  // namespace

void indexes_screen(Module& m) {
  IndexScreen d{m, indexes_beside(m.platform), index_table(m.shared()), 0, 0, {}};
  for (;;) {
    // Keeps the bar inside the list; with no files the upper bound is 0, not -1.
    d.current = std::clamp(d.current, 0, std::max(0, static_cast<int>(d.files.size()) - 1));
    if (d.current < d.top) d.top = d.current;
    // Scrolls just far enough: with top at 0, moving to entry 17 sets top to 1 and shows entries 1
    // to 17.
    if (d.current >= d.top + shown_rows) d.top = d.current - shown_rows + 1;
    draw(d);
    const std::string key = read_key_string(m);
    d.message.clear();
    // toggle and rebuild_current take files[current] unchecked, so their keys count only while
    // there is a file.
    const bool any = !d.files.empty();
    if (key == key_esc) {
      // The indexes open now are the ones the next start opens with the database.
      const SharedBlock& s = m.shared();
      // Without a shared file there is no place to keep the last database, and nothing is
      // remembered.
      if (!m.platform.shared_file.empty())
        remember_last_database(last_database_file(m.platform.shared_file),
                               m.platform.dos.resolve(s.db_drive + s.db_path + s.db_name + ".DBF"),
                               d.open);
      return;
    }
    if (is_key(m, key, key_role::down) && d.current + 1 < static_cast<int>(d.files.size()))
      ++d.current;
    else if (is_key(m, key, key_role::up) && d.current > 0)
      --d.current;
    else if (key == key_enter && any)
      toggle(d);
    else if (is_key(m, key, key_role::f1 + 1) && any) {
      const std::string& name = d.files[static_cast<std::size_t>(d.current)].dos;
      auto it = std::find(d.open.begin(), d.open.end(), name);
      if (it == d.open.end()) {
        toggle(d);
        // Searched again because toggle has changed d.open and the old iterator is no longer
        // valid. If the index could not be opened, the order stays as it was and toggle's message
        // is shown.
        it = std::find(d.open.begin(), d.open.end(), name);
      }
      if (it != d.open.end()) {
        // Brings the chosen index to the front and keeps the others in order: A, B, C with C
        // chosen becomes C, A, B.
        std::rotate(d.open.begin(), it, it + 1);
        set_index_table(m.shared(), d.open);
      }
    } else if (is_key(m, key, key_role::f1 + 2))
      create(d);
    else if (is_key(m, key, key_role::f1 + 3) && any)
      rebuild_current(d);
    else
      beep(m);
  }
}

}  // namespace kv
