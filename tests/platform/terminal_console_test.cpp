// The terminal console on a pty: Backspace and Ctrl-Backspace, the cursor shape under screen and
// tmux, the terminal taken over again after a refused program start, and the size notice.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <future>
#include <string>

#include "platform/keys.hpp"
#include "platform/screen.hpp"
#include "platform/terminal/terminal_console.hpp"

namespace kv {
namespace {

// A pty of the given size whose erase character is `erase`; TERM as given while it lives.
struct Pty {
  int master = -1, slave = -1;
  std::string old_term;
  bool had_term = false;
  Pty(const char* term, int rows = 25, int cols = 80, int erase = 127) {
    if (const char* t = std::getenv("TERM")) had_term = true, old_term = t;
    ::setenv("TERM", term, 1);
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    if (::openpty(&master, &slave, nullptr, nullptr, &ws) != 0) return;
    termios t{};
    ::tcgetattr(slave, &t);
    t.c_cc[VERASE] = static_cast<cc_t>(erase);
    ::tcsetattr(slave, TCSANOW, &t);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  }
  ~Pty() {
    if (master >= 0) ::close(master);
    if (slave >= 0) ::close(slave);
    if (had_term)
      ::setenv("TERM", old_term.c_str(), 1);
    else
      ::unsetenv("TERM");
  }
  void type(const std::string& bytes) const { (void)!::write(master, bytes.data(), bytes.size()); }
  // What the console sent so far.
  std::string output() const {
    std::string out;
    char buf[4096];
    for (;;) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) break;
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
  }
  std::unique_ptr<Console> console() const {
    TerminalOptions o;
    o.in_fd = slave;
    o.out_fd = slave;
    o.handle_signals = false;
    return make_terminal_console(false, o);
  }
};

// Lets the console read what was typed without taking a key: false when no key is waiting.
bool settle(Console& c) {
  bool waiting = false;
  for (int i = 0; i < 20; ++i) {
    waiting = c.key_waiting();
    ::usleep(5000);
  }
  return waiting;
}

KeyCode next_key(Console& c, const Screen& s) {
  for (int i = 0; i < 100 && !c.key_waiting(); ++i) ::usleep(10000);
  return c.read_key(s);
}

TEST(TerminalConsole, CtrlBackspaceWhereBackspaceSendsDel) {
  struct Case {
    int erase;           // the terminal's erase character: what Backspace sends
    const char* typed;
    KeyCode key;
  } cases[] = {
      {127, "\x7f", keys::backspace},
      {127, "\x08", keys::del_char},  // Ctrl-Backspace: the key that empties a field
      {8, "\x08", keys::backspace},
      {8, "\x7f", keys::backspace},
  };
  for (const auto& c : cases) {
    Pty pty("xterm", 25, 80, c.erase);
    ASSERT_GE(pty.master, 0);
    auto console = pty.console();
    Screen s;
    pty.type(c.typed);
    EXPECT_EQ(next_key(*console, s), c.key) << "erase " << c.erase << ", typed " << int(c.typed[0]);
    console->shutdown();
  }
}

TEST(TerminalConsole, CursorShapeUnderScreenAndTmux) {
  for (const char* term : {"screen", "screen-256color", "tmux-256color"}) {
    Pty pty(term);
    ASSERT_GE(pty.master, 0);
    std::unique_ptr<Console> console;
    try {
      console = pty.console();
    } catch (const std::exception&) {
      continue;  // no terminfo entry for it on this machine
    }
    Screen s;
    s.cursor_visible = true;
    s.cursor_shape = {0, 13};  // insert: block
    console->present(s);
    EXPECT_NE(pty.output().find("\x1b[2 q"), std::string::npos) << term;
    s.cursor_shape = {12, 13};  // overwrite: underline
    console->present(s);
    const std::string out = pty.output();
    EXPECT_NE(out.find("\x1b[4 q"), std::string::npos) << term;
    console->shutdown();
    EXPECT_NE(pty.output().find("\x1b[0 q"), std::string::npos) << term << ": the user's shape back";
  }
}

TEST(TerminalConsole, TakenOverAgainAfterARefusedProgramStart) {
  // A program start shuts the console down before execv; when execv is refused the module goes
  // on to the program disk notice, which must be shown and answered.
  Pty pty("xterm");
  ASSERT_GE(pty.master, 0);
  auto console = pty.console();
  Screen s;
  console->present(s);
  console->shutdown();
  pty.output();
  s.cells[0].ch = 'N';
  s.cells[0].attr = 0x4F;
  console->present(s);
  EXPECT_NE(pty.output().find('N'), std::string::npos) << "the screen is shown again";
  pty.type("\r");
  EXPECT_EQ(next_key(*console, s), keys::enter);
  console->shutdown();
}

TEST(TerminalConsole, DrawsACellsOwnGlyphAndSeesItChange) {
  // A real xterm is trusted with REP: a run of '?' bytes must not swallow the glyphs after it.
  ::setenv("XTERM_VERSION", "XTerm(390)", 1);
  Pty pty("xterm");
  ASSERT_GE(pty.master, 0);
  auto console = pty.console();
  Screen s;
  for (int c = 1; c <= 10; ++c)
    s.at(3, c) = Cell{'?', 0x07, static_cast<char16_t>(c <= 5 ? 0 : u'\u0416')};
  s.at(5, 5) = Cell{'?', 0x07, u'\u0413'};
  console->present(s);
  std::string out = pty.output();
  EXPECT_NE(out.find("\u0416"), std::string::npos) << out;
  EXPECT_NE(out.find("\u0413"), std::string::npos);
  // Only the glyph changes: same byte, same colour.
  s.at(5, 5).glyph = u'\u0414';
  console->present(s);
  EXPECT_NE(pty.output().find("\u0414"), std::string::npos);
  // The glyph goes: the byte itself is drawn.
  s.at(5, 5).glyph = 0;
  console->present(s);
  out = pty.output();
  for (std::size_t at; (at = out.find("\x1b[?")) != std::string::npos;) out.erase(at, 3);
  EXPECT_NE(out.find('?'), std::string::npos);
  console->present(s);
  EXPECT_EQ(pty.output(), "") << "nothing changed";
  console->shutdown();
  ::unsetenv("XTERM_VERSION");
}

TEST(TerminalConsole, SizeNoticeKeepsKeysAndOffersAWayOut) {
  Pty pty("xterm", 20, 80);
  ASSERT_GE(pty.master, 0);
  auto console = pty.console();
  Screen s;
  console->present(s);
  const std::string notice = pty.output();
  EXPECT_NE(notice.find("Please enlarge the terminal to 80 x 25"), std::string::npos);
  EXPECT_NE(notice.find("Keys typed now wait until then."), std::string::npos);
  EXPECT_NE(notice.find("Alt-F10: leave the program."), std::string::npos);

  // Typed while small: kept, not delivered yet.
  pty.type("ab");
  EXPECT_FALSE(settle(*console));
  // The quit key asks first; another key answers no and is not kept.
  pty.type("\x1b[21;3~");
  EXPECT_FALSE(settle(*console));
  const std::string asked = pty.output();
  EXPECT_NE(asked.find("Alt-F10 again: leave; any other key: stay."), std::string::npos) << asked;
  pty.type("n");
  EXPECT_FALSE(settle(*console));

  // Enlarged: the kept keys come in their order.
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  ::ioctl(pty.master, TIOCSWINSZ, &ws);
  ::raise(SIGWINCH);
  EXPECT_EQ(next_key(*console, s), 'a');
  EXPECT_EQ(next_key(*console, s), 'b');
  EXPECT_FALSE(console->key_waiting()) << "the answer to the question was not kept";
  console->shutdown();
  // The whole screen is the scroll region again.
  EXPECT_NE(pty.output().find("\x1b[r"), std::string::npos);
}

// A terminal enlarged without the signal reaching the program (or with the signal just before
// a read began): the notice still goes and the kept key comes, without another key typed.
TEST(TerminalConsole, AnEnlargingWhoseSignalIsLostIsSeen) {
  Pty pty("xterm", 20, 80);
  ASSERT_GE(pty.master, 0);
  auto console = pty.console();
  Screen s;
  console->present(s);
  pty.type("a");
  EXPECT_FALSE(settle(*console));
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  ::ioctl(pty.master, TIOCSWINSZ, &ws);  // no SIGWINCH: the pty is no one's terminal
  auto key = std::async(std::launch::async, [&] { return console->read_key(s); });
  const bool came = key.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  if (!came) {
    ::raise(SIGWINCH);  // frees the blocked read, so that the test can end
    pty.type("a");
  }
  EXPECT_TRUE(came) << "the size notice waited for a key";
  EXPECT_EQ(key.get(), 'a');
  console->shutdown();
}

TEST(TerminalConsole, QuitKeyTwiceLeavesFromTheSizeNotice) {
  Pty pty("xterm", 20, 60);
  ASSERT_GE(pty.master, 0);
  auto console = pty.console();
  Screen s;
  console->present(s);
  pty.type("\x1b[21;3~\x1b[21;3~");
  EXPECT_THROW(
      {
        for (int i = 0; i < 100; ++i) {
          console->key_waiting();
          ::usleep(10000);
        }
      },
      TerminalLeft);
  console->shutdown();
}

}  // namespace
}  // namespace kv
