// DBF engine throughput: append and read 65,535 records of 200 bytes with a memo on every tenth,
// against cp of the same files and python3-dbf doing the same work (shelled out, same run).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "dbservice/dbf_file.hpp"
#include "dbservice/dbt_file.hpp"
#include "scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;
// The table writer, the Python script's argument and the items-per-second figures share this
// count, so the rates compare equal amounts of work.
constexpr std::uint32_t record_count = 65535;

// Built at the first call and shared by the benchmarks below, which is how READ.DBF, written by
// one of them, can serve the others.
const fs::path& work_dir() {
  static kv::bench::ScratchDir dir("kv_dbf_bench");
  return dir.path();
}

// 8 + 40 + 60 + 30 + 12 + 8 + 1 + 30 + 10 = 199 bytes + the deletion byte.
std::vector<kv::dbf::Field> bench_fields() {
  // The order is fixed by two users: write_table formats its records column by column in this
  // order, and BM_DbfRead takes the last field as the memo.
  return {{"ID", 'N', 8, 0},    {"NAME", 'C', 40, 0},   {"ADDRESS", 'C', 60, 0},
          {"CITY", 'C', 30, 0}, {"AMOUNT", 'N', 12, 2}, {"WHEN", 'D', 8, 0},
          {"OK", 'L', 1, 0},    {"NOTE", 'C', 30, 0},   {"MEMO", 'M', 10, 0}};
}

// statm counts in pages, total size first and resident size second; the total is read just to get
// past it. With 4096-byte pages each page is 4 kB, so 1,000 resident pages give 4,000.
long current_rss_kb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}
// ru_maxrss is a high-water mark, in kB on Linux, that does not fall during the process. With
// RUSAGE_CHILDREN it is the largest child waited for so far, not a sum, so an earlier, bigger
// child still shows in a later benchmark.
long peak_rss_kb(int who = RUSAGE_SELF) {
  rusage u{};
  ::getrusage(who, &u);
  return u.ru_maxrss;
}

void write_table(const fs::path& dbf, const fs::path& dbt) {
  kv::FixedClock clock({1990, 3, 15});
  kv::db::DbfTable::create(dbf, bench_fields(), clock.today());
  kv::db::MemoFile::create(dbt);
  auto t = kv::db::DbfTable::open(dbf, kv::db::DbfTable::Access::read_append, &clock);
  auto m = kv::db::MemoFile::open(dbt, true);
  t.begin_appends();  // a bulk load: one hold of the header lock, the count written at the close
  char buf[256];
  for (std::uint32_t i = 1; i <= record_count; ++i) {
    // The MEMO column is ten characters wide: record 10 carries the reference returned by the memo
    // file, record 11 ten blanks for no memo.
    std::string memo =
        i % 10 == 0 ? m.append_reference("memo text " + std::to_string(i)) : std::string(10, ' ');
    // The widths add up to 189 characters, and the ten of the memo column make the 199 of the
    // record. The padding does not cut long values, so each must fit its column: the largest
    // amount, 98302.50, takes 8 of 12.
    std::snprintf(buf, sizeof buf, "%8u%-40s%-60s%-30s%12.2f19900315%c%-30s", i,
                  ("Name " + std::to_string(i)).c_str(),
                  (std::to_string(i) + " Long Street Name").c_str(), "Springfield", i * 1.5,
                  i % 2 ? 'F' : 'T', "note");
    t.append(std::string(buf) + memo);
  }
  t.close();
  m.close();
}

void BM_DbfAppend(benchmark::State& state) {
  const fs::path dbf = work_dir() / "APPEND.DBF", dbt = work_dir() / "APPEND.DBT";
  long rss_delta = 0;
  for (auto _ : state) {
    long before = current_rss_kb();
    write_table(dbf, dbt);
    // Taken after write_table has returned and its table and memo objects are gone, so this is
    // growth that outlasts the load. Starting from 0, the maximum shows a shrinking process as 0.
    rss_delta = std::max(rss_delta, current_rss_kb() - before);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * record_count);
  state.counters["rss_growth_kb"] = static_cast<double>(rss_delta);
  state.counters["peak_rss_kb"] = static_cast<double>(peak_rss_kb());
  // The data file alone, without the memo file: 65,535 records of 200 bytes come to about 13.1 MB.
  state.counters["dbf_mb"] = static_cast<double>(fs::file_size(dbf)) / 1e6;
}
BENCHMARK(BM_DbfAppend)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DbfRead(benchmark::State& state) {
  const fs::path dbf = work_dir() / "READ.DBF", dbt = work_dir() / "READ.DBT";
  // The cp and Python read benchmarks use the same pair of files; whichever runs first writes it,
  // so each also works when run alone.
  if (!fs::exists(dbf)) write_table(dbf, dbt);
  long rss_delta = 0;
  std::size_t sum = 0;
  for (auto _ : state) {
    long before = current_rss_kb();
    auto t = kv::db::DbfTable::open(dbf);
    auto m = kv::db::MemoFile::open(dbt);
    const auto& memo_field = t.fields().back();
    for (std::uint32_t r = 1; r <= t.record_count(); ++r) {
      auto rec = t.read(r);
      // Byte 0 of a record is the deletion mark, so this touches the first character of ID. The
      // sum goes to DoNotOptimize below, which keeps the compiler from dropping the reads.
      sum += static_cast<unsigned char>(rec[1]);
      sum += m.read_reference(kv::db::DbfTable::field(rec, memo_field)).size();
    }
    // Unlike in the append benchmark, the table and memo file are still open here, so memory they
    // hold counts as growth.
    rss_delta = std::max(rss_delta, current_rss_kb() - before);
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * record_count);
  state.counters["rss_growth_kb"] = static_cast<double>(rss_delta);
  state.counters["peak_rss_kb"] = static_cast<double>(peak_rss_kb());
}
BENCHMARK(BM_DbfRead)->Unit(benchmark::kMillisecond)->Iterations(5);

// Wall time of a shell command as the manual time of one iteration.
void shell_timed(benchmark::State& state, const std::string& command) {
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    int rc = std::system(command.c_str());
    auto end = std::chrono::steady_clock::now();
    if (rc != 0) {
      state.SkipWithError(("failed: " + command).c_str());
      return;
    }
    // This time counts because the callers register with UseManualTime; the elapsed time includes
    // starting the shell.
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * record_count);
  state.counters["child_peak_rss_kb"] = static_cast<double>(peak_rss_kb(RUSAGE_CHILDREN));
}

void BM_CpBothFiles(benchmark::State& state) {
  const fs::path dbf = work_dir() / "READ.DBF", dbt = work_dir() / "READ.DBT";
  if (!fs::exists(dbf)) write_table(dbf, dbt);
  shell_timed(state, "cp '" + dbf.string() + "' '" + dbt.string() + "' '" +
                         (work_dir() / "copy").string() + "/'");
}
// Setup runs outside the timing and makes the directory that cp's trailing slash requires; later
// iterations overwrite the copies in it.
BENCHMARK(BM_CpBothFiles)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5)
    ->Setup([](const benchmark::State&) { fs::create_directories(work_dir() / "copy"); });

// Append mode stores the same values as write_table, down to OK being true for even numbers and a
// memo on every tenth record. Read mode adds up the memo length and ID of each record, so that
// both fields are really fetched.
const char* python_script = R"PY(
import sys, datetime, dbf
n = int(sys.argv[3])
if sys.argv[1] == 'append':
    t = dbf.Table(sys.argv[2], 'ID N(8,0); NAME C(40); ADDRESS C(60); CITY C(30); AMOUNT N(12,2); WHEN D; OK L; NOTE C(30); MEMO M', dbf_type='db3')
    t.open(dbf.READ_WRITE)
    d = datetime.date(1990, 3, 15)
    for i in range(1, n + 1):
        t.append((i, 'Name %d' % i, '%d Long Street Name' % i, 'Springfield', i * 1.5, d, i % 2 == 0, 'note', ('memo text %d' % i) if i % 10 == 0 else ''))
    t.close()
else:
    t = dbf.Table(sys.argv[2]); t.open(dbf.READ_ONLY)
    c = 0
    for r in t:
        c += len(r.memo) + int(r.id)
    t.close()
)PY";

std::string python_command(const char* mode, const fs::path& file) {
  fs::path script = work_dir() / "bench.py";
  // The temporary stream is closed at the end of the statement, so the script is complete on disk
  // before a command uses it.
  if (!fs::exists(script)) std::ofstream(script) << python_script;
  return "/usr/bin/python3 '" + script.string() + "' " + mode + " '" + file.string() + "' " +
         std::to_string(record_count);
}

// Exit status 0 needs both the interpreter and the import to work, so one call checks for both.
bool have_python_dbf() {
  return std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") == 0;
}

void BM_PythonDbfAppend(benchmark::State& state) {
  if (!have_python_dbf()) return state.SkipWithError("/usr/bin/python3 with dbf missing");
  fs::path file = work_dir() / "pyappend.dbf";
  // The removal is part of the timed command. With -f, files that do not exist yet do not fail it
  // and stop the script behind &&.
  shell_timed(state, "rm -f '" + file.string() + "' '" + (work_dir() / "pyappend.dbt").string() +
                         "' && " + python_command("append", file));
}
BENCHMARK(BM_PythonDbfAppend)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_PythonDbfRead(benchmark::State& state) {
  if (!have_python_dbf()) return state.SkipWithError("/usr/bin/python3 with dbf missing");
  fs::path file = work_dir() / "READ.DBF";
  // The file comes from write_table and not from the Python append, so both readers get the same
  // records.
  if (!fs::exists(file)) write_table(file, work_dir() / "READ.DBT");
  shell_timed(state, python_command("read", file));
}
BENCHMARK(BM_PythonDbfRead)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

struct Cleanup {
  ~Cleanup() {
    std::error_code ec;
    fs::remove_all(work_dir(), ec);
  }
} cleanup;

}  // namespace
