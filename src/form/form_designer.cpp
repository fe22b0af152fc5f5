// The form options menu, the description screen, loading and saving, and the computed fields.
#include "form/form_designer.hpp"

#include <algorithm>

#include "common/definition_letters.hpp"
#include "common/screen_kit.hpp"
#include "expr/computed_fields.hpp"
#include "expr/database_settings.hpp"
#include "form/form_file.hpp"

namespace kv {

namespace {

// Drives the form designer as an endless options menu whose choices create, pick, reset or erase a
// form definition. Editing alternates between the description screen and the layout editor, and
// control leaves that pair only through the save or the abandon question. The designer object and
// the shared block carry the state between screens. Names, types and sizes of computed fields are
// kept both in the form and in the shared field table after the database fields, so loading copies
// them into the table and saving copies them back first.
int database_fields(const FormDesigner& d) {
  return std::clamp<int>(d.shared().field_count, 0, max_table_fields);
}

void notice_no_form(FormDesigner& d) {
  Module& m = d.m;
  new_screen(m, "N o t i c e");
  say_at(m, 6, 1, Role::menu_text, "You must first Create a Form.");
  at(m, 8, 1);
  press_enter(m);
}

void create_or_edit(FormDesigner& d) {
  d.form.computed_count = 0;
  const DefinitionChoice c = pick_definition(d.m, form_kind(d.shared().active_form_letter, false));
  if (c.result == pick::escaped || c.result == pick::none_to_select) return;
  // Stored before the editor opens because save_form takes the file's letter from here.
  d.shared().active_form_letter = c.letter;
  if (c.result == pick::new_letter) {
    d.form = new_form();
    d.usage = count_usage(d.form);
  } else {
    load_form(d, c.letter);
  }
  // Does not return, so a statement placed after this call would never run.
  edit_form(d);
}

void select_active_form(FormDesigner& d) {
  const DefinitionChoice c = pick_definition(d.m, form_kind(d.shared().active_form_letter, true));
  if (c.result == pick::none_to_select) {
    notice_no_form(d);
    d.menu_position = 0;
    return;
  }
  // An escaped pick leaves the active letter and the settings as they were.
  if (c.result != pick::existing) return;
  d.shared().active_form_letter = c.letter;
  update_database_settings(d.m);
}

void description_screen(FormDesigner& d) {
  Module& m = d.m;
  // Set again on each return from the layout editor; save_form clears it once the file is written.
  m.unsaved_changes = true;
  for (;;) {
    new_screen(m, "F o r m   D e s c r i p t i o n");
    say_at(m, 6, 1, Role::menu_text, "Enter Form Description : ");
    const std::string shown = d.form.description.substr(0, 40);
    InputResult in = input_text_confirmed(m, 40, shown);
    if (in.key == key_esc) {
      abandon_question(m);
      continue;
    }
    // A blank answer keeps the old description, and trailing blanks are not stored.
    if (!trim_right(in.text).empty()) d.form.description = trim_right(in.text);
    return;
  }
}

}  // namespace

// With 12 database fields, computed field 1 goes to table entry 13. Entries past computed_count
// are emptied, so no computed field of an earlier form stays behind in the table.
void computed_fields_to_table(FormDesigner& d) {
  SharedBlock& s = d.shared();
  const int base = database_fields(d);
  for (int j = 1; j <= max_form_computed && base + j <= max_table_fields; ++j) {
    const auto n = static_cast<std::size_t>(base + j);
    const FormComputedField& c = d.form.computed[static_cast<std::size_t>(j)];
    const bool used = j <= d.form.computed_count;
    s.field_name[n] = used ? c.name : std::string();
    s.field_type[n] = static_cast<std::int16_t>(used ? c.type : 0);
    s.field_length[n] = static_cast<std::int16_t>(used ? c.length : 0);
    s.field_decimals[n] = static_cast<std::int16_t>(used ? c.decimals : 0);
  }
}

// Reads back the entries that computed_fields_to_table placed, so field_count must not change
// between the two calls. Trailing unnamed entries are dropped, but a gap stays: with four entries
// and only the fourth unnamed, the count becomes 3.
void computed_fields_from_table(FormDesigner& d) {
  const SharedBlock& s = d.shared();
  const int base = database_fields(d);
  // The count is the last named entry.
  int count = 0;
  for (int j = 1; j <= d.form.computed_count && base + j <= max_table_fields; ++j) {
    const auto n = static_cast<std::size_t>(base + j);
    FormComputedField& c = d.form.computed[static_cast<std::size_t>(j)];
    c.name = s.field_name[n];
    c.type = s.field_type[n];
    c.length = s.field_length[n];
    c.decimals = s.field_decimals[n];
    if (!c.name.empty()) count = j;
  }
  d.form.computed_count = count;
}

// The editor gets each field in two halves: name, type and sizes through the shared table,
// equation and code through `fields`. Both halves are copied back afterwards.
void open_computed_fields(FormDesigner& d) {
  computed_fields_to_table(d);
  ComputedFields fields;
  for (int j = 1; j <= max_computed_fields; ++j) {
    const FormComputedField& c = d.form.computed[static_cast<std::size_t>(j)];
    fields.entry[static_cast<std::size_t>(j)] = {c.equation, c.code};
  }
  fields.count = d.form.computed_count;
  edit_computed_fields(d.m, fields, d.help);
  for (int j = 1; j <= max_computed_fields; ++j) {
    FormComputedField& c = d.form.computed[static_cast<std::size_t>(j)];
    c.equation = fields.entry[static_cast<std::size_t>(j)].equation;
    c.code = fields.entry[static_cast<std::size_t>(j)].code;
  }
  // Must be set before the table is read back, since that call looks at no entry beyond
  // computed_count.
  d.form.computed_count = std::min(fields.count, max_form_computed);
  computed_fields_from_table(d);
}

void load_form(FormDesigner& d, std::string_view letter) {
  d.form = load_form_file(d.m.platform.dos, d.shared(), letter);
  d.usage = count_usage(d.form);
  computed_fields_to_table(d);
}

void save_form(FormDesigner& d) {
  computed_fields_from_table(d);
  write_form_file(d.m.platform.dos, d.shared(), d.form, d.shared().active_form_letter);
  // Cleared after the write, so an error raised there leaves the form marked as unsaved.
  d.m.unsaved_changes = false;
  update_database_settings(d.m);
}

void edit_form(FormDesigner& d) {
  for (;;) {
    description_screen(d);
    // The description screen has replaced the display; page_shown goes back to 0 and the cursor to
    // the top of page 1.
    d.editor = FormEditorState{};
    layout_editor(d);
  }
}

void form_designer(FormDesigner& d) {
  Module& m = d.m;
  need_current_database(m);
  for (;;) {
    m.unsaved_changes = false;
    new_screen(m, "F o r m   O p t i o n s");
    const char* items[] = {"Create/Edit a Form", "Select Active Form", "Default Form Select",
                           "Erase a Form"};
    for (int i = 0; i < 4; ++i) {
      // Gives rows 6, 8, 10 and 12 in column 25. The first_row, row_step and first_col values
      // below must describe the same places.
      at(m, 6 + 2 * i, 25);
      menu_item(m, items[i]);
    }
    at(m, 25, 1);
    legend(m, "Esc", "Main Menu");
    Menu menu;
    menu.item_count = 4;
    menu.current_item = d.menu_position;
    menu.first_row = 6;
    menu.row_step = 2;
    menu.first_col = 25;
    menu.bar_width = 21;
    menu.hot_letters = "CSDE";
    menu.item_description = {"Create or Edit a Form",
                             "Select the Form to be used in View, Change and Enter modes",
                             "Select the Default Form", "Erase a Form"};
    menu.flags = menu_flag::options_menu;
    menu_select(m, menu);
    // Stored before the switch, so that the reset to 0 in select_active_form is not overwritten.
    d.menu_position = menu.current_item;
    switch (menu.choice_number) {
      case 1: create_or_edit(d); break;
      case 2: select_active_form(d); break;
      case 3:
        // An empty letter stands for the default form.
        d.shared().active_form_letter.clear();
        update_database_settings(m);
        break;
      case 4: erase_definition(m, form_kind(d.shared().active_form_letter, false)); break;
      default:
        if (m.last_key == key_esc) abandon_question(m);
        break;
    }
  }
}

}  // namespace kv
