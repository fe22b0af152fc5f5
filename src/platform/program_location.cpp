// Where the programs of this installation are: the shared block's program_drive and
// program_path against the directory of the running executable.
#include "platform/program_location.hpp"

#include <optional>

#include "platform/runtime.hpp"

namespace kv {
namespace {

bool same_directory(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

// program_path taken from the root of its drive, as the way back takes it: "KV" is "\KV".
std::string absolute_program_path(const std::string& path) {
  std::string dir = path;
  if (dir.size() > 1 && dir.back() == '\\') dir.pop_back();
  if (dir.empty() || dir.front() != '\\') dir.insert(dir.begin(), '\\');
  return dir;
}

}  // namespace

std::string check_program_location(const SharedBlock& b, const DosNamespace& dos,
                                   const std::filesystem::path& program_dir) {
  if (b.program_drive.empty() && b.program_path.empty()) return {};
  const std::optional<std::string> own = dos.dos_path_of(program_dir);
  const std::string named = b.program_drive + b.program_path;
  const std::string where = " (" + (own ? *own : program_dir.string()) + ")";
  if (!b.program_drive.empty()) {
    // A drive that cannot hold the program directory is the member at fault.
    bool holds = false;
    try {
      const std::filesystem::path root = dos.resolve(b.program_drive + "\\");
      std::error_code ec1, ec2;
      const auto rel = std::filesystem::weakly_canonical(program_dir, ec1)
                           .lexically_relative(std::filesystem::weakly_canonical(root, ec2));
      holds = !ec1 && !ec2 && !rel.empty() && *rel.begin() != "..";
    } catch (const RuntimeError&) {
    }
    if (!holds)
      return "member program_drive: " + b.program_drive +
             " does not hold the directory of this program" + where;
  }
  try {
    if (same_directory(dos.resolve(b.program_drive + absolute_program_path(b.program_path)),
                       program_dir))
      return {};
  } catch (const RuntimeError&) {
  }
  return "member program_path: " + named + " is not the directory of this program" + where;
}

bool fill_program_location(SharedBlock& b, const DosNamespace& dos,
                           const std::filesystem::path& program_dir) {
  const std::optional<std::string> dos_dir = dos.dos_path_of(program_dir);
  if (!dos_dir) return false;
  // "C:\HOME\ME\KV" -> drive "C:", path "\HOME\ME\KV\"
  b.program_drive = dos_dir->substr(0, 2);
  std::string path = dos_dir->substr(2);
  if (path.empty() || path.back() != '\\') path += '\\';
  b.program_path = path;
  return true;
}

}  // namespace kv
