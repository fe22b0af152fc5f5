// Form layout editor cost of one typed character: bytes sent to a real terminal (a pty) and CPU
// time, on a page full of text with 40 items. Overwriting alternates two characters in one cell;
// inserting pushes the rest of a row of text and its items one column on.
#include <benchmark/benchmark.h>

#include "common/module.hpp"
#include "form/form_designer.hpp"
#include "platform/terminal/terminal_console.hpp"
#include "typing_feed.hpp"

namespace {

using kv::bench::KeyFeed;
using kv::bench::Measure;
using kv::bench::Pty;

kv::FormDefinition full_page(kv::SharedBlock& shared) {
  shared.field_count = 1;
  shared.field_name[1] = "AMOUNT";
  shared.field_type[1] = 'N';
  shared.field_length[1] = 8;
  kv::FormDefinition f = kv::new_form();
  for (int r = 1; r <= kv::form_rows; ++r) {
    std::string text;
    while (text.size() < 80) text += "Amount due: ";
    f.page_text[1][static_cast<std::size_t>(r)] = text.substr(0, 60);
  }
  // Two items a row on rows 1..20, right of the text.
  for (int i = 1; i <= 40; ++i)
    f.items[static_cast<std::size_t>(i)] = {1, (i + 1) / 2, i % 2 ? 62 : 72, 1, 8, 8, 2, 2, "N"};
  f.item_count = 40;
  return f;
}

void typed_character(benchmark::State& state, bool insert) {
  if (!std::getenv("TERM")) setenv("TERM", "xterm", 1);
  Pty pty;
  Measure measure;
  kv::TerminalOptions options;
  options.in_fd = pty.slave;
  options.out_fd = pty.slave;
  options.handle_signals = false;
  options.bytes_out = &measure.bytes;
  const long per_run = 500;

  auto feed_owner = std::make_unique<KeyFeed>(kv::make_terminal_console(false, options), measure,
                                              'x', 'y');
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
  kv::FormDesigner designer(module);
  const kv::FormDefinition page = full_page(platform.shared);

  for (auto _ : state) {
    // A fresh page each run, the cursor on row 10, column 5 (the text keeps its length of 60).
    designer.form = page;
    designer.usage = kv::count_usage(designer.form);
    designer.editor = kv::FormEditorState{};
    designer.editor.cursor = {1, 10, 5};
    designer.editor.insert_mode = insert;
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

void BM_FormOverwriteCharacter(benchmark::State& state) { typed_character(state, false); }
void BM_FormInsertCharacter(benchmark::State& state) { typed_character(state, true); }
BENCHMARK(BM_FormOverwriteCharacter)->UseManualTime()->Iterations(10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FormInsertCharacter)->UseManualTime()->Iterations(10)->Unit(benchmark::kMicrosecond);

}  // namespace
