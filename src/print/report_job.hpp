// A report print prepared from the current database: the report file read, its computed
// fields compiled again against the database, the condition compiled, the files opened.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/dos.hpp"
#include "platform/shared_block.hpp"
#include "print/print_database.hpp"
#include "print/report_printer.hpp"

namespace kv {

struct ReportRequest {
  std::string letter;       // "A" .. "Z"
  std::string where;        // equation text; empty: every record
  std::uint32_t first_record = 1;
  std::uint32_t last_record = 0xFFFFFFFF;
  int code_page = 0;        // 0: the data file's language driver, else 437
  int page_length = default_page_length;
  KeyOrder order;           // null: record-number order
  bool plain_lines_as_bytes = true;  // as ReportRun has it
};

class ReportJob {
 public:
  // `shared` describes the current database (as kvmenu fills it); the report's computed fields
  // join its field table. Throws PrintError.
  ReportJob(DosNamespace& dos, SharedBlock& shared, const ReportRequest& request, const Date& today,
            std::string time);
  ~ReportJob();

  // Lays the report out into `sink`. Throws PrintError for a data file that fails while read.
  ReportOutcome run(PageSink& sink, std::function<void(std::uint32_t, std::uint32_t)> progress = {});

  const ReportDefinition& report() const { return *report_; }
  int code_page_number() const { return db_.code_page().number; }
  int named_code_page() const { return db_.named_code_page(); }
  std::uint32_t record_count() const { return db_.settings().record_count; }

 private:
  SharedBlock& shared_;
  ReportRequest request_;
  std::unique_ptr<ReportDefinition> report_;
  PrintDatabase db_;
};

}  // namespace kv
