// The mail label options menu, opening a label, the computed fields link and saving.
#include "label/label_designer.hpp"

#include "common/definition_letters.hpp"
#include "common/screen_kit.hpp"
#include "expr/computed_fields.hpp"
#include "expr/database_settings.hpp"
#include "platform/primitives.hpp"

namespace kv {

// Runs the label options menu and carries a label between its file, the shared field table and the
// designer's state. Choosing a letter loads its file or starts a blank label, which first goes
// through the definition screen; both then enter the layout editor, which does not return. Loading
// binds the items to the field table before replacing the current label, and saving takes the
// names from that table before writing. The key helpers compare the module's last key with the key
// table and serve the other label screens too.
const std::string& LabelDesigner::key(int role) const {
  return m.shared().key_code[static_cast<std::size_t>(role)];
}
bool LabelDesigner::last_key_was(int role) const { return m.last_key == key(role); }
// Relies on the function key roles being consecutive: n counts from 1, so F10 is the role f1 + 9.
bool LabelDesigner::last_key_was_f(int n) const { return last_key_was(key_role::f1 + n - 1); }

// The usage counts describe the label's items, so the two are reset together.
void start_new_label(LabelDesigner& d) {
  d.label = LabelDefinition{};
  d.usage = LabelUsage{};
}

bool load_label(LabelDesigner& d, std::string_view letter) {
  auto missing = [](const RuntimeError& e) {
    return e.code == err::file_not_found || e.code == err::bad_file_name ||
           e.code == err::bad_file_name_2;
  };
  std::string bytes;
  try {
    // Only the read is guarded: errors from parsing or binding reach the caller, as do read errors
    // other than the three codes above.
    bytes = read_label_bytes(d.m.platform.dos, d.shared(), letter);
  } catch (const RuntimeError& e) {
    if (!missing(e)) throw;
    return false;
  }
  // Works on a local label, so a failure in parsing or binding leaves the designer's current label
  // as it was.
  LabelDefinition label = parse_label(bytes);
  bind_label_fields(label, d.shared());
  d.label = std::move(label);
  d.usage = count_label_usage(d.label);
  return true;
}

void save_label(LabelDesigner& d) {
  // The field table may have dropped names from the end: the count is the last named entry.
  d.label.computed_count = std::min(d.label.computed_count, count_computed_fields(d.shared()));
  name_label_fields(d.label, d.shared());
  write_label_file(d.m.platform.dos, d.shared(), d.label, d.letter);
  // The letter and the cleared unsaved flag follow the write, so a write that throws still leaves
  // the changes marked as unsaved.
  d.shared().label_letter = d.letter;
  d.m.unsaved_changes = false;
  update_database_settings(d.m);
}

void edit_label_computed_fields(LabelDesigner& d) {
  ComputedFields fields;
  // Slots count from 1, and all of them are copied both ways, not just those within the count, so
  // what the editor clears or moves is also cleared or moved in the label.
  for (int k = 1; k <= max_label_computed; ++k) {
    const LabelComputedField& c = d.label.computed[static_cast<std::size_t>(k)];
    fields.entry[static_cast<std::size_t>(k)] = ComputedField{c.equation, c.code};
  }
  fields.count = d.label.computed_count;
  edit_computed_fields(d.m, fields, d.help);
  for (int k = 1; k <= max_label_computed; ++k) {
    LabelComputedField& c = d.label.computed[static_cast<std::size_t>(k)];
    c.equation = fields.entry[static_cast<std::size_t>(k)].equation;
    c.code = fields.entry[static_cast<std::size_t>(k)].code;
  }
  d.label.computed_count = fields.count;
  // Set whenever the editor returns, whether or not an equation was altered.
  d.m.unsaved_changes = true;
}

void label_designer(LabelDesigner& d) {
  Module& m = d.m;
  need_current_database(m);
  int current = 0;
  for (;;) {
    new_screen(m, "M a i l   L a b e l   O p t i o n s");
    at(m, 6, 25);
    menu_item(m, "Create/Edit a Mail Label");
    at(m, 8, 25);
    menu_item(m, "Erase a Mail Label");
    at(m, 25, 1);
    legend(m, "Esc", "Main Menu");
    Menu menu;
    menu.item_count = 2;
    menu.current_item = current;
    menu.first_row = 6;
    menu.row_step = 2;
    menu.first_col = 25;
    menu.bar_width = 25;
    menu.hot_letters = "CE";
    menu.item_description = {"Create or Edit a Mail Label", "Erase a Mail Label"};
    menu.flags = menu_flag::options_menu;
    menu_select(m, menu);
    current = menu.current_item;
    if (menu.choice_number == 2) {
      erase_definition(m, label_kind(d.shared().label_letter));
      continue;
    }
    if (menu.choice_number == 1) {
      DefinitionChoice c = pick_definition(m, label_kind(d.shared().label_letter));
      // With neither an existing nor a new letter picked, the menu is shown again.
      if (c.result != pick::existing && c.result != pick::new_letter) continue;
      d.letter = c.letter;
      d.shared().label_letter = c.letter;
      // The file is tried only for an existing letter; when it cannot be found, the label starts
      // blank like a new one.
      if (c.result == pick::new_letter || !load_label(d, c.letter)) {
        start_new_label(d);
        edit_label_definition(d);
      }
      m.unsaved_changes = true;
      // The cursor goes back to row 1, column 1, since the old position belonged to the label
      // edited before.
      d.editor = LabelEditorState{};
      label_layout_editor(d);
    }
    // Reached only when no entry was chosen, as erasing continues the loop and the layout editor
    // never returns.
    if (m.last_key == key_esc) return_to_main_program(m);
  }
}

}  // namespace kv
