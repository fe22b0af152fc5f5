// Line edits of the layout: inserting and removing lines, filling and adjusting text.
#pragma once

#include "report/report_definition.hpp"

namespace kv {

// The section whose content lines hold `line` (detail first, then 1 to 12); 0 on a divider.
int section_of_line(const ReportDefinition& r, int line);
// The first field of `section` in list order that covers (line, column); 0 when none.
int field_at(const ReportDefinition& r, int section, int line, int column);
// True when some field covers `line`.
bool line_has_field(const ReportDefinition& r, int line);

// An empty line at `at`: later lines, fields from `at` on and sections starting beyond
// `section_start_limit` move down; `section` gets one more line. False at 128 lines.
bool insert_layout_line(ReportDefinition& r, int at, int section, int section_start_limit);
// Removes `line` with its fields; later lines, fields and sections move up; `section` loses
// one line.
void remove_layout_line(ReportDefinition& r, int line, int section);

// Positions `column` .. `width` become `c`, the line padded and cut to the width.
void fill_line(std::string& line, int column, int width, char c);
enum class Adjust { left, centre, right };
// Trimmed text placed at the left, centre or right of a `width`-column line, trailing blanks
// dropped.
void adjust_line(std::string& line, int width, Adjust how);

}  // namespace kv
