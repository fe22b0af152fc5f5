// The database builder's module state and the steps that share it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/module.hpp"
#include "dbmake/field_rules.hpp"
#include "dbmake/field_table.hpp"
#include "dbservice/database_service.hpp"

namespace kv::dbmake {

enum class BuildMode {
  new_database,  // no current database
  in_place,      // "Reconfigure Current Database": the result replaces the current files
  copy,          // "Create a New Database" from the current one
};

// Name of the new files while they are written (an in-place reconfiguration, a copy, a new
// database); X_KV_Y, X_KV_Z ... when the name is taken.
inline constexpr std::string_view temporary_name = "X_KV_X";

struct DatabaseBuilder {
  DatabaseBuilder(Module& module, db::DatabaseService& service_)
      : m(module), service(service_) {}
  Module& m;
  db::DatabaseService& service;

  BuildMode mode = BuildMode::new_database;
  bool started_with_database = false;

  // What abandoning puts back.
  int old_field_count = 0;
  int old_record_length = 0;
  int old_record_count = 0;
  std::int32_t old_record_count_32 = 0;
  std::string old_db_drive, old_db_path, old_db_name;
  std::vector<FieldEntry> old_fields;
  // Set once the new database is complete: leaving then keeps the new description.
  bool finished = false;
  // DOS names of the files this run made under temporary names and has not put in place yet:
  // a run that ends before its files are complete removes them, and nothing else.
  std::vector<std::string> temporaries;

  // Field list editor (rows from 1; element 0 unused).
  std::array<int, max_rows + 1> origin{};
  int rows_in_use = 1;
  int current_row = 1;
  int current_col = 1;
  int window_first = 1;
  int window_offset = 0;
  int move_row = 0;
  int default_c = default_character_length;
  int default_n = default_numeric_length;
  bool table_full = false;
  bool delete_next = false;  // the length input asked for the row to go

  // Where the new database goes (copy and new-database modes: the directory dialog's answer).
  std::string target_drive, target_path, target_name;

  // The retry flag of the service error check, and whether its exit question was declined.
  bool retry = false;
  bool declined = false;

  SharedBlock& shared() { return m.shared(); }
};

// Module start: keeps the private copies, empties db_name and record_count, and arms the leave
// hook that puts the description back unless the new database was finished. The hook shares
// the builder, since the general error handler runs it after the builder's stack is gone.
void keep_start_state(const std::shared_ptr<DatabaseBuilder>& builder);
// Puts back the description as it was at start and sets dbmake_flag to 1.
void restore_start_state(DatabaseBuilder& b);
// The builder's abandon question on row 25; returns only when the user declines.
void builder_abandon(DatabaseBuilder& b);
// Leaves at once without a question, description put back (warning screen, out of memory).
[[noreturn]] void leave_unchanged(DatabaseBuilder& b);

// The rows of the field table that the editor has in use, with their origins, empty rows at
// the end dropped.
std::vector<FieldEntry> edited_fields(DatabaseBuilder& b);

// The whole module: the reconfigure menu or the new-database dialog, the editor, the writing.
void run_database_builder(Module& m, db::DatabaseService& service);

// Field list editor; returns after a save that the caller carries out.
void edit_field_list(DatabaseBuilder& b);
// New database (after F10): creation, then the settings record.
void create_new_database(DatabaseBuilder& b, const std::vector<FieldEntry>& fields);
// Reconfiguration (after F10): warning, new database, records, replacement.
void reconfigure_database(DatabaseBuilder& b, const std::vector<FieldEntry>& fields);

}  // namespace kv::dbmake
