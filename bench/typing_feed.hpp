// Typing benchmarks of the layout editors: a pseudo terminal whose output is dropped, and a key
// feed that times each typed character from its key to the next key read.
#pragma once

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#include "platform/app/app.hpp"
#include "platform/keys.hpp"

namespace kv::bench {

inline double thread_cpu_seconds() {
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

// Feeds the prelude keys, then a character, Left, a character, Left, ... to the editor; each
// key's effect is sent to the terminal when the next key is read, so the bytes and CPU time from
// a character to the following read are that character's cost. Characters alternate between
// `first` and `second`.
class KeyFeed : public kv::Console {
 public:
  KeyFeed(std::unique_ptr<kv::Console> terminal, Measure& m, char first = 'x', char second = 'x')
      : terminal_(std::move(terminal)), m_(m), first_(first), second_(second) {}
  void feed(long characters, std::vector<kv::KeyCode> prelude = {}) {
    left_ = characters;
    type_next_ = false;
    prelude_ = std::move(prelude);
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
    if (!prelude_.empty()) {
      const kv::KeyCode k = prelude_.front();
      prelude_.erase(prelude_.begin());
      return k;
    }
    if (left_ <= 0) throw kv::ScriptExhausted{};
    type_next_ = !type_next_;
    if (!type_next_) return kv::keys::left;
    --left_;
    timing_ = true;
    bytes_start_ = m_.bytes;
    cpu_start_ = thread_cpu_seconds();
    return (left_ % 2 == 0) ? first_ : second_;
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
  char first_;
  char second_;
  std::vector<kv::KeyCode> prelude_;
  long left_ = 0;
  bool type_next_ = false;
  bool timing_ = false;
  std::uint64_t bytes_start_ = 0;
  double cpu_start_ = 0;
};

}  // namespace kv::bench
