// Opening the current database: the shared block's description of it, from the data file.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

#include "common/module.hpp"
#include "platform/app/app.hpp"

namespace kv {

struct OpenDatabaseError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Opens the data file at a host path (any case) and fills db_drive, db_path, db_name, the field
// table, field_count, record_count, record_length and module_request, in the DOS namespace.
// A record count beyond 65,535 is kept whole in record_count_32; record_count then holds 65,535.
void open_database(Platform& p, const std::string& host_path);

// The record count of the shared block read again from the current data file's header (after
// records were entered or packed); left as it is when the file cannot be read.
void refresh_record_count(Platform& p);

// True when a field of the current database has a name the database builder would refuse (a
// digit first, blanks, other characters, 11 characters, or a name twice): the designers cannot
// use it until the builder renames it.
bool has_unusable_field_names(const SharedBlock& shared);

// Open Database: asks for a database on row 24 ("F1" lists the .DBF files of the current
// database's directory) and opens it in place of the current one, which stays open after any
// failure (shown on row 24). True when another database was opened: it is described in the
// shared block, saved, and is the last database. `redraw` draws the screen below the question.
bool ask_open_database(Module& m, const std::function<void()>& redraw);

}  // namespace kv
