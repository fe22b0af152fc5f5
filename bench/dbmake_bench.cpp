// Reconfiguring 65,535 records of about 200 bytes in place (a memo on every tenth record; a type
// change, a truncation and a new field), against a durable copy of the same files (cp, then sync
// of the copies) and python3-dbf making the same structure change, each in its own process so
// that its peak memory is its own.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "common/module.hpp"
#include "dbmake/database_builder.hpp"
#include "dbmake/resident_database.hpp"
#include "dbservice/database_service.hpp"
#include "dbservice/dbf_file.hpp"
#include "dbservice/dbt_file.hpp"
#include "platform/headless_console.hpp"
#include "platform/keys.hpp"
#include "scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;
constexpr std::uint32_t record_count = 65535;

// 8 + 40 + 60 + 30 + 12 + 8 + 1 + 20 + 10 = 189 bytes + the deletion byte.
std::vector<kv::dbmake::FieldEntry> bench_fields() {
  // make_template uses this list twice, for the file's header and for the shared block, so the
  // structure the builder loads agrees with the file on disk.
  return {{"ID", 'N', 8, 0, 0},      {"NAME", 'C', 40, 0, 0}, {"ADDRESS", 'C', 60, 0, 0},
          {"CITY", 'C', 30, 0, 0},   {"AMOUNT", 'N', 12, 2, 0}, {"WHEN", 'D', 8, 0, 0},
          {"OK", 'L', 1, 0, 0},      {"CODE", 'C', 20, 0, 0}, {"MEMO", 'M', 10, 0, 0}};
}
// ADDRESS 60 -> 40 (truncation), CODE C20 -> N10 (type change), EXTRA C10 added.
const char* bench_keys =
    "r<Down><Down><Enter><Enter>40<Enter><Down><Down><Down><Down><Enter>n<Enter>10<Enter>0<Enter>"
    "<Down>extra<Enter><Enter>10<Enter><F10><F10>";

const fs::path& base_dir() {
  static kv::bench::ScratchDir dir("kv_dbmake_bench");
  // Statics are initialised in the order they stand in, so the scratch directory exists before
  // "template" is made inside it, once.
  static const bool made = fs::create_directories(dir.path() / "template");
  (void)made;
  return dir.path();
}

// Each benchmark calls this before its loop, and the flag lets the first call do the work. The
// finished files are then only copied from, so all runs start from the same bytes.
void make_template() {
  static bool made = false;
  if (made) return;
  made = true;
  const fs::path dir = base_dir() / "template";
  std::vector<kv::dbf::Field> fields;
  for (const auto& f : bench_fields())
    fields.push_back({f.name, static_cast<char>(f.type), f.length, f.decimals, 0});
  kv::db::DbfTable::create(dir / "CUSTOMER.DBF", fields, kv::Date{1990, 3, 15});
  kv::db::MemoFile::create(dir / "CUSTOMER.DBT");
  auto t = kv::db::DbfTable::open(dir / "CUSTOMER.DBF", kv::db::DbfTable::Access::read_append);
  auto m = kv::db::MemoFile::open(dir / "CUSTOMER.DBT", true);
  char buf[512];
  for (std::uint32_t i = 1; i <= record_count; ++i) {
    std::string memo =
        i % 10 == 0 ? m.append_reference("memo text of record " + std::to_string(i)) : std::string(10, ' ');
    // These columns fill 179 characters, and the memo's ten make 189. CODE holds the digits of i *
    // 7, at most 458745, so each value fits the later N10; addresses such as "Street 65535" are
    // short enough that cutting the column to 40 loses blanks alone.
    std::snprintf(buf, sizeof buf, "%8u%-40s%-60s%-30s%12.2f19900315%c%-20u", i,
                  ("Name " + std::to_string(i)).c_str(), ("Street " + std::to_string(i)).c_str(),
                  "Springfield", i * 1.25, i % 2 ? 'T' : 'F', i * 7);
    t.append(std::string(buf) + memo);
  }
  t.close();
  m.close();
  kv::SharedBlock s = kv::default_shared_block();
  kv::dbmake::store_fields(s, bench_fields());
  // Drive C: and a root path name no host directory; reconfigure maps C: to its working copy, so
  // the saved block suits any copy of the template.
  s.db_drive = "C:";
  s.db_path = "\\";
  s.db_name = "CUSTOMER";
  s.module_request = 1;
  s.main_program.clear();
  kv::save_shared_block(s, (dir / "shared.json").string());
}

fs::path fresh_copy() {
  const fs::path work = base_dir() / "work";
  // A run changes the files in place or leaves extra ones such as X.DBF, so the whole directory is
  // rebuilt. The callers do this before in_child starts its clock.
  fs::remove_all(work);
  fs::create_directories(work);
  for (const char* f : {"CUSTOMER.DBF", "CUSTOMER.DBT", "shared.json"})
    fs::copy_file(base_dir() / "template" / f, work / f);
  return work;
}

// The builder run over `dir` as drive C:; the exit status.
int reconfigure(const fs::path& dir) {
  kv::SharedBlock shared = kv::load_shared_block((dir / "shared.json").string());
  // The key script stands in for a user at the keyboard and makes the three field changes without
  // a terminal.
  auto console = std::make_unique<kv::HeadlessConsole>(kv::parse_key_script(bench_keys, kv::keys::quit));
  kv::Platform p{kv::Screen{}, std::move(console), kv::DosNamespace({{'C', dir}}), kv::MemoryBlocks(),
                 std::make_unique<kv::FixedClock>(kv::Date{1990, 3, 15}), shared, "", dir.string(), {}};
  kv::db::DatabaseService service(p.memory, p.dos, *p.clock);
  // The database has to be open in the service before the builder runs, since the builder works on
  // the current one.
  kv::dbmake::open_current_database(p, service);
  try {
    kv::run_module(p, [&](kv::Module& m) { kv::dbmake::run_database_builder(m, service); });
  } catch (const kv::ExitProgram& e) {
    // The expected way out is the ExitProgram exception. Its status counts only if dbmake_flag is
    // back at 0; otherwise the run gives 2.
    return p.shared.dbmake_flag == 0 ? e.status : 2;
  } catch (...) {
  }
  // Reached when the module returns without ExitProgram or throws something else; both count as
  // failure.
  return 1;
}

struct Run {
  double seconds = 0;
  long peak_kb = 0;
  double cpu_seconds = 0;
  int status = 0;
};

// Runs `body` (or execs `argv`) in a child process: wall time and the child's peak memory.
template <class Body>
Run in_child(Body body) {
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  // _exit ends the child without running the static destructors it inherited, such as that of
  // base_dir's scratch directory, which belong to the parent. The body's result becomes the exit
  // status.
  if (pid == 0) ::_exit(body());
  int status = 0;
  // wait4 fills this for the one child, so its peak is not mixed with that of earlier runs, as
  // RUSAGE_CHILDREN would do.
  rusage u{};
  ::wait4(pid, &status, 0, &u);
  Run r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.peak_kb = u.ru_maxrss;
  // User and system time together: 1 s and 250,000 microseconds give 1.25.
  r.cpu_seconds = static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                  static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  // A child ended by a signal has no exit status and gets -1, which report treats as a failed run.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}
// On success execl replaces the calling process and does not return, so this belongs inside
// in_child. Reaching the return means that the shell could not be started; 127 is the shell's own
// code for a command not found.
int exec_shell(const std::string& command) {
  ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
  return 127;
}

// The new table has the structure that bench_keys produces: ADDRESS 40, CODE N10 and EXTRA C10. It
// is built beside the old one and replaces it once both are closed. A blank or non-numeric CODE
// becomes 0.
const char* python_dbf_script = R"PY(
import dbf, os, sys
d = sys.argv[1]
old = dbf.Table(os.path.join(d, 'CUSTOMER.DBF')); old.open()
new = dbf.Table(os.path.join(d, 'X_KV_X.DBF'),
    'ID N(8,0); NAME C(40); ADDRESS C(40); CITY C(30); AMOUNT N(12,2); WHEN D; OK L; CODE N(10,0); MEMO M; EXTRA C(10)',
    dbf_type='db3', codepage='cp437')
new.open(dbf.READ_WRITE)
for r in old:
    try: code = float(r.code.strip() or 0)
    except ValueError: code = 0
    new.append((r.id, r.name, r.address[:40], r.city, r.amount, r.when, r.ok, code, r.memo, ''))
new.close(); old.close()
os.replace(os.path.join(d, 'X_KV_X.DBT'), os.path.join(d, 'CUSTOMER.DBT'))
os.replace(os.path.join(d, 'X_KV_X.DBF'), os.path.join(d, 'CUSTOMER.DBF'))
)PY";

void report(benchmark::State& state, const Run& r) {
  // Iteration times are averaged over the runs, while the counters are overwritten and show the
  // last one. A run of 0.5 s gives 131,070 records per second.
  state.SetIterationTime(r.seconds);
  state.counters["peak_MB"] = static_cast<double>(r.peak_kb) / 1024.0;
  state.counters["records_per_s"] = record_count / r.seconds;
  state.counters["child_cpu_ms"] = r.cpu_seconds * 1000.0;
  if (r.status != 0) state.SkipWithError("the run failed");
}

void BM_reconfigure_in_place(benchmark::State& state) {
  make_template();
  for (auto _ : state) {
    const fs::path work = fresh_copy();
    report(state, in_child([&] { return reconfigure(work); }));
  }
}

// The peer: a durable copy (the copies on disk, as the reconfigured files are).
void BM_cp_same_files(benchmark::State& state) {
  make_template();
  for (auto _ : state) {
    const fs::path work = fresh_copy();
    const std::string w = work.string();
    report(state, in_child([&] {
             // The && chain makes a failed copy fail the run, and naming the files has sync write
             // out these two copies.
             return exec_shell("cp " + w + "/CUSTOMER.DBF " + w + "/X.DBF && cp " + w +
                               "/CUSTOMER.DBT " + w + "/X.DBT && sync " + w + "/X.DBF " + w + "/X.DBT");
           }));
  }
}

void BM_python3_dbf_same_change(benchmark::State& state) {
  make_template();
  const fs::path script = base_dir() / "reconfigure.py";
  // Closed at the end of the statement, so the script is on disk before the child starts.
  std::ofstream(script) << python_dbf_script;
  for (auto _ : state) {
    const fs::path work = fresh_copy();
    report(state, in_child([&] {
             return exec_shell("/usr/bin/python3 " + script.string() + " " + work.string());
           }));
  }
}

// UseManualTime makes the child's wall time the result; without it, rebuilding the working copy
// would be counted too.
BENCHMARK(BM_reconfigure_in_place)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_cp_same_files)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_python3_dbf_same_change)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
