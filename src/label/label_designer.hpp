// The label designer's state and its screens, from the options menu to the save.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "common/module.hpp"
#include "expr/help_lists.hpp"
#include "label/label_edits.hpp"
#include "label/label_file.hpp"

namespace kv {

// Where the layout editor's cursor stands on the label.
struct LabelEditorState {
  int row = 1;     // 1 .. height
  int column = 1;  // 1 .. width
  bool insert_mode = false;
  int item_under_cursor = 0;  // 0 = none
};

struct LabelDesigner {
  explicit LabelDesigner(Module& module) : m(module) {}

  Module& m;
  LabelDefinition label;
  LabelUsage usage{};
  LabelEditorState editor;
  HelpListPositions help;  // where the field and function lists open next
  std::string letter;      // the label being designed

  SharedBlock& shared() { return m.shared(); }
  // The key table's key for `role`.
  const std::string& key(int role) const;
  bool last_key_was(int role) const;
  bool last_key_was_f(int n) const;
};

// The options menu and the design steps; leaves through return_to_main_program().
void label_designer(LabelDesigner& d);

// No items, no usage, 20 empty lines, the default geometry.
void start_new_label(LabelDesigner& d);
// The file of `letter` read into the designer; false when it cannot be found or its name is
// refused (a new label of that letter is then to be made). Other errors raise.
bool load_label(LabelDesigner& d, std::string_view letter);
// The file written (field names from the field table), label_letter set, then record 1 of the
// settings file.
void save_label(LabelDesigner& d);

// "L a b e l   D e f i n i t i o n"; on leaving, the cursor, the items and the text lines are
// brought inside the new geometry.
void edit_label_definition(LabelDesigner& d);
// "P r e - d e f i n e d   L a b e l   S i z e s "; a choice sets width, height and the gaps.
void choose_predefined_size(LabelDesigner& d);

// The layout editor; leaves the module after a save or an accepted abandon question.
[[noreturn]] void label_layout_editor(LabelDesigner& d);
// F5: the options of the placed fields, opened on the item under the cursor.
void edit_label_field_options(LabelDesigner& d);
// F8: the computed fields editor over the label's computed fields.
void edit_label_computed_fields(LabelDesigner& d);

}  // namespace kv
