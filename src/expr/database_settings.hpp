// Record 1 of the database settings file (".DRF"): the letters and numbers a designer updates.
#pragma once

#include <string>

#include "common/module.hpp"
#include "platform/runtime.hpp"

namespace kv {

inline constexpr int settings_record_length = 256;

// Offsets in record 1 written by the designers.
namespace settings_offset {
inline constexpr int drf_word_1 = 58, drf_word_2 = 60;
inline constexpr int active_form_letter = 84, report_letter = 85, label_letter = 86;
inline constexpr int drf_string_2 = 87, drf_string_1 = 88;
}  // namespace settings_offset

// Sets the fields of record 1 that a new database's settings file starts with (colours, blank
// texts, the flag words, today's date twice); the bytes it does not own stay as they were.
void fill_new_settings_record(std::string& record, const SharedBlock& shared, const Date& today);

// Puts the shared block's letters and the two numbers into a copy of record 1; every other byte
// stays as it was.
std::string updated_settings_record(const SharedBlock& shared, std::string record);

// db_drive + db_path + db_name + ".DRF"
std::string settings_file_name(const SharedBlock& shared);

// Rewrites record 1 (through a temporary file and a rename). A missing file is created with the
// record the database builder writes for a new database, then updated. False (nothing written)
// when the name is taken by something that is no file; file errors raise the run-time error.
bool update_database_settings(Module& m);

}  // namespace kv
