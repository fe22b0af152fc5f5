// Pack: the deleted records of the current database removed for good, the data file written
// anew beside the old one and renamed over it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "platform/app/app.hpp"

namespace kv {

// How many records of a data file are marked deleted. Throws db::DbError.
std::uint32_t count_deleted_records(const std::filesystem::path& dbf);

// Writes the live records of `dbf` in their order, with its header and field descriptors as
// they are (the count and the date of `today` changed), to a hidden temporary file beside it,
// syncs it and renames it over `dbf`, taking its permissions. The memo file stays as it is: the
// kept records' references are good in it, so no moment leaves a data file without its memos.
// A failure (db::DbError) leaves the old file whole and removes the temporary; one left by a
// run that was cut off is removed first. Returns the number of records removed.
std::uint32_t pack_data_file(const std::filesystem::path& dbf, const Date& today);

// The hidden temporary that pack_data_file() writes beside `dbf`.
std::filesystem::path pack_temporary(const std::filesystem::path& dbf);

// The current database held for this session alone while the hold lives: Pack counts, asks
// and writes under it. `held` is false when another session has the database open.
struct DatabaseHold {
  bool held = false;
  std::function<void()> release;  // ends the hold
  DatabaseHold() = default;
  DatabaseHold(bool h, std::function<void()> r) : held(h), release(std::move(r)) {}
  DatabaseHold(const DatabaseHold&) = delete;
  DatabaseHold& operator=(const DatabaseHold&) = delete;
  ~DatabaseHold() {
    if (release) release();
  }
};

// Call sites for what other parts of the system provide: the whole-database lock behind
// hold_database_alone(), and the rebuild of the open indexes after a Pack.
DatabaseHold hold_database_alone(Platform& p);
void rebuild_open_indexes(Platform& p);

}  // namespace kv
