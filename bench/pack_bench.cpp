// Pack of 65,535 records of about 200 bytes (every tenth deleted) beside a durable copy of the
// same data file (copied, synced, renamed into place): the figure Pack is held to is 2x the copy.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "bench_table.hpp"
#include "dbservice/dbf_file.hpp"
#include "dbservice/file_handle.hpp"
#include "kvmenu/pack_records.hpp"
#include "scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;
constexpr std::uint32_t record_count = 65535;

struct PackData {
  kv::bench::ScratchDir dir{"kv_pack_bench"};
  fs::path source = dir.path() / "SOURCE.DBF";
  fs::path work = dir.path() / "BENCH.DBF";
  PackData() {
    kv::db::DbfTable::create(source,
                             kv::bench::customer_fields(),
                             {2024, 1, 1});
    auto t = kv::db::DbfTable::open(source, kv::db::DbfTable::Access::read_append);
    for (std::uint32_t i = 1; i <= record_count; ++i) {
      char buf[256];
      std::snprintf(buf, sizeof buf, "%6u%-40s%-30s%-60s%-25s%12.2f%s%c%10s", i,
                    ("Company number " + std::to_string(i)).c_str(), "Contact Person",
                    (std::to_string(i) + " Long Street Name Avenue").c_str(), "Springfield",
                    i * 1.25, "19900215", i % 2 ? 'T' : 'F', "");
      t.append(buf, i % 10 == 0);
    }
    t.close();
  }
};

PackData& data() {
  static PackData d;
  return d;
}

void BM_Pack(benchmark::State& state) {
  PackData& d = data();
  for (auto _ : state) {
    state.PauseTiming();
    fs::copy_file(d.source, d.work, fs::copy_options::overwrite_existing);
    state.ResumeTiming();
    // As the Records menu does it: the deleted records counted for the question, then the Pack.
    benchmark::DoNotOptimize(kv::count_deleted_records(d.work));
    benchmark::DoNotOptimize(kv::pack_data_file(d.work, {2024, 2, 1}));
  }
  state.counters["records"] = record_count;
}
BENCHMARK(BM_Pack)->Unit(benchmark::kMillisecond);

// The yardstick: the whole data file copied to a new file, synced and renamed over the target.
void BM_DurableCopy(benchmark::State& state) {
  PackData& d = data();
  const fs::path temp = d.dir.path() / "COPY.TMP";
  for (auto _ : state) {
    state.PauseTiming();
    fs::copy_file(d.source, d.work, fs::copy_options::overwrite_existing);
    state.ResumeTiming();
    kv::db::copy_whole_file(d.source, temp);
    auto h = kv::db::FileHandle::open_existing(temp, true);
    h.sync();
    h.close();
    fs::rename(temp, d.work);
    const int dirfd = ::open(d.dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ::fsync(dirfd);
    ::close(dirfd);
  }
}
BENCHMARK(BM_DurableCopy)->Unit(benchmark::kMillisecond);

}  // namespace
