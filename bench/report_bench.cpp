// Layout editor cost of one typed character: bytes sent to a real terminal (a pty) and CPU time,
// on a 240-column, 128-line report with 148 fields.
#include <benchmark/benchmark.h>

#include "typing_feed.hpp"
#include "common/module.hpp"
#include "platform/terminal/terminal_console.hpp"
#include "report/report_designer.hpp"

namespace {

using kv::bench::KeyFeed;
using kv::bench::Measure;
using kv::bench::Pty;

// Field slots count from 1, both in the shared block and in the report, so slot 0 stays unset
// here.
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
    // Eighteen copies of the 14-character phrase make 252 characters, cut here to the full width
    // of 240.
    r.layout_lines[static_cast<std::size_t>(l)] = text.substr(0, 240);
  }
  for (int i = 1; i <= kv::max_report_fields; ++i) {
    kv::ReportField& f = r.fields[static_cast<std::size_t>(i)];
    // Two fields share each line, at 20 and 140: field 1 gets 3 and 20, field 2 gets 3 and 140,
    // field 3 gets 4 and 20.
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
  // The feed subtracts readings of this same counter to get the bytes of each typed character.
  options.bytes_out = &measure.bytes;
  const long per_run = 500;

  auto feed_owner = std::make_unique<KeyFeed>(kv::make_terminal_console(false, options), measure);
  // Taken before the move below; the platform then owns the feed, so this pointer is good only
  // while the platform keeps it.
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
    // The totals grow over all iterations, so a copy is kept and only the difference is timed.
    Measure before = measure;
    try {
      // The editor is left by the exception the feed throws at the read after the last character,
      // which first books that character's cost.
      kv::layout_editor(designer);
    } catch (const kv::ScriptExhausted&) {
    }
    const double cpu = measure.typed_cpu - before.typed_cpu;
    // With 500 characters, 0.05 s of CPU time is reported as 100 microseconds.
    state.SetIterationTime(cpu / static_cast<double>(measure.typed - before.typed));
  }
  platform.console->shutdown();
  state.counters["bytes_per_char"] =
      static_cast<double>(measure.typed_bytes) / static_cast<double>(measure.typed);
  state.counters["cpu_us_per_char"] = 1e6 * measure.typed_cpu / static_cast<double>(measure.typed);
}
BENCHMARK(BM_TypedCharacter)->UseManualTime()->Iterations(10)->Unit(benchmark::kMicrosecond);

}  // namespace
