// Print output files: written whole through a temporary file, devices and FIFOs written in
// place, the database's own files never replaced.
#include "print/output_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "print/protected_files.hpp"
#include "print/report_job.hpp"
#include "support/temp_drive.hpp"

namespace kv {
namespace {

namespace fs = std::filesystem;

// Runs OutputFile against real directories, a device and a FIFO, and output_refusal against a
// small drive tree. An ordinary file is built under a temporary name and takes its own name at
// commit; an object destroyed without commit leaves nothing. The tests see this through the
// directory listing, where a leftover temporary is an extra name. The listing is sorted because
// directory iteration has no fixed order.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(OutputFile, AFileAppearsWholeAndKeepsItsPermissions) {
  test::TempDir d;
  const fs::path target = d.write("OUT.TXT", "old");
  // Set explicitly so that the check after the commit can tell that the replacement took over the
  // old file's mode.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
  {
    OutputFile out(target.string());
    out.write("new");
    EXPECT_EQ(test::read_host_file(target), "old") << "nothing under the name before the commit";
    out.commit();
  }
  EXPECT_EQ(test::read_host_file(target), "new");
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  {
    // The inner block ends the object's life before the directory is listed.
    OutputFile out((d.path() / "NEW.TXT").string());
    out.write("half");
  }  // no commit: nothing left behind
  EXPECT_EQ(names_in(d.path()), std::vector<std::string>{"OUT.TXT"});
}

// A print killed half way leaves its temporary file; the next print into that directory
// removes it.
TEST(OutputFile, AKilledPrintsTemporaryIsRemovedByTheNext) {
  test::TempDir d;
  const pid_t pid = ::fork();
  if (pid == 0) {
    OutputFile out((d.path() / "A.TXT").string());
    out.write("half");
    // _exit does not flush stdio buffers, so the text is pushed into the temporary file by hand.
    std::fflush(out.stream());
    ::_exit(0);  // no destructor: as if killed
  }
  // The child must have ended before the directory is examined and the next print starts.
  ASSERT_EQ(::waitpid(pid, nullptr, 0), pid);
  // Only the count is checked, because the one file left carries a temporary name.
  ASSERT_EQ(names_in(d.path()).size(), 1u);
  OutputFile out((d.path() / "B.TXT").string());
  out.write("whole");
  out.commit();
  EXPECT_EQ(names_in(d.path()), std::vector<std::string>{"B.TXT"});
}

TEST(OutputFile, ADeviceOrAFifoIsWrittenIntoNeverReplaced) {
  {
    OutputFile out("/dev/null");
    out.write("gone");
    out.commit();
  }
  struct stat st {};
  // Had the commit renamed a file over the device, this would no longer be a character device.
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));

  test::TempDir d;
  const fs::path fifo = d.path() / "PIPE";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The reader comes first and without blocking: opening a FIFO for writing waits for a reader,
  // and this one process plays both parts.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  {
    OutputFile out(fifo.string());
    EXPECT_TRUE(out.in_place());
    out.write("through the pipe");
    out.commit();
  }
  char buf[64] = {};
  const ssize_t n = ::read(reader, buf, sizeof buf);
  ::close(reader);
  // A failed read returns -1, which must not be turned into a huge unsigned length.
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0), "through the pipe");
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(names_in(d.path()), std::vector<std::string>{"PIPE"});

  EXPECT_THROW(OutputFile{d.path().string()}, PrintError) << "a directory";
}

TEST(OutputFile, TheDatabasesOwnFilesAreRefused) {
  test::TempDir c;
  c.write("DATA/CUSTOMER.DBF", "data");
  c.write("DATA/CUSTOMER.RPA", "report");
  c.write("OTHER/LETTER.LTR", "letter");
  // Both links have harmless names in another directory, so a refusal has to come from the file
  // they lead to.
  fs::create_symlink(c.path() / "DATA" / "CUSTOMER.DBF", c.path() / "OTHER" / "LINK.TXT");
  fs::create_hard_link(c.path() / "DATA" / "CUSTOMER.RPA", c.path() / "OTHER" / "HARD.TXT");
  const DosNamespace dos(DosNamespace::DriveMap{{'C', c.path()}});
  SharedBlock s = default_shared_block();
  s.db_drive = "C:";
  s.db_path = "\\DATA\\";
  s.db_name = "CUSTOMER";
  const fs::path letter = c.path() / "OTHER" / "LETTER.LTR";
  // Most of these files do not exist, so they are judged by name, ignoring case. In the database's
  // directory any .DBF or .NDX is refused, but report and form files only under the database's own
  // name: CUSTOMER.RPA is refused and OTHER.RPA is not.
  struct Case {
    const char* file;
    bool refused;
  } cases[] = {
      {"DATA/CUSTOMER.DBF", true},  {"DATA/customer.dbt", true},     {"DATA/CUSTOMER.NDX", true},
      {"DATA/NAMES.NDX", true},     {"DATA/OTHER.DBF", true},        {"DATA/CUSTOMER.DRF", true},
      {"DATA/CUSTOMER.RPA", true},  {"DATA/CUSTOMER.IFQ", true},     {"DATA/Customer.lbz", true},
      {"OTHER/LINK.TXT", true},     {"OTHER/HARD.TXT", true},        {"OTHER/LETTER.LTR", true},
      {"DATA/CUSTOMER.TXT", false}, {"DATA/CUSTOMER_RA.TXT", false}, {"DATA/OTHER.RPA", false},
      {"DATA/CUSTOMER.RP1", false}, {"OTHER/CUSTOMER.DRF", false},   {"OTHER/OUT.TXT", false},
  };
  for (const Case& k : cases) {
    // An empty string means the output is allowed; otherwise it holds the reason for the refusal.
    const std::string why = output_refusal(dos, s, c.path() / k.file, {letter});
    EXPECT_EQ(!why.empty(), k.refused) << k.file << ": " << why;
  }
  // With the name cleared, CUSTOMER.DBF is accepted, yet the letter being read is still refused.
  s.db_name.clear();  // no database open: only what the print reads
  EXPECT_EQ(output_refusal(dos, s, c.path() / "DATA" / "CUSTOMER.DBF", {letter}), "");
  EXPECT_NE(output_refusal(dos, s, letter, {letter}), "");
}

}  // namespace
}  // namespace kv
