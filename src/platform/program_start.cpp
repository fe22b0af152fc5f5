// Starting another program of the system: found case-insensitively through the DOS namespace,
// replaced by execv with the shared block file; headless consoles only record the start.
#include "platform/program_start.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "platform/console.hpp"
#include "platform/dos.hpp"
#include "platform/runtime.hpp"

namespace kv {
namespace {

bool is_executable_file(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// The host executable for a DOS program name in the current directory of its drive. The name
// is tried as given, then with ".EXE" and ".COM" added or (for NAME.EXE / NAME.COM) removed, so
// that "KVMENU" and "KVMENU.EXE" both find the host file "kvmenu".
std::optional<std::filesystem::path> find_program(DosNamespace& dos, std::string_view name) {
  std::string prefix;
  std::string base(name);
  if (base.size() >= 2 && base[1] == ':') {
    prefix = base.substr(0, 2);
    base = base.substr(2);
  }
  if (base.empty() || base.find_first_of("\\/") != std::string::npos) return std::nullopt;
  std::vector<std::string> candidates{base};
  std::string up = upper(base);
  std::size_t dot = up.rfind('.');
  if (dot == std::string::npos) {
    candidates.push_back(base + ".EXE");
    candidates.push_back(base + ".COM");
  } else if (up.substr(dot) == ".EXE" || up.substr(dot) == ".COM") {
    candidates.push_back(base.substr(0, dot));
  }
  for (const auto& c : candidates) {
    try {
      std::filesystem::path host = dos.resolve(prefix + c);
      if (is_executable_file(host)) return host;
    } catch (const RuntimeError&) {
      return std::nullopt;  // bad drive or missing directory: nothing to find on that drive
    }
  }
  return std::nullopt;
}

// The same directory, whatever the spelling (links, case, a trailing separator).
bool same_directory(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

}  // namespace

// Every attempt is logged as "start NAME" (NAME as given, drive prefix included), found or not.
// A real console is shut down before execv; when execv fails the process goes on with a false
// result and the console shut down: the caller's next present() or read_key() brings the
// terminal back and shows the whole screen again (the terminal backend re-initialises itself).
bool start_program(Console& console, DosNamespace& dos, std::string_view name,
                   const ProgramStart& how) {
  console.log_event("start " + std::string(name));
  std::optional<std::filesystem::path> path = find_program(dos, name);
  if (!path) return false;
  if (!how.program_dir.empty() && !same_directory(path->parent_path(), how.program_dir)) return false;
  if (console.headless()) return true;
  console.shutdown();
  std::string exe = path->string();
  std::vector<std::string> args{exe};
  if (!how.shared_file.empty()) {
    args.push_back("--shared");
    args.push_back(how.shared_file);
  }
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  ::execv(exe.c_str(), argv.data());  // never through a shell
  return false;
}

}  // namespace kv
