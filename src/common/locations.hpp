// Stable location numbers for raise sites: the number shown by "Internal Error" names the statement.
#pragma once

// Every raise site passes its own constant, never a computed value, so that a reported location
// always points at one statement. Ranges per folder and file:
//   1000-1099 common/module_frame.cpp     1100-1199 common/screen_kit.cpp
//   1200-1299 common/error_handler.cpp    1300-1399 common/definition_letters.cpp
//   1400-1499 dialogs/ (the file dialogs the builder and the letter editor share)
//   1500-1999 common/ (further files)
//   2000-2999 expr/    3000-3999 report/   4000-4999 form/    5000-5999 letter/
//   6000-6999 label/   7000-7999 dbmake/   8000-8999 kvmenu/  9000-9999 dbservice/
// Within a folder, each file takes the next free block of 100 and lists its numbers beside it.

namespace kv::loc {

// module_frame.cpp
inline constexpr int database_directory = 1001;  // change to db_drive + db_path refused
inline constexpr int program_directory = 1002;   // change to program_drive + program_path refused

// definition_letters.cpp
inline constexpr int read_description = 1301;    // first line of a definition file
inline constexpr int erase_definition_file = 1302;

}  // namespace kv::loc
