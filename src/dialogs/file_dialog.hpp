// The parameters and results of the directory dialog and the drive selection, which the
// database builder and the letter editor share.
#pragma once

#include <string>
#include <string_view>

#include "common/module.hpp"

namespace kv {

struct FileDialog {
  std::string drive;         // in and out: "C:"; empty on entry means db_drive
  std::string path;          // in and out: "\DATA\"; empty on entry means db_path
  std::string name;          // in: offered in the entry field; out: the accepted name
  std::string pattern;       // empty means "*.DBF"
  std::string title_word;    // letter-spaced, for patterns other than "*.DBF"
  std::string kind_word;     // "Form Letter"; "Database" with "*.DBF"
  std::string drive_prompt;  // row 24 while the drive field is edited
  std::string path_prompt;   // row 24 while the path field is edited
  std::string key;           // out: Esc, or the key that accepted the name (Enter or F10)
};

// Trimmed, upper case, with a "\" in front and at the end; an empty path becomes "\".
std::string normal_path(std::string_view path);

// Lists the pattern's names in drive and path and asks for a name (Esc leaves it unchanged).
void directory_dialog(Module& m, FileDialog& d);
// The drive and path form with its write test; the key is Esc or F10. Esc puts back the drive
// and path the form started with.
void drive_selection(Module& m, FileDialog& d);

}  // namespace kv
