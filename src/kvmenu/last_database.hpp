// The database used last time: kept as a host path beside the shared block, so that a plain
// `kvmenu` opens it again.
#pragma once

#include <string>
#include <vector>

#include "platform/app/app.hpp"

namespace kv {

// The last-database file that belongs to a shared block file: "last-database" beside it.
std::string last_database_file(const std::string& shared_file);

// Records the database just opened (its absolute host path); a failed write loses nothing
// but the convenience, so it is not an error.
// The open indexes (the shared block's index table) go on a second line, comma-separated.
void remember_last_database(const std::string& last_file, const std::string& host_path,
                            const std::vector<std::string>& indexes = {});

// Opens the database the last-database file names. Returns the line the main menu shows:
// that it was opened, or why it was not (the path named); empty when there is no such file.
std::string open_last_database(Platform& p, const std::string& last_file);

// Empties the shared block's description of the current database.
void close_database(SharedBlock& s);

}  // namespace kv
