// Temporary names: the maker told from the name, and the temporaries of gone processes removed
// by the next run in the directory, never a live one's nor another program's.
#include "platform/temporary_names.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/runtime.hpp"
#include "support/temp_drive.hpp"

namespace kv {
namespace {

namespace fs = std::filesystem;

// A process that has ended: its pid and start time (the pid may be reused later).
TemporaryMaker gone_process() {
  // The pipe holds the child in `read` until the parent writes a byte, so the child is surely
  // alive while its start time is looked up.
  int ready[2];
  EXPECT_EQ(::pipe(ready), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    char c = 0;
    [[maybe_unused]] const ssize_t got = ::read(ready[0], &c, 1);
    ::_exit(0);
  }
  // Must come before the write below, which lets the child end; after `waitpid` there is no
  // process left to ask.
  const std::uint64_t start = process_start_time(pid).value_or(0);
  [[maybe_unused]] const ssize_t put = ::write(ready[1], "x", 1);
  ::waitpid(pid, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  // The host part is taken from a name this process made, so the result looks like a process of
  // this same host.
  const auto own = temporary_maker(temporary_name_for("X"));
  return TemporaryMaker{own ? own->host : "", pid, start};
}

// Spells out the name layout by hand, with 0 as the last number. Host 0123abcd, pid 12, start 34
// and target A.TXT give `.kvtmp-0123abcd-12-34-0.A.TXT`.
std::string name_of(const TemporaryMaker& m, const std::string& target) {
  return ".kvtmp-" + m.host + "-" + std::to_string(m.pid) + "-" + std::to_string(m.start) + "-0." +
         target;
}

TEST(TemporaryNames, TheMakerIsReadBackFromTheName) {
  const std::string name = temporary_name_for("/some/dir/CUSTOMER.RPA");
  const auto maker = temporary_maker(name);
  ASSERT_TRUE(maker) << name;
  EXPECT_EQ(maker->pid, ::getpid());
  EXPECT_EQ(maker->start, process_start_time(::getpid()).value_or(1));
  EXPECT_TRUE(name.ends_with(".CUSTOMER.RPA")) << name;
  // Two names for one target differ even within one process, so two writes of the same file do not
  // share a temporary.
  EXPECT_NE(temporary_name_for("A"), temporary_name_for("A"));
  // Near misses, each to be refused: no such prefix, a host part that is too short or not
  // hexadecimal, a pid that is no number or is zero, an empty target, and one number too few.
  for (const char* other :
       {".CUSTOMER.TXT.ab12Cd", "CUSTOMER.DBF.kvtmp-AbC123", ".kvtmp-1234-5-6-7.X",
        ".kvtmp-0000000g-1-2-3.X", ".kvtmp-00000000-x-2-3.X", ".kvtmp-00000000-1-2-3.",
        ".kvtmp-00000000-0-2-3.X", ".kvtmp-00000000-1-2.X"})
    EXPECT_FALSE(temporary_maker(other)) << other;
}

TEST(TemporaryNames, OnlyTheTemporariesOfGoneProcessesAreRemoved) {
  test::TempDir d;
  const TemporaryMaker gone = gone_process();
  const auto own = temporary_maker(temporary_name_for("X"));
  ASSERT_TRUE(own);
  // The pid is alive, but the start time differs, so the maker is another process that has ended
  // and its file counts as stale.
  const TemporaryMaker reused{own->host, ::getpid(), own->start + 1};  // our pid, another start
  // Only the host differs from `gone`, so only the host can save this file. The second spelling is
  // used if this machine's own host part happens to equal the first.
  const TemporaryMaker elsewhere{"0123abcd" == own->host ? "0123abce" : "0123abcd", gone.pid,
                                 gone.start};
  d.write(name_of(gone, "A.TXT"), "stale");
  d.write(name_of(reused, "B.TXT"), "stale");
  d.write(name_of(*own, "C.TXT"), "live");
  d.write(name_of(elsewhere, "D.TXT"), "another host's");
  d.write(".kvtmp-notours", "someone's");
  d.write(".CUSTOMER.TXT.ab12Cd", "someone's");
  // A directory and a symlink with a gone maker's name both stay, so the count of 2 below is A.TXT
  // and B.TXT alone.
  d.mkdir(name_of(gone, "DIR"));
  fs::create_symlink(d.path() / "C.TXT", d.path() / name_of(gone, "LINK"));
  EXPECT_EQ(remove_stale_temporaries(d.path()), 2);
  EXPECT_FALSE(d.exists(name_of(gone, "A.TXT")));
  EXPECT_FALSE(d.exists(name_of(reused, "B.TXT")));
  for (const std::string& kept :
       {name_of(*own, "C.TXT"), name_of(elsewhere, "D.TXT"), std::string(".kvtmp-notours"),
        std::string(".CUSTOMER.TXT.ab12Cd"), name_of(gone, "DIR")})
    EXPECT_TRUE(d.exists(kept)) << kept;
  // `is_symlink` looks at the link itself; its target, a plain C.TXT, was never created, so a
  // check that follows the link would call it missing.
  EXPECT_TRUE(fs::is_symlink(d.path() / name_of(gone, "LINK")));
}

// A process killed while it writes leaves its temporary; the next file written in that
// directory removes it.
TEST(TemporaryNames, TheNextWriteInTheDirectoryRemovesAKilledWritersTemporary) {
  test::TempDir d;
  const pid_t pid = ::fork();
  if (pid == 0) {
    fs::path temporary;
    const int fd = create_temporary_beside(d.path() / "CUSTOMER.RPA", 0600, temporary);
    ::_exit(fd >= 0 ? 0 : 1);  // no clean-up: as if killed
  }
  // Reaping the child makes its pid truly gone before the next write looks for stale files. Exit
  // status 0 says that the temporary was created.
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  // Proves there is one temporary to remove; without this the last check could pass with nothing
  // ever left behind.
  std::size_t left = 0;
  for (const auto& e : fs::directory_iterator(d.path()))
    left += temporary_maker(e.path().filename().string()) ? 1 : 0;
  ASSERT_EQ(left, 1u);
  write_file_atomically(d.path() / "CUSTOMER.RPB", "report", 0);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(d.path()))
    names.push_back(e.path().filename().string());
  // The exact listing shows two things: the killed writer's temporary is gone, and the finished
  // write left none of its own.
  EXPECT_EQ(names, std::vector<std::string>{"CUSTOMER.RPB"});
}

}  // namespace
}  // namespace kv
