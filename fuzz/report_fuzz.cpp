// Fuzz target: arbitrary bytes as a report file, read, written again, re-laid out.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/runtime.hpp"
#include "report/layout_generation.hpp"
#include "report/report_file.hpp"

namespace {

kv::SharedBlock field_table() {
  kv::SharedBlock s;
  const char* names[] = {"NAME", "AMOUNT", "QTY", "DUE", "NOTES", "PAID"};
  const char types[] = {'C', 'N', 'N', 'D', 'M', 'L'};
  for (int i = 1; i <= 6; ++i) {
    s.field_name[static_cast<std::size_t>(i)] = names[i - 1];
    s.field_type[static_cast<std::size_t>(i)] = types[i - 1];
    s.field_length[static_cast<std::size_t>(i)] = 10;
  }
  s.field_count = 6;
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  kv::SharedBlock shared = field_table();
  kv::ReportDefinition r;
  try {
    r = kv::parse_report(bytes, shared);
  } catch (const kv::RuntimeError& e) {
    if (e.code != 62) __builtin_trap();
    return 0;
  }
  // What was accepted is written and read back as the same definition.
  std::string again = kv::serialise_report(r, shared);
  kv::SharedBlock fresh = field_table();
  kv::ReportDefinition back;
  try {
    back = kv::parse_report(again, fresh);
  } catch (const kv::RuntimeError&) {
    __builtin_trap();
  }
  if (!kv::same_definition(back, r)) __builtin_trap();

  // A loaded report is re-laid out from its sections before the editor opens.
  kv::DesignOptions o;
  kv::record_previous_layout(r, o);
  kv::relayout_sections(r, o);
  if (r.line_count < 1 || r.line_count > kv::max_layout_lines) __builtin_trap();
  for (int i = 1; i <= r.field_count_in_report; ++i) {
    const auto& f = r.fields[static_cast<std::size_t>(i)];
    if (f.row < 1 || f.row > kv::max_layout_lines) __builtin_trap();
  }
  return 0;
}
