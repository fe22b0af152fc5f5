// The command line contract every executable shares, and the ends of a run.
#include "platform/app/app.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>

#include "platform/app/state_location.hpp"
#include "platform/bounded_read.hpp"
#include "platform/headless_console.hpp"
#include "platform/keys.hpp"
#include "platform/program_location.hpp"
#include "platform/terminal/terminal_console.hpp"

namespace kv {
namespace {

// Forwards to the real console and writes every event to the --log file at once, so that the
// line is on disk even when the process image is replaced by the next program.
class LoggingConsole : public Console {
 public:
  // Takes over the real console and owns it from here on. An empty log_path switches the log off,
  // and the events then go to the inner console alone.
  LoggingConsole(std::unique_ptr<Console> inner, std::string log_path)
      : inner_(std::move(inner)), log_path_(std::move(log_path)) {}
  void present(const Screen& s) override { inner_->present(s); }
  KeyCode read_key(const Screen& s) override { return inner_->read_key(s); }
  char32_t last_character() const override { return inner_->last_character(); }
  bool key_waiting() override { return inner_->key_waiting(); }
  void sound(Sound s) override {
    // There are two words for the log: a sound other than beep is logged as "click". The line is
    // written before the inner console sounds it.
    write_line(s == Sound::beep ? "beep" : "click");
    inner_->sound(s);
  }
  LockState lock_state() override { return inner_->lock_state(); }
  void log_event(const std::string& line) override {
    write_line(line);
    inner_->log_event(line);
  }
  bool headless() const override { return inner_->headless(); }
  bool colours() const override { return inner_->colours(); }
  void shutdown() override { inner_->shutdown(); }

 private:
  // The file is opened to append and closed again within the call, so no line waits in a buffer of
  // this process when control leaves. Nothing is emptied here; run_app() does that once before the
  // console is wrapped.
  void write_line(const std::string& line) {
    if (log_path_.empty()) return;
    std::ofstream out(log_path_, std::ios::app | std::ios::binary);
    out << line << '\n';
  }
  std::unique_ptr<Console> inner_;
  std::string log_path_;
};

struct Options {
  std::string shared;
  std::string keys;
  std::string dump;
  std::string dump_attrs;
  std::string log;
  bool help = false;
  bool version = false;
  // Flat pairs of name and value: element 0 is an option, element 1 its value, element 2 the next
  // option. A flag is stored with an empty value, and a bare operand under the name in
  // operand_option, so the size is even.
  std::vector<std::string> rest;
};

std::string program_directory(const char* argv0) {
  char buf[4096];
  // readlink() puts no terminating zero after the path, so the string is built from the returned
  // length n. When the link cannot be read, argv[0] is made absolute against the current directory
  // instead.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::filesystem::path exe =
      n > 0 ? std::filesystem::path(std::string(buf, static_cast<std::size_t>(n)))
            : std::filesystem::absolute(argv0);
  return exe.parent_path().string();
}

// A dump never follows a symbolic link at its last component: a link planted under a
// predictable name would point it at another file. The names under /dev (/dev/stdout,
// /dev/fd/1) are links nobody can plant, and are followed.
bool write_whole(const std::string& path, const std::string& bytes) {
  const bool device_name = path.rfind("/dev/", 0) == 0;
  // O_NOCTTY keeps a terminal device named as the dump from becoming the controlling terminal of
  // the process. O_NOFOLLOW makes the open fail on a link, which the caller reports as a dump that
  // cannot be written.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | (device_name ? 0 : O_NOFOLLOW),
                        0666);
  if (fd < 0) return false;
  std::size_t done = 0;
  // write() may take fewer bytes than offered, so the loop goes on from done: of 5000 bytes with
  // 4096 taken, the next call offers the remaining 904. An interrupted call is repeated; a result
  // of 0 counts as failure, so the loop cannot spin without progress.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only at close, so its result decides whether the dump
  // succeeded.
  return ::close(fd) == 0;
}

// "Alt-F10" for the key script name "A-F10": what the size notice calls the quit key.
std::string key_display_name(KeyCode k) {
  // The first name in the table with this code wins. The two-character prefix is replaced, so
  // "C-F5" becomes "Ctrl-F5", and a name without a known prefix is returned unchanged.
  for (const auto& named : keys::named_keys()) {
    if (named.code != k) continue;
    std::string name(named.name);
    if (name.rfind("A-", 0) == 0) return "Alt-" + name.substr(2);
    if (name.rfind("C-", 0) == 0) return "Ctrl-" + name.substr(2);
    if (name.rfind("S-", 0) == 0) return "Shift-" + name.substr(2);
    return name;
  }
  return "The quit key";
}

// When no mapped drive holds the program directory it gets a drive of its own: the letter the
// shared block names when that one is free (so every program of one run agrees), else the last
// free letter.
bool give_program_drive(DosNamespace& dos, const SharedBlock& shared, const std::string& dir) {
  const std::string& named = shared.program_drive;
  // The name must be exactly a letter and a colon, such as "P:". If it has another form, or
  // add_drive() refuses the letter, the search from Z down to A takes over.
  if (named.size() == 2 && named[1] == ':' && dos.add_drive(named[0], dir)) return true;
  for (char d = 'Z'; d >= 'A'; --d)
    if (dos.add_drive(d, dir)) return true;
  return false;
}

void usage(const AppInfo& info, std::ostream& os) {
  std::string exe = info.name;
  // tolower() is undefined for negative values other than EOF, and a plain char may be negative,
  // hence the step through unsigned char.
  for (auto& c : exe) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  os << "usage: " << exe << " [options]" << (info.extra_usage.empty() ? "" : " ")
     << info.extra_usage << "\n"
     << info.name << ": " << info.description << "\n\n"
     << "  --shared FILE      shared block file (default $KV_SHARED, else kvshared.json\n"
     << "                     in a build tree's program directory, else in\n"
     << "                     $XDG_STATE_HOME/kv or ~/.local/state/kv)\n"
     << "  --keys FILE|-      run headless, reading keys from a key script; exit status 3\n"
     << "                     when the script is used up\n"
     << "  --dump FILE        at exit, write the screen as 25 lines of 80 cells (UTF-8)\n"
     << "  --dump-attrs FILE  at exit, write the attribute bytes, two hex digits a cell\n"
     << "  --log FILE         one line per event: beep, click, start NAME, exit N\n"
     << "  --help, --version\n";
}

}  // namespace

// A platform without a console: that pointer is null, and the shared file, the program directory
// and the options are empty. A caller that needs the console must set one first. The values follow
// the field order of Platform, as in run_app().
Platform tool_platform() {
  return Platform{Screen{},
                  nullptr,
                  DosNamespace::from_environment(),
                  MemoryBlocks::from_environment(),
                  clock_from_environment(),
                  default_shared_block(),
                  "",
                  "",
                  {}};
}

// True means the request has been answered and the caller should end. The whole command line is
// searched, so the option may stand behind other arguments; when both are given, the first one
// wins.
bool help_or_version(int argc, char** argv, const std::string& name, const std::function<void()>& help) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--help") {
      help();
      return true;
    }
    if (a == "--version") {
      std::cout << name << " " << KV_VERSION << "\n";
      return true;
    }
  }
  return false;
}

// Exit status: 2 for a command line or input that cannot be used, 1 for a failure of the
// surroundings or at run time, 3 for a used-up key script, 0 when body returns normally, else the
// one carried by ExitProgram. The steps before body build on each other: the shared block is
// loaded before the drives are checked against it, and its quit key is needed to make the console.
int run_app(int argc, char** argv, const AppInfo& info,
            const std::function<void(Platform&)>& body) {
  Options opt;
  const std::string me = info.name;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Moves i on to the value, so the outer loop does not see that argument again. The value is
    // taken whatever it looks like: "--keys -" works, and "--log --help" logs to a file named
    // --help.
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) {
        std::cerr << me << ": option " << a << " needs a value\n";
        return false;
      }
      into = argv[++i];
      return true;
    };
    if (a == "--shared") {
      if (!value(opt.shared)) return 2;
    } else if (a == "--keys") {
      if (!value(opt.keys)) return 2;
    } else if (a == "--dump") {
      if (!value(opt.dump)) return 2;
    } else if (a == "--dump-attrs") {
      if (!value(opt.dump_attrs)) return 2;
    } else if (a == "--log") {
      if (!value(opt.log)) return 2;
    } else if (a == "--help" || a == "-h") {
      opt.help = true;
    } else if (a == "--version") {
      opt.version = true;
    } else {
      const bool flag = std::find(info.flag_options.begin(), info.flag_options.end(), a) !=
                        info.flag_options.end();
      const bool own = flag || std::find(info.value_options.begin(), info.value_options.end(), a) !=
                                   info.value_options.end();
      // A lone "-" counts as an operand, since a dash marks an option only when more characters
      // follow it.
      const bool operand = !own && !info.operand_option.empty() && !(a.size() > 1 && a[0] == '-');
      std::string option = operand ? info.operand_option : a;
      std::string v = a;
      bool again = false;
      // Steps by two to compare names only, so a stored value that happens to equal an option name
      // does not count as a repeat.
      for (std::size_t k = 0; k < opt.rest.size(); k += 2) again = again || opt.rest[k] == option;
      if (!(own || operand) || again) {
        std::cerr << me << ": "
                  << (own || operand ? "option " + option + " given twice: "
                      : a.size() > 1 && a[0] == '-' ? std::string("unknown option ")
                                                    : std::string("unexpected argument "))
                  << a << "\n";
        usage(info, std::cerr);
        return 2;
      }
      // A flag has no value, an option of the program takes the next argument, and an operand
      // keeps itself, already in v, as its value.
      if (flag) v.clear();
      else if (own && !value(v)) return 2;
      opt.rest.push_back(option);
      opt.rest.push_back(v);
    }
  }
  // Answered only after the whole line has been parsed, so a wrong option beside --help still ends
  // with status 2. No file or terminal has been touched yet.
  if (opt.help) {
    usage(info, std::cout);
    return 0;
  }
  if (opt.version) {
    std::cout << info.name << " " << KV_VERSION << "\n";
    return 0;
  }

  std::string program_dir = program_directory(argv[0]);
  std::string shared_file = opt.shared;
  if (shared_file.empty()) {
    StateLocation where = default_shared_file(program_dir);
    if (!where.error.empty()) {
      std::cerr << me << ": " << where.error << "\n";
      return 1;
    }
    shared_file = where.shared_file;
  }

  SharedBlock shared = default_shared_block();
  std::error_code ec;
  // A missing file leaves the default block in place, unless --shared named it for a program that
  // does not create it. With ec, a failed lookup reads as missing instead of throwing.
  if (std::filesystem::exists(shared_file, ec)) {
    try {
      shared = load_shared_block(shared_file);
    } catch (const SharedBlockError& e) {
      std::cerr << me << ": " << e.message << "\n";
      return 2;
    }
  } else if (!opt.shared.empty() && !info.creates_shared_block) {
    std::cerr << me << ": shared block file not found: " << shared_file << "\n";
    return 2;
  }

  // The way back to the main program goes through a drive that holds the program directory.
  DosNamespace dos = DosNamespace::from_environment();
  // A module whose block names no main program has nowhere to return to and needs no drive.
  // give_program_drive() changes the mapping, so it is called only after dos_path_of() has found
  // no drive for the directory.
  if ((info.creates_shared_block || !shared.main_program.empty()) && !dos.dos_path_of(program_dir) &&
      !give_program_drive(dos, shared, program_dir)) {
    std::cerr << me << ": no drive letter is free for the program directory " << program_dir
              << ": set one of KV_DRIVE_A .. KV_DRIVE_Z to it or a directory above it\n";
    return 2;
  }
  // A module goes back only to the main program beside its own executable; the main program
  // describes its own location itself.
  if (!info.creates_shared_block) {
    // Comes after the drive step, because the check reads the mapping that step may have extended.
    if (const std::string bad = check_program_location(shared, dos, program_dir); !bad.empty()) {
      std::cerr << me << ": " << shared_file << ": " << bad << "\n";
      return 2;
    }
    if (shared.program_drive.empty() && shared.program_path.empty() && !shared.main_program.empty())
      fill_program_location(shared, dos, program_dir);
  }

  // The main program fills the block's settings from the user's configuration (before the
  // terminal is taken, so that its lines can be read).
  ConfigurationResult config;
  if (info.creates_shared_block) {
    // Warnings are printed and the run goes on.
    config = apply_configuration(shared, configuration_file());
    for (const std::string& line : config.warnings) std::cerr << me << ": " << line << "\n";
  }

  std::unique_ptr<Console> console;
  if (!opt.keys.empty()) {
    const BoundedRead script = read_bounded(opt.keys, input_limit::key_script, false);
    if (script.status == BoundedRead::too_large) {
      std::cerr << me << ": key script " << opt.keys << " is larger than " << size_text(input_limit::key_script)
                << "\n";
      return 2;
    }
    if (script.status != BoundedRead::ok) {
      std::cerr << me << ": cannot read key script " << opt.keys << "\n";
      return 2;
    }
    try {
      console = std::make_unique<HeadlessConsole>(
          parse_key_script(script.bytes, keys::key_from_string(shared.key_code[17])));
    } catch (const KeyScriptError& e) {
      std::cerr << me << ": " << e.message << "\n";
      return 2;
    }
  } else {
    // Both ends must be terminals, as keys come in on one and the screen goes out on the other;
    // redirecting standard error alone is accepted.
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
      std::cerr << me << ": needs a terminal (or --keys FILE to run headless)\n";
      return 2;
    }
    try {
      TerminalOptions terminal;
      // The same entry of key_code is given to the key script parser above, so both kinds of
      // console work with one quit key.
      terminal.quit_key = keys::key_from_string(shared.key_code[17]);
      terminal.quit_name = key_display_name(terminal.quit_key);
      console = make_terminal_console(shared.sound_on != 0, terminal);
    } catch (const std::exception& e) {
      std::cerr << me << ": cannot use the terminal: " << e.what() << "\n";
      return 1;
    }
  }
  // A terminal without colours gets the monochrome palette unless the configuration names
  // colours.
  if (info.creates_shared_block && !config.colours_set && !console->colours())
    shared.colours = monochrome_colours();
  if (!opt.log.empty()) {
    // Empties the log of an earlier run, as LoggingConsole only appends, and finds an unwritable
    // path before body starts.
    std::ofstream truncate(opt.log, std::ios::binary | std::ios::trunc);
    if (!truncate) {
      std::cerr << me << ": cannot write log file " << opt.log << "\n";
      return 2;
    }
  }

  // dos, shared and opt.rest are moved from here on; later code must go through p. The paths in
  // opt.dump and opt.dump_attrs stay valid for the end of the run.
  Platform p{Screen{},
             std::make_unique<LoggingConsole>(std::move(console), opt.log),
             std::move(dos),
             MemoryBlocks::from_environment(),
             clock_from_environment(),
             std::move(shared),
             shared_file,
             program_dir,
             std::move(opt.rest)};

  int status = 0;
  // The handlers that print shut the console down first, so that the message lands on the restored
  // terminal and not on the program's screen. The handler for std::exception stands last, as it
  // would otherwise catch any type derived from it.
  try {
    body(p);
  } catch (const ScriptExhausted&) {
    status = 3;
  } catch (const TerminalLeft&) {
    p.console->shutdown();
    std::cerr << me << ": left from the terminal size notice; nothing was saved\n";
    status = 1;
  } catch (const ExitProgram& e) {
    status = e.status;
  } catch (const RuntimeError& e) {
    p.console->shutdown();
    std::cerr << me << ": run-time error " << e.code << " at " << e.location << "\n";
    status = 1;
  } catch (const SharedBlockError& e) {
    p.console->shutdown();
    std::cerr << me << ": " << e.message << "\n";
    status = 1;
  } catch (const std::exception& e) {
    p.console->shutdown();
    std::cerr << me << ": " << e.what() << "\n";
    status = 1;
  }
  // May be the second call after an error handler, so shutdown() has to bear being repeated. It
  // precedes the dumps so that one sent to /dev/stdout reaches the ordinary terminal; p.screen
  // still holds the last cells.
  p.console->shutdown();
  // The run itself is over: a dump that cannot be written is reported, the status kept.
  if (!opt.dump.empty() && !write_whole(opt.dump, dump_screen_text(p.screen)))
    std::cerr << me << ": cannot write the screen dump " << opt.dump << "\n";
  if (!opt.dump_attrs.empty() && !write_whole(opt.dump_attrs, dump_screen_attrs(p.screen)))
    std::cerr << me << ": cannot write the attribute dump " << opt.dump_attrs << "\n";
  // The last event of the run. It can follow shutdown() because the log line goes through a file
  // opened just for it.
  p.console->log_event("exit " + std::to_string(status));
  return status;
}

}  // namespace kv
