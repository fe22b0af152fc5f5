// Record 1 of a new database's settings file (".DRF"), which the builder writes itself.
#include "dbmake/settings_record.hpp"

#include <cstdio>

#include "dbmake/locations.hpp"

namespace kv::dbmake {

void fill_settings_record(std::string& record, const SharedBlock& shared, const Date& today) {
  record.resize(settings_record_length, '\0');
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
  char date[16];
  std::snprintf(date, sizeof date, "%02d-%02d-%04d", today.month % 100, today.day % 100,
                today.year % 10000);
  RecordFile::put_text(record, 64, 10, date);
  RecordFile::put_text(record, 74, 10, date);
  RecordFile::put_text(record, 84, 5, "");
  RecordFile::put_int16(record, 99, 1);
}

void write_settings_record(DosNamespace& dos, std::string_view dos_path,
                           const SharedBlock& shared, const Date& today) {
  RecordFile file(dos, dos_path, settings_record_length, loc::settings_file);
  std::string record = file.read(1);
  fill_settings_record(record, shared, today);
  file.write(1, record);
  file.commit();
}

}  // namespace kv::dbmake
