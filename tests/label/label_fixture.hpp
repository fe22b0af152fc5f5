// A small field table shared by the label tests.
#pragma once

#include <string>

#include "label/label_file.hpp"
#include "platform/shared_block.hpp"

namespace kv::test {

// CUSTOMER: NAME C20, CITY C15, ZIP C5, DUE D8, NOTES M10, AMOUNT N8.2.
inline SharedBlock label_shared_block() {
  SharedBlock s = default_shared_block();
  struct Spec {
    const char* name;
    char type;
    int length, decimals;
  };
  const Spec fields[] = {{"NAME", 'C', 20, 0}, {"CITY", 'C', 15, 0}, {"ZIP", 'C', 5, 0},
                         {"DUE", 'D', 8, 0},   {"NOTES", 'M', 10, 0}, {"AMOUNT", 'N', 8, 2}};
  int n = 0;
  for (const Spec& f : fields) {
    const auto i = static_cast<std::size_t>(++n);
    s.field_name[i] = f.name;
    s.field_type[i] = static_cast<std::int16_t>(f.type);
    s.field_length[i] = static_cast<std::int16_t>(f.length);
    s.field_decimals[i] = static_cast<std::int16_t>(f.decimals);
  }
  s.field_count = static_cast<std::int16_t>(n);
  s.db_drive = "C:";
  s.db_path = "\\";
  s.db_name = "CUSTOMER";
  return s;
}

// The fixture's field table copied into another shared block (the database stays as it was).
inline void use_label_fields(SharedBlock& to) {
  SharedBlock from = label_shared_block();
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

inline LabelItem& item(LabelDefinition& d, int i) { return d.items[static_cast<std::size_t>(i)]; }
inline const LabelItem& item(const LabelDefinition& d, int i) {
  return d.items[static_cast<std::size_t>(i)];
}
inline std::string& line(LabelDefinition& d, int r) { return d.lines[static_cast<std::size_t>(r)]; }

}  // namespace kv::test
