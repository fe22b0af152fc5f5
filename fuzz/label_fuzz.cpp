// Fuzz target: arbitrary bytes as a label file, read, bound, and written again byte for byte.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "label/label_file.hpp"
#include "platform/runtime.hpp"

namespace {

kv::SharedBlock field_table() {
  kv::SharedBlock s;
  const char* names[] = {"NAME", "CITY", "ZIP", "DUE", "NOTES", "AMOUNT"};
  const char types[] = {'C', 'C', 'C', 'D', 'M', 'N'};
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
  kv::LabelDefinition d;
  try {
    d = kv::parse_label(bytes);
  } catch (const kv::RuntimeError& e) {
    if (e.code != 62) __builtin_trap();
    return 0;
  }
  // What was accepted is written, read back as the same definition, and written again to the
  // same bytes.
  const std::string once = kv::serialise_label(d);
  kv::LabelDefinition back;
  try {
    back = kv::parse_label(once);
  } catch (const kv::RuntimeError&) {
    __builtin_trap();
  }
  if (!(back == d) || kv::serialise_label(back) != once) __builtin_trap();

  // Bound to a field table and named from it, as the designer saves it.
  kv::SharedBlock shared = field_table();
  kv::bind_label_fields(back, shared);
  for (int i = 1; i <= back.item_count; ++i) {
    const kv::LabelItem& it = back.items[static_cast<std::size_t>(i)];
    if (it.field_number < 0 || it.field_number > shared.field_count + back.computed_count)
      __builtin_trap();
    if (it.row < 1 || it.row > back.height || it.column < 1 || it.column > back.width)
      __builtin_trap();
  }
  kv::name_label_fields(back, shared);
  const std::string named = kv::serialise_label(back);
  kv::LabelDefinition again = kv::parse_label(named);
  if (kv::serialise_label(again) != named) __builtin_trap();
  return 0;
}
