// Benchmark: compile and check a 245-character equation over 20 fields with 10 function calls.
#include <benchmark/benchmark.h>

#include <string>

#include "expr/equation_checker.hpp"
#include "expr/equation_parser.hpp"
#include "expr/function_table.hpp"

namespace {

// Times two calls in a row: compiling one long equation, then checking the code the compiler
// returned. The field table and the context are built once, ahead of the timed loop, so their cost
// stays out of the figure. The equation uses each of the table's 20 fields once, so a name changed
// in one must be changed in the other.
constexpr const char* equation =
    "IIF(PAID,TRIM(FIRST)+' '+TRIM(LAST),UPPER(COMPANY))+SUBSTR(ADDRESS,1,20)+"
    "STR(BALANCE+CREDIT*1.5-TAX/2,12,2)+LEFT(CITY,10)+', '+STATE+' '+ZIP+DTOC(SINCE+30)+"
    "RIGHT(PHONE,8)+' '+EMAIL+STR(QTY*PRICE-DISCOUNT+SHIPPING+HANDLING,10)+' / '+REGION+'....'";

kv::SharedBlock bench_block() {
  kv::SharedBlock shared;
  kv::apply_expression_defaults(shared);
  struct F {
    const char* name;
    char type;
    int length;
  } fields[] = {{"PAID", 'L', 1},     {"FIRST", 'C', 15},    {"LAST", 'C', 20},
                {"COMPANY", 'C', 30}, {"ADDRESS", 'C', 30},  {"BALANCE", 'N', 10},
                {"CREDIT", 'N', 8},   {"TAX", 'N', 6},       {"CITY", 'C', 16},
                {"STATE", 'C', 2},    {"ZIP", 'C', 10},      {"SINCE", 'D', 8},
                {"PHONE", 'C', 14},   {"EMAIL", 'C', 40},    {"QTY", 'N', 5},
                {"PRICE", 'N', 9},    {"DISCOUNT", 'N', 6},  {"SHIPPING", 'N', 6},
                {"HANDLING", 'N', 6}, {"REGION", 'C', 4}};
  for (int i = 0; i < 20; ++i) {
    // Field slots count from 1: fields[0], PAID, goes to slot 1 and fields[19], REGION, to slot
    // 20, which matches the field_count set below.
    auto n = static_cast<std::size_t>(i + 1);
    shared.field_name[n] = fields[i].name;
    shared.field_type[n] = static_cast<std::int16_t>(fields[i].type);
    shared.field_length[n] = static_cast<std::int16_t>(fields[i].length);
    shared.field_decimals[n] = static_cast<std::int16_t>(fields[i].type == 'N' ? 2 : 0);
  }
  shared.field_count = 20;
  return shared;
}

void compile_and_check(benchmark::State& state) {
  const kv::SharedBlock shared = bench_block();
  const kv::ExpressionContext context{shared, 0, kv::Date{1990, 6, 15}};
  const std::string text = equation;
  // An edit that alters the length ends the benchmark with an error, so no time is reported for a
  // different amount of work.
  if (text.size() != 245) state.SkipWithError("the equation must be 245 characters");
  for (auto _ : state) {
    kv::CompiledEquation compiled = kv::compile_equation(context, text);
    kv::EquationCheck check = kv::check_equation(context, compiled.code);
    if (compiled.parse_error != 0 || check.check_error != 0) state.SkipWithError("equation fails");
    benchmark::DoNotOptimize(check);
  }
}
BENCHMARK(compile_and_check)->Unit(benchmark::kMicrosecond);

}  // namespace
