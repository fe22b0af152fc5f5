// The function table of the expression language: numbering, classes and their arity and types.
#pragma once

#include <string_view>

#include "platform/shared_block.hpp"

namespace kv {

inline constexpr int function_count = 60;
// Numbers the parser rewrites by argument count, and the classes the variants are tested as.
inline constexpr int substr_number = 10, substr_3_number = 11;
inline constexpr int str_number = 44, str_2_number = 45, str_3_number = 46;
inline constexpr int substr_3_class = 16, str_3_class = 17, str_2_class = 18;

// A class: its argument types left to right ('X' any operand type) and its result ('S' the
// type of the argument; for class 23 the type of the two alternatives).
struct FunctionClass {
  int arity = 0;      // values the call takes from the stack
  int min_args = 0;   // fewer counted arguments is parser error 13
  int net = 0;        // change of the operand count when the call is emitted
  char args[4] = {};
  char result = 0;
};

// Classes 0 to 25; nullptr for any other number.
const FunctionClass* function_class(int cls);

// The standalone table, in number order: "ASC(,AT(,LEN(,...".
std::string_view default_function_names();
std::string_view default_function_classes();
inline constexpr int default_operator_stack_limit = 100;
inline constexpr int default_value_stack_limit = 100;

// Fills function_names, function_classes and the two stack limits when the main program left
// them empty (zero), and the month and day names when all of them are empty.
void apply_expression_defaults(SharedBlock& shared);

// Class of function `number` in a class string (character code minus 64), -1 when the string
// has no entry for it.
int class_of_function(std::string_view classes, int number);

// Number (1-based position) of the entry of `names` equal to `entry` ("ABS("), 0 when none.
int find_function(std::string_view names, std::string_view entry);

}  // namespace kv
