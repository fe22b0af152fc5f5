// The report designer's use of the expression language: computed fields, field list, settings.
#pragma once

#include <string>
#include <vector>

#include "report/report_designer.hpp"

namespace kv {

// The report's computed fields as the field table holds them after the database fields.
void sync_computed_fields_to_report(ReportDesigner& d);
// A pick list at (row, col), `width` columns wide, opened on entry `start` (1-based); the
// picked entry, or 0 after Esc.
int pick_from_list(ReportDesigner& d, int row, int col, int width,
                   const std::vector<std::string>& items, int start);
// Record 1 of the database settings file gets the designer's letters.
void update_settings_record(ReportDesigner& d);

}  // namespace kv
