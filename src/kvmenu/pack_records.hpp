// Pack: the deleted records of the current database removed for good, the data file written
// anew beside the old one and renamed over it.
#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/app/app.hpp"

namespace kv {

// How many records of a data file are marked deleted. Throws db::DbError.
std::uint32_t count_deleted_records(const std::filesystem::path& dbf);

// Writes the live records of `dbf` in their order, with its header and field descriptors as
// they are (the count and the date of `today` changed), to a hidden temporary file beside it,
// syncs it and renames it over `dbf`, taking its permissions. The memo file stays as it is: the
// kept records' references are good in it, so no moment leaves a data file without its memos.
// The database is held to itself throughout: while another session has it open the Pack is
// refused (DbError with detail in_use). A failure (db::DbError) leaves the old file whole and removes the temporary; one left by a
// run that was cut off is removed first. Returns the number of records removed.
std::uint32_t pack_data_file(const std::filesystem::path& dbf, const Date& today);

// The hidden temporary that pack_data_file() writes beside `dbf`.
std::filesystem::path pack_temporary(const std::filesystem::path& dbf);

// Whether no other session has the database open now (Pack asks before its question; the
// Pack itself holds the database to itself from its first read to the rename).
bool database_free(const std::filesystem::path& dbf);

}  // namespace kv
