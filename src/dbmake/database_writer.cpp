// A new database from a finished field list: the descriptor block handed to the service, the
// memo file when there is a memo field, and record 1 of the settings file.
#include "common/screen_kit.hpp"
#include "dbmake/database_builder.hpp"
#include "dbmake/database_files.hpp"
#include "dbmake/service_calls.hpp"
#include "dbmake/settings_record.hpp"

namespace kv::dbmake {

void close_current_database(DatabaseBuilder& b) {
  SharedBlock& s = b.shared();
  for (int i = 1; i <= s.index_count && i <= 5; ++i) {
    service_call(b, [&] { return b.service.close_index(i - 1); });
    release_block(b, s.index_segment[static_cast<std::size_t>(i)]);
  }
  service_call(b, [&] { return b.service.close_data_file(0); });
  release_block(b, s.record_segment[0]);
  release_block(b, s.field_list_segment[0]);
}

void create_data_file(DatabaseBuilder& b, int slot, const std::string& dbf_name,
                      const std::vector<FieldEntry>& fields) {
  const std::string block = descriptor_block(fields);
  std::uint16_t segment = allocate_block(b, block.size());
  b.m.platform.memory.copy_to_block(segment, 0, block);
  b.shared().field_count = static_cast<std::int16_t>(fields.size());
  essential_call(b, [&] {
    return b.service.create_data_file(slot, dbf_name, segment, static_cast<int>(fields.size()));
  });
  release_block(b, segment);
}

void create_new_database(DatabaseBuilder& b, const std::vector<FieldEntry>& fields) {
  if (fields.empty()) return;
  SharedBlock& s = b.shared();
  close_current_database(b);
  const std::string base = s.db_drive + s.db_path + s.db_name;
  create_data_file(b, 0, base + ".DBF", fields);
  if (has_memo(fields)) essential_call(b, [&] { return b.service.create_memo_file(base + ".DBT"); });
  store_fields(s, fields);
  s.record_count = 0;
  s.record_count_32 = 0;
  s.index_count = 0;
  b.finished = true;
  write_settings_record(b.m.platform.dos, base + ".DRF", s, b.m.platform.clock->today());
}

}  // namespace kv::dbmake
