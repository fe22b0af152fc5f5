// The DOS file namespace over the host file system: drives, current directories, backslash
// paths resolved case-insensitively, and the FCB-style directory search.
#include "platform/dos.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <system_error>

#include "platform/cp437.hpp"
#include "platform/runtime.hpp"
#include "platform/short_aliases.hpp"

namespace kv {
namespace fs = std::filesystem;

namespace {

char upper_char(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

std::string dos_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = upper_char(c);
  return out;
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

// A DOS path split into its drive and components.
struct DosPath {
  char drive = 0;         // upper-case letter, or 0 when the drive spec is not a letter
  bool absolute = false;  // starts at the root of the drive
  std::vector<std::string> parts;
};

DosPath split_path(std::string_view path, char current_drive) {
  DosPath p;
  p.drive = current_drive;
  if (path.size() >= 2 && path[1] == ':') {
    char d = upper_char(path[0]);
    p.drive = (d >= 'A' && d <= 'Z') ? d : 0;
    path.remove_prefix(2);
  }
  p.absolute = !path.empty() && is_separator(path.front());
  std::string part;
  for (char c : path) {
    if (is_separator(c)) {
      if (!part.empty()) p.parts.push_back(part);
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  if (!part.empty()) p.parts.push_back(part);
  return p;
}

std::vector<std::string> split_dir(const std::string& dir) { return split_path(dir, 'C').parts; }

// Components from the root: the drive's current directory for a relative path, then the path's
// own parts with "." and ".." applied lexically (".." at the root stays at the root).
std::vector<std::string> absolute_parts(const DosPath& p, const std::string& current_dir) {
  std::vector<std::string> out;
  if (!p.absolute) out = split_dir(current_dir);
  for (const auto& part : p.parts) {
    if (part == ".") continue;
    if (part == "..") {
      if (!out.empty()) out.pop_back();
      continue;
    }
    out.push_back(part);
  }
  return out;
}

// The host name in `dir` that a DOS component names: the exact spelling when it exists, else
// the host name whose DOS name (itself or its alias) it is, else, for a component that is no
// DOS name at all, the smallest host name equal to it ignoring case. nullopt when there is none.
std::optional<std::string> find_host_name(const fs::path& dir, const std::string& dos_part) {
  std::string exact = cp437_to_utf8(dos_part);
  std::error_code ec;
  if (fs::exists(fs::symlink_status(dir / exact, ec))) return exact;
  DirectoryNames names = DirectoryNames::read(dir, ec);
  if (ec) return std::nullopt;
  if (const auto* e = names.find_dos(dos_part)) return e->host;
  if (dos_short_name(exact)) return std::nullopt;
  std::string want = dos_upper(dos_part);
  std::optional<std::string> best;
  for (const auto& e : names.entries()) {
    auto as_dos = utf8_to_cp437(e.host);
    if (dos_upper(as_dos ? *as_dos : e.host) != want) continue;
    if (!best || e.host < *best) best = e.host;
  }
  return best;
}

// The DOS name of an existing host entry of `dir` (its own name or its alias); for a name that
// is not there, its own name when that is a valid DOS name.
std::optional<std::string> dos_name_in(const fs::path& dir, const std::string& host) {
  auto own = dos_short_name(host);
  // The exact upper-case spelling always holds its name: no need to read the directory.
  if (own && cp437_to_utf8(*own) == host) return own;
  std::error_code ec;
  if (fs::exists(fs::symlink_status(dir / host, ec))) {
    DirectoryNames names = DirectoryNames::read(dir, ec);
    if (const auto* e = names.find_host(host); e && !e->dos.empty()) return e->dos;
  }
  return own;
}

bool host_is_directory(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

void put_word(std::string& e, std::size_t at, unsigned v) {
  e[at] = static_cast<char>(v & 0xFF);
  e[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

// The 38-byte search result for a host file, as DOS leaves it after a normal-FCB search:
// 0 drive (1 = A), 1-8 name, 9-11 extension, 12 attribute, 13-22 reserved, 23-24 time,
// 25-26 date, 27-28 starting cluster, 29-32 size, 33-37 zero.
std::string make_entry(char drive, const std::string& fcb, const struct stat& st) {
  std::string e(38, '\0');
  e[0] = static_cast<char>(drive - 'A' + 1);
  for (int i = 0; i < 11; ++i) e[1 + i] = fcb[i];
  unsigned attr = 0x20;                           // archive
  if ((st.st_mode & S_IWUSR) == 0) attr |= 0x01;  // read-only
  e[12] = static_cast<char>(attr);
  std::tm tm{};
  std::time_t t = st.st_mtime;
  localtime_r(&t, &tm);
  int year = tm.tm_year + 1900;
  unsigned time = 0, date = (0u << 9) | (1u << 5) | 1u;  // 1980-01-01 00:00 for older files
  if (year >= 1980) {
    if (year > 2107) year = 2107;
    time = (static_cast<unsigned>(tm.tm_hour) << 11) | (static_cast<unsigned>(tm.tm_min) << 5) |
           static_cast<unsigned>(tm.tm_sec / 2);
    date = (static_cast<unsigned>(year - 1980) << 9) | (static_cast<unsigned>(tm.tm_mon + 1) << 5) |
           static_cast<unsigned>(tm.tm_mday);
  }
  put_word(e, 23, time);
  put_word(e, 25, date);
  put_word(e, 27, 0);  // no clusters on the host
  auto size = static_cast<unsigned long long>(st.st_size);
  if (size > 0xFFFFFFFFull) size = 0xFFFFFFFFull;
  put_word(e, 29, static_cast<unsigned>(size & 0xFFFF));
  put_word(e, 31, static_cast<unsigned>(size >> 16));
  return e;
}

}  // namespace

bool valid_dos_name_char(unsigned char c) {
  if (c >= 128) return true;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'()-@^_`{}~").find(static_cast<char>(c)) != std::string_view::npos;
}

std::string fcb_name(std::string_view name) {
  std::string out(11, ' ');
  std::size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  auto fill = [&](std::string_view part, std::size_t at, std::size_t width) {
    for (std::size_t i = 0; i < width && i < part.size(); ++i) {
      if (part[i] == '*') {
        for (std::size_t k = i; k < width; ++k) out[at + k] = '?';
        return;
      }
      out[at + i] = upper_char(part[i]);
    }
  };
  fill(base, 0, 8);
  fill(ext, 8, 3);
  return out;
}

bool dos_name_matches(std::string_view pattern, std::string_view name) {
  std::string p = fcb_name(pattern), n = fcb_name(name);
  for (int i = 0; i < 11; ++i)
    if (p[i] != '?' && p[i] != n[i]) return false;
  return true;
}

std::optional<std::string> dos_short_name(std::string_view host_name) {
  // 12 characters at most, each at most 3 bytes of UTF-8 (1 for ASCII): most long names stop here.
  bool ascii = std::all_of(host_name.begin(), host_name.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (host_name.size() > (ascii ? 12u : 36u)) return std::nullopt;
  auto bytes = utf8_to_cp437(host_name);
  if (!bytes || bytes->empty()) return std::nullopt;
  std::size_t dot = bytes->find('.');
  std::string base = bytes->substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : bytes->substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return std::nullopt;
  if (dot != std::string::npos && ext.empty()) return std::nullopt;
  for (char c : base + ext)
    if (!valid_dos_name_char(static_cast<unsigned char>(c))) return std::nullopt;
  return dos_upper(*bytes);
}

DosNamespace::DosNamespace(DriveMap drives) {
  for (auto& [letter, dir] : drives) {
    char d = upper_char(letter);
    if (d < 'A' || d > 'Z' || dir.empty()) continue;
    drives_[d] = dir;
  }
  if (drives_.empty()) drives_['C'] = "/";
  current_drive_ = drives_.count('C') ? 'C' : drives_.begin()->first;
  for (auto& [letter, dir] : drives_) current_dirs_[letter] = "";
}

DosNamespace DosNamespace::from_environment() {
  DriveMap map;
  for (char d = 'A'; d <= 'Z'; ++d) {
    std::string var = std::string("KV_DRIVE_") + d;
    const char* value = std::getenv(var.c_str());
    if (!value || !*value) continue;
    std::error_code ec;
    fs::path p = fs::absolute(value, ec);
    map[d] = ec ? fs::path(value) : p.lexically_normal();
  }
  return DosNamespace(std::move(map));
}

bool DosNamespace::add_drive(char drive, const fs::path& dir) {
  char d = upper_char(drive);
  if (d < 'A' || d > 'Z' || dir.empty() || drive_mapped(d)) return false;
  drives_[d] = dir;
  current_dirs_[d] = "";
  return true;
}

bool DosNamespace::drive_mapped(char drive) const { return drives_.count(upper_char(drive)) != 0; }

bool DosNamespace::select_drive(char drive) {
  if (!drive_mapped(drive)) return false;
  current_drive_ = upper_char(drive);
  return true;
}

int DosNamespace::change_directory(std::string_view path) {
  DosPath p = split_path(path, current_drive_);
  if (p.drive == 0 || !drive_mapped(p.drive)) return dos_invalid_drive;
  bool drive_only = path.size() == 2 && path[1] == ':';
  if (path.empty()) return dos_path_not_found;
  if (drive_only) return 0;
  std::vector<std::string> parts = absolute_parts(p, current_dirs_.at(p.drive));
  fs::path host = drives_.at(p.drive);
  if (!host_is_directory(host)) return dos_path_not_found;
  std::string dos_dir;
  for (const auto& part : parts) {
    if (part.find_first_of("*?") != std::string::npos) return dos_path_not_found;
    auto name = find_host_name(host, part);
    if (!name) return dos_path_not_found;
    auto dos_name = dos_name_in(host, *name);
    host /= *name;
    if (!host_is_directory(host)) return dos_path_not_found;
    if (!dos_dir.empty()) dos_dir += '\\';
    dos_dir += dos_name ? *dos_name : dos_upper(part);
  }
  current_dirs_[p.drive] = dos_dir;
  return 0;
}

int DosNamespace::current_directory(int drive_number, std::string& out) const {
  char d = drive_number == 0 ? current_drive_ : static_cast<char>('A' + drive_number - 1);
  if (drive_number < 0 || drive_number > 26 || !drive_mapped(d)) return dos_invalid_drive;
  out = current_dirs_.at(d);
  return 0;
}

fs::path DosNamespace::resolve(std::string_view dos_path, int location) const {
  DosPath p = split_path(dos_path, current_drive_);
  // A drive mapped to nothing is a drive that is not ready: the user sees "Disk/Printer Error".
  if (p.drive == 0 || !drive_mapped(p.drive)) raise_error(err::disk_not_ready, location);
  std::vector<std::string> parts = absolute_parts(p, current_dirs_.at(p.drive));
  fs::path host = drives_.at(p.drive);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    if (part.find_first_of("*?") != std::string::npos) raise_error(err::bad_file_name_2, location);
    bool last = i + 1 == parts.size();
    auto name = find_host_name(host, part);
    if (!name) {
      if (!last) raise_error(err::path_not_found, location);
      host /= cp437_to_utf8(dos_upper(part));  // new files are upper case
      break;
    }
    host /= *name;
    if (!last && !host_is_directory(host)) raise_error(err::path_not_found, location);
  }
  return host;
}

std::optional<std::string> DosNamespace::dos_path_of(const fs::path& host) const {
  auto normal = [](const fs::path& p) {
    std::error_code ec;
    fs::path a = fs::absolute(p, ec);
    if (ec) a = p;
    a = a.lexically_normal();
    if (a.has_relative_path() && a.filename().empty()) a = a.parent_path();
    return a;
  };
  fs::path target = normal(host);
  std::optional<char> best;
  std::size_t best_len = 0;
  std::vector<fs::path> best_rest;
  for (const auto& [letter, dir] : drives_) {
    fs::path root = normal(dir);
    auto ti = target.begin();
    auto ri = root.begin();
    for (; ri != root.end() && ti != target.end() && *ri == *ti; ++ri, ++ti) {
    }
    if (ri != root.end()) continue;
    std::size_t len = static_cast<std::size_t>(std::distance(root.begin(), root.end()));
    bool better = !best || len > best_len || (len == best_len && letter == current_drive_);
    if (!better) continue;
    best = letter;
    best_len = len;
    best_rest.assign(ti, target.end());
  }
  if (!best) return std::nullopt;
  std::string out = std::string(1, *best) + ":";
  fs::path dir = drives_.at(*best);
  for (const auto& part : best_rest) {
    auto name = dos_name_in(dir, part.string());
    if (!name) return std::nullopt;
    out += '\\';
    out += *name;
    dir /= part;
  }
  if (best_rest.empty()) out += '\\';
  return out;
}

void DosNamespace::find_file(std::string_view pattern, std::string& entry) {
  auto deliver = [&] {
    if (search_.next >= search_.entries.size()) {  // nothing more: the entry stays as it was
      search_ = Search{};
      return;
    }
    entry = search_.entries[search_.next++];
  };
  if (search_.active && search_.pattern == pattern) return deliver();

  search_ = Search{};
  auto critical_error = [&] {
    if (entry.size() < 2) entry.resize(2, ' ');
    entry[1] = static_cast<char>(255);
  };
  // Directory part and name part of the pattern.
  std::string_view rest = pattern;
  std::string prefix;
  if (rest.size() >= 2 && rest[1] == ':') {
    prefix = std::string(rest.substr(0, 2));
    rest.remove_prefix(2);
  }
  std::size_t sep = rest.find_last_of("\\/");
  std::string dir_part = prefix;
  std::string name_part(rest);
  if (sep != std::string_view::npos) {
    dir_part += std::string(rest.substr(0, sep == 0 ? 1 : sep));
    name_part = std::string(rest.substr(sep + 1));
  }
  DosPath p = split_path(dir_part, current_drive_);
  if (p.drive == 0) return;                             // invalid drive: entry as it was
  if (!drive_mapped(p.drive)) return critical_error();  // no disk in that drive
  fs::path root = drives_.at(p.drive);
  if (!host_is_directory(root)) return critical_error();
  std::vector<std::string> parts = absolute_parts(p, current_dirs_.at(p.drive));
  fs::path dir = root;
  for (const auto& part : parts) {
    auto name = find_host_name(dir, part);
    if (!name || !host_is_directory(dir / *name)) return;  // path not found: no match
    dir /= *name;
  }

  std::error_code ec;
  DirectoryNames names = DirectoryNames::read(dir, ec);
  if (ec) {
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) return;
    return critical_error();
  }
  const std::string fcb_pattern = fcb_name(name_part);
  std::vector<std::pair<std::string, const std::string*>> found;  // fcb name, host name
  for (const auto& e : names.entries()) {
    if (e.dos.empty() || e.hidden) continue;
    std::string fcb = fcb_name(e.dos);
    bool match = true;
    for (int i = 0; i < 11 && match; ++i) match = fcb_pattern[i] == '?' || fcb_pattern[i] == fcb[i];
    if (match) found.emplace_back(std::move(fcb), &e.host);
  }
  std::sort(found.begin(), found.end());
  search_.pattern = std::string(pattern);
  search_.active = true;
  search_.entries.reserve(found.size());
  // Relative to the directory: one component to look up per file, not the whole path.
  const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return critical_error();
  for (const auto& [fcb, host] : found) {
    struct stat st {};
    if (::fstatat(dir_fd, host->c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
    search_.entries.push_back(make_entry(p.drive, fcb, st));
  }
  ::close(dir_fd);
  deliver();
}

}  // namespace kv
