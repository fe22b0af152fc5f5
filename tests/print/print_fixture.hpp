// Test fixture: the bundled sample database on a temporary drive, report definitions built
// section by section, and reports printed to text.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "expr/function_table.hpp"
#include "kvmenu/open_database.hpp"
#include "platform/app/app.hpp"
#include "print/report_job.hpp"
#include "report/report_file.hpp"
#include "support/temp_drive.hpp"

namespace kv::test {

inline std::filesystem::path source_path(const std::string& relative) {
  return std::filesystem::path(KV_SOURCE_DIR) / relative;
}

struct PrintFixture {
  TempDir dir;
  Platform p{Screen{}, nullptr, DosNamespace(DosNamespace::DriveMap{{'C', dir.path()}}),
             MemoryBlocks::from_environment(), std::make_unique<FixedClock>(Date{1990, 6, 15}),
             default_shared_block(), "", "", {}};

  // Copies `files` (relative to the source tree) into the drive and opens the first one.
  explicit PrintFixture(std::vector<std::string> files = {"samples/CUSTOMER.DBF", "samples/CUSTOMER.DBT"}) {
    for (const std::string& f : files)
      std::filesystem::copy_file(source_path(f), dir.path() / std::filesystem::path(f).filename());
    apply_expression_defaults(p.shared);
    open_database(p, (dir.path() / std::filesystem::path(files[0]).filename()).string());
  }

  int field(const std::string& name) const {
    for (int i = 1; i <= p.shared.field_count; ++i)
      if (p.shared.field_name[static_cast<std::size_t>(i)] == name) return i;
    return 0;
  }

  void save(const ReportDefinition& r, const std::string& letter = "A") {
    write_report_file(p.dos, p.shared, r, letter);
  }

  // The report printed as the text file would hold it, with the warnings.
  std::string print(ReportRequest request, std::vector<std::string>* warnings = nullptr) {
    if (request.letter.empty()) request.letter = "A";
    SharedBlock shared = p.shared;  // the job adds the computed fields to its own table
    ReportJob job(p.dos, shared, request, Date{1990, 6, 15}, "12:00:00");
    PageCollector pages;
    ReportOutcome outcome = job.run(pages);
    if (warnings) *warnings = outcome.warnings;
    std::string text;
    for (std::size_t i = 0; i < pages.pages.size(); ++i) {
      if (i > 0 && pages.setup.paginated) text += '\f';
      for (const std::string& l : pages.pages[i].lines) text += l + "\n";
    }
    return text;
  }
};

// A report built section by section: each section's content lines, in section order.
struct SectionLines {
  int number;
  int option;
  std::vector<std::string> lines;
};

inline ReportDefinition report_of(int width, const std::vector<SectionLines>& sections) {
  ReportDefinition r = new_report(width);
  for (const SectionLines& s : sections)
    r.sections[static_cast<std::size_t>(s.number)] =
        SectionEntry{0, s.option, static_cast<int>(s.lines.size()) + 1};
  build_layout_lines(r);
  for (const SectionLines& s : sections) {
    const int start = r.sections[static_cast<std::size_t>(s.number)].start_line;
    if (start == 0) continue;  // not printed: no lines in the layout
    for (std::size_t k = 0; k < s.lines.size(); ++k)
      r.layout_lines[static_cast<std::size_t>(start) + 1 + k] = s.lines[k];
  }
  return r;
}

// Places field `number` on content line `line` (from 1) of `section`.
inline ReportField& place(ReportDefinition& r, int number, int section, int line, int column, int length,
                          int window, int justification = 0, int decimals = 0, std::string format = "N",
                          std::string summary = "V") {
  ReportField& f = r.fields[static_cast<std::size_t>(++r.field_count_in_report)];
  f = ReportField{number, r.sections[static_cast<std::size_t>(section)].start_line + line, column, window,
                  length, justification, decimals, section, format, summary};
  return f;
}

}  // namespace kv::test
