// Laying out a report: quick setup and custom starts, and the re-layout after section changes.
#pragma once

#include <array>
#include <string_view>

#include "platform/shared_block.hpp"
#include "report/report_definition.hpp"

namespace kv {

// The design choices that are not stored in the report file.
struct DesignOptions {
  bool quick_setup = false;
  bool has_layout = false;     // loaded or laid out once: never generated afresh again
  int default_spaces = 3;      // 1..10
  int page_numbering = 1;      // 1 = Y
  int header_dates = 2;        // 0 none, 1 page one only, 2 all pages
  int previous_levels = 0;     // levels whose group sections were last switched on
  PreviousLayout previous;     // the layout before the last section change
};

using SectionEntries = std::array<SectionEntry, section_total + 1>;

// The lines a layout of these sections takes: every printed section's divider and content
// lines, and the closing line. A layout holds at most max_layout_lines of them.
int layout_lines_needed(const SectionEntries& sections);
// The sections generate_layout() will lay out once `levels` levels of grouping are set.
SectionEntries sections_for_levels(const ReportDefinition& r, const DesignOptions& o, int levels);
// The refusal shown when a change would take the layout past max_layout_lines.
inline constexpr std::string_view layout_full_message =
    "No room: a report layout holds at most 128 lines. Delete lines first.";

// Run after the field selection and before the layout editor.
void generate_layout(ReportDefinition& r, DesignOptions& o, const SharedBlock& shared);

// Moves the layout lines into `o.previous` (the layout is left empty), copies the section
// entries, and marks the report as having a layout.
void record_previous_layout(ReportDefinition& r, DesignOptions& o);

// Rebuilds the layout from the section entries, carrying over the content of every section that
// was printed before and still is, and moving or dropping the fields with their sections.
void relayout_sections(ReportDefinition& r, DesignOptions& o);

}  // namespace kv
