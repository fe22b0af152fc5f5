// CSV out and in of 65,535 records of about 200 bytes, as whole processes: kvprint --format csv
// against cp of the data file, kvimport of the same rows into an empty database against
// python3-dbf reading the records; and the writer alone in this process.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_table.hpp"
#include "dbservice/dbf_file.hpp"
#include "expr/function_table.hpp"
#include "kvmenu/open_database.hpp"
#include "platform/app/app.hpp"
#include "print/csv_writer.hpp"
#include "scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;

// The static is built at the first call and lives until the process ends, so the data file, the
// CSV files and the import target all lie in one directory.
const fs::path& dir() {
  static kv::bench::ScratchDir d("kv_csv_bench");
  return d.path();
}

// The executables sit one directory above the benchmarks.
fs::path program(const char* name) {
  // The link names the running binary; the first parent_path drops its file name and the second
  // its directory, so /build/bench/csv_bench gives /build/kvprint for "kvprint".
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / name;
}

// The lambda runs once, on the first call. The benchmarks call this ahead of their loops, so
// writing the table stays out of the timed part whichever of them runs first.
const fs::path& data_file() {
  static const fs::path dbf = [] {
    fs::path p = dir() / "BENCH.DBF";
    kv::bench::write_table(p);
    return p;
  }();
  return dbf;
}

// The best of `runs` runs of a shell command, in milliseconds; -1 when it fails.
double best_ms(const std::string& command, int runs, const std::string& before = "") {
  double best = 1e12;
  for (int i = 0; i < runs; ++i) {
    // `before` restores the input ahead of each run and stays outside the clock, which starts on
    // the next line.
    if (!before.empty() && std::system(before.c_str()) != 0) return -1;
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) return -1;
    best = std::min(
        best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                  .count());
  }
  return best;
}

// Single quotes keep the shell from splitting a path at its spaces or expanding a $ in it.
std::string q(const fs::path& p) { return "'" + p.string() + "'"; }

void BM_CsvOutProcess(benchmark::State& state) {
  const fs::path dbf = data_file(), csv = dir() / "OUT.CSV";
  const std::string out =
      q(program("kvprint")) + " --db " + q(dbf) + " --format csv --output " + q(csv);
  double ms = 0, cp = 0;
  for (auto _ : state) {
    // One iteration holds three runs of each command, so the benchmark's own time covers up to six
    // processes; the counters carry the best single run of each.
    ms = best_ms(out, 3);
    cp = best_ms("cp " + q(dbf) + " " + q(dir() / "COPY.DBF"), 3);
  }
  state.counters["kvprint_csv_ms"] = ms;
  state.counters["cp_ms"] = cp;
  state.counters["times_cp"] = ms / cp;
}
BENCHMARK(BM_CsvOutProcess)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CsvInProcess(benchmark::State& state) {
  const fs::path dbf = data_file(), csv = dir() / "IN.CSV", target = dir() / "EMPTY.DBF";
  if (std::system((q(program("kvprint")) + " --db " + q(dbf) + " --format csv --output " + q(csv))
                      .c_str()) != 0) {
    state.SkipWithError("kvprint failed");
    return;
  }
  // An empty database of the same fields before each run: its header alone.
  const std::string empty =
      "head -c " + std::to_string(kv::db::DbfTable::open(dbf).header().header_length) + " " +
      q(dbf) + " > " + q(target) + " && printf '\\0\\0\\0\\0' | dd of=" + q(target) +
      " bs=1 seek=4 conv=notrunc status=none";
  const std::string in =
      q(program("kvimport")) + " --db " + q(target) + " --csv " + q(csv) + " > /dev/null";
  // Building a tuple makes the script fetch the fields of each record; a wrong count trips the
  // assert, and best_ms turns the nonzero exit into -1.
  const std::string python =
      "/usr/bin/python3 -c \"import dbf,sys; t=dbf.Table(sys.argv[1]); t.open(); n=sum(1 for r in "
      "t if tuple(r)); "
      "assert n == 65535\" " +
      q(dbf);
  double ms = 0, py = 0;
  for (auto _ : state) {
    // The copied header still claims 65,535 records, so `empty` zeroes bytes 4 to 7, the DBF
    // record count, and conv=notrunc keeps the rest of the header.
    ms = best_ms(in, 3, empty);
    py = best_ms(python, 1);
  }
  state.counters["kvimport_ms"] = ms;
  state.counters["python3_dbf_read_ms"] = py;
  // A missing python3 or dbf module leaves py at -1; the ratio is then reported as -1 and the
  // import figure still stands.
  state.counters["times_python3_dbf"] = py > 0 ? ms / py : -1;
  // The target is emptied before each run, so it holds one import's rows; three imports without
  // that would leave 196,605.
  if (kv::db::DbfTable::open(target).record_count() != 65535)
    state.SkipWithError("kvimport appended a wrong count");
}
BENCHMARK(BM_CsvInProcess)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CsvWriter(benchmark::State& state) {
  kv::Platform p{kv::Screen{},
                 nullptr,
                 kv::DosNamespace(kv::DosNamespace::DriveMap{{'C', dir()}}),
                 kv::MemoryBlocks::from_environment(),
                 std::make_unique<kv::FixedClock>(kv::Date{1990, 6, 15}),
                 kv::default_shared_block(),
                 "",
                 "",
                 {}};
  kv::apply_expression_defaults(p.shared);
  kv::open_database(p, data_file().string());
  std::size_t bytes = 0;
  for (auto _ : state) {
    // Reset for each pass, so that MB is the size of one CSV and not of all iterations together.
    bytes = 0;
    kv::write_csv(p.dos, p.shared, kv::CsvRequest{}, kv::Date{1990, 6, 15}, "12:00:00",
                  [&bytes](std::string_view b) { bytes += b.size(); });
  }
  // The flag multiplies the count by the iterations and divides by the time: 10 passes in one
  // second show as 655,350 records/s.
  state.counters["records_per_s"] =
      benchmark::Counter(65535, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_CsvWriter)->Unit(benchmark::kMillisecond)->MinTime(1);

}  // namespace
