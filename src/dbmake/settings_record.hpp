// Record 1 of a new database's settings file (".DRF"), which the builder writes itself.
#pragma once

#include <string>
#include <string_view>

#include "platform/dos.hpp"
#include "platform/runtime.hpp"
#include "platform/shared_block.hpp"

namespace kv::dbmake {

// Reads record 1 of `dos_path` (an absent file is created), fills it as a new database's record
// (fill_new_settings_record) and writes it back through
// a temporary file; other records are untouched. Run-time errors propagate.
void write_settings_record(DosNamespace& dos, std::string_view dos_path,
                           const SharedBlock& shared, const Date& today);

}  // namespace kv::dbmake
