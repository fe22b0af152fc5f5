// libFuzzer target: arbitrary bytes as a DBF (and a DBT after it) through the reading engine,
// then an append to a copy. Input: 2-byte little-endian length of the DBF part, DBF, DBT.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "dbservice/db_error.hpp"
#include "dbservice/dbf_file.hpp"
#include "dbservice/dbt_file.hpp"

namespace {

struct MemFile {
  int fd;
  explicit MemFile(const std::uint8_t* data, std::size_t size) {
    fd = ::memfd_create("kv_fuzz", 0);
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

struct NoClock : kv::Clock {
  kv::Date today() const override { return {2000, 1, 1}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::size_t dbf_len = static_cast<std::size_t>(data[0] | (data[1] << 8));
  data += 2;
  size -= 2;
  if (dbf_len > size) dbf_len = size;
  MemFile dbf(data, dbf_len);
  MemFile dbt(data + dbf_len, size - dbf_len);
  if (dbf.fd < 0 || dbt.fd < 0) return 0;
  NoClock clock;
  try {
    auto table = kv::db::DbfTable::open(dbf.path(), kv::db::DbfTable::Access::read_append, &clock);
    std::optional<kv::db::MemoFile> memo;
    try {
      // The memo file laid out as the data file's dialect says (dBASE IV, FoxPro or dBASE III).
      memo.emplace(kv::db::MemoFile::open(dbt.path(), true, kv::dbf::memo_kind(table.dialect())));
    } catch (const kv::db::DbError&) {
    }
    // Bounded: at most 2000 records a run so that big counts in tiny files stay fast.
    std::uint32_t n = std::min<std::uint32_t>(table.record_count(), 2000);
    for (std::uint32_t r = 1; r <= n; ++r) {
      auto rec = table.read(r);
      for (const auto& f : table.fields()) {
        if (f.type != 'M' || !memo) continue;
        try {
          (void)memo->read_reference(kv::db::DbfTable::field(rec, f));
        } catch (const kv::db::DbError&) {
        }
      }
    }
    std::string data_bytes(static_cast<std::size_t>(table.data_length()), 'x');
    table.append(data_bytes);
    if (memo) (void)memo->append_reference("fuzz memo");
    table.close();
    auto again = kv::db::DbfTable::open(dbf.path());
    if (again.record_count() != table.record_count()) __builtin_trap();
    (void)again.read(again.record_count());
  } catch (const kv::db::DbError&) {
  }
  return 0;
}
