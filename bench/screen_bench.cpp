// Screen benchmarks: a full redraw into the cell buffer, and the bytes the terminal backend
// sends (one changed cell, a full repaint) on a pty with TERM=xterm-256color.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "platform/headless_console.hpp"
#include "platform/primitives.hpp"
#include "platform/terminal/terminal_console.hpp"

namespace kv {
namespace {

// A module-like screen with varied colours: title bar, 21 work rows of 8-cell segments in
// changing colour pairs with box and accented characters, the rule, prompt and key legend.
void draw_varied_screen(Video& v, int variant) {
  fill_blanks(v, 1, 1, 15, 1, 80);
  put_text(v, 1, 24, 15, 1, "R e p o r t   O p t i o n s");
  for (int r = 2; r <= 22; ++r) {
    for (int seg = 0; seg < 10; ++seg) {
      int fg = (r + seg + variant) % 16, bg = (r * 3 + seg + variant) % 8;
      if (fg == bg) fg ^= 8;
      std::string text;
      for (int k = 0; k < 8; ++k) {
        int n = (r * 7 + seg * 3 + k + variant) % 40;
        text += static_cast<char>(n < 26   ? 'A' + n
                                  : n < 30 ? 0xB3 + n - 26
                                  : n < 34 ? 0x81 + n - 30
                                           : ' ');
      }
      put_text(v, r, 1 + seg * 8, fg, bg, text);
    }
  }
  put_text(v, 23, 1, 7, 0, std::string(80, '\xC4'));
  fill_blanks(v, 24, 1, 7, 0, 80);
  put_text(v, 24, 1, 7, 0, "Select the report to change, or press Esc to return");
  fill_blanks(v, 25, 1, 7, 0, 80);
  for (int k = 1; k <= 10; ++k) {
    put_text(v, 25, 1 + (k - 1) * 8, 0, 7, "F" + std::to_string(k));
    put_text(v, 25, 3 + (k - 1) * 8 + (k == 10), 7, 0, k % 2 ? "Help" : "Save");
  }
}

void BM_CellBufferFullRedraw(benchmark::State& state) {
  Screen screen;
  HeadlessConsole console({});
  Video v{screen, console, 0};
  int variant = 0;
  for (auto _ : state) {
    draw_varied_screen(v, variant++ & 1);
    benchmark::DoNotOptimize(screen.cells.data());
  }
  state.counters["cells/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * screen_rows * screen_cols,
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CellBufferFullRedraw);

// A pty whose master side is drained by a thread, sized 80 x 25.
struct Pty {
  int master = -1, slave = -1;
  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t> drained{0};
  std::thread reader;
  Pty() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ::grantpt(master);
    ::unlockpt(master);
    slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ::ioctl(slave, TIOCSWINSZ, &ws);
    reader = std::thread([this] {
      char buf[65536];
      for (;;) {
        ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) break;
        drained += static_cast<std::uint64_t>(n);
      }
    });
  }
  ~Pty() {
    ::close(slave);
    ::close(master);
    reader.join();
  }
};

struct TerminalRig {
  Pty pty;
  std::uint64_t bytes = 0;
  std::unique_ptr<Console> console;
  TerminalRig() {
    ::setenv("TERM", "xterm-256color", 1);
    console = make_terminal_console(false, TerminalOptions{pty.slave, pty.slave, false, &bytes});
  }
  ~TerminalRig() { console->shutdown(); }
};

// One changed cell: state.range(0) selects the case.
//   0: a character in the middle of the screen, same colour, cursor hidden
//   1: the same with the cursor visible elsewhere (it has to come back)
//   2: a character and its colour change, cursor hidden
//   3: a character typed at a visible cursor, which moves one cell right
void BM_TerminalOneChangedCell(benchmark::State& state) {
  TerminalRig rig;
  Screen screen;
  Video v{screen, *rig.console, 0};
  draw_varied_screen(v, 0);
  int mode = static_cast<int>(state.range(0));
  screen.cursor_visible = mode == 1 || mode == 3;
  screen.cursor_row = 24;
  screen.cursor_col = 60;
  rig.console->present(screen);
  std::uint64_t before = rig.bytes;
  int flip = 0;
  for (auto _ : state) {
    ++flip;
    if (mode == 3) {
      int col = 52 + (flip % 20);
      screen.at(24, col).ch = static_cast<std::uint8_t>('a' + flip % 26);
      screen.cursor_col = col + 1;
      if (flip % 20 == 19) {  // start the line again: a few cells cleared
        fill_blanks(v, 24, 52, 7, 0, 22);
        screen.cursor_col = 52;
      }
    } else {
      Cell& c = screen.at(12, 40);
      c.ch = flip % 2 ? 'X' : 'Y';
      if (mode == 2) c.attr = flip % 2 ? 0x1E : 0x4F;
    }
    rig.console->present(screen);
  }
  state.counters["bytes_per_change"] =
      static_cast<double>(rig.bytes - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TerminalOneChangedCell)->DenseRange(0, 3);

// A full repaint: what a new console (or one after a resize) sends for the whole screen.
void BM_TerminalFullRepaint(benchmark::State& state) {
  Screen screen;
  HeadlessConsole headless({});
  Video v{screen, headless, 0};
  draw_varied_screen(v, 0);
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto rig = std::make_unique<TerminalRig>();
    std::uint64_t before = rig->bytes;
    state.ResumeTiming();
    rig->console->present(screen);
    state.PauseTiming();
    total += static_cast<double>(rig->bytes - before);
    rig.reset();
    state.ResumeTiming();
  }
  state.counters["bytes_per_repaint"] = total / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TerminalFullRepaint)->Iterations(20);

// Every cell changes: one varied screen replaced by another.
void BM_TerminalEveryCellChanges(benchmark::State& state) {
  TerminalRig rig;
  Screen a, b;
  HeadlessConsole headless({});
  Video va{a, headless, 0}, vb{b, headless, 0};
  draw_varied_screen(va, 0);
  draw_varied_screen(vb, 1);
  rig.console->present(a);
  std::uint64_t before = rig.bytes;
  int flip = 0;
  for (auto _ : state) rig.console->present(++flip % 2 ? b : a);
  state.counters["bytes_per_redraw"] =
      static_cast<double>(rig.bytes - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TerminalEveryCellChanges);

}  // namespace
}  // namespace kv
