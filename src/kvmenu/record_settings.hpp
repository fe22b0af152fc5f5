// The record settings of a database (Settings in the Records menu): kept per database in the
// "record-settings" file beside the shared block, one line a database.
#pragma once

#include <string>

#include "common/module.hpp"

namespace kv {

struct RecordSettings {
  bool hide_deleted = false;
  bool carry_values = false;
};

// The settings file that belongs to a shared block file.
std::string record_settings_file(const std::string& shared_file);

// The current database's settings; the defaults (both N) for a database never set.
RecordSettings load_record_settings(Platform& p);
// Keeps them for the current database (the file written anew and renamed into place); false
// when the file could not be written.
bool save_record_settings(Platform& p, const RecordSettings& settings);

// The Settings screen: Y/N prompts, Enter to the next, F10 keeps them, Esc gives them up.
void edit_record_settings(Module& m);

}  // namespace kv
