// Program start: the executable found case-insensitively, headless starts recorded, execv.
#include "platform/program_start.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/console.hpp"
#include "platform/dos.hpp"
#include "platform/headless_console.hpp"
#include "support/temp_drive.hpp"

namespace kv {
namespace {

namespace fs = std::filesystem;

// A console that claims to be a real terminal and records what is done to it.
class FakeTerminal : public Console {
 public:
  void present(const Screen&) override {}
  KeyCode read_key(const Screen&) override { return 0; }
  bool key_waiting() override { return false; }
  void sound(Sound) override {}
  LockState lock_state() override { return {}; }
  void log_event(const std::string& line) override { events.push_back(line); }
  // Answering false sends `start_program` down the path that shuts the console down and calls
  // execv; a headless console only records the start.
  bool headless() const override { return false; }
  void shutdown() override { ++shutdowns; }
  std::vector<std::string> events;
  int shutdowns = 0;
};

// The file gets its execute bits after writing, since `write` alone leaves a file that is not
// executable, as the failed attempts below rely on.
fs::path make_executable(const test::TempDir& d, const std::string& rel, const std::string& body) {
  fs::path p = d.write(rel, body);
  ::chmod(p.c_str(), 0755);
  return p;
}

TEST(ProgramStart, HeadlessRecordsTheStartOfAFoundProgram) {
  test::TempDrive t;
  make_executable(t.dir, "kv/kvmenu", "#!/bin/sh\nexit 0\n");
  ASSERT_EQ(t.dos.change_directory("C:\\KV"), 0);
  HeadlessConsole console({});
  // Headless, true means the program was found and would start; nothing is run, so the test goes
  // on. C: without a backslash means the current directory of that drive, here \KV, and
  // `kvmenu.exe` finds the host file without the extension.
  EXPECT_TRUE(start_program(console, t.dos, "KVMENU", ProgramStart{"/tmp/x.json"}));
  EXPECT_TRUE(start_program(console, t.dos, "C:KVMENU", ProgramStart{}));
  EXPECT_TRUE(start_program(console, t.dos, "kvmenu.exe", ProgramStart{}));
  EXPECT_EQ(console.events(),
            (std::vector<std::string>{"start KVMENU", "start C:KVMENU", "start kvmenu.exe"}));
}

TEST(ProgramStart, FailedAttemptsAreLoggedToo) {
  test::TempDrive t;
  t.dir.write("kvmenu", "not executable");  // no execute permission
  make_executable(t.dir, "sub/kvmenu", "#!/bin/sh\n");
  t.dir.mkdir("kvdir.exe");
  HeadlessConsole console({});
  // Each name fails for its own reason: KVMENU lacks execute permission, KVDIR matches a
  // directory, `1:` is no drive letter. `SUB\KVMENU` does exist and is executable, but a name with
  // a directory in it is refused.
  struct Case {
    const char* name;
  } cases[] = {{"KVMENU"}, {"B:KVMENU"}, {"OTHER"}, {"KVDIR"}, {"1:KVMENU"}, {""}, {"SUB\\KVMENU"}};
  for (const auto& c : cases)
    EXPECT_FALSE(start_program(console, t.dos, c.name, ProgramStart{})) << c.name;
  // Every attempt is logged, even the one with the empty name; the ASSERT guards the index below.
  ASSERT_EQ(console.events().size(), std::size(cases));
  EXPECT_EQ(console.events()[1], "start B:KVMENU");
}

TEST(ProgramStart, OnlyAProgramOfTheInstallationIsStarted) {
  test::TempDrive t;
  make_executable(t.dir, "kv/kvmenu", "#!/bin/sh\nexit 0\n");
  make_executable(t.dir, "evil/kvmenu", "#!/bin/sh\nexit 0\n");
  fs::create_directory_symlink(t.dir.path() / "kv", t.dir.path() / "link");
  // The second member limits starts to one directory; the tests that leave it empty have no such
  // limit.
  const ProgramStart own{"x.json", (t.dir.path() / "kv").string()};
  HeadlessConsole console({});
  ASSERT_EQ(t.dos.change_directory("C:\\EVIL"), 0);
  // The program is found and executable here, so only its directory can be the reason for the
  // refusal.
  EXPECT_FALSE(start_program(console, t.dos, "KVMENU", own));
  ASSERT_EQ(t.dos.change_directory("C:\\LINK"), 0);
  EXPECT_TRUE(start_program(console, t.dos, "KVMENU", own)) << "the same directory through a link";
  ASSERT_EQ(t.dos.change_directory("C:\\KV"), 0);
  EXPECT_TRUE(start_program(console, t.dos, "KVMENU", own));
}

TEST(ProgramStart, ExecvRunsTheProgramWithTheSharedFile) {
  test::TempDrive t;
  fs::path out = t.dir.path() / "args.txt";
  // The script writes down its own path, both arguments and their count, so an extra or missing
  // argument shows in the file.
  fs::path exe = make_executable(t.dir, "kv/kvmenu",
                                 "#!/bin/sh\necho \"$0|$1|$2|$#\" > '" + out.string() + "'\n");
  ASSERT_EQ(t.dos.change_directory("\\KV"), 0);
  // A successful execv replaces the whole process, so it has to happen in a child or the test run
  // itself would end.
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    FakeTerminal console;
    start_program(console, t.dos, "KVMENU", ProgramStart{"/some/kvshared.json"});
    ::_exit(42);  // only reached when execv failed
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  // Status 0 comes from the script; 42 would mean that `start_program` returned.
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(test::read_host_file(out), exe.string() + "|--shared|/some/kvshared.json|2\n");
}

TEST(ProgramStart, FailedExecvReturnsFalseAfterShutdown) {
  test::TempDrive t;
  // The execute bit is set and the file starts like an ELF binary but has no valid header, so it
  // passes the search and fails only in execv. The literal is split because E is a hex digit and
  // would otherwise be read as part of the `\x7f` escape.
  make_executable(t.dir, "kvmenu",
                  "\x7f"
                  "ELF but not really");
  FakeTerminal console;
  EXPECT_FALSE(start_program(console, t.dos, "C:KVMENU", ProgramStart{"x.json"}));
  // Shutdown comes before execv, so a caller that gets false back here has a console that is
  // already shut down.
  EXPECT_EQ(console.shutdowns, 1);
  EXPECT_EQ(console.events, (std::vector<std::string>{"start C:KVMENU"}));
}

}  // namespace
}  // namespace kv
