// The scope of a print's condition and the condition's check.
#include "print/condition_scope.hpp"

#include "expr/equation_checker.hpp"
#include "print/print_database.hpp"
#include "print/report_job.hpp"

namespace kv {

// Takes what a condition check needs from the data and closes it again, so that no file has to
// stay open while the user types. Both scope builders copy the caller's block to the heap, where
// its address outlasts the return; the report one lets a ReportJob work on that copy, and
// condition_error later compiles against it.
ConditionScope report_condition_scope(DosNamespace& dos, const SharedBlock& shared, const std::string& letter,
                                      const Date& today, const std::string& time) {
  ConditionScope scope{std::make_unique<SharedBlock>(shared)};
  ReportRequest request;
  request.letter = letter;
  const ReportJob job(dos, *scope.shared, request, today, time);
  scope.computed_count = job.report().computed_count;
  scope.record_count = job.record_count();
  scope.named_code_page = job.named_code_page();
  return scope;
}

ConditionScope letter_condition_scope(DosNamespace& dos, const SharedBlock& shared, const Date& today,
                                      const std::string& time) {
  ConditionScope scope{std::make_unique<SharedBlock>(shared)};
  PrintDatabase db(dos, shared, 0, today, time);
  // No computed fields here, so computed_count keeps its 0.
  scope.record_count = db.table().record_count();
  scope.named_code_page = db.named_code_page();
  return scope;
}

std::string condition_error(const ConditionScope& scope, const std::string& where, const Date& today) {
  const ExpressionContext ctx{*scope.shared, scope.computed_count, today};
  std::string code;
  EquationCheck check;
  // The compiled code is dropped; check.type counts only once the error is empty.
  if (std::string error = equation_error(ctx, where, code, check); !error.empty()) return error;
  if (check.type != 'L') return "Equation does not evaluate to TRUE/FALSE";
  return {};
}

}  // namespace kv
