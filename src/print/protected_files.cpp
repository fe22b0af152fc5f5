// The files print output never replaces: the open database's data, memo, index, design and
// settings files, found by name in its directory and by identity anywhere.
#include "print/protected_files.hpp"

#include <optional>

#include "platform/runtime.hpp"

namespace kv {
namespace {

namespace fs = std::filesystem;

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec) && !ec;
}

// A name of the database's kind in its directory: `stem` is the data file's stem, upper case.
bool database_name(const std::string& file_name, const std::string& stem) {
  const std::string name = upper(file_name);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string ext = name.substr(dot + 1);
  if (ext == "DBF" || ext == "DBT" || ext == "FPT" || ext == "NDX") return true;
  if (name.substr(0, dot) != stem) return false;
  if (ext == "DRF") return true;
  const std::string kind = ext.substr(0, 2);
  return ext.size() == 3 && (kind == "RP" || kind == "IF" || kind == "LB") && ext[2] >= 'A' &&
         ext[2] <= 'Z';
}

}  // namespace

std::string output_refusal(const DosNamespace& dos, const SharedBlock& s, const fs::path& target,
                           const std::vector<fs::path>& also_read) {
  for (const fs::path& read : also_read)
    if (same_file(target, read)) return "is read by this print";
  if (s.db_name.empty()) return {};
  fs::path data_file;
  try {
    data_file = dos.resolve(s.db_drive + s.db_path + s.db_name + ".DBF");
  } catch (const RuntimeError&) {
    return {};  // no directory of the database: nothing of it to overwrite
  }
  const fs::path dir = data_file.parent_path();
  const std::string stem = upper(data_file.stem().string());
  const std::string refused = "is a file of the database " + s.db_name;
  if (same_file(target.parent_path().empty() ? fs::path(".") : target.parent_path(), dir) &&
      database_name(target.filename().string(), stem))
    return refused;
  std::error_code ec;
  if (!fs::exists(target, ec)) return {};
  // The same file under another name: a link into the database's directory.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (database_name(it->path().filename().string(), stem) && same_file(it->path(), target))
      return refused;
  for (std::size_t i = 1; i < s.index_name.size(); ++i) {
    if (s.index_name[i].empty()) continue;
    try {
      if (same_file(dos.resolve(s.db_drive + s.db_path + s.index_name[i]), target)) return refused;
    } catch (const RuntimeError&) {
    }
  }
  return {};
}

}  // namespace kv
