// Record 1 of the database settings file: reading, updating the designers' values, writing.
#include "expr/database_settings.hpp"

#include <filesystem>

#include "platform/runtime.hpp"

namespace kv {
namespace {
// Location numbers of this file's raise sites.
constexpr int settings_resolve_location = 2001;
constexpr int settings_file_location = 2002;

char first_or_blank(const std::string& s) { return s.empty() ? ' ' : s[0]; }
}  // namespace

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

std::string settings_file_name(const SharedBlock& s) {
  return s.db_drive + s.db_path + s.db_name + ".DRF";
}

bool update_database_settings(Module& m) {
  const std::string name = settings_file_name(m.shared());
  DosNamespace& dos = m.platform.dos;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(dos.resolve(name, settings_resolve_location), ec)) return false;
  RecordFile file(dos, name, settings_record_length, settings_file_location);
  file.write(1, updated_settings_record(m.shared(), file.read(1)));
  file.commit();
  return true;
}

}  // namespace kv
