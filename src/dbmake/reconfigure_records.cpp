// Reconfiguring the current database: the warning, the new database in slot 1, every record
// converted into it, and the new files put in place of the old ones.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "common/screen_kit.hpp"
#include "dbmake/database_builder.hpp"
#include "dbmake/database_files.hpp"
#include "dbmake/locations.hpp"
#include "dbmake/record_conversion.hpp"
#include "dbmake/service_calls.hpp"
#include "dbmake/settings_record.hpp"
#include "dbservice/db_error.hpp"
#include "dbservice/file_handle.hpp"
#include "platform/runtime.hpp"

namespace kv::dbmake {

namespace {

// Memo texts of dBASE III fit one 64 KB segment.
constexpr std::size_t memo_block_bytes = 65520;

void warning_check(DatabaseBuilder& b, const std::vector<FieldEntry>& fields) {
  Module& m = b.m;
  const StructureChanges changes = structure_changes(b.old_fields, fields);
  if (!changes.any()) return;
  Video v = m.video();
  show_cursor(v, false);
  new_screen(m, "W a r n i n g");
  say_at(m, 24, 1, Role::prompt, "Warning: Data in truncated or converted fields may be lost!");
  at(m, 25, 1);
  legend(m, "F10", "Continue   ");
  legend(m, "ESC", "Abort");
  int row = 3;
  for (const std::string& line : warning_lines(changes, b.old_fields, fields)) {
    if (row > 20) break;
    say_at(m, row++, 1, Role::hot, line);
  }
  for (;;) {
    read_key_string(m);
    if (last_key_is(m, key_role::f1 + 9)) return;
    if (m.last_key == key_esc || last_key_is(m, key_role::quit)) {
      m.unsaved_changes = false;
      leave_unchanged(b);
    }
    beep(m);
  }
}

enum class OldMemo { read, past_end, no_number };

// The old memo of `reference` into the memo block. A reference past the end of the old memo
// file, or one that is no number (another program left it so), is no fault a retry can mend:
// the record is copied with the memo left empty.
OldMemo read_old_memo(DatabaseBuilder& b, const std::string& reference) {
  OldMemo how = OldMemo::read;
  essential_call(b, [&] {
    const int code = b.service.read_memo(0, reference);
    const int detail = b.service.detail_code();
    how = code != db::result::memo_error    ? OldMemo::read
          : detail == db::detail::memo_past_end ? OldMemo::past_end
          : detail == db::detail::bad_memo_reference ? OldMemo::no_number
                                                     : OldMemo::read;
    return how == OldMemo::read ? code : db::result::ok;
  });
  return how;
}

// After the copy: the fields some of whose values could not be taken over, and how many.
void show_lost_values(DatabaseBuilder& b, const std::vector<FieldEntry>& fields,
                      const std::vector<long>& lost, const std::vector<long>& no_number) {
  Module& m = b.m;
  new_screen(m, "W a r n i n g");
  int row = 3;
  for (std::size_t j = 0; j < fields.size() && row <= 20; ++j) {
    if (lost[j] > 0)
      say_at(m, row++, 1, Role::hot,
             fields[j].name + ":" + number_text(lost[j]) +
                 (fields[j].type == type_memo ? " memo(s) past the end of the memo file: left empty"
                                              : " value(s) that are no date: left empty"));
    if (no_number[j] > 0 && row <= 20)
      say_at(m, row++, 1, Role::hot,
             fields[j].name + ":" + number_text(no_number[j]) +
                 " memo reference(s) that are no number: left empty");
  }
  at(m, 25, 1);
  press_enter(m);
}

bool host_exists(DatabaseBuilder& b, const std::string& dos_name) {
  std::error_code ec;
  return std::filesystem::exists(b.m.platform.dos.resolve(dos_name), ec);
}

// Record r of slot 0 into its record block, whatever the record count.
int read_old_record(DatabaseBuilder& b, std::uint32_t r) { return b.service.read_record(0, r); }

std::uint16_t record_count_16(std::uint32_t count) {
  return static_cast<std::uint16_t>(count > 0xFFFF ? 0xFFFF : count);
}

// The new data file as a reader finds it: every record there. Every write was checked as it was
// made; this is the last look before the file takes the old one's place.
void check_new_data_file(DatabaseBuilder& b, const std::string& dos_name, std::uint32_t count) {
  std::uint32_t found = 0;
  try {
    found = db::DbfTable::open(b.m.platform.dos.resolve(dos_name)).record_count();
  } catch (const db::DbError&) {
    raise_error(err::device_io, loc::check_new_file);
  }
  if (found != count) raise_error(err::device_io, loc::check_new_file);
}

}  // namespace

std::string temporary_name_for(const std::string& db_name) {
  return db_name == temporary_name ? std::string("X_KV_Y") : std::string(temporary_name);
}

void reconfigure_database(DatabaseBuilder& b, const std::vector<FieldEntry>& fields) {
  Module& m = b.m;
  SharedBlock& s = b.shared();
  MemoryBlocks& memory = m.platform.memory;
  const std::uint32_t count = b.old_record_count_32 > 0
                                  ? static_cast<std::uint32_t>(b.old_record_count_32)
                                  : static_cast<std::uint16_t>(b.old_record_count);
  if (count > 0) warning_check(b, fields);

  const bool old_memo = has_memo(b.old_fields);
  const bool new_memo = has_memo(fields);
  const bool in_place = b.mode == BuildMode::in_place;
  if (in_place) {
    b.target_drive = b.old_db_drive;
    b.target_path = b.old_db_path;
    b.target_name = b.old_db_name;
  }
  // The new files are written under a temporary name beside their place and renamed into it
  // once complete: an old target (the current database in place, a database the user agreed
  // to overwrite in a copy) stays whole until then, and a failure leaves no half database.
  const std::string dir = b.target_drive + b.target_path;
  const std::string final_base = dir + b.target_name;
  const std::string target =
      dir + (in_place ? in_place_temporary_name(b) : temporary_name_in(b, dir, b.old_db_name));
  const std::string old_base = b.old_db_drive + b.old_db_path + b.old_db_name;
  b.temporaries = {target + ".DBF"};
  if (new_memo) b.temporaries.push_back(target + ".DBT");
  bool memo_copied = false;

  // The new database in slot 1.
  create_data_file(b, 1, target + ".DBF", fields);
  essential_call(b, [&] { return b.service.open_data_file(1, target + ".DBF"); });
  // Nobody else has the new file: its records go out in large writes, the count at the close.
  try {
    b.service.table(1)->begin_appends();
  } catch (const db::DbError&) {
  }
  release_block(b, s.field_list_segment[1]);
  s.field_list_segment[1] = allocate_block(b, 14 * fields.size());
  release_block(b, s.record_segment[1]);
  s.record_segment[1] = allocate_block(b, static_cast<std::size_t>(std::max(1, total_length(fields))));
  essential_call(b, [&] { return b.service.set_record_block(1, s.record_segment[1]); });
  if (new_memo) {
    remove_file(b, target + ".DBT", true);
    // In place, the new memo file starts as a copy of the old one: the old data file's
    // references stay good in it, so the memo file can take the old name before the data file,
    // and the memos of kept memo fields are already in it under their old references.
    if (in_place && old_memo) {
      std::error_code ec;
      const auto from = m.platform.dos.resolve(old_base + ".DBT");
      if (std::filesystem::exists(from, ec)) {
        try {
          db::copy_whole_file(from, m.platform.dos.resolve(target + ".DBT"));
        } catch (const db::DbError& e) {
          raise_error(e.detail, loc::copy_memo_file);
        }
        memo_copied = true;
      }
    }
    if (!memo_copied) essential_call(b, [&] { return b.service.create_memo_file(target + ".DBT"); });
    essential_call(b, [&] { return b.service.open_memo_file(1, target + ".DBT"); });
  }

  store_fields(s, fields);

  // The records.
  RecordConverter converter(b.old_fields, fields, s.date_separator, m.platform.clock->today().year);
  const auto old_length = static_cast<std::size_t>(converter.old_record_length());
  if (count > 0 && (s.record_segment[0] == 0 || memory.size(s.record_segment[0]) < old_length)) {
    release_block(b, s.record_segment[0]);
    s.record_segment[0] = allocate_block(b, std::max<std::size_t>(1, old_length));
    essential_call(b, [&] { return b.service.set_record_block(0, s.record_segment[0]); });
  }
  if (new_memo && old_memo && !memo_copied && s.memo_segment == 0) s.memo_segment = allocate_block(b, memo_block_bytes);
  new_screen(m, "R e c o n f i g u r i n g   R e c o r d s");
  say_at(m, 6, 1, Role::menu_text, "Records processed:  ");
  std::vector<std::string> values;
  std::string record;
  const int append_op = s.module_request == 2 ? db::op::append_record_2 : db::op::append_record;
  std::vector<long> lost(fields.size(), 0);  // per new field: memos past the end, no dates
  std::vector<long> no_number(fields.size(), 0);  // per memo field: references that are no number
  for (std::uint32_t r = 1; r <= count; ++r) {
    // A deleted record stays deleted in the new database.
    int read_result = db::result::ok;
    essential_call(b, [&] { return read_result = read_old_record(b, r); });
    const bool deleted = read_result == db::result::ok_deleted;
    const std::string_view old_record(
        reinterpret_cast<const char*>(memory.data(s.record_segment[0], 0, old_length)), old_length);
    // Without memos to copy the record converts in one pass, straight from the old record.
    const bool copy_memos = new_memo && !memo_copied;
    if (copy_memos) {
      converter.new_values(old_record, values);
      for (std::size_t j = 0; j < fields.size(); ++j) {
        if (fields[j].type != type_memo || trim_right(trim_left(values[j])).empty()) continue;
        essential_call(b, [&] { return b.service.set_memo_block(0, s.memo_segment); });
        if (const OldMemo how = read_old_memo(b, values[j]); how != OldMemo::read) {
          values[j].assign(10, ' ');
          ++(how == OldMemo::past_end ? lost : no_number)[j];
          continue;
        }
        essential_call(b, [&] { return b.service.set_memo_block(1, s.memo_segment); });
        std::string reference;
        essential_call(b, [&] { return b.service.write_memo(1, reference); });
        values[j] = reference;
        essential_call(b, [&] { return b.service.set_memo_block(0, s.memo_segment); });
      }
    }
    say_at(m, 6, 20, Role::hot, number_text(static_cast<long>(r)));
    if ((r & 1023) == 0) m.platform.console->present(m.platform.screen);
    if (copy_memos) converter.build_record(values, record);
    else converter.convert(old_record, record);
    converter.count_lost_dates(old_record, record, lost);
    memory.copy_to_block(s.record_segment[1], 0, record);
    const auto number = static_cast<std::uint16_t>(r);
    essential_call(b, [&] { return b.service.append_record(1, number, append_op, deleted); });
  }

  // Closing.
  for (int i = 1; i <= s.index_count && i <= 5; ++i) {
    service_call(b, [&] { return b.service.close_index(i - 1); });
    release_block(b, s.index_segment[static_cast<std::size_t>(i)]);
  }
  for (int slot : {0, 1}) {
    // Closing slot 1 completes the new file; slot 0 was only read.
    if (slot == 1) essential_call(b, [&] { return b.service.close_data_file(slot); });
    else service_call(b, [&] { return b.service.close_data_file(slot); });
    release_block(b, s.record_segment[static_cast<std::size_t>(slot)]);
    release_block(b, s.field_list_segment[static_cast<std::size_t>(slot)]);
  }
  if (new_memo) essential_call(b, [&] { return b.service.close_memo_file(1); });
  if (old_memo) service_call(b, [&] { return b.service.close_memo_file(0); });

  check_new_data_file(b, target + ".DBF", count);

  // The new files are complete before anything old goes, and each takes its name in one
  // rename. The memo file goes first (in place the old data file reads its copy as well as the
  // old one); the data file's rename is the moment the new database is there. A memo file of
  // what was replaced belongs to no data file any more.
  if (new_memo) replace_file(b, target + ".DBT", final_base + ".DBT");
  const bool replaced_a_database = host_exists(b, final_base + ".DBF");
  replace_file(b, target + ".DBF", final_base + ".DBF");
  b.temporaries.clear();
  b.finished = true;
  b.service.release_kept_locks();  // the new database is in place
  if (!new_memo && (in_place ? old_memo : replaced_a_database)) remove_file(b, final_base + ".DBT", false);

  s.db_drive = in_place ? b.old_db_drive : b.target_drive;
  s.db_path = in_place ? b.old_db_path : b.target_path;
  s.db_name = in_place ? b.old_db_name : b.target_name;
  s.index_count = 0;
  s.record_count = static_cast<std::int16_t>(record_count_16(count));
  s.record_count_32 = static_cast<std::int32_t>(count);
  s.dbmake_flag = 0;
  b.finished = true;
  if (!in_place)
    write_settings_record(m.platform.dos, final_base + ".DRF", s, m.platform.clock->today());
  const auto some = [](const std::vector<long>& v) { return std::any_of(v.begin(), v.end(), [](long n) { return n > 0; }); };
  if (some(lost) || some(no_number)) show_lost_values(b, fields, lost, no_number);
}

}  // namespace kv::dbmake
