// The terminal console: ncursesw decodes the keys and supplies terminfo; our own renderer sends
// only the cells that changed, with the cheapest cursor moves and colour changes.
#define NCURSES_WIDECHAR 1
#include "platform/terminal/terminal_console.hpp"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/cp437.hpp"
#include "platform/keys.hpp"

namespace kv {

namespace {

// ---------------------------------------------------------------------------------------------
// Restoring the terminal from signal and exit handlers: only async-signal-safe calls, on state
// prepared beforehand. These are the only mutable globals: a signal handler has no context.

struct RestoreState {
  volatile sig_atomic_t active = 0;
  int fd = -1;
  termios saved{};
  bool have_termios = false;
  char text[512] = {};
  std::size_t length = 0;
};
RestoreState g_restore;

void restore_terminal_now() {
  if (!g_restore.active) return;
  g_restore.active = 0;
  std::size_t done = 0;
  while (done < g_restore.length) {
    ssize_t n = ::write(g_restore.fd, g_restore.text + done, g_restore.length - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  if (g_restore.have_termios) ::tcsetattr(g_restore.fd, TCSADRAIN, &g_restore.saved);
}

extern "C" void on_exit_signal(int sig) {
  restore_terminal_now();
  ::_exit(128 + sig);
}

extern "C" void on_crash_signal(int sig) {
  restore_terminal_now();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

extern "C" void on_process_exit() { restore_terminal_now(); }

void install_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = on_exit_signal;
  for (int s : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) ::sigaction(s, &sa, nullptr);
  struct sigaction crash {};
  sigemptyset(&crash.sa_mask);
  crash.sa_handler = on_crash_signal;
  crash.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int s : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) ::sigaction(s, &crash, nullptr);
  std::atexit(on_process_exit);
}

// ---------------------------------------------------------------------------------------------
// Constant tables.

// PC colour number -> ANSI colour number (PC: blue 1, red 4; ANSI: red 1, blue 4).
constexpr int ansi_colour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

bool blank_glyph(std::uint8_t ch) { return ch == 0 || ch == ' ' || ch == 255; }
bool blank_cell(const Cell& c) { return c.glyph == 0 && blank_glyph(c.ch); }

// What each byte is drawn with; the blank bytes (0, 32, 255) as a plain space.
using GlyphTable = std::array<std::string, 256>;
const GlyphTable& glyphs() {
  static const GlyphTable table = [] {
    GlyphTable t;
    for (int b = 0; b < 256; ++b) {
      const auto byte = static_cast<std::uint8_t>(b);
      append_utf8(t[byte], blank_glyph(byte) ? U' ' : cp437_to_unicode(byte));
    }
    return t;
  }();
  return table;
}

// Byte, attribute and glyph compared at once: the renderer asks this of every cell each time.
static_assert(sizeof(Cell) == 4 && std::has_unique_object_representations_v<Cell>);
bool same_cell(const Cell& a, const Cell& b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// The UTF-8 a cell is drawn with: its own glyph (written into `scratch`) or its byte's.
std::string_view glyph_text(const GlyphTable& table, const Cell& c, std::string& scratch) {
  if (c.glyph == 0) return table[c.ch];
  scratch.clear();
  append_utf8(scratch, c.glyph);
  return scratch;
}

// Escape sequences most terminals send, defined as keys when terminfo does not know them.
struct SequenceKey {
  const char* seq;
  KeyCode key;
};
const SequenceKey sequence_keys[] = {
    {"\x1b[1;5D", keys::ctrl_left}, {"\x1b[1;5C", keys::ctrl_right}, {"\x1b[1;5H", keys::ctrl_home},
    {"\x1b[1;5F", keys::ctrl_end},  {"\x1b[5;5~", keys::ctrl_pgup},  {"\x1b[6;5~", keys::ctrl_pgdn},
    {"\x1bOd", keys::ctrl_left},    {"\x1bOc", keys::ctrl_right},    {"\x1b[7^", keys::ctrl_home},
    {"\x1b[8^", keys::ctrl_end},    {"\x1b[5^", keys::ctrl_pgup},    {"\x1b[6^", keys::ctrl_pgdn},
    {"\x1b[21;3~", keys::alt_f10},  {"\x1b[Z", keys::shift_tab},     {"\x1b[A", keys::up},
    {"\x1b[B", keys::down},         {"\x1b[C", keys::right},         {"\x1b[D", keys::left},
    {"\x1bOA", keys::up},           {"\x1bOB", keys::down},          {"\x1bOC", keys::right},
    {"\x1bOD", keys::left},         {"\x1b[H", keys::home},          {"\x1b[F", keys::end},
    {"\x1bOH", keys::home},         {"\x1bOF", keys::end},           {"\x1b[1~", keys::home},
    {"\x1b[4~", keys::end},         {"\x1b[7~", keys::home},         {"\x1b[8~", keys::end},
    {"\x1b[2~", keys::ins},         {"\x1b[3~", keys::del},          {"\x1b[5~", keys::pgup},
    {"\x1b[6~", keys::pgdn},        {"\x1bOP", keys::f(1)},          {"\x1bOQ", keys::f(2)},
    {"\x1bOR", keys::f(3)},         {"\x1bOS", keys::f(4)},          {"\x1b[11~", keys::f(1)},
    {"\x1b[12~", keys::f(2)},       {"\x1b[13~", keys::f(3)},        {"\x1b[14~", keys::f(4)},
    {"\x1b[15~", keys::f(5)},       {"\x1b[17~", keys::f(6)},        {"\x1b[18~", keys::f(7)},
    {"\x1b[19~", keys::f(8)},       {"\x1b[20~", keys::f(9)},        {"\x1b[21~", keys::f(10)},
    {"\x1b[[A", keys::f(1)},        {"\x1b[[B", keys::f(2)},         {"\x1b[[C", keys::f(3)},
    {"\x1b[[D", keys::f(4)},        {"\x1b[[E", keys::f(5)},
};

// Terminfo names of the modified cursor keys (xterm style) and their PC codes.
struct NamedCap {
  const char* cap;
  KeyCode key;
};
const NamedCap modified_key_caps[] = {
    {"kLFT5", keys::ctrl_left},  {"kRIT5", keys::ctrl_right}, {"kHOM5", keys::ctrl_home},
    {"kEND5", keys::ctrl_end},   {"kPRV5", keys::ctrl_pgup},  {"kNXT5", keys::ctrl_pgdn},
    {"kUP5", extended_key(141)}, {"kDN5", extended_key(145)},
};

// PC scan codes of Alt + letter and Alt + digit.
int alt_scan(wint_t c) {
  static const char* rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static const int first[] = {16, 30, 44};
  if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
  for (int r = 0; r < 3; ++r)
    if (const char* p = std::strchr(rows[r], static_cast<int>(c)); p && c != 0)
      return first[r] + static_cast<int>(p - rows[r]);
  if (c >= '1' && c <= '9') return 120 + static_cast<int>(c - '1');
  if (c == '0') return 129;
  return 0;
}

std::string or_empty(const char* s) { return s ? std::string(s) : std::string(); }

// From <term.h>, which is not included: its macros take names such as `lines` and `columns`.
extern "C" int tputs(const char* str, int affcnt, int (*putc)(int));

std::string* g_tputs_out = nullptr;
int tputs_into_string(int c) {
  g_tputs_out->push_back(static_cast<char>(c));
  return c;
}

// A capability as the terminal is to receive it: tputs turns the padding marks ("$<5>") into
// the delay the terminal needs (none for one with flow control), never into text on screen.
// It leaves the parameter marks of a template alone, so templates go through it too.
std::string cap_string(const char* name) {
  char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  std::string out;
  g_tputs_out = &out;
  tputs(s, 1, tputs_into_string);
  g_tputs_out = nullptr;
  return out;
}

// ---------------------------------------------------------------------------------------------

class TerminalConsole : public Console {
 public:
  TerminalConsole(bool sound_on, const TerminalOptions& o) : sound_on_(sound_on), opt_(o) {
    start();
  }
  ~TerminalConsole() override { shutdown(); }

  void present(const Screen& screen) override {
    reopen();
    last_ = screen;
    have_last_ = true;
    if (too_small_) return;
    render(screen);
  }

  KeyCode read_key(const Screen& screen) override {
    present(screen);
    for (;;) {
      if (!pending_.empty() && !too_small_) {
        KeyCode k = pending_.front();
        pending_.pop_front();
        last_character_ = 0;
        if (k == keys::character && !pending_characters_.empty()) {
          last_character_ = pending_characters_.front();
          pending_characters_.pop_front();
        }
        return k;
      }
      reopen();
      poll_key(true);
    }
  }

  char32_t last_character() const override { return last_character_; }

  bool key_waiting() override {
    reopen();
    // While the terminal is too small the keys are kept and read on: the quit key is looked for.
    if (pending_.empty() || too_small_) poll_key(false);
    return !pending_.empty() && !too_small_;
  }

  void sound(Sound) override {
    reopen();
    if (sound_on_) send(bel_);
  }

  LockState lock_state() override {
    LockState s;
    char flags = 0;
    if (::ioctl(opt_.in_fd, KDGKBLED, &flags) == 0) {
      s.caps = (flags & K_CAPSLOCK) != 0;
      s.num = (flags & K_NUMLOCK) != 0;
    }
    return s;
  }

  void log_event(const std::string&) override {}
  bool headless() const override { return false; }
  bool colours() const override { return colours_ != Colours::mono; }

  void shutdown() override {
    if (!running_) return;
    running_ = false;
    g_restore.active = 0;
    // Our screen goes before the terminal's own comes back: a terminal resized meanwhile may
    // carry rows of the program's screen over into its own (tmux does), and one without an
    // alternate screen would keep it on the shell (endwin then leaves the cursor on the last
    // row). A terminal that cannot clear has the screen scrolled away.
    const bool cannot_clear = !alternate_screen_ && clear_.empty() && !ansi_moves_;
    send(restore_text_ + (cannot_clear ? std::string(screen_rows, '\n') : clear_screen_text()));
    endwin();
    if (g_restore.have_termios) ::tcsetattr(opt_.in_fd, TCSADRAIN, &g_restore.saved);
    if (screen_) {
      delscreen(screen_);
      screen_ = nullptr;
    }
    if (in_fp_) std::fclose(in_fp_);
    if (out_fp_) std::fclose(out_fp_);
    in_fp_ = out_fp_ = nullptr;
  }

 private:
  enum class Colours { ansi16, ansi8, terminfo, mono };

  // The console is shut down before another program replaces this one; when that start is
  // refused (a broken executable), the next output or key read takes the terminal over again
  // and shows the whole screen, so that the program disk notice can be read and answered.
  void reopen() {
    if (running_) return;
    start();
  }

  // ----- start-up ----------------------------------------------------------------------------

  void start() {
    invalidate();
    shape_known_ = false;
    too_small_ = false;
    leave_asked_ = false;
    read_errors_ = 0;
    // Wide input needs a UTF-8 character type; the output is UTF-8 in any case.
    if (!std::setlocale(LC_CTYPE, "") || std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
      std::setlocale(LC_CTYPE, "C.UTF-8");
    if (::tcgetattr(opt_.in_fd, &g_restore.saved) == 0) {
      g_restore.have_termios = true;
      erase_byte_ = g_restore.saved.c_cc[VERASE];
    }
    in_fp_ = ::fdopen(::dup(opt_.in_fd), "r");
    out_fp_ = ::fdopen(::dup(opt_.out_fd), "w");
    screen_ = newterm(nullptr, out_fp_, in_fp_);
    if (!screen_) {
      std::fclose(in_fp_);
      std::fclose(out_fp_);
      in_fp_ = out_fp_ = nullptr;
      throw std::runtime_error("cannot use this terminal (check TERM)");
    }
    set_term(screen_);
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);
    set_escdelay(25);
    refresh();  // ncurses' own start-up output; from here on only the renderer writes

    read_capabilities();
    define_keys();
    build_restore_text();
    // Without endwin (in a signal handler) leave keypad transmit mode and the alternate screen.
    std::string urgent = restore_text_ + cap_string("rmkx") + cap_string("rmcup");
    g_restore.fd = opt_.out_fd;
    g_restore.length = std::min(urgent.size(), sizeof g_restore.text);
    std::memcpy(g_restore.text, urgent.data(), g_restore.length);
    g_restore.active = 1;
    if (opt_.handle_signals) install_handlers();
    running_ = true;
    check_size();
  }

  void read_capabilities() {
    std::string cup = cap_string("cup");
    ansi_moves_ = cup == "\x1b[%i%p1%d;%p2%dH";
    cup_ = cup;
    colours_n_ = tigetnum(const_cast<char*>("colors"));
    setaf_ = cap_string("setaf");
    setab_ = cap_string("setab");
    sgr0_ = cap_string("sgr0");
    bold_ = cap_string("bold");
    blink_ = cap_string("blink");
    rev_ = cap_string("rev");
    civis_ = cap_string("civis");
    cnorm_ = cap_string("cnorm");
    clear_ = cap_string("clear");
    el_ = cap_string("el");
    sc_ = cap_string("sc");
    rc_ = cap_string("rc");
    bel_ = cap_string("bel");
    alternate_screen_ = !cap_string("smcup").empty();
    if (bel_.empty()) bel_ = "\a";
    bce_ = tigetflag(const_cast<char*>("bce")) > 0;
    xenl_ = tigetflag(const_cast<char*>("xenl")) > 0;
    am_ = tigetflag(const_cast<char*>("am")) > 0;
    bool ansi_sgr = ansi_moves_ && setaf_.rfind("\x1b[", 0) == 0 && setab_.rfind("\x1b[", 0) == 0;
    if (setaf_.empty() || setab_.empty() || colours_n_ < 8)
      colours_ = Colours::mono;
    else if (ansi_sgr)
      colours_ = colours_n_ >= 16 ? Colours::ansi16 : Colours::ansi8;
    else
      colours_ = Colours::terminfo;
    // Many terminals that call themselves xterm lack REP; only a real xterm (which exports
    // XTERM_VERSION) is trusted with it.
    rep_ = ansi_moves_ && !cap_string("rep").empty() && std::getenv("XTERM_VERSION") != nullptr;
    const std::string kbs = cap_string("kbs");
    kbs_byte_ = kbs.size() == 1 ? static_cast<unsigned char>(kbs[0]) : 127;
    const char* term = std::getenv("TERM");
    std::string t = term ? term : "";
    std::string ss = cap_string("Ss");
    if (!ss.empty()) {
      shape_block_ = or_empty(tiparm(ss.c_str(), 2));
      shape_underline_ = or_empty(tiparm(ss.c_str(), 4));
      shape_reset_ = "\x1b[0 q";  // the user's own default shape (Se would force a block)
    } else if (t.rfind("screen", 0) == 0 || t.rfind("tmux", 0) == 0) {
      // Their terminfo entries name no cursor shape, yet both pass DECSCUSR on to the terminal.
      shape_block_ = "\x1b[2 q";
      shape_underline_ = "\x1b[4 q";
      shape_reset_ = "\x1b[0 q";
    } else if (t.rfind("linux", 0) == 0) {
      shape_block_ = "\x1b[?6c";
      shape_underline_ = "\x1b[?2c";
      shape_reset_ = "\x1b[?0c";
    }
  }

  void define_keys() {
    int next_code = 0x6000;
    auto map_sequence = [&](const std::string& seq, KeyCode key) {
      if (seq.empty()) return;
      int code = key_defined(seq.c_str());
      if (code == 0) {
        code = next_code++;
        if (define_key(seq.c_str(), code) != OK) return;
      }
      if (code > 0 && !extra_keys_.count(code)) extra_keys_[code] = key;
    };
    for (const auto& nc : modified_key_caps) map_sequence(cap_string(nc.cap), nc.key);
    for (const auto& sk : sequence_keys) map_sequence(sk.seq, sk.key);
  }

  void build_restore_text() {
    // The whole screen as the scroll region again: ncurses may have set a smaller one while the
    // terminal was small.
    const std::string csr = cap_string("csr");
    const std::string full_region = ansi_moves_ || csr.empty() ? std::string("\x1b[r") : std::string();
    restore_text_ = full_region + shape_reset_ + sgr0_ + cnorm_;
    if (!sgr0_.empty() || !cnorm_.empty()) return;
    restore_text_ += "\x1b[0m\x1b[?25h";
  }

  // ----- keys --------------------------------------------------------------------------------

  void poll_key(bool wait) {
    nodelay(stdscr, wait ? FALSE : TRUE);
    // While the notice shows, a wait ends now and then to look at the size (see recheck_size).
    const bool timed = wait && too_small_;
    if (timed) wtimeout(stdscr, 250);
    const auto started = std::chrono::steady_clock::now();
    wint_t wc = 0;
    int rc = wget_wch(stdscr, &wc);
    if (timed) wtimeout(stdscr, -1);
    if (rc == ERR) {
      // A blocking read that keeps failing (a timed one: failing at once) means the terminal
      // is gone.
      const bool failed = wait && errno != EINTR &&
                          (!timed || std::chrono::steady_clock::now() - started < std::chrono::milliseconds(100));
      if (failed && ++read_errors_ > 100) throw std::runtime_error("the terminal input was closed");
      if (too_small_) recheck_size();
      return;
    }
    read_errors_ = 0;
    if (rc == KEY_CODE_YES) {
      if (wc == KEY_RESIZE) {
        on_resize();
        return;
      }
      if (wc == KEY_BACKSPACE) {
        add_key(backspace_key(kbs_byte_));
      } else if (auto k = function_key(static_cast<int>(wc))) {
        add_key(k);
      }
      return;
    }
    if (wc == 27) {
      add_key(after_escape());
      return;
    }
    if (wc == 127 || wc == 8) {
      add_key(backspace_key(static_cast<int>(wc)));
    } else if (wc == 0) {
      add_key(extended_key(3));  // Ctrl-@ is NUL + 3 on a PC
    } else if (wc < 128) {
      add_key(static_cast<KeyCode>(wc));
    } else if (auto b = unicode_to_cp437(static_cast<char32_t>(wc)); b && *b >= 128) {
      add_key(*b);
    } else if (wc > 0xA0 && wc <= 0xFFFF) {
      // A letter of another code page: the key names it, the character travels beside it.
      const std::size_t before = pending_.size();
      add_key(keys::character);
      if (pending_.size() > before) pending_characters_.push_back(static_cast<char32_t>(wc));
    } else {
      // A character no code page here has (typed or pasted) cannot be taken: say so.
      sound(Sound::beep);
    }
  }

  // Backspace is the byte the terminal's erase character names. Where it is DEL, Ctrl-Backspace
  // sends BS: that is the PC's Ctrl-Backspace (127), the key that empties a field. Elsewhere
  // both bytes stay Backspace, as the terminal's own setting cannot tell them apart.
  KeyCode backspace_key(int byte) const {
    if (erase_byte_ == 127 && byte == 8) return keys::del_char;
    return keys::backspace;
  }

  // A key typed while the terminal is too small waits until it is large enough again; only the
  // quit key is taken at once, to leave after a second press (the notice says what is lost).
  void add_key(KeyCode k) {
    if (!too_small_) {
      pending_.push_back(k);
      return;
    }
    if (k == opt_.quit_key) {
      if (leave_asked_) throw TerminalLeft{};
      leave_asked_ = true;
    } else if (leave_asked_) {
      leave_asked_ = false;  // any other key answers no, and is not kept
    } else {
      pending_.push_back(k);
    }
    show_size_notice();
  }

  // Esc alone is Esc; Esc followed at once by a letter, a digit or F-key is the Alt key.
  KeyCode after_escape() {
    nodelay(stdscr, TRUE);
    wint_t wc = 0;
    int rc = wget_wch(stdscr, &wc);
    if (rc == OK) {
      if (int scan = alt_scan(wc)) return extended_key(scan);
      unget_wch(static_cast<wchar_t>(wc));
    } else if (rc == KEY_CODE_YES) {
      int c = static_cast<int>(wc);
      if (c >= KEY_F(1) && c <= KEY_F(10)) return extended_key(103 + (c - KEY_F(0)));
      ungetch(c);
    }
    return keys::esc;
  }

  KeyCode function_key(int c) {  // KEY_BACKSPACE is decoded by backspace_key()
    using namespace keys;
    if (c >= KEY_F(1) && c <= KEY_F(10)) return f(c - KEY_F(0));
    // xterm numbering: Shift F13.., Ctrl F25.., Alt F49..; PC Shift 84.., Ctrl 94.., Alt 104..
    for (auto [base, scan] : {std::pair{12, 84}, {24, 94}, {48, 104}})
      if (c >= KEY_F(base + 1) && c <= KEY_F(base + 10))
        return extended_key(scan + (c - KEY_F(base + 1)));
    switch (c) {
      case KEY_UP:
      case KEY_SR:
        return up;
      case KEY_DOWN:
      case KEY_SF:
        return down;
      case KEY_LEFT:
      case KEY_SLEFT:
        return left;
      case KEY_RIGHT:
      case KEY_SRIGHT:
        return right;
      case KEY_HOME:
      case KEY_SHOME:
      case KEY_A1:
        return home;
      case KEY_END:
      case KEY_SEND:
      case KEY_C1:
        return end;
      case KEY_PPAGE:
      case KEY_A3:
        return pgup;
      case KEY_NPAGE:
      case KEY_C3:
        return pgdn;
      case KEY_IC:
        return ins;
      case KEY_DC:
        return del;
      case KEY_BTAB:
        return shift_tab;
      case KEY_BACKSPACE:
        return backspace;
      case KEY_ENTER:
        return enter;
      default:
        break;
    }
    if (auto it = extra_keys_.find(c); it != extra_keys_.end()) return it->second;
    return 0;  // not a PC key: dropped
  }

  // ----- size --------------------------------------------------------------------------------

  // The library learns of a resize from its signal; one that came just before a read began, or
  // never came (a terminal that changed size without telling), would leave the size notice up
  // until the next key. The terminal's size is asked directly instead.
  void recheck_size() {
    winsize ws{};
    if (::ioctl(opt_.out_fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return;
    if (ws.ws_row == LINES && ws.ws_col == COLS) return;
    resizeterm(ws.ws_row, ws.ws_col);
    check_size();
  }

  void on_resize() {
    refresh();  // lets ncurses settle its own idea of the screen first
    check_size();
  }

  void check_size() {
    int rows = 0, cols = 0;
    getmaxyx(stdscr, rows, cols);
    bool small = rows < screen_rows || cols < screen_cols;
    invalidate();
    too_small_ = small;
    if (small) {
      show_size_notice();
      return;
    }
    leave_asked_ = false;
    // The library keeps the scroll region of the size it started with: a terminal enlarged
    // since then would scroll within it, and the terminal's own screen would get our rows.
    const std::string csr = cap_string("csr");
    send(ansi_moves_ || csr.empty() ? std::string("\x1b[r") : or_empty(tiparm(csr.c_str(), 0, rows - 1)));
    if (have_last_) render(last_);
  }

  void show_size_notice() {
    int rows = 0, cols = 0;
    getmaxyx(stdscr, rows, cols);
    std::vector<std::string> lines = {"Please enlarge the terminal to 80 x 25.",
                                      "Keys typed now wait until then."};
    if (leave_asked_) {
      lines.push_back("Leave the program and lose what is not saved?");
      lines.push_back(opt_.quit_name + " again: leave; any other key: stay.");
    } else {
      lines.push_back(opt_.quit_name + ": leave the program.");
    }
    std::string out = sgr0_.empty() ? "\x1b[0m" : sgr0_;
    out += clear_screen_text();
    for (std::size_t i = 0; i < lines.size() && static_cast<int>(i) < std::max(rows, 1); ++i) {
      std::string line = lines[i];
      if (cols > 0 && static_cast<int>(line.size()) > cols) line.resize(static_cast<std::size_t>(cols));
      out += move_text(static_cast<int>(i), 0) + line;
    }
    out += civis_;
    send(out);
    pos_known_ = false;
    term_cursor_visible_ = false;
  }

  // ----- rendering ---------------------------------------------------------------------------

  void invalidate() {
    full_repaint_ = true;
    pos_known_ = false;
    sgr_known_ = false;
    cursor_state_known_ = false;
  }

  std::string clear_screen_text() const {
    if (!clear_.empty()) return clear_;
    return "\x1b[H\x1b[2J";
  }

  std::string move_text(int r, int c) const {  // absolute, 0-based
    if (ansi_moves_) {
      if (r == 0 && c == 0) return "\x1b[H";
      std::string s = "\x1b[" + std::to_string(r + 1);
      if (c != 0) s += ";" + std::to_string(c + 1);
      return s + "H";
    }
    return or_empty(tiparm(cup_.c_str(), r, c));
  }

  static std::string csi_n(int n, char final) {
    return n == 1 ? std::string("\x1b[") + final : "\x1b[" + std::to_string(n) + final;
  }

  bool visually_equal(const Cell& a, const Cell& b) const {
    if (same_cell(a, b)) return true;  // most cells, at the cost of one compare
    if (a.glyph != b.glyph) return false;
    if (a.glyph == 0 && blank_glyph(a.ch) && blank_glyph(b.ch))
      return ((a.attr ^ b.attr) & 0x70) == 0;
    return a.ch == b.ch && effective(a.attr) == effective(b.attr);
  }

  std::uint8_t effective(std::uint8_t attr) const {
    return blink_.empty() ? static_cast<std::uint8_t>(attr & 0x7F) : attr;
  }

  // Cheapest way from the terminal's cursor to (r, c), or a gap of already correct cells.
  void move_to(std::string& out, const Screen& s, int r, int c) {
    if (pos_known_ && !pending_wrap_ && cur_r_ == r && cur_c_ == c) return;
    std::string best = move_text(r, c);
    if (ansi_moves_ && pos_known_) {
      auto consider = [&](std::string cand) {
        if (cand.size() < best.size()) best = std::move(cand);
      };
      if (cur_r_ == r && !pending_wrap_) {
        if (c > cur_c_) {
          consider(csi_n(c - cur_c_, 'C'));
          // Re-send a short gap of cells that are already right, when they need no colour change.
          int gap = c - cur_c_;
          if (gap <= 6) {
            std::string text, scratch;
            bool ok = true;
            for (int k = cur_c_; k < c && ok; ++k) {
              std::size_t i = static_cast<std::size_t>(r * screen_cols + k);
              const Cell& cell = s.cells[i];
              ok = sgr_known_ && known_[i] && visually_equal(shown_[i], cell) &&
                   (effective(cell.attr) == cur_attr_ ||
                    (blank_cell(cell) && ((cell.attr ^ cur_attr_) & 0x70) == 0));
              if (ok) text += glyph_text(glyphs_, cell, scratch);
            }
            if (ok) consider(text);
          }
        } else {
          consider(c == 0 ? "\r" : csi_n(cur_c_ - c, 'D'));
          if (c > 0) consider("\r" + csi_n(c, 'C'));
        }
      } else if (cur_r_ == r && pending_wrap_) {
        consider(c == 0 ? "\r" : "\r" + csi_n(c, 'C'));
      }
      if (r == cur_r_ + 1 && cur_r_ < screen_rows - 1)
        consider(c == 0 ? "\r\n" : "\r\n" + csi_n(c, 'C'));
      if (!pending_wrap_ && c == cur_c_ && r > cur_r_) consider(csi_n(r - cur_r_, 'B'));
      if (!pending_wrap_ && c == cur_c_ && r < cur_r_) consider(csi_n(cur_r_ - r, 'A'));
    }
    out += best;
    cur_r_ = r;
    cur_c_ = c;
    pos_known_ = true;
    pending_wrap_ = false;
  }

  std::string sgr_text(std::uint8_t want) const {
    int fg = want & 15, bg = (want >> 4) & 7;
    bool blink = (want & 0x80) && !blink_.empty();
    int cfg = cur_attr_ & 15, cbg = (cur_attr_ >> 4) & 7;
    bool cblink = (cur_attr_ & 0x80) != 0;
    bool reset = !sgr_known_;
    if (colours_ == Colours::ansi16 || colours_ == Colours::ansi8) {
      std::string p;
      auto add = [&](int n) {
        if (!p.empty()) p += ';';
        p += std::to_string(n);
      };
      if (reset) add(0);
      if (colours_ == Colours::ansi16) {
        if (reset || fg != cfg) add(fg < 8 ? 30 + ansi_colour[fg] : 90 + ansi_colour[fg - 8]);
      } else {
        bool bright = fg & 8, cbright = cfg & 8;
        if (reset ? bright : bright != cbright) add(bright ? 1 : 22);
        if (reset || (fg & 7) != (cfg & 7)) add(30 + ansi_colour[fg & 7]);
      }
      if (reset || bg != cbg) add(40 + ansi_colour[bg]);
      if (reset ? blink : blink != cblink) add(blink ? 5 : 25);
      return p.empty() ? std::string() : "\x1b[" + p + "m";
    }
    if (!reset && effective(want) == cur_attr_) return {};
    std::string s = sgr0_;
    if (colours_ == Colours::terminfo) {
      if ((fg & 8) && colours_n_ < 16) s += bold_;
      if (blink) s += blink_;
      int af = ansi_colour[fg & 7] + ((fg & 8) && colours_n_ >= 16 ? 8 : 0);
      s += or_empty(tiparm(setaf_.c_str(), af));
      s += or_empty(tiparm(setab_.c_str(), ansi_colour[bg]));
    } else {
      if (fg & 8) s += bold_;
      if (bg != 0) s += rev_;
      if (blink) s += blink_;
    }
    return s;
  }

  void set_attr(std::string& out, std::uint8_t attr) {
    attr = effective(attr);
    if (sgr_known_ && attr == cur_attr_) return;
    out += sgr_text(attr);
    cur_attr_ = attr;
    sgr_known_ = true;
  }

  void advance() {
    if (cur_c_ < screen_cols - 1) {
      ++cur_c_;
    } else if (xenl_) {
      pending_wrap_ = true;
    } else {
      pos_known_ = false;
    }
  }

  // What the renderer knows about the terminal, saved to try two ways of sending one update.
  struct WireState {
    std::array<Cell, screen_rows * screen_cols> shown;
    std::array<bool, screen_rows * screen_cols> known;
    bool full_repaint, pos_known, pending_wrap, sgr_known, cursor_state_known, cursor_visible;
    bool shape_known, shape_block;
    int r, c;
    std::uint8_t attr;
  };
  WireState save_wire() const {
    return {shown_,
            known_,
            full_repaint_,
            pos_known_,
            pending_wrap_,
            sgr_known_,
            cursor_state_known_,
            term_cursor_visible_,
            shape_known_,
            shape_block_now_,
            cur_r_,
            cur_c_,
            cur_attr_};
  }
  void load_wire(const WireState& w) {
    shown_ = w.shown;
    known_ = w.known;
    full_repaint_ = w.full_repaint;
    pos_known_ = w.pos_known;
    pending_wrap_ = w.pending_wrap;
    sgr_known_ = w.sgr_known;
    cursor_state_known_ = w.cursor_state_known;
    term_cursor_visible_ = w.cursor_visible;
    shape_known_ = w.shape_known;
    shape_block_now_ = w.shape_block;
    cur_r_ = w.r;
    cur_c_ = w.c;
    cur_attr_ = w.attr;
  }

  // When the visible cursor stays where it is, saving and restoring it (DECSC/DECRC, which
  // also restore the colours) may beat moving back; both ways are composed, the shorter sent.
  void render(const Screen& s) {
    int target_r = std::clamp(s.cursor_row, 1, screen_rows) - 1;
    int target_c = std::clamp(s.cursor_col, 1, screen_cols) - 1;
    bool try_save = !sc_.empty() && !rc_.empty() && s.cursor_visible && !full_repaint_ &&
                    pos_known_ && !pending_wrap_ && cursor_state_known_ && term_cursor_visible_ &&
                    cur_r_ == target_r && cur_c_ == target_c;
    if (!try_save) {
      send(compose(s, false));
      return;
    }
    WireState before = save_wire();
    std::string plain = compose(s, false);
    if (plain.size() <= sc_.size() + rc_.size() + 1) {
      send(plain);
      return;
    }
    WireState after_plain = save_wire();
    load_wire(before);
    std::string saved = compose(s, true);
    if (plain.size() <= saved.size()) {
      load_wire(after_plain);
      send(plain);
    } else {
      send(saved);
    }
  }

  std::string compose(const Screen& s, bool save_cursor) {
    std::string out;
    out.reserve(8192);
    if (save_cursor) {
      // DECRC brings back the colours saved with the cursor: save them already set for the
      // first cell that changes.
      for (std::size_t i = 0; i < s.cells.size(); ++i) {
        if (!known_[i] || !visually_equal(shown_[i], s.cells[i])) {
          set_attr(out, s.cells[i].attr);
          break;
        }
      }
    }
    const int start_r = cur_r_, start_c = cur_c_;
    const bool start_sgr_known = sgr_known_;
    const std::uint8_t start_attr = cur_attr_;
    if (save_cursor) out += sc_;
    if (full_repaint_) {
      // Clear in the most common background of the blank cells when the terminal erases in the
      // current colour (bce); otherwise every cell is drawn.
      std::array<int, 8> count{};
      for (const auto& c : s.cells)
        if (blank_cell(c)) ++count[(c.attr >> 4) & 7];
      int bg = 0;
      for (int b = 1; b < 8; ++b)
        if (count[static_cast<std::size_t>(b)] > count[static_cast<std::size_t>(bg)]) bg = b;
      std::uint8_t clear_attr = static_cast<std::uint8_t>((bg << 4) | 7);
      out += civis_;
      sgr_known_ = false;
      set_attr(out, clear_attr);
      out += clear_screen_text();
      pos_known_ = true;
      pending_wrap_ = false;
      cur_r_ = cur_c_ = 0;
      shown_.fill(Cell{' ', clear_attr});
      known_.fill(bce_);
      full_repaint_ = false;
      term_cursor_visible_ = false;
      cursor_state_known_ = true;
    }

    // Count the cells to draw, to hide a visible cursor over a large update.
    int changes = 0;
    for (std::size_t i = 0; i < s.cells.size(); ++i)
      if (!known_[i] || !visually_equal(shown_[i], s.cells[i])) ++changes;
    if (changes > 40 && cursor_state_known_ && term_cursor_visible_) {
      out += civis_;
      term_cursor_visible_ = false;
    }

    std::string scratch;
    for (int r = 0; r < screen_rows; ++r) {
      for (int c = 0; c < screen_cols; ++c) {
        std::size_t i = static_cast<std::size_t>(r * screen_cols + c);
        const Cell& cell = s.cells[i];
        if (known_[i] && visually_equal(shown_[i], cell)) continue;
        if (r == screen_rows - 1 && c == screen_cols - 1 && am_ && !xenl_)
          continue;  // would scroll
        move_to(out, s, r, c);
        // A blank tail of the row in one colour: erase to the end of the line.
        if (bce_ && !el_.empty() && blank_cell(cell)) {
          int k = c;
          int need = 0;
          while (k < screen_cols) {
            const Cell& t = s.cells[static_cast<std::size_t>(r * screen_cols + k)];
            if (!blank_cell(t) || ((t.attr ^ cell.attr) & 0x70) != 0) break;
            std::size_t ti = static_cast<std::size_t>(r * screen_cols + k);
            if (!known_[ti] || !visually_equal(shown_[ti], t)) ++need;
            ++k;
          }
          if (k == screen_cols && need > static_cast<int>(el_.size())) {
            // Erasing uses only the background; keep the current colours when the bg matches.
            if (!sgr_known_ || ((cur_attr_ ^ cell.attr) & 0x70) != 0) set_attr(out, cell.attr);
            out += el_;
            for (int j = c; j < screen_cols; ++j) {
              std::size_t ji = static_cast<std::size_t>(r * screen_cols + j);
              shown_[ji] = s.cells[ji];
              known_[ji] = true;
            }
            break;
          }
        }
        set_attr(out, cell.attr);
        const std::string_view g = glyph_text(glyphs_, cell, scratch);
        // A run of the same character in the same colour: send it once and repeat it.
        int run = 1;
        if (rep_) {
          while (c + run < screen_cols) {
            std::size_t j = i + static_cast<std::size_t>(run);
            const Cell& t = s.cells[j];
            if (t.ch != cell.ch || t.glyph != cell.glyph) break;
            if (effective(t.attr) != effective(cell.attr)) break;
            if (r == screen_rows - 1 && c + run == screen_cols - 1 && am_ && !xenl_) break;
            ++run;
          }
        }
        std::string rep_seq = run > 1 ? csi_n(run - 1, 'b') : std::string();
        if (run > 1 && rep_seq.size() < g.size() * static_cast<std::size_t>(run - 1)) {
          out += g;
          out += rep_seq;
        } else {
          run = 1;
          out += g;
        }
        for (int k = 0; k < run; ++k) {
          shown_[i + static_cast<std::size_t>(k)] = s.cells[i + static_cast<std::size_t>(k)];
          known_[i + static_cast<std::size_t>(k)] = true;
          advance();
        }
        c += run - 1;
      }
    }

    // The hardware cursor: position, visibility and shape.
    if (save_cursor) {
      out += rc_;
      cur_r_ = start_r;
      cur_c_ = start_c;
      pos_known_ = true;
      pending_wrap_ = false;
      sgr_known_ = start_sgr_known;
      cur_attr_ = start_attr;
    }
    if (s.cursor_visible) {
      int r = std::clamp(s.cursor_row, 1, screen_rows) - 1;
      int c = std::clamp(s.cursor_col, 1, screen_cols) - 1;
      move_to(out, s, r, c);
      bool block = s.cursor_shape.start <= 2;
      if (!shape_known_ || block != shape_block_now_) {
        out += block ? shape_block_ : shape_underline_;
        shape_block_now_ = block;
        shape_known_ = true;
      }
      if (!cursor_state_known_ || !term_cursor_visible_) out += cnorm_;
      term_cursor_visible_ = true;
    } else {
      if (!cursor_state_known_ || term_cursor_visible_) out += civis_;
      term_cursor_visible_ = false;
    }
    cursor_state_known_ = true;
    return out;
  }

  void send(const std::string& out) {
    std::size_t done = 0;
    while (done < out.size()) {
      ssize_t n = ::write(opt_.out_fd, out.data() + done, out.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        break;  // the terminal went away; nothing sensible is left to do
      }
    }
    if (opt_.bytes_out) *opt_.bytes_out += done;
  }

  bool sound_on_;
  TerminalOptions opt_;
  SCREEN* screen_ = nullptr;
  FILE* in_fp_ = nullptr;
  FILE* out_fp_ = nullptr;
  bool running_ = false;

  // Capabilities.
  Colours colours_ = Colours::mono;
  int colours_n_ = 0;
  bool alternate_screen_ = true;
  bool ansi_moves_ = false, bce_ = false, xenl_ = false, am_ = false, rep_ = false;
  std::string cup_, setaf_, setab_, sgr0_, bold_, blink_, rev_, civis_, cnorm_, clear_, el_, bel_;
  std::string sc_, rc_;
  std::string shape_block_, shape_underline_, shape_reset_, restore_text_;
  std::map<int, KeyCode> extra_keys_;
  const GlyphTable& glyphs_ = glyphs();

  // What the terminal shows.
  std::array<Cell, screen_rows * screen_cols> shown_{};
  std::array<bool, screen_rows * screen_cols> known_{};
  bool full_repaint_ = true;
  bool pos_known_ = false, pending_wrap_ = false;
  int cur_r_ = 0, cur_c_ = 0;
  bool sgr_known_ = false;
  std::uint8_t cur_attr_ = 0;
  bool cursor_state_known_ = false, term_cursor_visible_ = false;
  bool shape_known_ = false, shape_block_now_ = false;
  bool too_small_ = false;
  bool leave_asked_ = false;  // the quit key was pressed once while the terminal was too small
  int erase_byte_ = -1;       // the terminal's erase character (what Backspace sends), -1 unknown
  int kbs_byte_ = 127;        // the byte ncurses reports as KEY_BACKSPACE

  Screen last_{};
  bool have_last_ = false;
  std::deque<KeyCode> pending_;
  std::deque<char32_t> pending_characters_;  // one for each keys::character in pending_
  char32_t last_character_ = 0;
  int read_errors_ = 0;
};

}  // namespace

std::unique_ptr<Console> make_terminal_console(bool sound_on) {
  return make_terminal_console(sound_on, TerminalOptions{});
}

std::unique_ptr<Console> make_terminal_console(bool sound_on, const TerminalOptions& options) {
  return std::make_unique<TerminalConsole>(sound_on, options);
}

}  // namespace kv
