// Test helpers: temporary directories mapped as drives, host file helpers.
#include "support/temp_drive.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kv::test {
namespace fs = std::filesystem;

// Gives tests their own host directory and byte-exact file access in it. The constructor creates
// the directory and throws when that fails, write and mkdir create missing parents below it, and
// the destructor deletes the tree. Two free functions read a host file and turn bytes into hex
// text.
TempDir::TempDir() {
  // mkdtemp overwrites the X characters in place, so the template must be a modifiable string.
  std::string templ = (fs::temp_directory_path() / "kvtest-XXXXXX").string();
  if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

TempDir::~TempDir() {
  // Errors land in ec instead of being thrown, since an exception leaving this destructor would
  // end the program.
  std::error_code ec;
  // Directories made unreadable by a test must be opened up again before removal.
  for (fs::recursive_directory_iterator it(path_, ec), end; !ec && it != end; it.increment(ec))
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

fs::path TempDir::write(std::string_view relative, std::string_view bytes) const {
  fs::path p = path_ / relative;
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return p;
}

std::string TempDir::read(std::string_view relative) const {
  return read_host_file(path_ / relative);
}

bool TempDir::exists(std::string_view relative) const {
  std::error_code ec;
  return fs::exists(path_ / relative, ec);
}

fs::path TempDir::mkdir(std::string_view relative) const {
  fs::path p = path_ / relative;
  fs::create_directories(p);
  return p;
}

std::string read_host_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string hex_bytes(std::string_view bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    // High nibble first: 0x35 gives digits[3], then digits[5], so "35".
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

}  // namespace kv::test
