// The remembered code pages: one line a database, the number, a blank and the host path.
#include "kvmenu/record_code_page.hpp"

#include <filesystem>
#include <fstream>
#include <vector>

#include "kvmenu/main_menu.hpp"
#include "print/print_database.hpp"

namespace kv {
namespace {

// Both lookups and stored lines go through here, so one data file reached by different spellings
// or through a symbolic link gives one key. The weak form also accepts a path whose last parts do
// not exist; on an error the path is only made absolute.
std::string canonical(const std::string& path) {
  std::error_code ec;
  std::filesystem::path full = std::filesystem::weakly_canonical(path, ec);
  if (ec) full = std::filesystem::absolute(path, ec);
  return full.string();
}

// A missing file gives an empty list. Malformed lines and unknown code pages are skipped, and so
// vanish from the file when remember_code_page next rewrites it.
std::vector<std::pair<int, std::string>> read_lines(const std::string& file) {
  std::vector<std::pair<int, std::string>> out;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t blank = line.find(' ');
    // At most four digits reach std::stoi, so it cannot overflow. Only the first blank separates:
    // "437 /data/my files/A.DBF" keeps the blank in its path.
    if (blank == std::string::npos || blank == 0 || blank > 4) continue;
    const std::string digits = line.substr(0, blank);
    if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
    const int n = std::stoi(digits);
    if (code_page(n)) out.emplace_back(n, line.substr(blank + 1));
  }
  return out;
}

}  // namespace

std::string code_pages_file(const std::string& shared_file) {
  if (shared_file.empty()) return {};
  return (std::filesystem::path(shared_file).parent_path() / "code-pages").string();
}

int remembered_code_page(const std::string& pages_file, const std::string& host_path) {
  if (pages_file.empty()) return 0;
  const std::string key = canonical(host_path);
  for (const auto& [n, path] : read_lines(pages_file))
    if (path == key) return n;
  return 0;
}

void remember_code_page(const std::string& pages_file, const std::string& host_path, int number) {
  const std::string key = canonical(host_path);
  // A line break in the path would split its entry into two lines.
  if (pages_file.empty() || key.find('\n') != std::string::npos || !code_page(number)) return;
  auto lines = read_lines(pages_file);
  // Dropping the old entry first keeps one line per database, as the lookup returns the first
  // match.
  std::erase_if(lines, [&](const auto& l) { return l.second == key; });
  lines.emplace_back(number, key);
  // Written beside the target and then renamed over it, so a failed write leaves the earlier list
  // intact.
  const std::string temp = pages_file + ".tmp";
  std::error_code ec;
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    for (const auto& [n, path] : lines) out << n << ' ' << path << '\n';
    if (!out.flush()) {
      out.close();
      std::filesystem::remove(temp, ec);
      return;
    }
  }
  std::filesystem::rename(temp, pages_file, ec);
  if (ec) std::filesystem::remove(temp, ec);
}

int code_page_option(const std::string& text) {
  const bool digits = !text.empty() && text.size() <= 4 &&
                      text.find_first_not_of("0123456789") == std::string::npos;
  // The length and digit tests come first, so std::stoi never sees "" or "12345"; "0437" is read
  // as 437.
  if (!digits || !code_page(std::stoi(text))) throw UsageError{"unknown code page: " + text};
  return std::stoi(text);
}

namespace {

// Empty when no database is current or its DOS name does not resolve; both callers test for that.
std::string current_data_file(Platform& p) {
  const SharedBlock& s = p.shared;
  if (s.db_name.empty()) return {};
  try {
    return p.dos.resolve(s.db_drive + s.db_path + s.db_name + ".DBF").string();
  } catch (const RuntimeError&) {
    return {};
  }
}

}  // namespace

int remembered_code_page(Platform& p) {
  const std::string dbf = current_data_file(p);
  return dbf.empty() ? 0 : remembered_code_page(code_pages_file(p.shared_file), dbf);
}

CodePage records_code_page(Platform& p) {
  const std::string dbf = current_data_file(p);
  if (dbf.empty()) return *code_page(437);
  int number = remembered_code_page(code_pages_file(p.shared_file), dbf);
  // 0 means no answer at each step: nothing remembered and 0 from the driver gives 437, as does a
  // number code_page does not know.
  if (number == 0) number = language_driver_code_page(dbf);
  if (auto page = code_page(number == 0 ? 437 : number)) return *page;
  return *code_page(437);
}

}  // namespace kv
