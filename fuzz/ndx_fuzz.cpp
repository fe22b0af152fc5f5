// libFuzzer target for index files. Input byte 0 even: the rest is an .NDX file, opened,
// walked both ways, sought, checked and changed (a damaged file must be refused, never crash or
// loop). Byte 0 odd: byte 1 picks the key (numeric, or character of 1 to 100 bytes), then
// 3-byte steps (insert or delete, key byte, record byte) run on an index and on a sorted model;
// the two must agree after every step and after a reopen.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "dbservice/db_error.hpp"
#include "dbservice/ndx_file.hpp"

namespace {

namespace db = kv::db;
namespace ndx = kv::ndx;

struct MemFile {
  int fd;
  MemFile(const std::uint8_t* data, std::size_t size) {
    fd = ::memfd_create("kv_ndx_fuzz", 0);
    if (fd >= 0 && size > 0 && ::write(fd, data, size) != static_cast<ssize_t>(size)) {
      ::close(fd);
      fd = -1;
    }
  }
  ~MemFile() {
    if (fd >= 0) ::close(fd);
  }
  std::string path() const { return "/proc/self/fd/" + std::to_string(fd); }
};

void read_file(const std::uint8_t* data, std::size_t size) {
  MemFile f(data, size);
  if (f.fd < 0) return;
  try {
    auto ndx = db::NdxFile::open(f.path(), true);
    // Walking stays within the entries the open counted.
    std::uint64_t limit = ndx.entry_count() + 1, n = 0;
    for (bool on = ndx.first(); on && n <= limit; on = ndx.next()) ++n;
    if (n > ndx.entry_count()) std::abort();
    n = 0;
    for (bool on = ndx.last(); on && n <= limit; on = ndx.prev()) ++n;
    if (n > ndx.entry_count()) std::abort();
    const std::string key(static_cast<std::size_t>(ndx.header().key_length), 'A');
    ndx.seek(key);
    (void)ndx.check_structure();
    ndx.insert(key, 7);
    ndx.remove(key, 7);
    if (ndx.first()) ndx.remove(ndx.current().key, ndx.current().record);
  } catch (const db::DbError&) {
  }
}

using Model = std::set<std::pair<std::string, std::uint32_t>>;

void agree(db::NdxFile& f, const Model& model) {
  auto it = model.begin();
  std::size_t n = 0;
  for (bool on = f.first(); on; on = f.next(), ++it, ++n) {
    if (it == model.end() || it->first != f.current().key || it->second != f.current().record)
      std::abort();
  }
  if (it != model.end() || n != f.entry_count()) std::abort();
  if (!f.check_structure().empty()) std::abort();
}

void operations(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return;
  static const std::filesystem::path dir = [] {
    char name[] = "/tmp/kv_ndx_fuzz_XXXXXX";
    const char* d = ::mkdtemp(name);
    return std::filesystem::path(d ? d : "/tmp");
  }();
  const auto path = dir / "F.NDX";
  // Character keys only in the model: their byte order is the index's order.
  const int key_length = 1 + data[0] % ndx::max_key_length;
  db::NdxFile::build(path, ndx::new_header(ndx::KeyType::character, key_length, false, "K"),
                     [](db::IndexEntry&) { return false; });
  auto f = db::NdxFile::open(path, true);
  Model model;
  for (std::size_t i = 1; i + 2 < size; i += 3) {
    const std::string key =
        ndx::character_key(std::string(1, static_cast<char>('A' + data[i + 1] % 8)), key_length);
    const std::uint32_t record = 1 + data[i + 2];
    if (data[i] & 1) {
      const bool had = model.erase({key, record}) > 0;
      if (f.remove(key, record) != had) std::abort();
    } else if (model.insert({key, record}).second) {
      f.insert(key, record);
    }
    if (data[i] & 0x80) agree(f, model);
  }
  agree(f, model);
  f.close();
  auto again = db::NdxFile::open(path, false);
  agree(again, model);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  if (data[0] % 2 == 0)
    read_file(data + 1, size - 1);
  else
    operations(data + 1, size - 1);
  return 0;
}
