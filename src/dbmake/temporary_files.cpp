// The new database's files under temporary names: choosing a name that takes nobody's file,
// putting the finished files in place in one rename each, and removing them after a failure.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "common/screen_kit.hpp"
#include "dbmake/database_files.hpp"
#include "dbmake/locations.hpp"
#include "platform/runtime.hpp"

namespace kv::dbmake {

namespace {

bool host_file_exists(DatabaseBuilder& b, const std::string& dos_name) {
  try {
    std::error_code ec;
    return std::filesystem::exists(b.m.platform.dos.resolve(dos_name), ec);
  } catch (const RuntimeError&) {
    return false;  // no such directory: no such file either
  }
}

bool name_taken(DatabaseBuilder& b, const std::string& dir, const std::string& name) {
  return host_file_exists(b, dir + name + ".DBF") || host_file_exists(b, dir + name + ".DBT");
}

// Makes a rename in `dir` durable; a directory that cannot be synced is left to the host.
void sync_directory(const std::filesystem::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The new file takes the permissions of the file it replaces, and its owner and group where
// the process may give them (a user's 0600 database stays private).
void take_over_access(const std::filesystem::path& from, const std::filesystem::path& replaced) {
  struct stat old {};
  if (::stat(replaced.c_str(), &old) != 0) return;
  if (::chown(from.c_str(), old.st_uid, old.st_gid) != 0) {
    // Not allowed to give the file away: the group alone may still be ours to set.
    [[maybe_unused]] int ignored = ::chown(from.c_str(), static_cast<uid_t>(-1), old.st_gid);
  }
  ::chmod(from.c_str(), old.st_mode & 07777);
}

}  // namespace

void remove_file(DatabaseBuilder& b, const std::string& dos_name, bool ignore_path_errors) {
  std::filesystem::path host;
  try {
    host = b.m.platform.dos.resolve(dos_name);
  } catch (const RuntimeError& e) {
    if (ignore_path_errors && (e.code == err::path_not_found || e.code == err::path_access)) return;
    throw;
  }
  std::error_code ec;
  std::filesystem::remove(host, ec);
  if (!ec) return;
  int code = runtime_error_from_errno(ec.value());
  if (code == err::file_not_found) return;
  if (ignore_path_errors && (code == err::path_not_found || code == err::path_access)) return;
  raise_error(code, loc::replace_files);
}

bool replace_file(DatabaseBuilder& b, const std::string& from, const std::string& to) {
  const auto host_from = b.m.platform.dos.resolve(from);
  const auto host_to = b.m.platform.dos.resolve(to);
  take_over_access(host_from, host_to);
  std::error_code ec;
  std::filesystem::rename(host_from, host_to, ec);
  if (!ec) {
    sync_directory(host_to.parent_path());
    return true;
  }
  int code = runtime_error_from_errno(ec.value());
  if (code == err::file_not_found) return false;
  raise_error(code, loc::replace_files);
}

std::string temporary_name_in(DatabaseBuilder& b, const std::string& dir,
                              const std::string& avoid) {
  static constexpr std::string_view last = "XYZ0123456789";
  for (char c : last) {
    std::string name = std::string(temporary_name.substr(0, 5)) + c;
    if (name != avoid && !name_taken(b, dir, name)) return name;
  }
  raise_error(err::file_exists, loc::temporary_name);
}

std::string in_place_temporary_name(DatabaseBuilder& b) {
  Module& m = b.m;
  const std::string dir = b.old_db_drive + b.old_db_path;
  const std::string name = temporary_name_for(b.old_db_name);
  if (!name_taken(b, dir, name)) return name;
  // Files under the name: left by a reconfiguration that was cut off, or somebody's own. They
  // go only when the user says so; otherwise another name is used.
  at(m, 24, 1);
  set_colours(m, Role::menu_text);
  m.count = 160;
  blank_cells(m);
  say_at(m, 24, 1, Role::warning,
         name + " files are in the way: left by an interrupted reconfiguration?");
  at(m, 25, 1);
  say(m, "Delete them? ");
  const std::string answer = ask_yes_no(m, "N");
  at(m, 24, 1);
  m.count = 160;
  blank_cells(m);
  if (answer != "Y") return temporary_name_in(b, dir, b.old_db_name);
  remove_file(b, dir + name + ".DBF", false);
  remove_file(b, dir + name + ".DBT", false);
  return name;
}

void remove_temporaries(DatabaseBuilder& b) {
  for (const std::string& name : b.temporaries) {
    try {
      std::error_code ec;
      std::filesystem::remove(b.m.platform.dos.resolve(name), ec);
    } catch (const RuntimeError&) {
      // Its directory is gone: so is the file.
    }
  }
  b.temporaries.clear();
}

}  // namespace kv::dbmake
