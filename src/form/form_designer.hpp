// The form designer's state and its screens, from the options menu to the save.
#pragma once

#include <string>
#include <string_view>

#include "common/module.hpp"
#include "expr/help_lists.hpp"
#include "form/form_definition.hpp"
#include "form/form_edits.hpp"

namespace kv {

// Where the layout editor's cursor stands.
struct FormEditorState {
  CursorPlace cursor;      // page 1..7, row 1..22, column 1..80
  bool insert_mode = true;
  int page_shown = 0;      // the page on rows 1..22; 0 before the first drawing
  int item_under_cursor = 0;
};

struct FormDesigner {
  explicit FormDesigner(Module& module) : m(module) {}

  Module& m;
  FormDefinition form = new_form();
  UsageCounts usage{};
  FormEditorState editor;
  HelpListPositions help;  // where the field and function lists open next
  int menu_position = 0;   // the options menu's item, kept while the module runs

  SharedBlock& shared() { return m.shared(); }
  const SharedBlock& shared() const { return m.shared(); }
  // max_fields + 20: the most items a form holds.
  int item_capacity() const { return form_item_capacity(shared()); }
  const std::string& key(int role) const {
    return m.shared().key_code[static_cast<std::size_t>(role)];
  }
  bool last_key_was(int role) const { return m.last_key == key(role); }
  bool last_key_was_f(int n) const { return last_key_was(key_role::f1 + n - 1); }
};

// The options menu; leaves through return_to_main_program().
[[noreturn]] void form_designer(FormDesigner& d);

// The form of `letter` read into the designer (a missing file is a new form); the computed
// fields join the field table.
void load_form(FormDesigner& d, std::string_view letter);
// The file of active_form_letter written, then record 1 of the settings file.
void save_form(FormDesigner& d);

// The description screen and the editor; ends through the save or the abandon question.
[[noreturn]] void edit_form(FormDesigner& d);
// The editor loop; returns on Esc (to the description screen).
void layout_editor(FormDesigner& d);

// F6 and F5 of the editor.
void print_definition(FormDesigner& d);
void field_options(FormDesigner& d);

// F8: the computed fields editor over the field table's entries after the database fields.
void open_computed_fields(FormDesigner& d);
// The form's computed fields into the field table, and back from it (names, types, sizes).
void computed_fields_to_table(FormDesigner& d);
void computed_fields_from_table(FormDesigner& d);

}  // namespace kv
