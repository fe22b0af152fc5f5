// The database a print reads: its files opened, the definition's computed fields compiled
// again against it, the condition compiled, and the code page of its text.
#pragma once

#include <cstdint>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dbservice/dbf_file.hpp"
#include "dbservice/dbt_file.hpp"
#include "eval/evaluator.hpp"
#include "expr/computed_fields.hpp"
#include "expr/equation_checker.hpp"
#include "expr/expression_context.hpp"
#include "platform/dos.hpp"
#include "platform/shared_block.hpp"
#include "print/code_page.hpp"

namespace kv {

// A one-line reason the print cannot start.
struct PrintError {
  std::string message;
};

// Record numbers in the order of an index's keys (record_order of eval/index_key.hpp); null:
// record-number order.
using KeyOrder = std::shared_ptr<const std::vector<std::uint32_t>>;

// Which records a print takes.
struct RecordChoice {
  std::string where;  // equation text; empty: every record
  std::uint32_t first_record = 1;
  std::uint32_t last_record = 0xFFFFFFFF;
  int code_page = 0;  // 0: the data file's language driver, else 437
  KeyOrder order;
};

// The records a print visits: the numbers first..last (of `count`), in record-number order or
// in the key order given.
class RecordSequence {
 public:
  RecordSequence(const KeyOrder& order, std::uint32_t first, std::uint32_t last, std::uint32_t count)
      : order_(order), first_(std::max<std::uint32_t>(1, first)), last_(std::min(count, last)),
        next_(order ? 1 : first_) {}
  bool next(std::uint32_t& n) {
    if (!order_) {
      if (next_ > last_ || next_ == 0) return false;
      n = next_++;
      return true;
    }
    while (next_ < order_->size()) {
      n = (*order_)[next_++];
      if (n >= first_ && n <= last_) return true;
    }
    return false;
  }

 private:
  KeyOrder order_;
  std::uint32_t first_, last_, next_;
};

class PrintDatabase {
 public:
  // Nothing open yet: open() follows. A report compiles its equations first, so that a
  // definition at fault is named before the data files are.
  PrintDatabase() = default;
  // Opens the current database of `shared` at once.
  PrintDatabase(DosNamespace& dos, const SharedBlock& shared, int code_page_request,
                const Date& today, std::string time);

  // Opens the current database of `shared`: its data file, its memo file when a field needs
  // one, and the code page asked for (0: the language driver's). Throws PrintError with a
  // one-line reason.
  void open(DosNamespace& dos, const SharedBlock& shared, int code_page_request, const Date& today,
            std::string time);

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
  // The code page the data file's header names; 0: none (or one we do not know).
  int named_code_page() const { return named_code_page_; }
  // The compiled condition; empty when every record is taken.
  const std::string& condition_code() const { return where_code_; }

 private:
  std::optional<db::DbfTable> table_;
  std::optional<db::MemoFile> memo_;
  int named_code_page_ = 0;
  CodePage code_page_;
  EvaluationSettings settings_;
  std::string where_code_;
  std::string where_;
  std::vector<int> broken_;
  std::vector<std::string> warnings_;
  mutable bool condition_warned_ = false;
  mutable bool overflow_warned_ = false;
};

// The code page a data file's language driver byte names; 0 for none or one we do not know.
int language_driver_code_page(const std::filesystem::path& dbf);

// Compiles and checks an equation as a computed field is compiled: empty with `code` and
// `check` set, else the system's "Error : " line.
std::string equation_error(const ExpressionContext& ctx, const std::string& text, std::string& code,
                           EquationCheck& check);

// The warning for a condition that compared no finite number on `record` (a division by
// zero, an overflow): such records are left out.
std::string non_finite_condition_warning(const std::string& where, std::uint32_t record);

// The reason of a database failure in a line ("the data file is shorter than its header says").
std::string database_failure_text(int result, int detail);

}  // namespace kv
