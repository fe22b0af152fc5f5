// What every executable shares: the command line contract, the console it runs on, and the
// platform services a module is handed.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/console.hpp"
#include "platform/dos.hpp"
#include "platform/memory.hpp"
#include "platform/primitives.hpp"
#include "platform/runtime.hpp"
#include "platform/screen.hpp"
#include "platform/shared_block.hpp"

namespace kv {

// Everything below the system's own code, handed to a module by reference.
struct Platform {
  Screen screen;
  std::unique_ptr<Console> console;
  DosNamespace dos;
  MemoryBlocks memory;
  std::unique_ptr<Clock> clock;
  SharedBlock shared;
  std::string shared_file;     // host path of the shared block file
  std::string program_dir;     // host directory of the executables
  std::vector<std::string> args;  // arguments left after the common options

  Video video() { return Video{screen, *console, shared.snow_check}; }
};

// Thrown to end the process after the shared block was saved (headless program start,
// standalone exit); `main` turns it into the exit status.
struct ExitProgram {
  int status = 0;
};

struct AppInfo {
  std::string name;        // "KVRPTDSN"
  std::string description; // one line for --help
  std::string extra_usage; // extra options for --help ("[--db FILE.DBF]")
  // True when the shared block file may be missing (the main program creates it).
  bool creates_shared_block = false;
  // The executable's own options, each with one value and given at most once ("--db"); they
  // reach Platform::args as option and value. With `operand_option` set, one plain argument is
  // taken as that option (`kvmenu FILE.DBF` is `kvmenu --db FILE.DBF`). Any other option or
  // argument is refused with the usage (status 2).
  std::vector<std::string> value_options = {};
  std::string operand_option = {};
  // Options without a value ("--keytest"); they reach Platform::args as option and "".
  std::vector<std::string> flag_options = {};
};

// A command-line tool's platform: no console, drives, memory blocks and clock from the
// environment, the default shared block.
Platform tool_platform();
// A tool's --help or --version, wherever on its command line: printed (the version as
// "NAME VERSION"), and true.
bool help_or_version(int argc, char** argv, const std::string& name, const std::function<void()>& help);

// Parses the common options, builds the platform (headless with --keys, else the terminal),
// runs `body`, and handles the ends: ScriptExhausted (status 3), ExitProgram, and the dumps and
// log at exit. An unknown option or a stray argument prints the usage on stderr and gives
// status 2 before anything else is done.
int run_app(int argc, char** argv, const AppInfo& info,
            const std::function<void(Platform&)>& body);

}  // namespace kv
