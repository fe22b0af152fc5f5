// Record screens on 65,535 records of about 200 bytes (a memo on every tenth): the CPU time and
// the bytes sent to a real terminal (a pty) for one step to the next record in View, and for a
// page down of the Browse table; the time of a text search through every record.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "common/module.hpp"
#include "bench_table.hpp"
#include "dbservice/dbf_file.hpp"
#include "dbservice/dbt_file.hpp"
#include "kvmenu/records.hpp"
#include "platform/app/app.hpp"
#include "platform/headless_console.hpp"
#include "platform/keys.hpp"
#include "platform/terminal/terminal_console.hpp"
#include "typing_feed.hpp"

namespace {

// Runs the real records menu against a generated database, with a console that supplies scripted
// keys and passes every screen on to a terminal renderer. A step is timed from handing out its key
// to the next read, after the resulting screen has been presented. When the script is used up, the
// console throws, which unwinds the menu and ends the iteration. Totals grow over all iterations,
// so each one takes a snapshot first and works with the differences.
constexpr std::uint32_t record_count = 65535;

using kv::bench::Pty;
using kv::bench::thread_cpu_seconds;

// The database, made once in a temporary directory.
struct BenchDatabase {
  std::filesystem::path dir;
  BenchDatabase() {
    dir = std::filesystem::temp_directory_path() / ("kv_records_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    kv::db::DbfTable::create(dir / "BENCH.DBF",
                             kv::bench::customer_fields(),
                             {2024, 1, 1});
    kv::db::MemoFile::create(dir / "BENCH.DBT");
    auto memo = kv::db::MemoFile::open(dir / "BENCH.DBT", true);
    auto t = kv::db::DbfTable::open(dir / "BENCH.DBF", kv::db::DbfTable::Access::read_append);
    for (std::uint32_t i = 1; i <= record_count; ++i) {
      char buf[256];
      std::snprintf(buf, sizeof buf, "%6u%-40s%-30s%-60s%-25s%12.2f%s%c", i,
                    ("Company number " + std::to_string(i)).c_str(), "Contact Person",
                    (std::to_string(i) + " Long Street Name Avenue").c_str(), "Springfield",
                    i * 1.25, "19900215", i % 2 ? 'T' : 'F');
      std::string rec = buf;
      rec += i % 10 == 0 ? memo.append_reference("Memo text of record " + std::to_string(i) +
                                                 ", a line or two of notes.")
                         : std::string(10, ' ');
      t.append(rec);
    }
    t.close();
    memo.close();
  }
  ~BenchDatabase() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

BenchDatabase& bench_database() {
  static BenchDatabase db;
  return db;
}

struct Measure {
  std::uint64_t bytes = 0;  // counted by the terminal renderer
  std::uint64_t step_bytes = 0;
  double step_cpu = 0;
  long steps = 0;
};

// Answers the menu with `first` keys, then `steps` times `step`; each step's cost runs from the
// key to the next read (which has sent the screen).
class KeyFeed : public kv::Console {
 public:
  // Takes ownership of the terminal but only refers to the Measure, which must therefore outlive
  // this console.
  KeyFeed(std::unique_ptr<kv::Console> terminal, Measure& m)
      : terminal_(std::move(terminal)), m_(m) {}
  // timing_ needs no reset: the read that throws at the end of a script has already booked the
  // last step and cleared it.
  void feed(std::string first, kv::KeyCode step, long steps) {
    first_ = std::move(first);
    step_ = step;
    left_ = steps;
  }
  void present(const kv::Screen& s) override { terminal_->present(s); }
  kv::KeyCode read_key(const kv::Screen& s) override {
    terminal_->present(s);
    if (timing_) {
      m_.step_cpu += thread_cpu_seconds() - cpu_start_;
      m_.step_bytes += m_.bytes - bytes_start_;
      ++m_.steps;
      timing_ = false;
    }
    // Menu keys go out untimed, so opening the screen is not charged to any step.
    if (!first_.empty()) {
      const char c = first_[0];
      first_.erase(0, 1);
      return static_cast<kv::KeyCode>(static_cast<unsigned char>(c));
    }
    // Tested only after the pending step is booked. With "v" and 2,000 steps, read 2,002 records
    // the last step and then throws.
    if (left_ <= 0) throw kv::ScriptExhausted{};
    --left_;
    timing_ = true;
    bytes_start_ = m_.bytes;
    cpu_start_ = thread_cpu_seconds();
    return step_;
  }
  bool key_waiting() override { return false; }
  void sound(kv::Sound) override {}
  kv::LockState lock_state() override { return {}; }
  void log_event(const std::string&) override {}
  bool headless() const override { return false; }
  void shutdown() override { terminal_->shutdown(); }

 private:
  std::unique_ptr<kv::Console> terminal_;
  Measure& m_;
  std::string first_;
  kv::KeyCode step_ = 0;
  long left_ = 0;
  bool timing_ = false;
  std::uint64_t bytes_start_ = 0;
  double cpu_start_ = 0;
};

void run_steps(benchmark::State& state, const char* menu_keys, long per_run) {
  BenchDatabase& db = bench_database();
  if (!std::getenv("TERM")) setenv("TERM", "xterm", 1);
  Pty pty;
  Measure measure;
  kv::TerminalOptions options;
  options.in_fd = pty.slave;
  options.out_fd = pty.slave;
  options.handle_signals = false;
  options.bytes_out = &measure.bytes;

  auto feed_owner = std::make_unique<KeyFeed>(kv::make_terminal_console(false, options), measure);
  KeyFeed* feed = feed_owner.get();
  kv::Platform platform{kv::Screen{},
                        std::move(feed_owner),
                        kv::DosNamespace({{'C', db.dir}}),
                        kv::MemoryBlocks(),
                        std::make_unique<kv::SystemClock>(),
                        kv::default_shared_block(),
                        "",
                        "",
                        {}};
  platform.shared.db_drive = "C:";
  platform.shared.db_path = "\\";
  platform.shared.db_name = "BENCH";
  kv::Module module(platform);
  for (auto _ : state) {
    feed->feed(menu_keys, kv::keys::pgdn, per_run);
    const Measure before = measure;
    try {
      kv::records_menu(module);
    } catch (const kv::ScriptExhausted&) {
    }
    const double cpu = measure.step_cpu - before.step_cpu;
    state.SetIterationTime(cpu / static_cast<double>(measure.steps - before.steps));
  }
  platform.console->shutdown();
  state.counters["bytes_per_step"] =
      static_cast<double>(measure.step_bytes) / static_cast<double>(measure.steps);
  state.counters["cpu_us_per_step"] = 1e6 * measure.step_cpu / static_cast<double>(measure.steps);
}

// View: PgDn to the next record (records 1 to 2,000).
void BM_ViewNextRecord(benchmark::State& state) { run_steps(state, "v", 2000); }
// The count is fixed because the manual time is only that of one step; left to itself, the library
// would repeat the whole run of 2,000 steps far too often to reach its minimum time.
BENCHMARK(BM_ViewNextRecord)->UseManualTime()->Iterations(5)->Unit(benchmark::kMicrosecond);

// Browse: PgDn to the next page of 20 rows (records 1 to 20,000).
void BM_BrowsePageDown(benchmark::State& state) { run_steps(state, "b", 1000); }
BENCHMARK(BM_BrowsePageDown)->UseManualTime()->Iterations(5)->Unit(benchmark::kMicrosecond);

// Search: a text that no record holds, so that every character field and memo of the 65,535
// records is read and compared once (the whole file, round to the record it started from).
void BM_SearchEveryRecord(benchmark::State& state) {
  BenchDatabase& db = bench_database();
  kv::Platform platform{kv::Screen{},
                        std::make_unique<kv::HeadlessConsole>(std::vector<kv::ScriptItem>{}),
                        kv::DosNamespace({{'C', db.dir}}),
                        kv::MemoryBlocks(),
                        std::make_unique<kv::SystemClock>(),
                        kv::default_shared_block(),
                        "",
                        "",
                        {}};
  platform.shared.db_drive = "C:";
  platform.shared.db_path = "\\";
  platform.shared.db_name = "BENCH";
  kv::Module module(platform);
  kv::RecordStore store = kv::RecordStore::open(platform);
  kv::RecordForm form = kv::default_form(store.fields());
  kv::RecordScreens r(module, std::move(store), std::move(form), kv::RecordMode::view);
  r.number = 1;
  std::uint32_t found = 0;
  for (auto _ : state) {
    bool wrapped = false;
    found = kv::record_holding(r, "no such words", 1, 1, wrapped);
    benchmark::DoNotOptimize(found);
  }
  state.counters["records"] = static_cast<double>(r.file.count());
  state.counters["found"] = found;
}
BENCHMARK(BM_SearchEveryRecord)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
