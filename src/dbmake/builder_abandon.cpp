// The database builder's own abandon question and the start state it puts back.
#include "common/screen_kit.hpp"
#include "dbmake/database_builder.hpp"
#include "dbmake/database_files.hpp"

namespace kv::dbmake {

// Keeps a copy of the shared block's database description in the builder and writes it back when
// the run ends unfinished. keep_start_state has to run before the builder changes the block,
// because restore_start_state has no other source. The way back leads through the close_all_files
// hook or leave_unchanged; the copies are not altered by restoring, so a second pass writes the
// same values.
void keep_start_state(const std::shared_ptr<DatabaseBuilder>& builder) {
  DatabaseBuilder& b = *builder;
  SharedBlock& s = b.shared();
  b.old_field_count = s.field_count;
  b.old_record_length = s.record_length;
  b.old_record_count = s.record_count;
  b.old_record_count_32 = s.record_count_32;
  b.old_db_drive = s.db_drive;
  b.old_db_path = s.db_path;
  b.old_db_name = s.db_name;
  b.old_fields = fields_of(s, s.field_count);
  b.origin.fill(0);
  // Row i starts out as old field i: with 3 old fields, origin[1] to origin[3] hold 1 to 3 and the
  // rest stay 0, the mark of an added row.
  for (int i = 1; i <= static_cast<int>(b.old_fields.size()); ++i)
    b.origin[static_cast<std::size_t>(i)] = i;
  s.db_name.clear();
  s.record_count = 0;
  // Every way out passes here: files are closed, and unless the new database was finished the
  // shared block describes the database as it was.
  b.m.close_all_files = [builder] {
    DatabaseBuilder& b = *builder;
    // Data and memo files are closed before the temporaries go, since slot 1 may still hold a
    // half-written one.
    for (int slot : {1, 0}) b.service.close_data_file(slot);
    for (int selector : {1, 0}) b.service.close_memo_file(selector);
    // A run left before its end leaves no half-built new files.
    remove_temporaries(b);
    b.service.release_kept_locks();
    if (b.finished) return;
    restore_start_state(b);
  };
}

void restore_start_state(DatabaseBuilder& b) {
  SharedBlock& s = b.shared();
  s.field_count = static_cast<std::int16_t>(b.old_field_count);
  s.record_length = static_cast<std::int16_t>(b.old_record_length);
  s.record_count = static_cast<std::int16_t>(b.old_record_count);
  s.record_count_32 = b.old_record_count_32;
  s.db_drive = b.old_db_drive;
  s.db_path = b.old_db_path;
  s.db_name = b.old_db_name;
  // Table rows count from 1, old_fields from 0. With 3 old fields, rows 4 to 128 are emptied, so
  // no edited row survives.
  for (std::size_t i = 1; i <= static_cast<std::size_t>(max_rows); ++i) {
    if (i <= b.old_fields.size()) {
      const FieldEntry& f = b.old_fields[i - 1];
      s.field_name[i] = f.name;
      s.field_type[i] = static_cast<std::int16_t>(f.type);
      s.field_length[i] = static_cast<std::int16_t>(f.length);
      s.field_decimals[i] = static_cast<std::int16_t>(f.decimals);
    } else {
      s.field_name[i].clear();
      s.field_type[i] = 0;
      s.field_length[i] = 0;
      s.field_decimals[i] = 0;
    }
  }
  s.dbmake_flag = 1;
}

[[noreturn]] void leave_unchanged(DatabaseBuilder& b) {
  // With this false, the leave hook restores too instead of returning early.
  b.finished = false;
  restore_start_state(b);
  return_to_main_program(b.m);
}

void builder_abandon(DatabaseBuilder& b) {
  Module& m = b.m;
  if (!m.unsaved_changes) leave_unchanged(b);
  const int row = m.row, col = m.col, fg = m.fg, bg = m.bg;
  at(m, 25, 1);
  m.count = 80;
  const std::string saved = save_cells(m);
  set_colours(m, Role::menu_text);
  blank_cells(m);
  say_at(m, 25, 1, Role::hot, "Are you sure you want to lose all changes ");
  at(m, 25, 43);
  // Any answer but "Y" falls through to putting row 25, cursor and colours back.
  if (ask_yes_no(m, "") == "Y") leave_unchanged(b);
  at(m, 25, 1);
  restore_cells(m, saved);
  m.row = row;
  m.col = col;
  m.fg = fg;
  m.bg = bg;
}

}  // namespace kv::dbmake
