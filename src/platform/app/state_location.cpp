// The shared block's default place: beside the executables in a build tree, in the user's own
// state directory once installed (wherever, and whoever runs it: an installed program's
// directory is the package's, not the user's).
#include "platform/app/state_location.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace kv {
namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string home_directory() {
  std::string home = env("HOME");
  if (!home.empty()) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "";
}

// mkdir -p with 0700 for what it makes: the state is the user's own.
bool make_directories(const std::string& dir, std::string& failed, int& err) {
  std::string path;
  std::size_t pos = 0;
  while (pos != std::string::npos) {
    pos = dir.find('/', pos + 1);
    path = dir.substr(0, pos);
    if (path.empty()) continue;
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
      failed = path;
      err = errno;
      return false;
    }
  }
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    failed = dir;
    err = ENOTDIR;
    return false;
  }
  return true;
}

}  // namespace

StateLocation default_shared_file(const std::string& program_dir) {
  if (std::string shared = env("KV_SHARED"); !shared.empty()) return {shared, ""};
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::path(program_dir) / build_tree_marker, ec))
    return {(std::filesystem::path(program_dir) / "kvshared.json").string(), ""};
  std::string base = env("XDG_STATE_HOME");
  if (base.empty() || base[0] != '/') {  // a relative value is to be ignored
    std::string home = home_directory();
    if (home.empty()) return {"", "no home directory to keep the shared block in (set KV_SHARED)"};
    base = home + "/.local/state";
  }
  std::string dir = base + "/kv";
  std::string failed;
  int err = 0;
  if (!make_directories(dir, failed, err))
    return {"", "cannot make the state directory " + failed + ": " + std::strerror(err)};
  return {dir + "/kvshared.json", ""};
}

}  // namespace kv
