// The common frame of a module: its platform, the screen kit's state and the leaving path.
#pragma once

#include <functional>
#include <string>

#include "platform/app/app.hpp"

namespace kv {

// One per running module; every designer's context holds it by reference. The kit's "current
// position" model lives here: set row, col, colours and text, then call a kit operation.
struct Module {
  explicit Module(Platform& p) : platform(p) {}
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  Platform& platform;

  // Kit output state: position, colours, output text, cell count, box width.
  int row = 1;
  int col = 1;
  int fg = 7;
  int bg = 0;
  std::string text;
  int count = 0;
  int width = 0;
  std::string title_text;

  // The last key read, as a key string (one character, or NUL + scan code).
  std::string last_key;
  // Set by any change to the definition being edited, cleared at start and by a save.
  bool unsaved_changes = false;

  // Input field settings. `field_length` is what the abandon question keeps; the width, scroll
  // flag and starting cursor apply to the next input_templated() only and are reset after it.
  int field_length = 0;
  int field_width = 0;
  bool field_scroll = false;
  int field_cursor = 0;

  // Last states written by show_status_indicators(); -1 = not written yet.
  int caps_shown = -1;
  int num_shown = -1;
  int ins_shown = -1;

  // The general error handler is armed from module start on.
  bool error_handler_armed = false;
  // Once the drive-prefixed start of the main program failed, only plain starts are tried.
  bool prefixed_start_failed = false;

  // Closes every open file of the module (database service handles, open text files); run by
  // return_to_main_program() and the general error handler. Empty: nothing is open.
  std::function<void()> close_all_files;
  // Starts a program by DOS name; empty means kv::start_program(). Tests put a fake here.
  std::function<bool(const std::string& name)> start_program;

  SharedBlock& shared() { return platform.shared; }
  const SharedBlock& shared() const { return platform.shared; }
  Video video() { return platform.video(); }
};

// Module start: hide the cursor, arm the general handler, empty field_name[field_count+1..148],
// clear the unsaved-changes flag.
void module_start(Module& m);

// Makes db_drive + db_path current ("\" stays "\", "\DATA\" becomes "\DATA", "DATA" becomes
// "\DATA"); nothing when db_path is empty. A refusal changes back to the program directory and
// raises the path error 75.
void change_to_database_directory(Module& m);
// Makes program_drive + program_path current; a refusal raises the path error 75.
void change_to_program_directory(Module& m);

// The only way out of a module: free-memory record, closing screen, then the start of the main
// program. Never returns (ExitProgram when the start was recorded or the module is standalone).
[[noreturn]] void return_to_main_program(Module& m);
// From the start of the main program on (drive-prefixed start, plain start, program disk notice).
[[noreturn]] void start_main_program(Module& m);

// A designer works on the current database. Without one (no shared block, or an empty
// db_name) it says so in one line on a notice screen and leaves through
// return_to_main_program(); with one it returns at once. The database builder calls it only
// when it is asked to reconfigure (module_request non-zero): it can make a new database.
void need_current_database(Module& m);

// A module's top: module_start(), then `body` (the options menu) under the general error handler;
// a body that returns leaves through return_to_main_program().
[[noreturn]] void run_module(Platform& platform, const std::function<void(Module&)>& body);

// db_drive + db_path + db_name + "." + kind + letter, e.g. "C:\DATA\CUSTOMER.RPA".
std::string definition_file_name(const SharedBlock& shared, std::string_view kind,
                                 std::string_view letter);

}  // namespace kv
