// Stable location numbers of the database builder's raise sites (7000-7999).
#pragma once

namespace kv::dbmake::loc {

// settings_record.cpp
inline constexpr int settings_file = 7001;
// reconfigure_records.cpp, temporary_files.cpp
inline constexpr int replace_files = 7301;
inline constexpr int remove_stray_files = 7302;  // no longer raised; the number stays taken
inline constexpr int copy_memo_file = 7303;
inline constexpr int temporary_name = 7304;
inline constexpr int check_new_file = 7305;

}  // namespace kv::dbmake::loc
