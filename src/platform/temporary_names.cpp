// Temporary files named after the process that makes them, and the removal of those whose
// maker no longer runs.
#include "platform/temporary_names.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace kv {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view prefix = ".kvtmp-";
constexpr std::size_t max_target_part = 100;

// FNV-1a of the host name: temporaries in a directory that several machines share are judged
// only by the machine whose processes made them.
std::string host_tag() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) name[0] = '\0';
  std::uint32_t h = 2166136261u;
  for (const char* c = name; *c; ++c) h = (h ^ static_cast<unsigned char>(*c)) * 16777619u;
  char out[9];
  std::snprintf(out, sizeof out, "%08x", h);
  return out;
}

bool all_digits(std::string_view s) {
  if (s.empty() || s.size() > 20) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

std::uint64_t to_number(std::string_view s) {
  std::uint64_t v = 0;
  for (char c : s) v = v * 10 + static_cast<std::uint64_t>(c - '0');
  return v;
}

}  // namespace

std::optional<std::uint64_t> process_start_time(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!in || !std::getline(in, stat)) return std::nullopt;
  // "PID (COMMAND) STATE ..." where COMMAND may hold blanks and parentheses: the fields after
  // the last ")" start with field 3; the start time is field 22.
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  for (int i = 3; i <= 22; ++i)
    if (!(fields >> field)) return std::nullopt;
  if (!all_digits(field)) return std::nullopt;
  return to_number(field);
}

std::string temporary_name_for(const fs::path& target) {
  static std::atomic<unsigned> sequence{0};
  static const std::string host = host_tag();
  // Looked up again in a forked child, which has a pid and a start time of its own.
  static pid_t known_pid = 0;
  static std::uint64_t start = 0;
  const pid_t pid = ::getpid();
  if (pid != known_pid) {
    start = process_start_time(pid).value_or(0);
    known_pid = pid;
  }
  std::string name = std::string(prefix) + host + "-" + std::to_string(pid) + "-" +
                     std::to_string(start) + "-" + std::to_string(sequence++) + "." +
                     target.filename().string().substr(0, max_target_part);
  return name;
}

std::optional<TemporaryMaker> temporary_maker(const std::string& file_name) {
  std::string_view s = file_name;
  if (s.substr(0, prefix.size()) != prefix) return std::nullopt;
  s.remove_prefix(prefix.size());
  // HOST-PID-START-SEQ.NAME
  std::string_view parts[4];
  for (int i = 0; i < 4; ++i) {
    const std::size_t end = s.find(i < 3 ? '-' : '.');
    if (end == std::string_view::npos) return std::nullopt;
    parts[i] = s.substr(0, end);
    s.remove_prefix(end + 1);
  }
  if (parts[0].size() != 8 ||
      parts[0].find_first_not_of("0123456789abcdef") != std::string_view::npos)
    return std::nullopt;
  if (!all_digits(parts[1]) || !all_digits(parts[2]) || !all_digits(parts[3]) || s.empty())
    return std::nullopt;
  const std::uint64_t pid = to_number(parts[1]);
  if (pid == 0 || pid > 0x7FFFFFFF) return std::nullopt;
  return TemporaryMaker{std::string(parts[0]), static_cast<pid_t>(pid), to_number(parts[2])};
}

int remove_stale_temporaries(const fs::path& dir) {
  // Without /proc every maker would look gone.
  if (!process_start_time(::getpid())) return 0;
  static const std::string host = host_tag();
  int removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const std::optional<TemporaryMaker> maker = temporary_maker(name);
    if (!maker || maker->host != host) continue;
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
      continue;
    const std::optional<std::uint64_t> running = process_start_time(maker->pid);
    if (running && *running == maker->start) continue;  // its maker still runs
    if (::unlink(it->path().c_str()) == 0) ++removed;
  }
  return removed;
}

int create_temporary_beside(const fs::path& target, mode_t mode, fs::path& path) {
  path.clear();
  const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  remove_stale_temporaries(dir);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = dir / temporary_name_for(target);
    const int fd =
        ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd >= 0) {
      path = candidate;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace kv
