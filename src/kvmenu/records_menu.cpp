// The Records menu of the main program: View, Change, Enter and Browse on the current database.
#include <optional>

#include "common/error_handler.hpp"
#include "common/screen_kit.hpp"
#include "kvmenu/active_form.hpp"
#include "kvmenu/csv_append.hpp"
#include "kvmenu/records.hpp"

namespace kv {
namespace {

struct RecordsEntry {
  const char* text;
  const char* description;
  RecordMode mode;
  void (*action)(Module&) = nullptr;  // instead of the record screens
};
constexpr RecordsEntry entries[] = {
    {"View Records", "Look at the records through the active form", RecordMode::view},
    {"Change Records", "Change the records through the active form", RecordMode::change},
    {"Enter New Records", "Type new records through the active form and add them", RecordMode::enter},
    {"Browse Records", "The records as a table, one record a row, to look at and change", RecordMode::browse},
    {"Append from a CSV File", "Add the rows of a CSV file as new records", RecordMode::enter, append_from_csv},
};
constexpr int entry_count = static_cast<int>(sizeof entries / sizeof entries[0]);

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
    at(m, 6 + 2 * i, 25);
    menu_item(m, entries[i].text);
  }
  at(m, 25, 1);
  legend(m, "Esc", "Main Menu");
}

void run_mode(Module& m, RecordMode mode) {
  std::optional<RecordStore> file;
  try {
    file.emplace(RecordStore::open(m.platform));
  } catch (const StoreError& e) {
    notice(m, "The data file cannot be opened: " + error_message(e.code, 0));
    return;
  }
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
  std::string problem;
  RecordForm form = active_form(m, file->fields(), problem);
  RecordScreens r(m, std::move(*file), std::move(form), mode);
  bind_fields(r);
  r.message = problem;
  if (mode == RecordMode::browse)
    browse_records(r);
  else
    view_records(r);
  try {
    r.file.close();
  } catch (const StoreError& e) {
    notice(m, "The data file could not be closed: " + error_message(e.code, 0));
  }
}

}  // namespace

void records_menu(Module& m) {
  if (m.shared().db_name.empty()) {
    notice(m, "There is no current database.", "Start the program with --db FILE.DBF.");
    return;
  }
  // The way out of a module leads back to the main menu here, not out of the program.
  auto saved = m.start_program;
  m.start_program = [saved](const std::string& name) -> bool {
    if (name.size() >= 6 && name.compare(name.size() - 6, 6, "KVMENU") == 0) throw BackToMainMenu{};
    return saved ? saved(name) : false;
  };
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
  menu.hot_letters = "VCEBA";
  for (const auto& e : entries) menu.item_description.emplace_back(e.description);
  try {
    for (;;) {
      draw_menu(m);
      menu_select(m, menu);
      if (menu.choice_number == 0) {
        if (m.last_key == key_esc) return;
        continue;
      }
      const RecordsEntry& e = entries[menu.choice_number - 1];
      if (e.action) e.action(m);
      else run_mode(m, e.mode);
    }
  } catch (const BackToMainMenu&) {
  }
}

}  // namespace kv
