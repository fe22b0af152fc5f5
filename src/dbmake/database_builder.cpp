// The database builder's way through: the reconfigure menu or the new-database dialog, the
// field list editor, and the writing of the new database.
#include "dbmake/database_builder.hpp"

#include <algorithm>

#include "common/screen_kit.hpp"
#include "dbmake/database_files.hpp"
#include "dbservice/db_error.hpp"
#include "dialogs/file_dialog.hpp"
#include "platform/runtime.hpp"

namespace kv::dbmake {

namespace {

void clear_table(DatabaseBuilder& b, int from) {
  SharedBlock& s = b.shared();
  for (int i = from; i <= max_rows; ++i) {
    auto u = static_cast<std::size_t>(i);
    s.field_name[u].clear();
    s.field_type[u] = static_cast<std::int16_t>(type_character);
    s.field_length[u] = 0;
    s.field_decimals[u] = 0;
    b.origin[u] = 0;
  }
}

// The directory dialog for the new database's place and name; false on Esc.
bool choose_target(DatabaseBuilder& b, std::string_view drive_prompt, std::string_view path_prompt) {
  SharedBlock& s = b.shared();
  FileDialog d;
  d.drive_prompt = drive_prompt;
  d.path_prompt = path_prompt;
  // The dialog refuses the current database as target; it is described by the start state
  // (db_name is emptied while the builder works).
  s.db_name = b.old_db_name;
  directory_dialog(b.m, d);
  s.db_name.clear();
  if (d.key == key_esc) return false;
  b.target_drive = d.drive;
  b.target_path = d.path;
  b.target_name = d.name;
  return true;
}

// Files written by other programs may hold fields beyond the limits the editor keeps (a numeric
// field of 20, a date of 10): such rows start at the nearest length allowed, so that the new
// structure can be created, and the warning names them as truncated.
void fit_old_fields(DatabaseBuilder& b) {
  SharedBlock& s = b.shared();
  for (int i = 1; i <= static_cast<int>(b.old_fields.size()); ++i) {
    auto u = static_cast<std::size_t>(i);
    const int type = s.field_type[u];
    int length = s.field_length[u];
    if (fixed_length(type)) length = fixed_length(type);
    else length = std::clamp(length, 1, max_length(type));
    s.field_length[u] = static_cast<std::int16_t>(length);
    const int decimals = type == type_numeric ? std::clamp<int>(s.field_decimals[u], 0, max_decimals(length)) : 0;
    s.field_decimals[u] = static_cast<std::int16_t>(decimals);
  }
}

// "Reconfigure Current Database" or "Create a New Database"; 0 on Esc.
int reconfigure_menu(DatabaseBuilder& b) {
  Module& m = b.m;
  new_screen(m, "R e c o n f i g u r e   D a t a b a s e");
  at(m, 6, 27);
  menu_item(m, "Reconfigure Current Database");
  at(m, 8, 27);
  menu_item(m, "Create a New Database");
  at(m, 25, 1);
  legend(m, "Esc", "Main Menu");
  Menu menu;
  menu.item_count = 2;
  menu.first_row = 6;
  menu.row_step = 2;
  menu.first_col = 27;
  menu.bar_width = 28;
  menu.hot_letters = "RC";
  menu.item_description = {"Change the structure of the current Database",
                           "Create a modified version of the current Database"};
  menu.flags = menu_flag::options_menu;
  menu_select(m, menu);
  return menu.choice_number;
}

// Only a dBASE III file is rebuilt under its own name: the new files would be dBASE III, and
// the program that wrote the old ones would no longer read them. False when it may go ahead.
bool refuse_in_place(DatabaseBuilder& b) {
  const db::DbfTable* table = b.service.table(0);
  if (!table || table->dialect() == dbf::Dialect::dbase3) return false;
  Module& m = b.m;
  beep(m);
  set_colours(m, Role::menu_text);
  at(m, 24, 1);
  blank_line(m);
  say_at(m, 24, 1, Role::notice,
         std::string("A ") + dbf::dialect_name(table->dialect()) +
             " file cannot be reconfigured in place: use Create a New Database");
  at(m, 25, 1);
  blank_line(m);
  at(m, 25, 1);
  press_enter(m);
  return true;
}

// Reconfiguring and copying need the database to itself: from here on nobody else opens it
// until the builder ends. False when it may go ahead.
bool refuse_in_use(DatabaseBuilder& b) {
  bool alone = true;
  if (db::DbfTable* table = b.service.table(0)) {
    alone = table->try_lock_exclusive();
  } else {
    try {
      const std::string base = b.old_db_drive + b.old_db_path + b.old_db_name;
      auto t = db::DbfTable::open(b.m.platform.dos.resolve(base + ".DBF"));
      alone = t.try_lock_exclusive();
    } catch (const db::DbError& e) {
      alone = e.detail != db::detail::in_use;
    } catch (const RuntimeError&) {
    }
  }
  if (alone) return false;
  Module& m = b.m;
  beep(m);
  set_colours(m, Role::menu_text);
  at(m, 24, 1);
  blank_line(m);
  say_at(m, 24, 1, Role::notice, "This database is in use in another session");
  at(m, 25, 1);
  blank_line(m);
  at(m, 25, 1);
  press_enter(m);
  return true;
}

}  // namespace

void run_database_builder(Module& m, db::DatabaseService& service) {
  auto builder = std::make_shared<DatabaseBuilder>(m, service);
  DatabaseBuilder& b = *builder;
  SharedBlock& s = m.shared();
  b.started_with_database = s.module_request != 0;
  // A block that names no database (the main menu left with Esc) has nothing to reconfigure:
  // said, instead of building a file named ".DBF".
  if (b.started_with_database && s.db_name.empty()) need_current_database(m);
  keep_start_state(builder);

  if (!b.started_with_database) {
    if (!choose_target(b, "Select the drive for the new database",
                       "Select the path for the new database"))
      return;
    s.db_drive = b.target_drive;
    s.db_path = b.target_path;
    s.db_name = b.target_name;
    b.mode = BuildMode::new_database;
    clear_table(b, 1);
    b.rows_in_use = 1;
  } else {
    int choice = reconfigure_menu(b);
    while ((choice == 1 && refuse_in_place(b)) || (choice != 0 && refuse_in_use(b)))
      choice = reconfigure_menu(b);
    if (choice == 0) return;
    if (choice == 1) {
      b.mode = BuildMode::in_place;
    } else {
      b.mode = BuildMode::copy;
      if (!choose_target(b, "Select the drive for the reconfigured database",
                         "Select the path for the reconfigured database"))
        return;
    }
    clear_table(b, static_cast<int>(b.old_fields.size()) + 1);
    b.rows_in_use = std::max(1, static_cast<int>(b.old_fields.size()));
    fit_old_fields(b);
  }
  b.default_c = default_character_length;
  b.default_n = default_numeric_length;

  edit_field_list(b);
  const std::vector<FieldEntry> fields = edited_fields(b);
  if (b.mode == BuildMode::new_database) create_new_database(b, fields);
  else reconfigure_database(b, fields);
  s.dbmake_flag = 0;
  m.unsaved_changes = false;
}

}  // namespace kv::dbmake
