// Index files on 65,535 records: creating an index on a 40-character key (kvindex, the whole
// process, beside `sort` of the same keys already extracted to a text file), a seek, changing
// the key field of one record with two indexes open, and a Browse page in key order.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "dbservice/dbf_file.hpp"
#include "eval/index_key.hpp"
#include "scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;
constexpr std::uint32_t record_count = 65535;

const fs::path& work_dir() {
  static kv::bench::ScratchDir dir("kv_ndx_bench");
  return dir.path();
}
fs::path dbf_path() { return work_dir() / "PEOPLE.DBF"; }

std::string name_of(std::uint32_t i) {
  // Scattered, as names are: not in record order.
  std::uint32_t h = i * 2654435761u;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%-40s",
                ("Name " + std::to_string(h % 1000003) + " " + std::to_string(i)).c_str());
  return buf;
}

// NAME C40, CITY C20, AMOUNT N10.2; the keys also as text, one a line, for sort.
void make_data() {
  if (fs::exists(dbf_path())) return;
  kv::db::DbfTable::create(dbf_path(),
                           {{"NAME", 'C', 40, 0}, {"CITY", 'C', 20, 0}, {"AMOUNT", 'N', 10, 2}},
                           {1990, 3, 15});
  auto t = kv::db::DbfTable::open(dbf_path(), kv::db::DbfTable::Access::read_append);
  std::ofstream keys(work_dir() / "keys.txt");
  char buf[96];
  for (std::uint32_t i = 1; i <= record_count; ++i) {
    std::string name = name_of(i);
    std::snprintf(buf, sizeof buf, "%s%-20s%10.2f", name.c_str(),
                  i % 3 ? "Springfield" : "Shelbyville", i * 1.25);
    t.append(buf);
    keys << name << '\n';
  }
  t.close();
}

long peak_rss_kb(int who) {
  rusage u{};
  ::getrusage(who, &u);
  return u.ru_maxrss;
}

void shell_timed(benchmark::State& state, const std::string& command) {
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    int rc = std::system(command.c_str());
    auto end = std::chrono::steady_clock::now();
    if (rc != 0) {
      state.SkipWithError(("failed: " + command).c_str());
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.counters["child_peak_rss_kb"] = static_cast<double>(peak_rss_kb(RUSAGE_CHILDREN));
}

// The whole kvindex process: open the database, evaluate 65,535 keys, sort, write the file.
void BM_KvindexCreate(benchmark::State& state) {
  make_data();
  // The build tree: bench/ndx_bench beside the executables' directory.
  const fs::path kvindex = fs::canonical("/proc/self/exe").parent_path().parent_path() / "kvindex";
  if (!fs::exists(kvindex)) return state.SkipWithError("kvindex not built");
  shell_timed(state, "'" + kvindex.string() + "' --db '" + dbf_path().string() +
                         "' --create NAMES --key NAME >/dev/null");
}
BENCHMARK(BM_KvindexCreate)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The peer: sort of the same keys, already extracted.
void BM_SortExtractedKeys(benchmark::State& state) {
  make_data();
  shell_timed(state, "LC_ALL=C sort '" + (work_dir() / "keys.txt").string() + "' -o '" +
                         (work_dir() / "sorted.txt").string() + "'");
}
BENCHMARK(BM_SortExtractedKeys)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

struct Indexed {
  kv::db::DbfTable table =
      kv::db::DbfTable::open(dbf_path(), kv::db::DbfTable::Access::read_append);
  kv::IndexSet set;
  Indexed() {
    const kv::SharedBlock s = kv::shared_for_fields(table.fields());
    for (auto [file, key] :
         {std::pair{"NAME.NDX", "NAME"}, std::pair{"CITY.NDX", "UPPER(CITY)+STR(AMOUNT,10,2)"}})
      if (!fs::exists(work_dir() / file))
        kv::build_index(work_dir() / file, table, s, kv::compile_index_key(s, key), false);
    set.open({work_dir() / "NAME.NDX", work_dir() / "CITY.NDX"}, table.fields());
  }
};

void BM_NdxSeek(benchmark::State& state) {
  make_data();
  Indexed x;
  kv::db::NdxFile& f = x.set.at(0).file;
  std::mt19937 rng(1);
  std::size_t found = 0;
  for (auto _ : state) {
    std::string key = name_of(1 + rng() % record_count).substr(0, 12);
    found += f.seek(key);
  }
  benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_NdxSeek)->Unit(benchmark::kMicrosecond);

// One record's NAME changed and written, both indexes following (as kvmenu writes a change).
void BM_NdxChangeKeyTwoIndexes(benchmark::State& state) {
  make_data();
  Indexed x;
  std::mt19937 rng(2);
  std::uint32_t serial = 0;
  for (auto _ : state) {
    const std::uint32_t n = 1 + rng() % record_count;
    std::string old(x.table.read(n));
    std::string now = old;
    std::string name = name_of(record_count + ++serial);
    now.replace(1, 40, name);
    x.set.prepare();
    x.table.write(n, now.substr(1));
    x.set.record_written(n, old, x.table.read(n));
  }
}
BENCHMARK(BM_NdxChangeKeyTwoIndexes)->Unit(benchmark::kMicrosecond);

// A Browse page: 20 records in key order from a record's place, each record read.
void BM_BrowsePageInKeyOrder(benchmark::State& state) {
  make_data();
  Indexed x;
  std::mt19937 rng(3);
  std::size_t bytes = 0;
  x.set.master_order();  // built once after the open, as the first page builds it
  for (auto _ : state) {
    const std::uint32_t n = 1 + rng() % record_count;
    std::uint32_t p = x.set.master_position(n);
    const auto& order = x.set.master_order();
    for (std::uint32_t i = 0; i < 20 && p + i < order.size(); ++i)
      bytes += x.table.read(order[p + i]).size();
  }
  benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_BrowsePageInKeyOrder)->Unit(benchmark::kMicrosecond);

// The same page by the index's cursor alone: a seek to the record's entry and 19 steps.
void BM_BrowsePageByCursor(benchmark::State& state) {
  make_data();
  Indexed x;
  kv::db::NdxFile& f = x.set.at(0).file;
  std::mt19937 rng(4);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::uint32_t n = 1 + rng() % record_count;
    std::string rec(x.table.read(n));
    bool on = f.seek_entry(x.set.key_of(0, rec, n), n);
    for (int i = 0; i < 20 && on; ++i, on = f.next())
      bytes += x.table.read(f.current().record).size();
  }
  benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_BrowsePageByCursor)->Unit(benchmark::kMicrosecond);

// After a change the record moves within the key order the pages use.
void BM_KeyOrderAfterAChange(benchmark::State& state) {
  make_data();
  Indexed x;
  for (auto _ : state) {
    std::string rec(x.table.read(1));
    x.set.record_written(1, rec, rec);
    benchmark::DoNotOptimize(x.set.master_order().size());
  }
}
BENCHMARK(BM_KeyOrderAfterAChange)->Unit(benchmark::kMicrosecond);

// The order built whole, as after opening the indexes.
void BM_KeyOrderBuild(benchmark::State& state) {
  make_data();
  Indexed x;
  for (auto _ : state) {
    x.set.open({work_dir() / "NAME.NDX"}, x.table.fields());
    benchmark::DoNotOptimize(x.set.master_order().size());
  }
}
BENCHMARK(BM_KeyOrderBuild)->Unit(benchmark::kMillisecond);

struct Cleanup {
  ~Cleanup() {
    std::error_code ec;
    fs::remove_all(work_dir(), ec);
  }
} cleanup;

}  // namespace
