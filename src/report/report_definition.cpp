// Section names, divider lines, the layout line builder and the placed-field defaults.
#include "report/report_definition.hpp"

#include <algorithm>

namespace kv {

namespace {
// Turns section entries into the text of a layout and gives placed fields their starting values.
// build_layout_lines() walks the sections in number order, hands out line numbers and stores the
// texts made by divider_line() and closing_line(). The other functions measure, compare or edit a
// report or a single line. Nothing is kept between calls: the state is in the ReportDefinition or
// string passed in, whose arrays count from 1.
constexpr std::array<std::string_view, section_total + 1> section_names = {
    "No Section",         "Report Header",      "Page Header",        "Titles",
    "Subgroup 1. Header", "Subgroup 2. Header", "Subgroup 3. Header", "Detail",
    "Subgroup 3. Footer", "Subgroup 2. Footer", "Subgroup 1. Footer", "Page Footer",
    "Summary Section"};
constexpr std::array<std::string_view, max_levels + 1> level_names = {"", "Subgroup 1", "Subgroup 2",
                                                                      "Subgroup 3"};
}  // namespace

// A number outside 0..12 falls back to entry 0, so an unchecked section number cannot index past
// the table.
std::string_view section_name(int number) {
  if (number < 0 || number > section_total) return section_names[0];
  return section_names[static_cast<std::size_t>(number)];
}

std::string_view level_name(int level) {
  if (level < 1 || level > max_levels) return "";
  return level_names[static_cast<std::size_t>(level)];
}

ReportDefinition new_report(int width) {
  ReportDefinition r;
  r.width = width;
  r.page_breaks = 1;
  return r;
}

std::string divider_line(int section, int width) {
  std::string line(static_cast<std::size_t>(std::max(width, 0)), divider_rule);
  if (width <= 0) return line;
  line[0] = divider_mark;
  line.back() = divider_end;
  std::string label = " " + std::string(section_name(section)) + " ";
  // The name is cut so that it never overwrites the end character. With width 10 and section 7 the
  // label " Detail " fills indexes 2 to 8 without its last blank, and index 9 keeps the end mark.
  for (std::size_t i = 0; i < label.size() && 2 + i < line.size() - 1; ++i) line[2 + i] = label[i];
  return line;
}

std::string closing_line(int width) {
  return std::string(static_cast<std::size_t>(std::max(width, 0)), closing_char);
}

void build_layout_lines(ReportDefinition& r) {
  int current = 1;
  for (int s = 1; s <= section_total; ++s) {
    SectionEntry& e = r.sections[static_cast<std::size_t>(s)];
    // `current` is the next free line, and one line must remain for the closing line. At current =
    // 120 a section of 8 lines fits and the closing line lands on 128; one of 9 is switched off,
    // though a shorter section after it may still fit.
    if (e.print_option != 0 && (e.line_count < 1 || current + e.line_count > max_layout_lines)) {
      e.print_option = 0;  // does not fit (or has no divider): left out of the layout
    }
    if (e.print_option == 0) {
      e.start_line = 0;
      continue;
    }
    r.layout_lines[static_cast<std::size_t>(current)] = divider_line(s, r.width);
    e.start_line = current;
    current += e.line_count;
  }
  // After the loop `current` is the closing line's own index, so line_count includes that line.
  r.layout_lines[static_cast<std::size_t>(current)] = closing_line(r.width);
  r.line_count = current;
}

int columns_in_use(const ReportDefinition& r, int default_spaces) {
  int sum = 0;
  for (int i = 1; i <= r.field_count_in_report; ++i)
    sum += r.fields[static_cast<std::size_t>(i)].window + default_spaces;
  // Windows 10, 20 and 5 with 3 spaces give 13 + 23 + 8 - 3 = 41. With no fields the sum is -3,
  // which becomes 0.
  return std::max(sum - default_spaces, 0);
}

// Only the cases that set decimals or format change them; the others leave what the row held
// before.
void apply_field_defaults(ReportField& f, int field_number, const SharedBlock& shared,
                          const ReportDefinition& r, int default_spaces) {
  auto n = static_cast<std::size_t>(field_number);
  int width = shared.field_length[n];
  f.field_number = field_number;
  switch (shared.field_type[n]) {
    case 'N':
      f.length = f.window = width + 2;
      f.justification = 2;
      f.decimals = shared.field_decimals[n];
      f.format = "N";
      break;
    case 'D':
      f.length = f.window = 10;
      f.justification = 2;
      f.format = "1";
      break;
    case 'M':
      // Never below one column: a full report still gets a one-character window.
      f.length = f.window = std::clamp(r.width - columns_in_use(r, default_spaces), 1, 70);
      f.justification = 0;
      break;
    default:  // C, L
      f.length = f.window = std::max(width, 1);
      f.justification = 0;
      break;
  }
  f.section = section::detail;
}

bool same_definition(const ReportDefinition& a, const ReportDefinition& b) {
  if (a.computed_count != b.computed_count) return false;
  // Computed fields count only up to computed_count, whereas the other arrays are compared whole,
  // slots beyond their counts included.
  for (std::size_t i = 1; i <= static_cast<std::size_t>(std::clamp(a.computed_count, 0, max_computed_fields)); ++i)
    if (a.computed[i].equation != b.computed[i].equation || a.computed[i].code != b.computed[i].code) return false;
  return a.description == b.description && a.sections == b.sections && a.line_count == b.line_count &&
         a.layout_lines == b.layout_lines && a.field_count_in_report == b.field_count_in_report &&
         a.fields == b.fields && a.level_count == b.level_count && a.levels == b.levels &&
         a.width == b.width && a.suppress_blank_lines == b.suppress_blank_lines &&
         a.page_breaks == b.page_breaks && a.blank_line_every == b.blank_line_every;
}

void remove_report_field(ReportDefinition& r, int i) {
  if (i < 1 || i > r.field_count_in_report) return;
  for (int k = i; k < r.field_count_in_report; ++k)
    r.fields[static_cast<std::size_t>(k)] = r.fields[static_cast<std::size_t>(k + 1)];
  // The vacated slot is reset because same_definition() compares the whole array; a leftover copy
  // would make equal reports differ.
  r.fields[static_cast<std::size_t>(r.field_count_in_report)] = ReportField{};
  --r.field_count_in_report;
}

void put_into_line(std::string& line, int column, std::string_view text) {
  if (column < 1) return;
  auto start = static_cast<std::size_t>(column - 1);
  // Text overwrites and never shifts what is there. Putting "xy" at column 5 of "ab" first pads to
  // six characters and gives "ab  xy".
  if (line.size() < start + text.size()) line.resize(start + text.size(), ' ');
  line.replace(start, text.size(), text);
}

std::string fit_line(std::string_view line, int width) {
  std::string out(line.substr(0, static_cast<std::size_t>(std::max(width, 0))));
  out.resize(static_cast<std::size_t>(std::max(width, 0)), ' ');
  return out;
}

std::string trim_right_blanks(std::string_view text) {
  auto end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

int field_line_span(const ReportField& f) {
  int w = std::max(f.window, 1);
  // Adding w - 1 rounds the division up: length 25 in a window of 10 gives 34 / 10 = 3 lines.
  // Length 0 still takes one line.
  return std::max((f.length + w - 1) / w, 1);
}

}  // namespace kv
