// Test fixture: a shared block with a small field table and the standalone function table.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "expr/expression_context.hpp"
#include "expr/function_table.hpp"

namespace kv::test {

struct FieldSpec {
  const char* name;
  char type;
  int length;
  int decimals;
};

// Fields 1..9; NOTES is a memo field.
inline const std::vector<FieldSpec> sample_fields = {
    {"A", 'N', 5, 0},     {"B", 'N', 8, 2},      {"NAME", 'C', 20, 0},
    {"CITY", 'C', 10, 0}, {"BIG1", 'C', 200, 0}, {"BIG2", 'C', 200, 0},
    {"BORN", 'D', 8, 0},  {"PAID", 'L', 1, 0},   {"NOTES", 'M', 10, 0},
};

inline void set_fields(SharedBlock& shared, const std::vector<FieldSpec>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    shared.field_name[i + 1] = fields[i].name;
    shared.field_type[i + 1] = static_cast<std::int16_t>(fields[i].type);
    shared.field_length[i + 1] = static_cast<std::int16_t>(fields[i].length);
    shared.field_decimals[i + 1] = static_cast<std::int16_t>(fields[i].decimals);
  }
  shared.field_count = static_cast<std::int16_t>(fields.size());
}

struct ExpressionFixture {
  SharedBlock shared;
  ExpressionContext context{shared, 0, Date{1990, 6, 15}};

  explicit ExpressionFixture(const std::vector<FieldSpec>& fields = sample_fields) {
    apply_expression_defaults(shared);
    set_fields(shared, fields);
  }
};

// Bytes of a code as numbers, for readable comparisons.
inline std::vector<int> bytes_of(const std::string& code) {
  std::vector<int> out;
  for (char c : code) out.push_back(static_cast<unsigned char>(c));
  return out;
}

// Concatenates byte groups: numbers and the letters of strings.
inline std::vector<int> code_bytes(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace kv::test
