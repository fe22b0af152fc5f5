// Line edits of the layout: inserting and removing lines, filling and adjusting text.
#include "report/layout_edits.hpp"

#include <algorithm>

namespace kv {

namespace {
const SectionEntry& sec(const ReportDefinition& r, int s) { return r.sections[static_cast<std::size_t>(s)]; }

bool holds(const SectionEntry& e, int line) {
  return e.print_option != 0 && e.start_line >= 1 && line > e.start_line &&
         line < e.start_line + e.line_count;
}
}  // namespace

int section_of_line(const ReportDefinition& r, int line) {
  if (holds(sec(r, section::detail), line)) return section::detail;
  for (int s = 1; s <= section_total; ++s)
    if (holds(sec(r, s), line)) return s;
  return 0;
}

int field_at(const ReportDefinition& r, int section, int line, int column) {
  for (int i = 1; i <= r.field_count_in_report; ++i) {
    const ReportField& f = r.fields[static_cast<std::size_t>(i)];
    if (f.section != section) continue;
    // Both ranges leave out their end: column 10 with window 5 covers columns 10 to 14.
    if (line >= f.row && line < f.row + field_line_span(f) && column >= f.column &&
        column < f.column + f.window)
      return i;
  }
  return 0;
}

bool line_has_field(const ReportDefinition& r, int line) {
  for (int i = 1; i <= r.field_count_in_report; ++i) {
    const ReportField& f = r.fields[static_cast<std::size_t>(i)];
    if (line >= f.row && line < f.row + field_line_span(f)) return true;
  }
  return false;
}

bool insert_layout_line(ReportDefinition& r, int at, int section, int section_start_limit) {
  // One free slot is needed because the last line moves to line_count + 1. `at` may equal
  // line_count, which puts the new line before the closing one.
  if (r.line_count > max_layout_lines - 1 || at < 1 || at > r.line_count) return false;
  // Runs from the bottom up, so that no line is overwritten before it has moved.
  for (int l = r.line_count; l >= at; --l)
    r.layout_lines[static_cast<std::size_t>(l + 1)] = std::move(r.layout_lines[static_cast<std::size_t>(l)]);
  r.layout_lines[static_cast<std::size_t>(at)].clear();
  ++r.line_count;
  for (int i = 1; i <= r.field_count_in_report; ++i) {
    ReportField& f = r.fields[static_cast<std::size_t>(i)];
    if (f.row >= at) ++f.row;
  }
  for (int s = 1; s <= section_total; ++s) {
    SectionEntry& e = r.sections[static_cast<std::size_t>(s)];
    // The limit is separate from `at`, so the caller decides whether a section starting exactly at
    // the new line moves down.
    if (e.start_line > section_start_limit) ++e.start_line;
  }
  if (section >= 1 && section <= section_total) ++r.sections[static_cast<std::size_t>(section)].line_count;
  return true;
}

void remove_layout_line(ReportDefinition& r, int line, int section) {
  if (line < 1 || line > r.line_count) return;
  // Runs backwards, so that removing an entry cannot make the loop skip one.
  for (int i = r.field_count_in_report; i >= 1; --i) {
    ReportField& f = r.fields[static_cast<std::size_t>(i)];
    // A field goes with the line it begins on; a tall field that begins higher up stays.
    if (f.row == line)
      remove_report_field(r, i);
    else if (f.row > line)
      --f.row;
  }
  for (int l = line; l < r.line_count; ++l)
    r.layout_lines[static_cast<std::size_t>(l)] = std::move(r.layout_lines[static_cast<std::size_t>(l + 1)]);
  // A string that was moved from has no defined content, so the freed last slot is cleared
  // explicitly.
  r.layout_lines[static_cast<std::size_t>(r.line_count)].clear();
  --r.line_count;
  for (int s = 1; s <= section_total; ++s) {
    SectionEntry& e = r.sections[static_cast<std::size_t>(s)];
    if (e.start_line > line) --e.start_line;
  }
  if (section >= 1 && section <= section_total) --r.sections[static_cast<std::size_t>(section)].line_count;
}

void fill_line(std::string& line, int column, int width, char c) {
  // The line has to reach the full width first, because the loop writes by index.
  line = fit_line(line, width);
  for (int k = std::max(column, 1); k <= width; ++k) line[static_cast<std::size_t>(k - 1)] = c;
}

void adjust_line(std::string& line, int width, Adjust how) {
  auto first = line.find_first_not_of(' ');
  // A blank line is handled apart, since substr() would throw with the position npos.
  std::string text = first == std::string::npos ? std::string() : trim_right_blanks(line.substr(first));
  const int n = static_cast<int>(text.size());
  int column = 1;
  // Ten characters in 80 columns start at (80 - 10 + 1) / 2 = 35. With one spare column or none
  // the text starts at column 1.
  if (how == Adjust::centre) column = width - n <= 1 ? 1 : (width - n + 1) / 2;
  // A line that fills the width has nowhere to move right: it stays at column 1.
  if (how == Adjust::right) column = std::max(width - n, 1);
  std::string out(static_cast<std::size_t>(std::max(width, 0)), ' ');
  put_into_line(out, column, text);
  line = trim_right_blanks(fit_line(out, width));
}

}  // namespace kv
