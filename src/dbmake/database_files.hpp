// Steps on the database files that creation and reconfiguration share.
#pragma once

#include <string>
#include <vector>

#include "dbmake/database_builder.hpp"

namespace kv::dbmake {

// Closes the current database's index files and slot 0, freeing their buffers.
void close_current_database(DatabaseBuilder& b);
// Operation 29 for `slot` from the descriptor block of `fields`; sets field_count.
void create_data_file(DatabaseBuilder& b, int slot, const std::string& dbf_name,
                      const std::vector<FieldEntry>& fields);

// The first choice of name for the new files of an in-place reconfiguration: X_KV_X, or X_KV_Y
// for a database that is itself called X_KV_X.
std::string temporary_name_for(const std::string& db_name);
// A name of the X_KV_ family in `dir` (drive + path) under which neither a .DBF nor a .DBT
// exists, other than `avoid`.
std::string temporary_name_in(DatabaseBuilder& b, const std::string& dir, const std::string& avoid);
// The name for an in-place reconfiguration's new files. Files already under the first choice
// are deleted only when the user says so on rows 24 and 25; otherwise another name is taken.
std::string in_place_temporary_name(DatabaseBuilder& b);
// Removes the files this run wrote under temporary names (b.temporaries).
void remove_temporaries(DatabaseBuilder& b);

// Removes a file; a missing one (and with `ignore_path_errors` a missing or closed path) is
// no error.
void remove_file(DatabaseBuilder& b, const std::string& dos_name, bool ignore_path_errors);
// Renames `from` over `to` in one step (the host replaces the target atomically), the new file
// taking the replaced file's permissions and owner; false when `from` does not exist.
bool replace_file(DatabaseBuilder& b, const std::string& from, const std::string& to);

}  // namespace kv::dbmake
