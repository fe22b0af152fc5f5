// A field list as the builder hands it on: rows of name, type, length, decimals and origin.
#include "dbmake/field_table.hpp"

#include <algorithm>

#include "dbmake/field_rules.hpp"

namespace kv::dbmake {

// Moves a field list between a vector of rows and the shared block's parallel arrays, which count
// from 1, and packs it into descriptor bytes. reconfigure_database stores the new list with
// store_fields, sizes the record block with total_length and lets has_memo decide on memo files.
// Origins are lost on the way through the shared block.
std::vector<FieldEntry> fields_of(const SharedBlock& shared, int count) {
  std::vector<FieldEntry> out;
  for (int i = 1; i <= count && i <= max_table_fields; ++i) {
    auto u = static_cast<std::size_t>(i);
    out.push_back({shared.field_name[u], shared.field_type[u], shared.field_length[u],
                   shared.field_decimals[u], 0});
  }
  return out;
}

void store_fields(SharedBlock& shared, const std::vector<FieldEntry>& fields) {
  std::size_t i = 1;
  for (const auto& f : fields) {
    // Rows beyond max_table_fields are not stored.
    if (i > static_cast<std::size_t>(max_table_fields)) break;
    shared.field_name[i] = f.name;
    shared.field_type[i] = static_cast<std::int16_t>(f.type);
    shared.field_length[i] = static_cast<std::int16_t>(f.length);
    shared.field_decimals[i] = static_cast<std::int16_t>(f.decimals);
    ++i;
  }
  // i stands one past the last stored row: three rows leave it at 4, and an empty list gives 0.
  shared.field_count = static_cast<std::int16_t>(i - 1);
  shared.record_length = static_cast<std::int16_t>(total_length(fields));
}

int total_length(const std::vector<FieldEntry>& fields) {
  int sum = 0;
  for (const auto& f : fields) sum += f.length;
  return sum;
}

bool has_memo(const std::vector<FieldEntry>& fields) {
  return std::any_of(fields.begin(), fields.end(),
                     [](const FieldEntry& f) { return f.type == type_memo; });
}

std::string descriptor_block(const std::vector<FieldEntry>& fields) {
  std::string block;
  block.reserve(fields.size() * 14);
  for (const auto& f : fields) {
    std::string name = f.name.substr(0, max_name_length);
    // With at most 10 characters kept, at least one zero byte always follows; "CITY" gets seven.
    name.resize(11, '\0');
    block += name;
    block += static_cast<char>(f.type);
    block += static_cast<char>(static_cast<unsigned char>(f.length));
    // Other types get 0 here, whatever decimals the row holds.
    block += static_cast<char>(static_cast<unsigned char>(f.type == type_numeric ? f.decimals : 0));
  }
  return block;
}

}  // namespace kv::dbmake
