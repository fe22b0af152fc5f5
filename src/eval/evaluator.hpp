// The evaluator: runs a compiled equation on the current record of the database.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "eval/value.hpp"
#include "expr/computed_fields.hpp"
#include "platform/runtime.hpp"
#include "platform/shared_block.hpp"

namespace kv {

// Why an equation gave no value. The checker refuses every such code, so these come only from
// damaged definition files or a database changed under a definition.
namespace eval_err {
inline constexpr int none = 0;
inline constexpr int illegal_op = 2;     // an unknown or truncated item
inline constexpr int type_mismatch = 3;  // operands the operator does not take (or a memo field)
inline constexpr int stack_empty = 5;
inline constexpr int bad_field = 7;      // a field number outside the field table
inline constexpr int extra_operands = 9;
inline constexpr int recursion = 11;     // a computed field that needs its own value
}  // namespace eval_err

// What an equation reads beside the record: today, the time, the database's name and size.
struct EvaluationSettings {
  Date today{};
  std::string time = "00:00:00";  // TIME(), HH:MM:SS
  std::uint32_t record_count = 0;  // RECCOUNT(); EOF() is true on this record
  std::uint32_t random_seed = 1;   // RAND() is a fixed sequence from this seed
};

// Invariant: the field table of `shared` (database fields 1..field_count, then the computed
// fields) and `computed[1..computed_count]` outlive the evaluator and do not change under it.
class Evaluator {
 public:
  // `computed` is indexed from 1 (element 0 unused), like the definitions hold it.
  Evaluator(const SharedBlock& shared, std::span<const ComputedField> computed,
            int computed_count, EvaluationSettings settings);

  // The current record: its bytes as the data file holds them (deletion byte first) and its
  // number. The view must stay valid until the next call. A record shorter than the field
  // table says reads blanks where it ends.
  void set_record(std::string_view record, std::uint32_t number);

  // Runs `code` on the current record. On an error `out` is a blank value of no type (0) and
  // the error number is returned; an empty code gives a blank character value and 0.
  int evaluate(std::string_view code, Value& out);

  // True when the last evaluate() compared a number that is no finite number (a division by
  // zero or an overflow before the comparison): the TRUE or FALSE it gave means nothing.
  bool compared_non_finite() const { return compared_non_finite_; }

  // The value of field `number` of the field table: a database field as its type reads it
  // (a memo field gives type 'M' and its 10-character block reference), a computed field as
  // its equation gives it, cut or padded to the field's length when it is a text. Returns the
  // error as evaluate() does.
  int field_value(int number, Value& out);

  // The field's bytes as they stand in the record (blanks past the end of a short record).
  std::string_view raw_field(int number) const;

  int field_count() const { return database_fields_; }
  int computed_count() const { return computed_count_; }
  const SharedBlock& shared() const { return shared_; }
  const EvaluationSettings& settings() const { return settings_; }

 private:
  int run(std::string_view code, Value& out, int depth);
  int load_field(int number, Value& out, int depth);
  int computed_value(int i, Value& out, int depth);
  int apply_operator(unsigned char op, std::vector<Value>& stack);
  int apply_function(int number, std::vector<Value>& stack);
  double next_random();
  void bind_functions();

  const SharedBlock& shared_;
  std::span<const ComputedField> computed_;
  int computed_count_ = 0;
  int database_fields_ = 0;
  EvaluationSettings settings_;
  std::vector<int> offset_;  // by field number: offset in the record (deletion byte at 0)
  std::string_view record_;
  std::uint32_t record_number_ = 0;
  std::uint64_t generation_ = 0;  // counts set_record calls: the computed-value cache's key
  std::uint32_t random_state_ = 1;
  bool compared_non_finite_ = false;
  struct Cached {
    std::uint64_t generation = 0;
    bool busy = false;
    int error = 0;
    Value value;
  };
  std::vector<int> function_id_;  // by function number: what it computes (from its name)
  std::vector<int> function_arity_;
  std::vector<Cached> cache_;              // by computed field, 1-based
  struct ReadNumber {
    std::uint64_t generation = ~std::uint64_t{0};
    double value = 0;
  };
  std::vector<ReadNumber> read_numbers_;  // by database field: its number or day, read once a record
  std::vector<std::vector<Value>> stacks_;  // one value stack per nesting depth, reused
  std::string scratch_;
};

}  // namespace kv
