// The report definition: sections, layout lines, computed fields, placed fields and grouping.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/shared_block.hpp"
#include "expr/computed_fields.hpp"

namespace kv {

inline constexpr int max_layout_lines = 128;
inline constexpr int max_report_fields = 148;
inline constexpr int max_levels = 3;
inline constexpr int section_total = 12;

// Section numbers; a report field's `section` uses the same numbers.
namespace section {
inline constexpr int none = 0;
inline constexpr int report_header = 1;
inline constexpr int page_header = 2;
inline constexpr int titles = 3;
inline constexpr int detail = 7;
inline constexpr int page_footer = 11;
inline constexpr int summary = 12;
// Group n (1..3) header and footer.
constexpr int group_header(int n) { return 3 + n; }
constexpr int group_footer(int n) { return 11 - n; }
}  // namespace section

// Divider and closing line characters.
inline constexpr char divider_mark = 31;
inline constexpr char divider_rule = static_cast<char>(196);
inline constexpr char divider_end = static_cast<char>(191);
inline constexpr char closing_char = static_cast<char>(223);

struct SectionEntry {
  int start_line = 0;    // index of the divider line, 0 = not printed
  int print_option = 0;  // 0 not printed, 1 first page only, 2 printed
  int line_count = 0;    // divider line included
  bool operator==(const SectionEntry&) const = default;
};

struct ReportField {
  int field_number = 0;  // into the field table, 0 = no field
  int row = 0;
  int column = 0;
  int window = 1;
  int length = 1;
  int justification = 0;  // 0 left, 1 centre, 2 right
  int decimals = 0;
  int section = 0;
  std::string format = "N";
  std::string summary = "V";
  bool operator==(const ReportField&) const = default;
};

struct GroupLevel {
  int break_field = 0;
  int titles_reprint = 0;  // 0 no, 1 after, 2 before
  int header_new_page = 0;
  int footer_new_page = 0;
  bool operator==(const GroupLevel&) const = default;
};

// Arrays are indexed from 1; element 0 is unused.
struct ReportDefinition {
  std::string description;
  std::array<SectionEntry, section_total + 1> sections{};
  int line_count = 0;
  std::array<std::string, max_layout_lines + 1> layout_lines{};
  // Equations and codes; their names, types and sizes are the field table's entries
  // field_count + 1 .. field_count + computed_count.
  int computed_count = 0;
  std::array<ComputedField, max_computed_fields + 1> computed{};
  int field_count_in_report = 0;
  std::array<ReportField, max_report_fields + 1> fields{};
  int level_count = 0;
  std::array<GroupLevel, max_levels + 1> levels{};
  int width = 80;
  int suppress_blank_lines = 0;
  int page_breaks = 1;
  int blank_line_every = 0;
};

// Member by member, computed fields by equation and code.
bool same_definition(const ReportDefinition& a, const ReportDefinition& b);

// The layout as it was before the last section change: lines and section entries.
struct PreviousLayout {
  std::array<std::string, max_layout_lines + 1> lines{};
  std::array<SectionEntry, section_total + 1> sections{};
};

// "Report Header", ... by section number; 0 gives "No Section".
std::string_view section_name(int number);
// "Subgroup 1" .. "Subgroup 3".
std::string_view level_name(int level);

// A new report: everything empty, the given width, page breaks on.
ReportDefinition new_report(int width);

// Code 31, code 196 ..., code 191, `width` characters, with " name " from position 3.
std::string divider_line(int section, int width);
std::string closing_line(int width);
inline bool is_divider(std::string_view line) { return !line.empty() && line[0] == divider_mark; }

// Divider lines, start lines, the closing line and `line_count`, from the section entries.
// Content lines keep what the layout held. A printed section that would push the closing line
// beyond the last layout line is switched off, so the layout never outgrows its array.
void build_layout_lines(ReportDefinition& r);

// Sum of window + spaces over all fields, less one spacing, never below 0.
int columns_in_use(const ReportDefinition& r, int default_spaces);

// The defaults when field `field_number` is chosen for a row (summary is kept).
void apply_field_defaults(ReportField& f, int field_number, const SharedBlock& shared,
                          const ReportDefinition& r, int default_spaces);

// Removes field i (1-based); later fields move up one place.
void remove_report_field(ReportDefinition& r, int i);

// Writes `text` into `line` from `column` (1-based), padding with blanks first.
void put_into_line(std::string& line, int column, std::string_view text);
// Line padded with blanks to, or cut at, `width` characters.
std::string fit_line(std::string_view line, int width);
std::string trim_right_blanks(std::string_view text);

// Number of layout lines a field covers: ceil(length / window).
int field_line_span(const ReportField& f);

}  // namespace kv
