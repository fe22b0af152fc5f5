// Quick setup and custom layouts, the previous layout and the re-layout of changed sections.
#include "report/layout_generation.hpp"

#include <algorithm>

namespace kv {

namespace {

// An index beyond the layout is clamped to the first or last slot, so a section near the end
// cannot write outside the array.
std::string& line_at(ReportDefinition& r, int index) {
  return r.layout_lines[static_cast<std::size_t>(std::clamp(index, 0, max_layout_lines))];
}

SectionEntry& sec(ReportDefinition& r, int s) { return r.sections[static_cast<std::size_t>(s)]; }

// Header lines of quick setup: the date on the first content line, the page on the second.
void header_lines(ReportDefinition& r, int s, bool with_date, bool with_page) {
  int start = sec(r, s).start_line;
  std::string& first = line_at(r, start + 1);
  std::string& second = line_at(r, start + 2);
  first = std::string(static_cast<std::size_t>(r.width), ' ');
  second = first;
  // In an 80-column report both texts start at column 67.
  if (with_date) put_into_line(first, r.width - 13, "!Date1");
  if (with_page) put_into_line(second, r.width - 13, "PAGE: !Page");
}

// Fills a freshly built layout with the default columns, titles and totals. The sections must
// already have their start lines, because every position here is counted from them. Fields are cut
// down first, since the totals and titles are made from those that remain.
void quick_setup_layout(ReportDefinition& r, DesignOptions& o, const SharedBlock& shared) {
  const int width = r.width;
  // Title and total lines are composed at the larger of the two widths, so that the last column
  // can run over the edge, and are cut to the report width at the end.
  const int working_width = std::max(width, columns_in_use(r, o.default_spaces));

  if (sec(r, section::report_header).print_option != 0)
    header_lines(r, section::report_header, o.header_dates != 0, o.page_numbering != 0);
  if (sec(r, section::page_header).print_option != 0)
    header_lines(r, section::page_header, o.header_dates == 2, o.page_numbering != 0);
  if (sec(r, section::page_footer).print_option != 0)
    line_at(r, sec(r, section::page_footer).start_line + 2) =
        std::string(static_cast<std::size_t>(width), ' ');

  // Detail: one row of columns in list order; fields that would start beyond the width go.
  const int detail_row = sec(r, section::detail).start_line + 1;
  int column = 1;
  for (int i = 1; i <= r.field_count_in_report; ++i) {
    ReportField& f = r.fields[static_cast<std::size_t>(i)];
    f.row = detail_row;
    f.column = column;
    f.summary = "V";
    // Windows of 10 and 8 with 2 spaces between them put the first three columns at 1, 13 and 23.
    column += f.window + o.default_spaces;
  }
  // Runs backwards because entries are removed on the way. A field that starts inside the width
  // but ends beyond it is kept.
  for (int i = r.field_count_in_report; i >= 1; --i)
    if (r.fields[static_cast<std::size_t>(i)].column > width) remove_report_field(r, i);
  // Taken before the totals join the same list, so the loops below see just the detail fields.
  const int detail_fields = r.field_count_in_report;

  if (sec(r, section::summary).print_option != 0) {
    int start = sec(r, section::summary).start_line;
    std::string& rules = line_at(r, start + 1);
    std::string& totals = line_at(r, start + 2);
    rules = std::string(static_cast<std::size_t>(working_width), ' ');
    totals = rules;
    // Stops when the field list is full, so some columns may go without a total.
    for (int i = 1; i <= detail_fields && r.field_count_in_report < max_report_fields; ++i) {
      const ReportField d = r.fields[static_cast<std::size_t>(i)];
      // Only numeric fields get a total.
      if (shared.field_type[static_cast<std::size_t>(d.field_number)] != 'N') continue;
      ReportField t;
      t.field_number = d.field_number;
      t.column = d.column;
      // The total copies size, justification and decimals from its column, so that it lines up
      // with the values above.
      t.length = d.length;
      t.window = d.window;
      t.justification = d.justification;
      t.decimals = d.decimals;
      t.summary = "T";
      t.section = section::summary;
      t.row = start + 2;
      r.fields[static_cast<std::size_t>(++r.field_count_in_report)] = t;
      put_into_line(rules, t.column, std::string(static_cast<std::size_t>(t.window), '='));
      if (t.column + t.length + o.default_spaces > width) break;
    }
    rules = fit_line(rules, width);
    totals = fit_line(totals, width);
  }

  {
    int start = sec(r, section::titles).start_line;
    std::string& names = line_at(r, start + 1);
    std::string& dashes = line_at(r, start + 2);
    names = std::string(static_cast<std::size_t>(working_width), ' ');
    dashes = names;
    for (int i = 1; i <= detail_fields; ++i) {
      const ReportField& f = r.fields[static_cast<std::size_t>(i)];
      put_into_line(names, f.column,
                    fit_line(shared.field_name[static_cast<std::size_t>(f.field_number)], f.window));
      put_into_line(dashes, f.column, std::string(static_cast<std::size_t>(f.window), '-'));
      if (f.column + f.window > width) break;
    }
    names = fit_line(names, width);
    dashes = fit_line(dashes, width);
  }
  // The quick setup is spent: another first layout would take the plain branch of
  // generate_layout().
  o.quick_setup = false;
}

}  // namespace

int layout_lines_needed(const SectionEntries& sections) {
  int lines = 1;  // the closing line
  for (int s = 1; s <= section_total; ++s) {
    const SectionEntry& e = sections[static_cast<std::size_t>(s)];
    // A printed section needs at least its divider. Two printed sections of 4 and 3 lines need 4 +
    // 3 + 1 = 8 lines.
    if (e.print_option != 0) lines += std::max(e.line_count, 1);
  }
  return lines;
}

// Works on a copy and leaves the report unchanged, so the result can be examined before it is
// adopted.
SectionEntries sections_for_levels(const ReportDefinition& r, const DesignOptions& o, int levels) {
  SectionEntries out = r.sections;
  auto set = [&](int n, int option) {
    out[static_cast<std::size_t>(section::group_header(n))].print_option = option;
    out[static_cast<std::size_t>(section::group_footer(n))].print_option = option;
  };
  // Just the levels that were added or dropped are touched. From 1 to 3 levels, groups 2 and 3 are
  // switched on; from 3 to 1 they are switched off; group 1 keeps its own options.
  for (int n = o.previous_levels + 1; n <= levels; ++n) set(n, 2);
  for (int n = levels + 1; n <= o.previous_levels; ++n) set(n, 0);
  if (!o.has_layout)  // a first layout gives every section 4 lines
    for (int s = 1; s <= section_total; ++s) out[static_cast<std::size_t>(s)].line_count = 4;
  return out;
}

void generate_layout(ReportDefinition& r, DesignOptions& o, const SharedBlock& shared) {
  // The sections must be worked out before previous_levels is updated, as the difference between
  // the two level counts decides what changes.
  r.sections = sections_for_levels(r, o, r.level_count);
  o.previous_levels = r.level_count;

  // An existing layout is rebuilt from the record, so record_previous_layout() has to run before
  // this is reached.
  if (o.has_layout) {
    relayout_sections(r, o);
    return;
  }
  for (int s = 1; s <= section_total; ++s) sec(r, s).line_count = 4;
  sec(r, section::titles).print_option = 2;
  sec(r, section::detail).print_option = 2;
  sec(r, section::page_header).print_option = 2;
  sec(r, section::page_footer).print_option = 2;
  sec(r, section::summary).print_option = 2;
  // Without quick setup the user gets empty sections to design in, with the report header switched
  // on.
  if (!o.quick_setup) {
    sec(r, section::report_header).print_option = 1;
    build_layout_lines(r);
    return;
  }
  // Counting the divider, three lines hold the names and their dashes, and two hold the single
  // detail row.
  sec(r, section::titles).line_count = 3;
  sec(r, section::detail).line_count = 2;
  sec(r, section::report_header).print_option = o.header_dates == 1 ? 1 : 0;
  // The lines are built first, because the quick setup places its text by the sections' start
  // lines.
  build_layout_lines(r);
  quick_setup_layout(r, o, shared);
}

// Moves the lines out and leaves the report's own lines empty until relayout_sections() restores
// them. A second call in between would replace the record with empty lines. The sections are
// copied, since the report goes on using them.
void record_previous_layout(ReportDefinition& r, DesignOptions& o) {
  for (int i = 1; i <= max_layout_lines; ++i) {
    auto k = static_cast<std::size_t>(i);
    o.previous.lines[k] = std::move(r.layout_lines[k]);
    r.layout_lines[k].clear();
  }
  o.previous.sections = r.sections;
  o.has_layout = true;
}

// Rebuilds the layout for the present sections and carries over text and fields from the record.
// Sections are matched by number, so each keeps its content wherever it now starts.
void relayout_sections(ReportDefinition& r, DesignOptions& o) {
  for (auto& l : r.layout_lines) l.clear();
  build_layout_lines(r);
  for (int s = 1; s <= section_total; ++s) {
    const SectionEntry& now = sec(r, s);
    const SectionEntry& before = o.previous.sections[static_cast<std::size_t>(s)];
    // A section that was just switched on has no earlier text and stays as built.
    if (now.print_option == 0 || before.print_option == 0 || before.start_line < 1) continue;
    for (int k = 1; k < now.line_count && k < before.line_count; ++k) {
      int from = before.start_line + k;
      if (from > max_layout_lines) break;
      std::string_view previous_line = o.previous.lines[static_cast<std::size_t>(from)];
      line_at(r, now.start_line + k) =
          trim_right_blanks(previous_line.substr(0, static_cast<std::size_t>(r.width)));
    }
  }
  // The recorded lines are used up here; the recorded sections are still needed below for the
  // field rows.
  for (auto& l : o.previous.lines) l.clear();
  for (int i = r.field_count_in_report; i >= 1; --i) {
    ReportField& f = r.fields[static_cast<std::size_t>(i)];
    int s = std::clamp(f.section, 0, section_total);
    const SectionEntry& now = sec(r, s);
    // Fields of a section that is no longer printed are removed, not kept for later.
    if (s == 0 || now.print_option == 0) {
      remove_report_field(r, i);
      continue;
    }
    const SectionEntry& before = o.previous.sections[static_cast<std::size_t>(s)];
    // The distance from the divider is kept: row 7 in a section that moves from start 5 to start 9
    // becomes row 11.
    f.row = std::clamp(now.start_line + (f.row - before.start_line), 1, max_layout_lines);
  }
}

}  // namespace kv
