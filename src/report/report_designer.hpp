// The report designer's state and its screens, from the options menu to the save.
#pragma once

#include <string>
#include <string_view>

#include "common/module.hpp"
#include "expr/help_lists.hpp"
#include "report/layout_generation.hpp"
#include "report/report_definition.hpp"

namespace kv {

// Where the layout editor's cursor and view stand.
struct LayoutEditorState {
  int top_line = 0;        // lines top_line + 1 .. top_line + 22 are on rows 1 .. 22
  int cursor_row = 2;      // 1 .. 22
  int column_offset = 0;   // columns column_offset + 1 .. + 80 are on screen columns 1 .. 80
  int cursor_col = 1;      // 1 .. 80
  bool insert_mode = false;
  int current_section = 0;
  int field_under_cursor = 0;
  bool moving_up = false;  // the last vertical move went up
};

struct ReportDesigner {
  explicit ReportDesigner(Module& module);

  Module& m;
  ReportDefinition report;
  DesignOptions design;
  LayoutEditorState editor;
  int last_summary_pick = 0;  // kept for the whole run
  HelpListPositions help;     // where the field and function lists open next
  bool changes_made = false;
  std::string letter;         // the report being designed

  SharedBlock& shared() { return m.shared(); }
  // The key table's key for `role`.
  const std::string& key(int role) const;
  bool last_key_was(int role) const;
  bool last_key_was_f(int n) const;
};

// The options menu and the design steps; leaves through return_to_main_program().
void report_designer(ReportDesigner& d);

// The report file of `letter` read into the designer (previous layout recorded); a file that
// cannot be opened beeps and leaves for the main program.
void load_report(ReportDesigner& d, std::string_view letter);
// The file written, report_letter set, then record 1 of the settings file.
void save_report(ReportDesigner& d, std::string_view letter);

// Prompt screens; each returns with F10 or Esc as the last key.
void edit_report_parameters(ReportDesigner& d);
void edit_grouping(ReportDesigner& d);
void edit_sections(ReportDesigner& d);

// The field list: selection in quick setup, options in a custom report (`first_entry` is the
// entry the cursor opens on).
void edit_field_list(ReportDesigner& d, bool quick, int first_entry = 1);

// Runs until F10 (save), or Esc / F6 (back to the parameters) as the last key.
void layout_editor(ReportDesigner& d);
// The whole layout editor screen drawn afresh from `d.editor` and the report.
void draw_layout_screen(ReportDesigner& d);

// Hooks into the expression language's screens.
void open_computed_fields(ReportDesigner& d);
// The field name list; the picked field number, or 0 after Esc.
int pick_field_name(ReportDesigner& d);

}  // namespace kv
