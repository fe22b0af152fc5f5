// Fuzz target: arbitrary bytes as a form file, read, written again and read back.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "form/form_file.hpp"
#include "platform/runtime.hpp"

namespace {

// The table's slots count from 1 while the arrays count from 0, hence `i - 1`: slot 2 gets AMOUNT,
// type N, length 10. Slot 0 keeps its default.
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

// Checks a parsed form before it is serialised. The 6 must match the field count set in
// `field_table`: numbers above it belong to computed fields, so with `computed_count` 2 an item
// may carry 0 to 8. The page count is checked before the items, because each item's page is
// compared with it.
bool within_limits(const kv::FormDefinition& f) {
  if (f.page_count < 1 || f.page_count > kv::form_page_limit) return false;
  if (f.item_count < 0 || f.item_count > kv::max_form_items) return false;
  if (f.computed_count < 0 || f.computed_count > kv::max_form_computed) return false;
  for (int i = 1; i <= f.item_count; ++i) {
    const kv::FormItem& t = f.items[static_cast<std::size_t>(i)];
    if (t.page < 1 || t.page > f.page_count || t.row < 1 || t.row > kv::form_rows ||
        t.column < 1 || t.column > kv::form_columns || t.length < 1 || t.window < 1 ||
        t.field_number < 0 || t.field_number > 6 + f.computed_count)
      return false;
    // Every cell of the item is reachable without overflow.
    kv::CellPosition last = kv::last_cell(t);
    // A last cell above the item's first row would mean that the position arithmetic had wrapped.
    if (last.row < t.row) return false;
  }
  for (const auto& page : f.page_text)
    for (const auto& row : page)
      if (row.size() > static_cast<std::size_t>(kv::form_columns)) return false;
  return f.records_per_page >= 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const kv::SharedBlock shared = field_table();
  kv::FormDefinition f;
  try {
    f = kv::parse_form(bytes, shared);
  } catch (const kv::RuntimeError& e) {
    // Code 62 is the one accepted refusal. A `RuntimeError` with another code traps, and an
    // exception of another type leaves the function uncaught.
    if (e.code != 62) __builtin_trap();
    return 0;
  }
  if (!within_limits(f)) __builtin_trap();
  // What was accepted is written, read back as the same form, and written as the same bytes.
  const std::string again = kv::serialise_form(f, shared);
  kv::FormDefinition back;
  try {
    back = kv::parse_form(again, shared);
  } catch (const kv::RuntimeError&) {
    __builtin_trap();
  }
  if (!(back == f)) __builtin_trap();
  if (kv::serialise_form(back, shared) != again) __builtin_trap();
  return 0;
}
