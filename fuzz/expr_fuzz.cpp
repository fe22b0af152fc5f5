// Fuzz target: any text compiles to a code or an error, and any code checks without harm.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "expr/equation_checker.hpp"
#include "expr/equation_parser.hpp"
#include "expr/function_table.hpp"

namespace {

kv::SharedBlock make_shared_block() {
  kv::SharedBlock shared;
  kv::apply_expression_defaults(shared);
  // Small limits so that the fuzzer reaches them.
  shared.operator_stack_limit = 12;
  shared.value_stack_limit = 10;
  const char* names[] = {"A", "B", "NAME", "BORN", "PAID", "NOTES", "X_1"};
  const char types[] = {'N', 'N', 'C', 'D', 'L', 'M', 'C'};
  for (int i = 0; i < 7; ++i) {
    shared.field_name[i + 1] = names[i];
    shared.field_type[i + 1] = types[i];
    shared.field_length[i + 1] = static_cast<std::int16_t>(i == 2 ? 200 : 8);
    shared.field_decimals[i + 1] = static_cast<std::int16_t>(i == 1 ? 2 : 0);
  }
  shared.field_count = 6;
  return shared;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const kv::SharedBlock shared = make_shared_block();
  const kv::ExpressionContext context{shared, 1, kv::Date{1990, 6, 15}};
  // A heap copy of exactly `size` bytes, so that any read past the end is caught.
  const std::string text(reinterpret_cast<const char*>(data), size);
  kv::CompiledEquation compiled = kv::compile_equation(context, text);
  if (compiled.parse_error == 0) {
    kv::EquationCheck check = kv::check_equation(context, compiled.code);
    if (check.check_error == 0 && check.width < 0) __builtin_trap();
  }
  // The same bytes taken as a compiled equation.
  const std::string code = text;
  kv::check_equation(context, code);
  (void)kv::parse_error_message(compiled.parse_error);
  return 0;
}
