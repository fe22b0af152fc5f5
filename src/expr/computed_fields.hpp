// Computed fields: named equations appended to the field table after the database fields.
#pragma once

#include <array>
#include <string>

#include "common/module.hpp"
#include "expr/help_lists.hpp"

namespace kv {

inline constexpr int max_computed_fields = 20;
inline constexpr int max_equation_length = 245;

// Entry i's name, type, length and decimals live in the field table at field_count + i.
struct ComputedField {
  std::string equation;
  std::string code;  // the compiled equation; empty when there is no equation
};

struct ComputedFields {
  std::array<ComputedField, max_computed_fields + 1> entry{};  // 1..20
  int count = 0;  // position of the last entry that has a name
};

// The position of the last named entry in the field table.
int count_computed_fields(const SharedBlock& shared);

// The editor screen. Returns when every computed field compiles and checks and the user left
// with F10 or Esc; `fields.count` is then the number of entries.
void edit_computed_fields(Module& m, ComputedFields& fields, HelpListPositions& help);

}  // namespace kv
