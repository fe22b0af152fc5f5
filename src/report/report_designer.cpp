// The report options menu, the report type menu, the design steps, loading and saving.
#include "report/report_designer.hpp"

#include "common/definition_letters.hpp"
#include "common/screen_kit.hpp"
#include "report/expression_links.hpp"
#include "report/report_file.hpp"

namespace kv {

// Takes a report from the options menu to the saved file, with one ReportDesigner carrying the
// report, its design options and its letter between the screens. report_designer() gets a report
// from load_report() or starts a new one after report_type_menu(), then enters design_steps(),
// which does not come back. Screens tell how they ended through m.last_key, so it has to be tested
// before the next screen runs. The designer holds a reference to the module, which must outlive
// it.
ReportDesigner::ReportDesigner(Module& module) : m(module), report(new_report(module.shared().default_report_width)) {}

const std::string& ReportDesigner::key(int role) const {
  return m.shared().key_code[static_cast<std::size_t>(role)];
}
bool ReportDesigner::last_key_was(int role) const { return m.last_key == key(role); }
// Relies on the function key roles being numbered consecutively from f1: n = 10 asks for role f1 +
// 9.
bool ReportDesigner::last_key_was_f(int n) const { return last_key_was(key_role::f1 + n - 1); }

namespace {

// Report Type: true for a choice (quick_setup set or cleared), false after Esc.
bool report_type_menu(ReportDesigner& d) {
  Module& m = d.m;
  for (;;) {
    new_screen(m, "R e p o r t   T y p e");
    at(m, 6, 25);
    menu_item(m, "Quick Setup");
    at(m, 8, 25);
    menu_item(m, "Custom Report");
    Menu menu;
    menu.item_count = 2;
    menu.first_row = 6;
    menu.row_step = 2;
    menu.first_col = 25;
    menu.bar_width = 14;
    menu.hot_letters = "QC";
    menu.item_description = {"Create a quick report ", "Create a custom report (Expert Mode)"};
    menu.flags = menu_flag::options_menu;
    menu_select(m, menu);
    if (menu.choice_number == 1 || menu.choice_number == 2) {
      d.design.quick_setup = menu.choice_number == 1;
      return true;
    }
    if (m.last_key == key_esc) return false;
    beep(m);
  }
}

// Steps 1 to 6 of a report once it is open; ends with the return to the main program.
[[noreturn]] void design_steps(ReportDesigner& d) {
  Module& m = d.m;
  d.changes_made = true;
  m.unsaved_changes = true;
  for (;;) {
    edit_report_parameters(d);
    if (m.last_key == key_esc) abandon_question(m);
    if (d.report.level_count > 0) edit_grouping(d);
    if (d.design.quick_setup) {
      edit_field_list(d, true);
      // Esc in the field list goes back to the parameters without generating a layout.
      if (m.last_key == key_esc) continue;
    }
    generate_layout(d.report, d.design, d.shared());
    clear_screen(m);
    layout_editor(d);
    // Esc from the editor starts the steps again with the report as edited; any other last key
    // saves it and leaves.
    if (m.last_key == key_esc) continue;
    save_report(d, d.letter);
    return_to_main_program(m);
  }
}

}  // namespace

void load_report(ReportDesigner& d, std::string_view letter) {
  std::string bytes;
  try {
    // Only the reading is guarded. parse_report() runs after the try block, so its error for a
    // damaged file passes on to the caller.
    bytes = read_report_bytes(d.m.platform.dos, d.shared(), letter);
  } catch (const RuntimeError&) {
    beep(d.m);
    return_to_main_program(d.m);
  }
  d.report = parse_report(bytes, d.shared());
  d.letter = std::string(letter);
  // The loaded group sections belong to the loaded levels: a later change of the level count
  // switches only the added or dropped levels' sections.
  d.design.previous_levels = d.report.level_count;
  // Has to follow the parsing, since it takes the layout lines out of d.report.
  record_previous_layout(d.report, d.design);
}

void save_report(ReportDesigner& d, std::string_view letter) {
  // Runs before the write so that the file receives the current computed fields. The unsaved mark
  // is cleared only after the write, so a write that raises an error leaves it set.
  sync_computed_fields_to_report(d);
  write_report_file(d.m.platform.dos, d.shared(), d.report, letter);
  d.m.unsaved_changes = false;
  // Comes after write_report_file(), which sets the report_letter in the shared block.
  update_settings_record(d);
}

void report_designer(ReportDesigner& d) {
  Module& m = d.m;
  need_current_database(m);
  int current = 0;
  for (;;) {
    new_screen(m, "R e p o r t   O p t i o n s");
    at(m, 6, 25);
    menu_item(m, "Create/Edit a Report");
    at(m, 8, 25);
    menu_item(m, "Erase a Report");
    at(m, 25, 1);
    legend(m, "Esc", "Main Menu");
    Menu menu;
    menu.item_count = 2;
    menu.current_item = current;
    menu.first_row = 6;
    menu.row_step = 2;
    menu.first_col = 25;
    menu.bar_width = 21;
    menu.hot_letters = "CE";
    menu.item_description = {"Create or Edit a Report format", "Erase a report format"};
    menu.flags = menu_flag::options_menu;
    menu_select(m, menu);
    // Keeps the highlighted entry for the next time the menu is drawn.
    current = menu.current_item;
    if (menu.choice_number == 1) {
      DefinitionChoice c = pick_definition(m, report_kind(d.shared().report_letter));
      if (c.result == pick::existing) {
        load_report(d, c.letter);
        design_steps(d);
      }
      if (c.result == pick::new_letter) {
        d.letter = c.letter;
        // Esc returns to the options menu before d.report is replaced, but d.letter already holds
        // the new letter.
        if (!report_type_menu(d)) continue;
        d.report = new_report(d.shared().default_report_width);
        design_steps(d);
      }
      continue;
    }
    if (menu.choice_number == 2) {
      erase_definition(m, report_kind(d.shared().report_letter));
      continue;
    }
    if (m.last_key == key_esc) return_to_main_program(m);
    beep(m);
  }
}

}  // namespace kv
