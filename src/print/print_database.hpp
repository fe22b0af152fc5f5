// The database a print reads: its files opened, the definition's computed fields compiled
// again against it, the condition compiled, and the code page of its text.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dbservice/dbf_file.hpp"
#include "dbservice/dbt_file.hpp"
#include "eval/evaluator.hpp"
#include "expr/computed_fields.hpp"
#include "platform/dos.hpp"
#include "platform/shared_block.hpp"
#include "print/code_page.hpp"
#include "print/report_job.hpp"

namespace kv {

// Which records a print takes.
struct RecordChoice {
  std::string where;  // equation text; empty: every record
  std::uint32_t first_record = 1;
  std::uint32_t last_record = 0xFFFFFFFF;
  int code_page = 0;  // 0: the data file's language driver, else 437
};

class PrintDatabase {
 public:
  // Opens the current database of `shared`. Throws PrintError with a one-line reason.
  PrintDatabase(DosNamespace& dos, const SharedBlock& shared, int code_page_request,
                const Date& today, std::string time);

  // Compiles computed fields 1..count again (their codes replaced in place) and sets their
  // type, length and decimals in the field table at field_count + k. One that no longer
  // compiles is listed in broken() and named in warnings(); `what` names the definition.
  void compile_computed(SharedBlock& shared, std::span<ComputedField> computed, int count,
                        const Date& today);
  // Compiles the condition; throws PrintError when it does not compile or is not logical.
  void compile_condition(const SharedBlock& shared, const std::string& where, int computed_count,
                         const Date& today);

  // True when the current record of `eval` passes the condition; a record on which it has no
  // value is left out with a warning.
  bool selected(Evaluator& eval, std::uint32_t record, std::vector<std::string>& warnings) const;

  db::DbfTable& table() { return *table_; }
  db::MemoFile* memo() { return memo_ ? &*memo_ : nullptr; }
  const CodePage& code_page() const { return code_page_; }
  const EvaluationSettings& settings() const { return settings_; }
  const std::vector<int>& broken() const { return broken_; }
  const std::vector<std::string>& warnings() const { return warnings_; }

 private:
  std::optional<db::DbfTable> table_;
  std::optional<db::MemoFile> memo_;
  CodePage code_page_;
  EvaluationSettings settings_;
  std::string where_code_;
  std::vector<int> broken_;
  std::vector<std::string> warnings_;
  mutable bool condition_warned_ = false;
};

}  // namespace kv
