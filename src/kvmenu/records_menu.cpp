// The Records menu of the main program: View, Change, Enter and Browse on the current database.
#include <filesystem>
#include <optional>

#include "common/error_handler.hpp"
#include "common/screen_kit.hpp"
#include "kvmenu/active_form.hpp"
#include "kvmenu/open_database.hpp"
#include "kvmenu/pack_records.hpp"
#include "kvmenu/record_settings.hpp"
#include "kvmenu/record_code_page.hpp"
#include "kvmenu/index_screen.hpp"
#include "kvmenu/index_table.hpp"
#include "kvmenu/csv_append.hpp"
#include "kvmenu/records.hpp"

namespace kv {
namespace {

// Runs a menu over the current database and carries out the entry chosen, which is either a way
// into the record screens or a separate task. The screens are reached through run_mode, which
// opens the data file, refuses or lowers the mode to what the file allows, and hands the open file
// over to the browse or the form screens. Packing goes by the file's path instead and brings the
// indexes and the shared record count up to date afterwards. While the menu runs, the module's
// start_program hook is replaced, so that a request for the main menu unwinds to records_menu as
// an exception.
enum class Task { screens, pack, settings, indexes, append_csv };

struct RecordsEntry {
  const char* text;
  const char* description;
  // Read only when task is Task::screens; for the other tasks the value has no effect.
  RecordMode mode;
  Task task = Task::screens;
};
// The order here is the order on the screen and of the choice numbers. The first letters become
// the hot letters; they all differ now (V C E B P S I A).
constexpr RecordsEntry entries[] = {
    {"View Records", "Look at the records through the active form", RecordMode::view},
    {"Change Records", "Change the records through the active form", RecordMode::change},
    {"Enter New Records", "Type new records through the active form and add them", RecordMode::enter},
    {"Browse Records", "The records as a table, one record a row, to look at and change", RecordMode::browse},
    {"Pack Records", "Remove the deleted records from the database for good", RecordMode::view,
     Task::pack},
    {"Settings", "Hide deleted records, carry values into new records", RecordMode::view,
     Task::settings},
    {"Indexes", "The index files of the database: open, master, create, rebuild", RecordMode::view,
     Task::indexes},
    {"Append from a CSV File", "Add the rows of a CSV file as new records", RecordMode::enter,
     Task::append_csv},
};
constexpr int entry_count = static_cast<int>(sizeof entries / sizeof entries[0]);

// Takes the whole screen, so whatever was shown before has to be drawn again afterwards.
void notice(Module& m, const std::string& text, const std::string& more = "") {
  new_screen(m, "N o t i c e");
  say_at(m, 6, 1, Role::menu_text, text);
  if (!more.empty()) say_at(m, 7, 1, Role::menu_text, more);
  at(m, 9, 1);
  press_enter(m);
}

void draw_menu(Module& m) {
  new_screen(m, "R e c o r d s");
  const SharedBlock& s = m.shared();
  const std::string db = "Database: " + s.db_drive + s.db_path + s.db_name;
  say_at(m, 3, centred_start_column(static_cast<int>(db.size())), Role::menu_text, db);
  for (int i = 0; i < entry_count; ++i) {
    // Eight entries fill rows 6, 8 and so on to 20. Row, step and column must agree with
    // first_row, row_step and first_col in records_menu.
    at(m, 6 + 2 * i, 25);
    menu_item(m, entries[i].text);
  }
  at(m, 25, 1);
  legend(m, "Esc", "Main Menu");
}

void run_mode(Module& m, RecordMode mode) {
  // Optional so that the store can be opened inside the try and still live after it.
  std::optional<RecordStore> file;
  try {
    file.emplace(RecordStore::open(m.platform));
  } catch (const StoreError& e) {
    notice(m, e.code == store_in_use ? std::string(database_in_use_text)
                                     : "The data file cannot be opened: " + error_message(e.code, 0));
    return;
  }
  if (!file->locks_available())
    notice(m, "This file system keeps no locks: use the database in one session only.");
  // A problem with an index is told but does not stop the visit; the data file is still used.
  for (const std::string& problem : file->index_problems()) notice(m, problem, "That index stays closed.");
  // damaged() gives the record count claimed by the header, or 0 for a sound file. With 80 records
  // present and 100 claimed, the notice says 80 of the 100; Enter then ends, Change goes on as
  // View, and Browse stays Browse.
  if (const std::uint32_t claimed = file->damaged()) {
    notice(m, "The data file holds " + std::to_string(file->count()) + " of the " +
                  std::to_string(claimed) + " records its header counts.",
           "Its records can be viewed, not changed.");
    if (mode == RecordMode::enter) return;
    if (mode == RecordMode::change) mode = RecordMode::view;
  } else if (!file->writable() && mode != RecordMode::view) {
    notice(m, "The data file cannot be written.", "Its records can be viewed, not changed.");
    if (mode == RecordMode::enter) return;
    if (mode == RecordMode::change) mode = RecordMode::view;
  }
  if (file->count() == 0 && mode != RecordMode::enter) {
    notice(m, "There are no records in " + m.shared().db_name + " yet.",
           "Enter New Records adds them.");
    return;
  }
  const RecordSettings settings = load_record_settings(m.platform);
  std::string problem;
  RecordForm form = active_form(m, file->fields(), problem);
  // Moves the store out of `file`: from here on only r.file may be used, and the fields for the
  // form had to be read before.
  RecordScreens r(m, std::move(*file), std::move(form), mode);
  r.hide_deleted = settings.hide_deleted;
  r.carry_values = settings.carry_values;
  // Looks forward from position 1 under r.hide_deleted, which must therefore be set already. Enter
  // skips the test, as it needs no existing record.
  if (mode != RecordMode::enter && shown_record(r, 1, 1) == 0) {
    notice(m, "Every record of " + m.shared().db_name + " is deleted, and deleted records are hidden.",
           "Settings in the Records menu shows them again.");
    return;
  }
  r.characters = records_code_page(m.platform);
  bind_fields(r);
  r.message = problem;
  if (mode == RecordMode::browse)
    browse_records(r);
  else
    view_records(r);
  // Closed explicitly so that a failure to close can be shown to the user.
  try {
    r.file.close();
  } catch (const StoreError& e) {
    notice(m, "The data file could not be closed: " + error_message(e.code, 0));
  }
}

// Row 24 asks; true for Y, false for N, Esc or the quit key (other keys beep).
bool confirm(Module& m, const std::string& question) {
  at(m, 24, 1);
  set_colours(m, Role::menu_text);
  // 160 cells from row 24, column 1 are rows 24 and 25 of an 80-column screen, so the old legend
  // goes too.
  m.count = 160;
  blank_cells(m);
  say_at(m, 24, 1, Role::hot, question + " ");
  for (;;) {
    const std::string key = read_key_string(m);
    const std::string c = first_letter_upper(key);
    if (c == "Y") return true;
    if (c == "N" || key == key_esc || last_key_is(m, key_role::quit)) return false;
    beep(m);
  }
}

std::string records_word(std::uint32_t n) {
  return std::to_string(n) + (n == 1 ? " record" : " records");
}

// Nothing is written until the database is free, its dialect is dBASE III, it has deleted records
// and the user has said Y; each refusal returns before the file is touched.
void pack(Module& m) {
  Platform& p = m.platform;
  const SharedBlock& s = m.shared();
  std::filesystem::path dbf;
  std::uint32_t deleted = 0;
  try {
    dbf = p.dos.resolve(s.db_drive + s.db_path + s.db_name + ".DBF");
    if (!database_free(dbf)) {
      notice(m, database_in_use_text, "Pack it when it is closed there.");
      return;
    }
    if (db::describe_table(dbf).dialect != dbf::Dialect::dbase3) {
      notice(m, s.db_name + " is a data file of another dBASE dialect: it is read, never written.",
             "The Database Builder copies it into a dBASE III database, which can be packed.");
      return;
    }
    deleted = count_deleted_records(dbf);
  } catch (const db::DbError& e) {
    notice(m, "The data file cannot be read: " + error_message(runtime_code_of(e), 0));
    return;
  } catch (const RuntimeError& e) {
    notice(m, "The data file cannot be read: " + error_message(e.code, 0));
    return;
  }
  if (deleted == 0) {
    notice(m, "There are no deleted records in " + s.db_name + ": nothing to remove.");
    return;
  }
  if (!confirm(m, "Remove the " + std::to_string(deleted) + " deleted records for good? (Y/N)")) return;
  new_screen(m, "P a c k i n g   R e c o r d s");
  say_at(m, 6, 1, Role::menu_text, "Removing " + records_word(deleted) + " from " + s.db_name + " ...");
  // Puts the message on the console before the packing starts, since pack_data_file returns only
  // when it is done.
  p.console->present(p.screen);
  std::uint32_t removed = 0;
  try {
    removed = pack_data_file(dbf, p.clock->today());
  } catch (const db::DbError& e) {
    // The database was free at the first check, but another session can open it while the question
    // waits for its answer.
    if (e.detail == db::detail::in_use)
      notice(m, database_in_use_text, "The database is as it was.");
    else
      notice(m, "The records could not be packed: " + error_message(runtime_code_of(e), 0),
             "The database is as it was.");
    return;
  }
  // The record numbers moved: every open index is built again (one that cannot be is named
  // and closed).
  const std::vector<std::string> problems = rebuild_open_indexes(p);
  // Must come before the notice, which reads record_count_32 for the records kept.
  refresh_record_count(p);
  notice(m, records_word(removed) + " removed for good; " + records_word(static_cast<std::uint32_t>(m.shared().record_count_32)) + " kept.",
         first_problem(problems));
}

}  // namespace

void records_menu(Module& m) {
  if (m.shared().db_name.empty()) {
    notice(m, "There is no current database.", "Open one with Open Database on the main menu.");
    return;
  }
  // The way out of a module leads back to the main menu here, not out of the program.
  auto saved = m.start_program;
  // Only the end of the name counts, in capitals: "C:\KVMENU" throws, "KVMENU.EXE" does not. Other
  // names go to the saved hook, or give false when there was none. The hook is captured by value,
  // so the lambda keeps its own copy.
  m.start_program = [saved](const std::string& name) -> bool {
    if (name.size() >= 6 && name.compare(name.size() - 6, 6, "KVMENU") == 0) throw BackToMainMenu{};
    return saved ? saved(name) : false;
  };
  // The destructor puts the hook back on every way out, by return or by exception, and clears
  // unsaved_changes so that no mark from the screens outlives the visit.
  struct Restore {
    Module& m;
    std::function<bool(const std::string&)> hook;
    ~Restore() {
      m.start_program = hook;
      m.unsaved_changes = false;
    }
  } restore{m, saved};

  Menu menu;
  menu.item_count = entry_count;
  menu.first_row = 6;
  menu.row_step = 2;
  menu.first_col = 25;
  menu.bar_width = 21;
  menu.flags = menu_flag::options_menu;
  // Hot letters are the first letters, as on the main menu.
  for (const auto& e : entries) {
    menu.hot_letters += e.text[0];
    menu.item_description.emplace_back(e.description);
  }
  try {
    // Each round draws the menu again, because the tasks and notices overwrite the screen.
    for (;;) {
      draw_menu(m);
      menu_select(m, menu);
      // 0 means that no entry was chosen: Esc leaves, and after another key the menu is offered
      // again.
      if (menu.choice_number == 0) {
        if (m.last_key == key_esc) return;
        continue;
      }
      // Choices count from 1, the table from 0: choice 5 is entries[4], Pack Records.
      const RecordsEntry& e = entries[menu.choice_number - 1];
      if (e.task == Task::pack)
        pack(m);
      else if (e.task == Task::settings)
        edit_record_settings(m);
      else if (e.task == Task::indexes)
        indexes_screen(m);
      else if (e.task == Task::append_csv)
        append_from_csv(m);
      else
        run_mode(m, e.mode);
    }
  } catch (const BackToMainMenu&) {
  }
}

}  // namespace kv
