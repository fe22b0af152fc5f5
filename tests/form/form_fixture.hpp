// A small field table shared by the form tests.
#pragma once

#include <string>

#include "platform/shared_block.hpp"
#include "support/temp_drive.hpp"

namespace kv::test {

// NAME C20, AMOUNT N8.2, QTY N5, DUE D8, NOTES M10, PAID L1; database C:\CUSTOMER.
inline SharedBlock form_shared_block() {
  SharedBlock s = default_shared_block();
  struct Spec {
    const char* name;
    char type;
    int length, decimals;
  };
  const Spec fields[] = {{"NAME", 'C', 20, 0}, {"AMOUNT", 'N', 8, 2}, {"QTY", 'N', 5, 0},
                         {"DUE", 'D', 8, 0},   {"NOTES", 'M', 10, 0}, {"PAID", 'L', 1, 0}};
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

inline std::string hex(std::string_view bytes) { return hex_bytes(bytes); }

}  // namespace kv::test
