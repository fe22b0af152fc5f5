// The main program stand-in: fills the shared block, shows the main menu, starts the modules.
#pragma once

#include <stdexcept>
#include <string>

#include "common/module.hpp"

namespace kv {

// Bad command line: shown on stderr, exit status 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One entry of the main menu: the text (its first capital is the hot letter), the description
// for row 24, and the module it starts (empty: leave; records_item: the Records menu;
// print_item: the Print menu; open_item: Open Database).
struct MainMenuEntry {
  const char* text;
  const char* description;
  const char* program;
};
const MainMenuEntry* main_menu_entries(int& count);
inline constexpr const char* records_item = "*records";
inline constexpr const char* print_item = "*print";
inline constexpr const char* open_item = "*open";

// program_drive / program_path from the executables' directory, main_program "KVMENU".
void describe_program_location(Platform& p);

// The main menu loop; returns only through ExitProgram (Quit, Esc, or a module started).
// `notice` (may be empty) stays on row 4 until another database is opened.
[[noreturn]] void main_menu(Module& m, std::string notice);

// `kvmenu`'s body: FILE.DBF or --db FILE.DBF opens that database first; with none named and
// none in the shared block, the database used last time is opened again.
void run_main_program(Platform& p);

}  // namespace kv
