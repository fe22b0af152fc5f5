// The main menu of the main program stand-in.
#include "kvmenu/main_menu.hpp"

#include <iostream>
#include <stdexcept>

#include "common/screen_kit.hpp"
#include "kvmenu/index_table.hpp"
#include "kvmenu/last_database.hpp"
#include "kvmenu/record_code_page.hpp"
#include "kvmenu/open_database.hpp"
#include "kvmenu/print_menu.hpp"
#include "kvmenu/records.hpp"
#include "platform/program_start.hpp"

namespace kv {
namespace {

constexpr MainMenuEntry entries[] = {
    {"Report Designer", "Design report formats for the current database", "KVRPTDSN"},
    {"Form Designer", "Design screen forms and choose the active form", "KVFRMDSN"},
    {"Letter Editor", "Write and edit form letters", "KVLTRDSN"},
    {"Mail Label Designer", "Design mailing labels", "KVLBLDSN"},
    {"Database Builder", "Create a new database or restructure the current one", "KVDBMAKE"},
    {"Work with Records", "View, change, enter, browse and pack the records of the current database",
     records_item},
    {"Print", "Print reports, labels, form letters and forms on the current database", print_item},
    {"Open Database", "Open another database in place of the current one", open_item},
    {"Quit", "Leave the program", ""},
};
constexpr int entry_count = static_cast<int>(sizeof entries / sizeof entries[0]);
constexpr int first_row = 6;
constexpr int row_step = 2;
constexpr int first_col = 30;
constexpr int bar_width = 21;

void save_block(Module& m) { save_shared_block(m.shared(), m.platform.shared_file); }

// Leaving the program closes the database: the next start from the shell finds it again
// through the last-database file and says so.
[[noreturn]] void leave(Module& m) {
  close_database(m.shared());
  save_block(m);
  throw ExitProgram{0};
}

void draw_main_menu(Module& m, const std::string& notice) {
  new_screen(m, "M a i n   M e n u");
  const SharedBlock& s = m.shared();
  std::string db = s.db_name.empty()
                       ? std::string("No database open")
                       : "Database: " + s.db_drive + s.db_path + s.db_name + "   Records: " +
                             std::to_string(s.record_count_32);
  say_at(m, 3, centred_start_column(static_cast<int>(db.size())), Role::menu_text, db);
  if (!notice.empty())
    say_at(m, 4, centred_start_column(static_cast<int>(notice.size())), Role::prompt, notice);
  if (!s.db_name.empty() && has_unusable_field_names(s)) {
    const std::string bad = "Field names the system cannot use: rename them in the Database Builder";
    say_at(m, 5, centred_start_column(static_cast<int>(bad.size())), Role::warning, bad);
  }
  for (int i = 0; i < entry_count; ++i) {
    at(m, first_row + row_step * i, first_col);
    menu_item(m, entries[i].text);
  }
  at(m, 25, 1);
  legend(m, "Esc", "Quit  ");
}

// Starts a module from the program directory; false when it is not there (not built yet).
bool start_module(Module& m, const std::string& program) {
  Platform& p = m.platform;
  save_block(m);
  try {
    change_to_program_directory(m);
  } catch (const RuntimeError&) {
    return false;
  }
  if (program == "KVDBMAKE") note_indexes_for_builder(p);
  if (!kv::start_program(*p.console, p.dos, program, ProgramStart{p.shared_file, p.program_dir}))
    return false;
  throw ExitProgram{0};  // headless: the start was recorded
}

void report_missing_module(Module& m, const std::string& program) {
  at(m, 24, 1);
  set_colours(m, Role::notice);
  m.count = 160;
  blank_cells(m);
  say_at(m, 24, 1, Role::notice, program + " is not available (not built yet)");
  beep(m);
  at(m, 25, 1);
  press_enter(m);
}

}  // namespace

const MainMenuEntry* main_menu_entries(int& count) {
  count = entry_count;
  return entries;
}

void describe_program_location(Platform& p) {
  p.shared.main_program = "KVMENU";
  if (auto dos = p.dos.dos_path_of(p.program_dir)) {
    // "C:\HOME\ME\KV" -> drive "C:", path "\HOME\ME\KV\"
    p.shared.program_drive = dos->substr(0, 2);
    std::string path = dos->substr(2);
    if (path.empty() || path.back() != '\\') path += '\\';
    p.shared.program_path = path;
  }
}

[[noreturn]] void main_menu(Module& m, std::string notice) {
  Menu menu;
  menu.item_count = entry_count;
  menu.first_row = first_row;
  menu.row_step = row_step;
  menu.first_col = first_col;
  menu.bar_width = bar_width;
  menu.flags = menu_flag::options_menu;
  for (int i = 0; i < entry_count; ++i) {
    menu.hot_letters += entries[i].text[0];
    menu.item_description.emplace_back(entries[i].description);
  }
  // Hot letters are the first capitals: "Mail Label" gives M.
  RecordSelection remembered;  // kept from one print to the next for the whole run
  for (;;) {
    draw_main_menu(m, notice);
    menu_select(m, menu);
    if (menu.choice_number == 0) {
      if (last_key_is(m, key_role::quit) || m.last_key == key_esc) leave(m);
      continue;
    }
    const MainMenuEntry& e = entries[menu.choice_number - 1];
    if (std::string_view(e.program) == print_item) {
      print_menu(m, remembered);
      continue;
    }
    if (std::string_view(e.program) == records_item) {
      records_menu(m);
      // Enter and Pack change the count the database line shows.
      refresh_record_count(m.platform);
      save_block(m);
      continue;
    }
    if (std::string_view(e.program) == open_item) {
      if (ask_open_database(m, [&] { draw_main_menu(m, notice); })) notice.clear();
      continue;
    }
    if (*e.program == '\0') leave(m);
    if (!start_module(m, e.program)) report_missing_module(m, e.program);
  }
}

void run_main_program(Platform& p) {
  describe_program_location(p);
  std::string db, indexes;
  int page = 0;  // --codepage: the code page of the database's text, remembered for it
  for (std::size_t i = 0; i < p.args.size(); ++i) {
    const std::string& a = p.args[i];
    std::string named;
    if (a == "--index" && i + 1 < p.args.size()) {
      indexes = p.args[++i];
      continue;
    }
    if (a == "--db") {
      if (i + 1 >= p.args.size()) throw UsageError{"option --db needs a value"};
      named = p.args[++i];
    } else if (a == "--codepage") {
      if (i + 1 >= p.args.size()) throw UsageError{"option --codepage needs a value"};
      page = code_page_option(p.args[++i]);
      continue;
    } else if (a.size() > 1 && a[0] == '-') {
      throw UsageError{"unknown option " + a};
    } else {
      named = a;  // `kvmenu FILE.DBF` is `kvmenu --db FILE.DBF`
    }
    if (!db.empty()) throw UsageError{"only one database can be named"};
    db = named;
  }
  const std::string last_file = last_database_file(p.shared_file);
  std::string notice;
  if (!db.empty()) {
    open_database(p, db);
    if (!indexes.empty()) notice = first_problem(choose_indexes(p, split_index_list(indexes)));
    // The file as found (its case may differ from what was typed).
    remember_last_database(
        last_file, p.dos.resolve(p.shared.db_drive + p.shared.db_path + p.shared.db_name + ".DBF"),
        index_table(p.shared));
  } else if (p.shared.db_name.empty()) {
    notice = open_last_database(p, last_file);
  } else if (std::string reopened = first_problem(reopen_after_builder(p)); !reopened.empty()) {
    notice = reopened;
  }
  if (page != 0) {
    if (p.shared.db_name.empty())
      notice = "No database is open: the code page " + std::to_string(page) + " is not kept";
    else
      remember_code_page(code_pages_file(p.shared_file),
                         p.dos.resolve(p.shared.db_drive + p.shared.db_path + p.shared.db_name + ".DBF")
                             .string(),
                         page);
  }
  // What the modules would refuse is refused here, before a module is started on it.
  if (const std::string bad = check_shared_block(p.shared); !bad.empty())
    throw std::runtime_error("the shared block cannot be handed to the modules: " + bad);
  save_shared_block(p.shared, p.shared_file);
  Module m(p);
  // The main program is the end of the way out: the quit key's exit leaves the program instead
  // of starting it again.
  m.start_program = [&m](const std::string& name) -> bool {
    if (name.size() >= 6 && name.compare(name.size() - 6, 6, "KVMENU") == 0) leave(m);
    return kv::start_program(*m.platform.console, m.platform.dos, name,
                             ProgramStart{m.platform.shared_file, m.platform.program_dir});
  };
  module_start(m);
  main_menu(m, notice);
}

}  // namespace kv
