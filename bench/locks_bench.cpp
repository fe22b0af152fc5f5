// Sharing a database between sessions: a record's lock taken, the record read again from the
// file and the lock let go; an append under the header lock (count read again, record, count);
// a memo stored under the memo file's lock. Another open of the files stands for the other
// session, as it holds no lock in the way.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "dbservice/dbf_file.hpp"
#include "dbservice/dbt_file.hpp"
#include "scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;
using Access = kv::db::DbfTable::Access;

const fs::path& work_dir() {
  static kv::bench::ScratchDir dir("kv_locks_bench");
  return dir.path();
}

// 1,000 records of 200 bytes.
fs::path make_table(const std::string& name) {
  const fs::path dbf = work_dir() / name;
  kv::db::DbfTable::create(dbf, {{"NAME", 'C', 100, 0}, {"ADDRESS", 'C', 99, 0}}, {1990, 1, 1});
  auto t = kv::db::DbfTable::open(dbf, Access::read_append);
  t.begin_appends();
  for (int i = 0; i < 1000; ++i) t.append("Name " + std::to_string(i));
  t.close();
  return dbf;
}

void BM_RecordLockAndReadAgain(benchmark::State& state) {
  const fs::path dbf = make_table("LOCK.DBF");
  auto t = kv::db::DbfTable::open(dbf, Access::read_append);
  auto other = kv::db::DbfTable::open(dbf, Access::read_append);
  std::uint32_t n = 1;
  for (auto _ : state) {
    if (t.lock_record(n) != kv::db::LockResult::held) state.SkipWithError("lock refused");
    benchmark::DoNotOptimize(t.read_fresh(n).data());
    t.unlock_record(n);
    n = n % 1000 + 1;
  }
}
BENCHMARK(BM_RecordLockAndReadAgain);

void BM_AppendUnderTheHeaderLock(benchmark::State& state) {
  const fs::path dbf = make_table("APPEND.DBF");
  auto t = kv::db::DbfTable::open(dbf, Access::read_append);
  auto other = kv::db::DbfTable::open(dbf, Access::read_append);
  const std::string data(199, 'a');
  for (auto _ : state) benchmark::DoNotOptimize(t.append(data));
  state.counters["records"] = static_cast<double>(t.record_count());
}
BENCHMARK(BM_AppendUnderTheHeaderLock);

void BM_MemoUnderTheLock(benchmark::State& state) {
  const fs::path dbt = work_dir() / "MEMO.DBT";
  kv::db::MemoFile::create(dbt);
  auto m = kv::db::MemoFile::open(dbt, true);
  auto other = kv::db::MemoFile::open(dbt, true);
  const std::string text(300, 'm');
  for (auto _ : state) benchmark::DoNotOptimize(m.append(text));
}
BENCHMARK(BM_MemoUnderTheLock);

}  // namespace
