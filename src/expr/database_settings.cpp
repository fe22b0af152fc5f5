// Record 1 of the database settings file: reading, updating the designers' values, writing.
#include "expr/database_settings.hpp"

#include <cstdio>
#include <filesystem>

#include "platform/runtime.hpp"

namespace kv {
namespace {
// Location numbers of this file's raise sites.
constexpr int settings_resolve_location = 2001;
constexpr int settings_file_location = 2002;

// An empty setting is stored as a blank, so its one-byte slot gets a defined character; "Sum"
// would store 'S'.
char first_or_blank(const std::string& s) { return s.empty() ? ' ' : s[0]; }
}  // namespace

// Works on its own copy of the record, so the caller's string is unchanged. The resize comes first
// because the letters are stored by direct indexing up to offset 88, which needs the full 256
// bytes.
std::string updated_settings_record(const SharedBlock& s, std::string record) {
  record.resize(settings_record_length, '\0');
  RecordFile::put_int16(record, settings_offset::drf_word_1, s.drf_word_1);
  RecordFile::put_int16(record, settings_offset::drf_word_2, s.drf_word_2);
  record[settings_offset::active_form_letter] = first_or_blank(s.active_form_letter);
  record[settings_offset::report_letter] = first_or_blank(s.report_letter);
  record[settings_offset::label_letter] = first_or_blank(s.label_letter);
  record[settings_offset::drf_string_2] = first_or_blank(s.drf_string_2);
  record[settings_offset::drf_string_1] = first_or_blank(s.drf_string_1);
  return record;
}

// Offsets 58, 60 and 84 to 88 are also written by updated_settings_record, so in
// update_database_settings the values set here for them last only until that call.
void fill_new_settings_record(std::string& record, const SharedBlock& shared, const Date& today) {
  record.resize(settings_record_length, '\0');
  // Maps each stored slot to a colour index: slot 1 holds editor_fg and lands at byte 2.
  // Reordering the list changes the file layout.
  static constexpr int order[8] = {colour::menu_fg, colour::editor_fg,  colour::warning_fg,
                                   colour::menu_bg, colour::extra,      colour::prompt_fg,
                                   colour::title,   colour::selection_bg};
  for (int i = 0; i < 8; ++i)
    RecordFile::put_int16(record, 2 * i, shared.colours[static_cast<std::size_t>(order[i])]);
  RecordFile::put_text(record, 16, 40, "");
  RecordFile::put_int16(record, 56, 0);
  RecordFile::put_int16(record, 58, 1);
  RecordFile::put_int16(record, 60, 1);
  RecordFile::put_int16(record, 62, 0);
  // The remainders bound the digits, so 7 March 2024 becomes "03-07-2024", exactly the 10 bytes of
  // each date field.
  char date[16];
  std::snprintf(date, sizeof date, "%02d-%02d-%04d", today.month % 100, today.day % 100,
                today.year % 10000);
  RecordFile::put_text(record, 64, 10, date);
  RecordFile::put_text(record, 74, 10, date);
  RecordFile::put_text(record, 84, 5, "");
  RecordFile::put_int16(record, 99, 1);
}

std::string settings_file_name(const SharedBlock& s) {
  return s.db_drive + s.db_path + s.db_name + ".DRF";
}

bool update_database_settings(Module& m) {
  const std::string name = settings_file_name(m.shared());
  DosNamespace& dos = m.platform.dos;
  std::error_code ec;
  const auto host = dos.resolve(name, settings_resolve_location);
  // Tested before RecordFile is given the name, so the answer describes the disk as it was
  // beforehand.
  const bool missing = !std::filesystem::exists(host, ec);
  if (!missing && !std::filesystem::is_regular_file(host, ec)) return false;
  RecordFile file(dos, name, settings_record_length, settings_file_location);
  std::string record = file.read(1);
  // A database made elsewhere has no settings file yet: it starts as the builder starts one.
  if (missing) fill_new_settings_record(record, m.shared(), m.platform.clock->today());
  // Filling must come before this step, or the new-record defaults would replace the shared
  // letters and numbers.
  file.write(1, updated_settings_record(m.shared(), record));
  file.commit();
  return true;
}

}  // namespace kv
