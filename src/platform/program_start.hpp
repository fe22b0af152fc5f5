// Starting another program of the system: the executable found case-insensitively, run by
// execv with the shared block file, never through a shell.
#pragma once

#include <string>
#include <string_view>

namespace kv {

class Console;
class DosNamespace;

struct ProgramStart {
  std::string shared_file;  // handed to the new program as --shared FILE
  // Host directory of the installation: when set, a program found anywhere else is not started
  // (a module goes back only to the main program beside its own executable).
  std::string program_dir = {};
};

// `name` is a DOS program name, optionally drive-prefixed ("KVMENU", "C:KVMENU"): it is looked
// up in the current directory of that drive. Headless consoles record "start NAME" and report
// success without starting anything. Returns false when the program is not found, lies outside
// `how.program_dir`, or cannot be started; on success with a real console the process image is replaced and this never returns.
// The caller saves the shared block first.
bool start_program(Console& console, DosNamespace& dos, std::string_view name,
                   const ProgramStart& how);

}  // namespace kv
