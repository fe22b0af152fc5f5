// Layout editor cost of one typed character: bytes sent to a real terminal (a pty) and CPU time,
// on a 240-column, 128-line report with 148 fields.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <thread>

#include "common/module.hpp"
#include "platform/app/app.hpp"
#include "platform/keys.hpp"
#include "platform/terminal/terminal_console.hpp"
#include "report/report_designer.hpp"

namespace {

double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A pseudo terminal of 80 x 25 whose output is drained (and dropped) by a thread.
struct Pty {
  int master = -1;
  int slave = -1;
  std::atomic<bool> stop{false};
  std::thread drain;

  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master);
    unlockpt(master);
    slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ioctl(slave, TIOCSWINSZ, &ws);
    drain = std::thread([this] {
      char buf[4096];
      while (!stop.load()) {
        if (read(master, buf, sizeof buf) <= 0) break;
      }
    });
  }
  ~Pty() {
    stop = true;
    close(slave);
    close(master);
    drain.join();
  }
};

struct Measure {
  std::uint64_t bytes = 0;        // counted by the terminal renderer
  std::uint64_t typed_bytes = 0;  // sent for typed characters
  double typed_cpu = 0;
  long typed = 0;
};

// Feeds "x", Left, "x", Left, ... to the editor; each key's effect is sent to the terminal when
// the next key is read, so the bytes and CPU time from an "x" to the following read are that
// character's cost.
class KeyFeed : public kv::Console {
 public:
  KeyFeed(std::unique_ptr<kv::Console> terminal, Measure& m)
      : terminal_(std::move(terminal)), m_(m) {}
  void feed(long characters) {
    left_ = characters;
    type_next_ = false;
  }
  void present(const kv::Screen& s) override { terminal_->present(s); }
  kv::KeyCode read_key(const kv::Screen& s) override {
    terminal_->present(s);
    if (timing_) {
      m_.typed_cpu += thread_cpu_seconds() - cpu_start_;
      m_.typed_bytes += m_.bytes - bytes_start_;
      ++m_.typed;
      timing_ = false;
    }
    if (left_ <= 0) throw kv::ScriptExhausted{};
    type_next_ = !type_next_;
    if (!type_next_) return kv::keys::left;
    --left_;
    timing_ = true;
    bytes_start_ = m_.bytes;
    cpu_start_ = thread_cpu_seconds();
    return 'x';
  }
  bool key_waiting() override { return true; }
  void sound(kv::Sound) override {}
  kv::LockState lock_state() override { return {}; }
  void log_event(const std::string&) override {}
  bool headless() const override { return false; }
  void shutdown() override { terminal_->shutdown(); }

 private:
  std::unique_ptr<kv::Console> terminal_;
  Measure& m_;
  long left_ = 0;
  bool type_next_ = false;
  bool timing_ = false;
  std::uint64_t bytes_start_ = 0;
  double cpu_start_ = 0;
};

kv::ReportDefinition big_report(kv::SharedBlock& shared) {
  shared.field_count = 1;
  shared.field_name[1] = "AMOUNT";
  shared.field_type[1] = 'N';
  shared.field_length[1] = 10;
  kv::ReportDefinition r = kv::new_report(240);
  r.sections[kv::section::detail] = {0, 2, 127};
  kv::build_layout_lines(r);
  for (int l = 2; l < r.line_count; ++l) {
    std::string text;
    while (text.size() < 240) text += "Total amount, ";
    r.layout_lines[static_cast<std::size_t>(l)] = text.substr(0, 240);
  }
  for (int i = 1; i <= kv::max_report_fields; ++i) {
    kv::ReportField& f = r.fields[static_cast<std::size_t>(i)];
    f = kv::ReportField{1, 3 + (i - 1) / 2, 20 + ((i - 1) % 2) * 120, 10, 10, 2, 0, kv::section::detail, "N", "V"};
  }
  r.field_count_in_report = kv::max_report_fields;
  return r;
}

void BM_TypedCharacter(benchmark::State& state) {
  if (!std::getenv("TERM")) setenv("TERM", "xterm", 1);
  Pty pty;
  Measure measure;
  kv::TerminalOptions options;
  options.in_fd = pty.slave;
  options.out_fd = pty.slave;
  options.handle_signals = false;
  options.bytes_out = &measure.bytes;
  const long per_run = 500;

  auto feed_owner = std::make_unique<KeyFeed>(kv::make_terminal_console(false, options), measure);
  KeyFeed* feed = feed_owner.get();
  kv::Platform platform{kv::Screen{},
                        std::move(feed_owner),
                        kv::DosNamespace({}),
                        kv::MemoryBlocks(),
                        std::make_unique<kv::SystemClock>(),
                        kv::default_shared_block(),
                        "",
                        "",
                        {}};
  kv::Module module(platform);
  kv::ReportDesigner designer(module);
  designer.report = big_report(platform.shared);

  for (auto _ : state) {
    feed->feed(per_run);
    Measure before = measure;
    try {
      kv::layout_editor(designer);
    } catch (const kv::ScriptExhausted&) {
    }
    const double cpu = measure.typed_cpu - before.typed_cpu;
    state.SetIterationTime(cpu / static_cast<double>(measure.typed - before.typed));
  }
  platform.console->shutdown();
  state.counters["bytes_per_char"] =
      static_cast<double>(measure.typed_bytes) / static_cast<double>(measure.typed);
  state.counters["cpu_us_per_char"] = 1e6 * measure.typed_cpu / static_cast<double>(measure.typed);
}
BENCHMARK(BM_TypedCharacter)->UseManualTime()->Iterations(10)->Unit(benchmark::kMicrosecond);

}  // namespace
