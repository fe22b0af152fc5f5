// Where the programs of this installation are, as the shared block names them: checked against
// the directory of the running executable, or filled in from it.
#pragma once

#include <filesystem>
#include <string>

#include "platform/dos.hpp"
#include "platform/shared_block.hpp"

namespace kv {

// "" when program_drive and program_path are both empty or name `program_dir`, the directory of
// the running executable (a module goes back only to the main program of its own
// installation); else "member program_drive: ..." or "member program_path: ..." saying where
// the program really is.
std::string check_program_location(const SharedBlock& block, const DosNamespace& dos,
                                   const std::filesystem::path& program_dir);

// program_drive "C:" and program_path "\HOME\ME\KV\" from `program_dir`; false (the block
// unchanged) when no drive holds it.
bool fill_program_location(SharedBlock& block, const DosNamespace& dos,
                           const std::filesystem::path& program_dir);

}  // namespace kv
