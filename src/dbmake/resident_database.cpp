// What the main program leaves loaded for the builder: the current database open in the
// service's slot 0 with its buffers, and its description for the service's error prompt.
#include "dbmake/resident_database.hpp"

#include <algorithm>

#include "dbmake/field_rules.hpp"
#include "dbmake/field_table.hpp"

namespace kv::dbmake {

namespace {
constexpr std::size_t memo_block_bytes = 65520;
}

std::string database_description(std::string_view label, const std::vector<std::string>& files) {
  std::string d(label.substr(0, 10));
  d.resize(10, ' ');
  d += static_cast<char>(files.size());
  d += ' ';  // position 12: file k's start and length sit at positions 2k + 11 and 2k + 12
  std::size_t start = 13 + 2 * files.size();
  for (const auto& f : files) {
    d += static_cast<char>(start);
    d += static_cast<char>(f.size());
    start += f.size();
  }
  for (const auto& f : files) d += f;
  return d;
}

void open_current_database(Platform& p, db::DatabaseService& service) {
  SharedBlock& s = p.shared;
  // Segments that came with the shared block name blocks of an earlier process: one of them
  // may by chance name a block of ours, and a memo read through it would overwrite that block.
  s.record_segment.fill(0);
  s.field_list_segment.fill(0);
  s.index_segment.fill(0);
  s.memo_segment = 0;
  if (s.module_request == 0 || s.db_name.empty()) return;
  const std::string base = s.db_drive + s.db_path + s.db_name;
  if (service.open_data_file(0, base + ".DBF") != db::result::ok) return;
  db::DbfTable* table = service.table(0);
  const std::uint32_t count = table->record_count();
  s.record_count_32 = static_cast<std::int32_t>(count);
  s.record_count = static_cast<std::int16_t>(static_cast<std::uint16_t>(std::min<std::uint32_t>(count, 0xFFFF)));
  s.record_segment[0] = p.memory.alloc_block(static_cast<std::size_t>(std::max(1, table->data_length())));
  s.field_list_segment[0] = p.memory.alloc_block(14 * table->fields().size());
  service.set_record_block(0, s.record_segment[0]);
  const bool memo = has_memo(fields_of(s, s.field_count));
  // FoxPro keeps its memos in ".FPT".
  const std::string memo_ext = dbf::memo_extension(table->dialect());
  if (memo && service.open_memo_file(0, base + memo_ext) == db::result::ok) {
    if (s.memo_segment == 0) s.memo_segment = p.memory.alloc_block(memo_block_bytes);
    service.set_memo_block(0, s.memo_segment);
  }
  if (s.database_description[1].empty())
    s.database_description[1] =
        database_description(s.db_name, {s.db_name + ".DBF", s.db_name + memo_ext});
}

}  // namespace kv::dbmake
