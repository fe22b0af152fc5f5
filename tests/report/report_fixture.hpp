// A small field table shared by the report tests.
#pragma once

#include <string>

#include "platform/shared_block.hpp"
#include "report/report_definition.hpp"

namespace kv::test {

struct FieldSpec {
  const char* name;
  char type;
  int length;
  int decimals;
};

// NAME C20, AMOUNT N8.2, QTY N5, DUE D8, NOTES M10, PAID L1.
inline SharedBlock report_shared_block() {
  SharedBlock s = default_shared_block();
  const FieldSpec fields[] = {{"NAME", 'C', 20, 0}, {"AMOUNT", 'N', 8, 2}, {"QTY", 'N', 5, 0},
                              {"DUE", 'D', 8, 0},   {"NOTES", 'M', 10, 0}, {"PAID", 'L', 1, 0}};
  int n = 0;
  for (const auto& f : fields) {
    ++n;
    s.field_name[static_cast<std::size_t>(n)] = f.name;
    s.field_type[static_cast<std::size_t>(n)] = static_cast<std::int16_t>(f.type);
    s.field_length[static_cast<std::size_t>(n)] = static_cast<std::int16_t>(f.length);
    s.field_decimals[static_cast<std::size_t>(n)] = static_cast<std::int16_t>(f.decimals);
  }
  s.field_count = static_cast<std::int16_t>(n);
  s.db_drive = "C:";
  s.db_path = "\\";
  s.db_name = "CUSTOMER";
  return s;
}

// The fixture's field table copied into another shared block (the database stays as it was).
inline void use_report_fields(SharedBlock& to) {
  SharedBlock from = report_shared_block();
  to.field_name = from.field_name;
  to.field_type = from.field_type;
  to.field_length = from.field_length;
  to.field_decimals = from.field_decimals;
  to.field_count = from.field_count;
}

// `key` written `n` times.
inline std::string times(int n, const std::string& key) {
  std::string s;
  for (int i = 0; i < n; ++i) s += key;
  return s;
}

inline const std::string& line(const ReportDefinition& r, int i) {
  return r.layout_lines[static_cast<std::size_t>(i)];
}
inline const ReportField& field(const ReportDefinition& r, int i) {
  return r.fields[static_cast<std::size_t>(i)];
}
inline const SectionEntry& sec(const ReportDefinition& r, int s) {
  return r.sections[static_cast<std::size_t>(s)];
}

}  // namespace kv::test
