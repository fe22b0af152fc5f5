// Definition letters: which of A..Z are in use for a kind, and the pick, erase and Change ID
// dialogs the report, form and label designers share.
#pragma once

#include <string>

#include "common/module.hpp"

namespace kv {

// Set by the calling designer before each dialog.
struct DefinitionKind {
  std::string code;        // "RP", "IF", "LB"
  std::string word;        // "Report"
  std::string possessive;  // "Report's"
  std::string verb;        // "Create/Edit" or "Select"
  std::string list_title;  // "R e p o r t s"
  std::string current_letter;
  bool select_only = false;
};
DefinitionKind report_kind(std::string current_letter);
DefinitionKind form_kind(std::string current_letter, bool select_only);
DefinitionKind label_kind(std::string current_letter);

// Letters in use, in directory search order, at most 26 (the string's size is the count).
std::string collect_letters(Module& m, std::string_view kind_code);

namespace pick {
inline constexpr int existing = 0;
inline constexpr int new_letter = 1;
inline constexpr int escaped = -1;
inline constexpr int none_to_select = -2;
}  // namespace pick

struct DefinitionChoice {
  int result = pick::escaped;
  std::string letter;
  int position = 0;  // 1-based in the letters in use; 0 when not in use
};
DefinitionChoice pick_definition(Module& m, const DefinitionKind& kind);
// Choose, confirm, delete the file. True when a file was erased (or was already gone).
bool erase_definition(Module& m, const DefinitionKind& kind);
// Chooses a free letter; on a choice writes it to `letter` and returns true.
bool change_id(Module& m, const DefinitionKind& kind, std::string& letter);

}  // namespace kv
