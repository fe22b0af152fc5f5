// Laying out a report on the records: sections, groups, summaries and pages.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dbservice/dbf_file.hpp"
#include "dbservice/dbt_file.hpp"
#include "eval/evaluator.hpp"
#include "print/code_page.hpp"
#include "print/page_sink.hpp"
#include "print/print_database.hpp"
#include "report/report_definition.hpp"

namespace kv {

inline constexpr int default_page_length = 66;  // 11 inches at 6 lines an inch

// Which records, and how the pages are cut.
struct ReportRun {
  std::string where_code;           // a compiled logical equation; empty: every record
  std::string where;                // its text, as the warnings name it
  std::uint32_t first_record = 1;   // record numbers, both included
  std::uint32_t last_record = 0xFFFFFFFF;
  int page_length = default_page_length;
  KeyOrder order;  // null: record-number order
  // Called every 1024 records read and at the end, with the records read and the total.
  std::function<void(std::uint32_t, std::uint32_t)> progress;
  // Lines of plain ASCII are built as bytes; false builds every line as characters (the same
  // output, the longer way).
  bool plain_lines_as_bytes = true;
};

// What the run found wrong on its way; the report prints with marked values in their place.
struct ReportOutcome {
  std::vector<std::string> warnings;
  std::uint32_t records_printed = 0;
  int pages = 0;
};

// Everything a report prints from. The field table of `shared` holds the computed fields after
// the database fields (as the report file's reader leaves it) and `report.computed` their codes.
struct ReportSource {
  const SharedBlock& shared;
  const ReportDefinition& report;
  db::DbfTable& table;
  db::MemoFile* memo = nullptr;  // none when the database has no memo file
  const CodePage& code_page;
  EvaluationSettings settings;
  std::vector<int> broken_fields;     // field numbers whose values print as marks ("?")
  std::vector<std::string> warnings;  // found while preparing; they lead the outcome's list
};

// Lays the report out page by page into `sink` (begin, the pages, finish). Data errors of the
// files (DbError) propagate; everything the definition gets wrong becomes a warning.
ReportOutcome print_report(const ReportSource& source, const ReportRun& run, PageSink& sink);

}  // namespace kv
