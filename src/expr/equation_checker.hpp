// The equation checker: runs a compiled equation once on sample values for its width.
#pragma once

#include <string>
#include <string_view>

#include "expr/expression_context.hpp"

namespace kv {

namespace check_err {
inline constexpr int none = 0, empty = 1, illegal_op = 2, type_mismatch = 3;
inline constexpr int stack_overflow = 4, stack_empty = 5, illegal_arguments = 6;
inline constexpr int bad_field = 7, extra_operands = 9;
}  // namespace check_err

struct EquationCheck {
  int check_error = 0;
  int type = 0;  // 'C', 'N', 'D', 'L'
  int width = 0;
  int decimals = 0;
};

// Beyond the sample rules: a truncated item or a function whose class does not supply the
// arguments its rule reads is an illegal op code (2); a field reference with a database byte
// other than 0 or a number outside 1..148 is a bad field fetch (7); a memo field, which no
// equation can use, is a type mismatch (3).
EquationCheck check_equation(const ExpressionContext& context, std::string_view code);
// The message after "Error : "; empty for 0 and 1.
std::string check_error_message(int check_error);

}  // namespace kv
