// The equation parser: equation text to the compiled postfix byte code and its result type.
#pragma once

#include <string>
#include <string_view>

#include "expr/expression_context.hpp"

namespace kv {

// Item and operator bytes of a compiled equation.
namespace op {
inline constexpr unsigned char logical_or = 64, logical_and = 80, logical_not = 96;
inline constexpr unsigned char greater = 112, less = 113, equal = 114, not_equal = 115;
inline constexpr unsigned char greater_equal = 116, less_equal = 117, contained_in = 118;
inline constexpr unsigned char add = 144, subtract = 145, multiply = 160, divide = 161;
inline constexpr unsigned char negate = 176, power = 192, call = 208;
inline constexpr unsigned char false_value = 240, true_value = 241, string_constant = 242;
inline constexpr unsigned char number_constant = 243, date_constant = 244, field_reference = 245;
}  // namespace op

// Parser error codes; the rest have only messages.
namespace parse_err {
inline constexpr int none = 0, empty = 1, stack_full = 2, missing_operand = 3;
inline constexpr int unbalanced = 4, no_operand = 7, number_overflow = 8, invalid_number = 9;
inline constexpr int too_few_operands = 10, type_mismatch = 11, extra_operands = 12;
inline constexpr int argument_count = 13, nesting = 14;
}  // namespace parse_err

struct CompiledEquation {
  std::string code;     // incomplete after an error: never to be stored then
  int result_type = 0;  // 'C', 'N', 'D', 'L' (or 'M' for a lone memo field)
  int parse_error = 0;
};

CompiledEquation compile_equation(const ExpressionContext& context, std::string_view text);
// The message after "Error : "; empty for 0 and 1.
std::string parse_error_message(int parse_error);

}  // namespace kv
