// Opening the current database and describing it in the shared block.
#include "kvmenu/open_database.hpp"

#include <algorithm>
#include <cctype>

#include "dbmake/field_rules.hpp"
#include "dbservice/db_error.hpp"
#include "dbservice/dbf_file.hpp"
#include "platform/dos.hpp"
#include "platform/runtime.hpp"

namespace kv {
namespace {

std::string reason(const db::DbError& e) {
  if (db::detail::is_unknown_field_type(e.detail)) {
    const char type = static_cast<char>(e.detail - db::detail::unknown_field_type);
    std::string shown = type >= ' ' && type < 127 ? std::string(1, type) : "byte " + std::to_string(static_cast<unsigned char>(type));
    return "field " + e.field + " is of type " + shown + ", which the system cannot show";
  }
  switch (e.detail) {
    case db::detail::in_use:
      return "This database is in use in another session";
    case db::detail::other_dialect:
      return "a dBASE-family file of a kind the system does not read (dBASE 7, FoxBASE, an SQL "
             "table)";
    case db::detail::encrypted:
      return "an encrypted dBASE IV file";
    case db::detail::not_dbase3:
    case db::detail::truncated_header:
    case db::detail::bad_field:
    case db::detail::record_length_mismatch:
    case db::detail::size_mismatch:
    case db::detail::too_many_fields:
    case db::detail::no_terminator:
    case db::detail::no_fields:
    case db::detail::bad_field_name:
      return "not a dBASE III data file (detail " + std::to_string(e.detail) + ")";
    case err::file_not_found:
      return "file not found";
    case err::path_not_found:
      return "path not found";
    case err::permission_denied:
    case err::path_access:
      return "access refused";
    default:
      return "cannot be read (result " + std::to_string(e.result) + ", detail " +
             std::to_string(e.detail) + ")";
  }
}

// The host file, found case-insensitively when the exact name is missing: through its DOS
// name, every component matched as the modules will match it. A file on no drive is refused
// later for that reason, so nothing else is searched.
std::filesystem::path find_host_file(const DosNamespace& dos, const std::filesystem::path& wanted) {
  std::error_code ec;
  if (std::filesystem::exists(wanted, ec)) return wanted;
  if (auto name = dos.dos_path_of(wanted)) {
    try {
      std::filesystem::path host = dos.resolve(*name);
      if (std::filesystem::exists(host, ec)) return host;
    } catch (const RuntimeError&) {
      // A directory on the way is missing whatever the case: reported as not found.
    }
  }
  return wanted;
}

// What a path is when it is not a regular file; "" for a file (or nothing there at all). Asked
// before the file is opened: opening a FIFO would wait for a writer.
std::string not_a_file(const std::filesystem::path& path) {
  std::error_code ec;
  const auto st = std::filesystem::status(path, ec);
  switch (st.type()) {
    case std::filesystem::file_type::directory:
      return "a directory, not a data file";
    case std::filesystem::file_type::fifo:
      return "a named pipe (FIFO), not a data file";
    case std::filesystem::file_type::character:
    case std::filesystem::file_type::block:
      return "a device, not a data file";
    case std::filesystem::file_type::socket:
      return "a socket, not a data file";
    default:
      return {};
  }
}

}  // namespace

bool has_unusable_field_names(const SharedBlock& shared) {
  const int count = std::clamp<int>(shared.field_count, 0, max_table_fields);
  for (int i = 1; i <= count; ++i) {
    const std::string& name = shared.field_name[static_cast<std::size_t>(i)];
    const dbmake::CheckedName c = dbmake::check_field_name(name);
    if (c.check != dbmake::NameCheck::ok || c.name != name || name.empty() ||
        name.size() > static_cast<std::size_t>(dbmake::max_name_length))
      return true;
    for (int j = 1; j < i; ++j)
      if (shared.field_name[static_cast<std::size_t>(j)] == name) return true;
  }
  return false;
}

void refresh_record_count(Platform& p) {
  SharedBlock& s = p.shared;
  if (s.db_name.empty()) return;
  try {
    const db::TableInfo info =
        db::describe_table(p.dos.resolve(s.db_drive + s.db_path + s.db_name + ".DBF"));
    s.record_count_32 =
        static_cast<std::int32_t>(std::min<std::uint32_t>(info.record_count, 0x7FFFFFFF));
    s.record_count = static_cast<std::int16_t>(std::min<std::uint32_t>(info.record_count, 65535));
  } catch (const db::DbError&) {
  } catch (const RuntimeError&) {
  }
}

void open_database(Platform& p, const std::string& host_path) {
  std::filesystem::path file = find_host_file(p.dos, std::filesystem::absolute(host_path));
  if (const std::string what = not_a_file(file); !what.empty())
    throw OpenDatabaseError(host_path + ": " + what);
  // Before the file is opened: a file the modules could not reach is not read at all.
  auto dos = p.dos.dos_path_of(std::filesystem::weakly_canonical(file));
  if (!dos) throw OpenDatabaseError(host_path + ": not on any drive (set KV_DRIVE_C and friends)");
  db::TableInfo info;
  try {
    // A file shorter than its count opens for viewing what it holds (the Records menu says so).
    info = db::describe_table(file, true);
  } catch (const db::DbError& e) {
    throw OpenDatabaseError(host_path + ": " + reason(e));
  }
  if (static_cast<int>(info.fields.size()) > p.shared.max_fields) {
    throw OpenDatabaseError(host_path + ": more than " + std::to_string(p.shared.max_fields) +
                            " fields");
  }

  // "C:\HOME\ME\DATA\CUSTOMER.DBF" -> "C:", "\HOME\ME\DATA\", "CUSTOMER"
  std::size_t slash = dos->rfind('\\');
  std::string base = dos->substr(slash + 1);
  std::size_t dot = base.rfind('.');
  // The modules find the database's files as db_name + ".DBF", ".DBT", ".RPA" ...: a long host
  // name travels as its alias ("INN~4821.DBF"), whose base they can spell; the extension must
  // be the one they put after it.
  if (dot == std::string::npos || base.substr(dot) != ".DBF" || dot == 0 || dot > 8)
    throw OpenDatabaseError(host_path + ": the name of a data file must end in .DBF");
  // Described in a copy: a database the modules could not take leaves the block as it was.
  SharedBlock s = p.shared;
  s.db_drive = dos->substr(0, 2);
  s.db_path = dos->substr(2, slash - 1);
  s.db_name = base.substr(0, dot);

  int sum = 0;
  for (int i = 1; i <= max_table_fields; ++i) {
    s.field_name[i].clear();
    s.field_length[i] = s.field_type[i] = s.field_decimals[i] = 0;
  }
  for (std::size_t i = 0; i < info.fields.size(); ++i) {
    const auto& f = info.fields[i];
    s.field_name[i + 1] = f.name;
    s.field_type[i + 1] = static_cast<std::int16_t>(f.type);
    s.field_length[i + 1] = static_cast<std::int16_t>(f.length);
    s.field_decimals[i + 1] = static_cast<std::int16_t>(f.decimals);
    sum += f.length;
  }
  s.field_count = static_cast<std::int16_t>(info.fields.size());
  s.record_length = static_cast<std::int16_t>(sum);
  s.record_count_32 =
      static_cast<std::int32_t>(std::min<std::uint32_t>(info.record_count, 0x7FFFFFFF));
  // The 16-bit member holds the count as an unsigned 16-bit value, saturated at 65,535.
  s.record_count = static_cast<std::int16_t>(std::min<std::uint32_t>(info.record_count, 65535));
  s.module_request = 1;
  // Another database's indexes are not this one's.
  for (auto& n : s.index_name) n.clear();
  s.index_count = 0;
  if (const std::string bad = check_shared_block(s); !bad.empty())
    throw OpenDatabaseError(host_path + ": the modules cannot take it (" + bad + ")");
  p.shared = std::move(s);
}

}  // namespace kv
