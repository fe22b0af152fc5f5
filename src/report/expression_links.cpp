// The report designer's use of the expression language: computed fields, field list, settings.
#include "report/expression_links.hpp"

#include "common/screen_kit.hpp"
#include "expr/computed_fields.hpp"
#include "expr/database_settings.hpp"
#include "report/field_options.hpp"

namespace kv {

void open_computed_fields(ReportDesigner& d) {
  ComputedFields fields;
  fields.entry = d.report.computed;
  fields.count = d.report.computed_count;
  edit_computed_fields(d.m, fields, d.help);
  d.report.computed = fields.entry;
  d.report.computed_count = fields.count;
}

int pick_field_name(ReportDesigner& d) {
  TextAndCursor picked = pick_field_name(d.m, d.help, d.report.computed_count, "", 0);
  // The list puts the picked name into the empty text; nothing picked leaves it empty.
  return find_field(d.shared(), d.report.computed_count, picked.text);
}

int pick_from_list(ReportDesigner& d, int row, int col, int width,
                   const std::vector<std::string>& items, int start) {
  PickBox box{row, col, width, static_cast<int>(items.size()) + 2};
  return pick_list(d.m, items, box, start);
}

void sync_computed_fields_to_report(ReportDesigner& d) {
  // The field table may have dropped names from the end: the count is the last named entry.
  int count = 0;
  for (int i = 1; i <= d.report.computed_count; ++i) {
    auto n = static_cast<std::size_t>(d.shared().field_count + i);
    if (n <= static_cast<std::size_t>(max_table_fields) && !d.shared().field_name[n].empty()) count = i;
  }
  d.report.computed_count = count;
}

void update_settings_record(ReportDesigner& d) { update_database_settings(d.m); }

}  // namespace kv
