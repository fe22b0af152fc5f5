// Test fixture: the expression fixture's field table with one record to evaluate on.
#pragma once

#include <string>
#include <vector>

#include "eval/evaluator.hpp"
#include "expr/equation_checker.hpp"
#include "expr/equation_parser.hpp"
#include "expr/expression_fixture.hpp"

namespace kv::test {

// A record of the sample fields (A N5, B N8.2, NAME C20, CITY C10, BIG1 C200, BIG2 C200,
// BORN D, PAID L, NOTES M): field texts in order, joined after a live deletion byte.
inline std::string record_of(const std::vector<std::string>& texts, const SharedBlock& shared,
                             char deletion = ' ') {
  std::string r(1, deletion);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    std::string t = texts[i];
    t.resize(static_cast<std::size_t>(shared.field_length[i + 1]), ' ');
    r += t;
  }
  return r;
}

struct EvalFixture : ExpressionFixture {
  std::vector<ComputedField> computed = std::vector<ComputedField>(max_computed_fields + 1);
  int computed_count = 0;
  EvaluationSettings settings{Date{1991, 2, 3}, "12:34:56", 10, 7};
  std::string record;

  EvalFixture() {
    shared.db_name = "CUSTOMER";
    shared.record_length = 1 + 5 + 8 + 20 + 10 + 200 + 200 + 8 + 1 + 10;
    record = record_of({"   42", "   -3.50", "john smith", "  Paris", std::string(200, 'x'),
                        std::string(200, 'y'), "19900615", "T", "         1"},
                       shared);
  }

  // Compiles and checks `text` as the computed field `name`, which joins the field table.
  void add_computed(const std::string& name, const std::string& text) {
    CompiledEquation c = compile_equation(context, text);
    EquationCheck k = check_equation(context, c.code);
    ++computed_count;
    context.computed_count = computed_count;
    const auto n = static_cast<std::size_t>(shared.field_count + computed_count);
    shared.field_name[n] = name;
    shared.field_type[n] = static_cast<std::int16_t>(k.type);
    shared.field_length[n] = static_cast<std::int16_t>(k.width);
    shared.field_decimals[n] = static_cast<std::int16_t>(k.decimals);
    computed[static_cast<std::size_t>(computed_count)] = ComputedField{text, c.code};
  }

  Evaluator evaluator() const { return Evaluator(shared, computed, computed_count, settings); }
};

}  // namespace kv::test
