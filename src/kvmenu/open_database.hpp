// Opening the current database: the shared block's description of it, from the data file.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/app/app.hpp"

namespace kv {

struct OpenDatabaseError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Opens the data file at a host path (any case) and fills db_drive, db_path, db_name, the field
// table, field_count, record_count, record_length and module_request, in the DOS namespace.
// A record count beyond 65,535 is kept whole in record_count_32; record_count then holds 65,535.
void open_database(Platform& p, const std::string& host_path);

// True when a field of the current database has a name the database builder would refuse (a
// digit first, blanks, other characters, 11 characters, or a name twice): the designers cannot
// use it until the builder renames it.
bool has_unusable_field_names(const SharedBlock& shared);

}  // namespace kv
