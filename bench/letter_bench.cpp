// Typing a 200-line letter character by character with word wrap: CPU time and bytes sent to a
// real terminal (a pty) per key, apart for keys that wrap the paragraph and keys that do not.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "common/module.hpp"
#include "letter/letter_editor.hpp"
#include "platform/app/app.hpp"
#include "platform/terminal/terminal_console.hpp"
#include "typing_feed.hpp"

namespace {

using kv::bench::Pty;
using kv::bench::thread_cpu_seconds;

struct Cost {
  std::uint64_t bytes = 0;
  double cpu = 0;
  long keys = 0;
};
struct Measure {
  std::uint64_t bytes = 0;  // counted by the terminal renderer
  Cost plain;               // typed characters that leave the cursor on its line
  Cost wrapping;            // typed characters after which the cursor is on another line
  Cost enter;
};

// The letter: paragraphs of words, each ended by Enter, filling about 200 lines.
std::string letter_keys() {
  const char* words[] = {"dear", "customer", "we", "are", "pleased", "to", "tell", "you", "about",
                         "our", "new", "catalogue", "of", "spring", "offers", "and", "prices"};
  std::string keys;
  unsigned seed = 1;
  for (int p = 0; p < 28; ++p) {
    std::string para;
    while (para.size() < 470) {
      seed = seed * 1103515245u + 12345u;
      para += words[(seed >> 16) % 17];
      para += ' ';
    }
    keys += para + '\r';
  }
  return keys;
}

// Feeds the letter's keys; each key's effect is sent to the terminal when the next key is read,
// so the bytes and CPU time from a key to the following read are that key's cost.
class KeyFeed : public kv::Console {
 public:
  KeyFeed(std::unique_ptr<kv::Console> terminal, Measure& m) : terminal_(std::move(terminal)), m_(m) {}
  void start(const kv::letter::LetterModule* letter, std::string keys) {
    letter_ = letter;
    keys_ = std::move(keys);
    next_ = 0;
    pending_ = false;
  }
  void present(const kv::Screen& s) override { terminal_->present(s); }
  kv::KeyCode read_key(const kv::Screen& s) override {
    terminal_->present(s);
    if (pending_) {
      Cost& c = pending_enter_ ? m_.enter : letter_->text.cur_line != line_ ? m_.wrapping : m_.plain;
      c.cpu += thread_cpu_seconds() - cpu_start_;
      c.bytes += m_.bytes - bytes_start_;
      ++c.keys;
      pending_ = false;
    }
    if (next_ >= keys_.size()) throw kv::ScriptExhausted{};
    const char k = keys_[next_++];
    pending_ = true;
    pending_enter_ = k == '\r';
    line_ = letter_->text.cur_line;
    bytes_start_ = m_.bytes;
    cpu_start_ = thread_cpu_seconds();
    return static_cast<kv::KeyCode>(static_cast<unsigned char>(k));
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
  const kv::letter::LetterModule* letter_ = nullptr;
  std::string keys_;
  std::size_t next_ = 0;
  bool pending_ = false;
  bool pending_enter_ = false;
  int line_ = 0;
  std::uint64_t bytes_start_ = 0;
  double cpu_start_ = 0;
};

void BM_TypeLetter(benchmark::State& state) {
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
  kv::Platform platform{kv::Screen{}, std::move(feed_owner), kv::DosNamespace({}), kv::MemoryBlocks(),
                        std::make_unique<kv::SystemClock>(), kv::default_shared_block(), "", "", {}};
  kv::Module module(platform);
  const std::string keys = letter_keys();
  int lines = 0;
  for (auto _ : state) {
    kv::letter::LetterModule letter(module);
    kv::letter::initialise_letter(letter);
    feed->start(&letter, keys);
    const Measure before = measure;
    try {
      kv::letter::run_editor(letter);
    } catch (const kv::ScriptExhausted&) {
    }
    lines = letter.text.last_line;
    const long typed = measure.plain.keys - before.plain.keys;
    state.SetIterationTime((measure.plain.cpu - before.plain.cpu) / static_cast<double>(typed));
  }
  platform.console->shutdown();
  auto per_key = [](const Cost& c, bool bytes) {
    if (c.keys == 0) return 0.0;
    return bytes ? static_cast<double>(c.bytes) / static_cast<double>(c.keys) : 1e6 * c.cpu / static_cast<double>(c.keys);
  };
  state.counters["lines"] = lines;
  state.counters["keys"] = static_cast<double>(keys.size());
  state.counters["plain_us"] = per_key(measure.plain, false);
  state.counters["plain_bytes"] = per_key(measure.plain, true);
  state.counters["wrap_us"] = per_key(measure.wrapping, false);
  state.counters["wrap_bytes"] = per_key(measure.wrapping, true);
  state.counters["enter_us"] = per_key(measure.enter, false);
  state.counters["enter_bytes"] = per_key(measure.enter, true);
}
BENCHMARK(BM_TypeLetter)->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);

}  // namespace
