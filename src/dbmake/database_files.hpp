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

// The name of the new files of an in-place reconfiguration: X_KV_X, or X_KV_Y for a database
// that is itself called X_KV_X.
std::string temporary_name_for(const std::string& db_name);
// Removes the new files an interrupted in-place reconfiguration left in the database's
// directory; the current database was never touched by them. True when any was found.
bool remove_stray_files(DatabaseBuilder& b);

}  // namespace kv::dbmake
