// A report print prepared from the current database: the report file read, its computed
// fields compiled again against the database, the condition compiled, the files opened.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "expr/equation_checker.hpp"
#include "expr/expression_context.hpp"
#include "platform/dos.hpp"
#include "platform/shared_block.hpp"
#include "print/report_printer.hpp"

namespace kv {

struct ReportRequest {
  std::string letter;       // "A" .. "Z"
  std::string where;        // equation text; empty: every record
  std::uint32_t first_record = 1;
  std::uint32_t last_record = 0xFFFFFFFF;
  int code_page = 0;        // 0: the data file's language driver, else 437
  int page_length = default_page_length;
};

// A one-line reason the print cannot start.
struct PrintError {
  std::string message;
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
  int code_page_number() const { return code_page_.number; }
  std::uint32_t record_count() const;

 private:
  SharedBlock& shared_;
  ReportRequest request_;
  std::unique_ptr<ReportDefinition> report_;
  std::optional<db::DbfTable> table_;
  std::optional<db::MemoFile> memo_;
  CodePage code_page_;
  EvaluationSettings settings_;
  std::string where_code_;
  std::vector<int> broken_;
  std::vector<std::string> warnings_;
};

// The code page a data file's language driver byte names; 0 for none or one we do not know.
int language_driver_code_page(const std::filesystem::path& dbf);

// Compiles and checks an equation as a computed field is compiled: empty with `code` and
// `check` set, else the system's "Error : " line.
std::string equation_error(const ExpressionContext& ctx, const std::string& text, std::string& code,
                           EquationCheck& check);

// The reason of a database failure in a line ("the data file is shorter than its header says").
std::string database_failure_text(int result, int detail);

}  // namespace kv
