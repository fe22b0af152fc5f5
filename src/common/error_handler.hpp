// The general error handler: one line the user can act on, then the way out of the module.
#pragma once

#include <string>

#include "common/module.hpp"

namespace kv {

// The handler's message for an error code; unknown codes give the internal error text with the
// code and location in the run-time's number form.
std::string error_message(int code, int location);

// Steps 1 to 5: close files, message on row 24 in notice colours (db_path emptied for 75 and 76),
// press_enter() on row 25. Returns; used where the sequence goes on (the way out).
void report_error(Module& m, int code, int location);

// report_error(), then the start of the main program.
[[noreturn]] void general_error_handler(Module& m, int code, int location);

}  // namespace kv
