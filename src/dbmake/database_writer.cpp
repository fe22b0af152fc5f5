// A new database from a finished field list: the descriptor block handed to the service, the
// memo file when there is a memo field, and record 1 of the settings file.
#include <filesystem>
#include <system_error>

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
  const std::string dir = s.db_drive + s.db_path;
  const std::string base = dir + s.db_name;
  // Both files are made under a temporary name and renamed into place once both are complete:
  // a failure leaves no data file without its memo file, and an old file of the name whole.
  const std::string temporary = dir + temporary_name_in(b, dir, s.db_name);
  const bool memo = has_memo(fields);
  b.temporaries = {temporary + ".DBF"};
  if (memo) b.temporaries.push_back(temporary + ".DBT");
  create_data_file(b, 0, temporary + ".DBF", fields);
  if (memo) essential_call(b, [&] { return b.service.create_memo_file(temporary + ".DBT"); });
  std::error_code ec;
  const bool overwrites = std::filesystem::exists(b.m.platform.dos.resolve(base + ".DBF"), ec);
  if (memo) replace_file(b, temporary + ".DBT", base + ".DBT");
  replace_file(b, temporary + ".DBF", base + ".DBF");
  b.temporaries.clear();
  if (!memo && overwrites) remove_file(b, base + ".DBT", true);  // the overwritten one's memos
  store_fields(s, fields);
  s.record_count = 0;
  s.record_count_32 = 0;
  s.index_count = 0;
  b.finished = true;
  write_settings_record(b.m.platform.dos, base + ".DRF", s, b.m.platform.clock->today());
}

}  // namespace kv::dbmake
