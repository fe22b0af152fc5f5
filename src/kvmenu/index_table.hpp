// The shared block's index table (up to 5 index files of the current database, the first the
// master) and the index files that lie beside the database.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app/app.hpp"

namespace kv {

inline constexpr int max_open_indexes = 5;

struct IndexFileName {
  std::string dos;             // "NAME.NDX", or the alias of a long host name
  std::filesystem::path host;  // the file itself
};

// The host directory of the current database.
std::filesystem::path database_directory(Platform& p);
// An index file beside the current database named as the user typed it: any case, a long host
// name or its alias, ".NDX" added when the name has no extension. nullopt when there is none.
std::optional<IndexFileName> find_index_beside(Platform& p, std::string_view typed);
// The name of a new index beside the database (upper case, ".NDX" added when missing); nullopt
// for a name that is no DOS file name of at most 8 + 3 characters.
std::optional<IndexFileName> new_index_beside(Platform& p, std::string_view typed);
// Every .NDX file beside the current database, by DOS name.
std::vector<IndexFileName> indexes_beside(Platform& p);

std::vector<std::string> index_table(const SharedBlock& s);
void set_index_table(SharedBlock& s, const std::vector<std::string>& dos_names);
// The host files of the table's indexes (those that are gone are left out).
std::vector<std::filesystem::path> index_table_paths(Platform& p);

// Puts the named indexes in the table after trying each on the current database: one that is
// missing, damaged or keyed on what this database cannot compute is left out, and its message
// returned. More than 5 names: the rest are left out with a message.
std::vector<std::string> choose_indexes(Platform& p, const std::vector<std::string>& typed);

// Around the database builder, which closes the indexes and empties the table when it
// reconfigures: before it starts, the open indexes are noted beside the shared block; when the
// main program starts again and finds the table emptied, each noted index beside the (new)
// database is rebuilt from its own key and opened again. One whose key no longer compiles, or
// that is not beside the new database, is left closed; the messages are returned.
void note_indexes_for_builder(Platform& p);
std::vector<std::string> reopen_after_builder(Platform& p);

// Rebuilds every index of the table from its own key on the data as it is now (after a Pack,
// a CSV import, a reconfiguration), each written whole and renamed into place; one that cannot
// be rebuilt (its key no longer compiles, a damaged header, a full disk) leaves the table and
// its message is returned.
std::vector<std::string> rebuild_open_indexes(Platform& p);

// The first message of a list, "" for none (one line on the main menu).
inline std::string first_problem(const std::vector<std::string>& problems) {
  return problems.empty() ? std::string() : problems.front();
}

// "A.NDX,B.NDX" split at the commas (blanks around a name dropped).
std::vector<std::string> split_index_list(std::string_view list);

}  // namespace kv
