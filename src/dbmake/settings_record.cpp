// Record 1 of a new database's settings file (".DRF"), which the builder writes itself.
#include "dbmake/settings_record.hpp"

#include "dbmake/locations.hpp"
#include "expr/database_settings.hpp"

namespace kv::dbmake {

void write_settings_record(DosNamespace& dos, std::string_view dos_path,
                           const SharedBlock& shared, const Date& today) {
  RecordFile file(dos, dos_path, settings_record_length, loc::settings_file);
  std::string record = file.read(1);
  fill_new_settings_record(record, shared, today);
  file.write(1, record);
  file.commit();
}

}  // namespace kv::dbmake
