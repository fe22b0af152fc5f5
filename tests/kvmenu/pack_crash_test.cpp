// A Pack killed (SIGKILL) at many points of its writes, syncs and rename leaves a database that
// an independent reader reads whole: the old one or the packed one, memos included.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

#include "dbservice/dbf_file.hpp"
#include "dbservice/dbservice_test_support.hpp"
#include "dbservice/dbt_file.hpp"
#include "kvmenu/pack_records.hpp"

namespace kv {
namespace {

namespace fs = std::filesystem;

// 3000 records, every third deleted, every tenth with a memo.
void make_template(const fs::path& dir) {
  fs::create_directories(dir);
  db::DbfTable::create(dir / "CUSTOMER.DBF", {{"NAME", 'C', 20, 0}, {"NOTE", 'M', 10, 0}},
                       Date{1990, 1, 1});
  db::MemoFile::create(dir / "CUSTOMER.DBT");
  auto memo = db::MemoFile::open(dir / "CUSTOMER.DBT", true);
  auto t = db::DbfTable::open(dir / "CUSTOMER.DBF", db::DbfTable::Access::read_append);
  // Of the 3000 records 1000 are deleted and 2000 stay. Every thirtieth is deleted and has a memo,
  // so 100 of the 300 memos belong to records that Pack drops.
  for (int i = 1; i <= 3000; ++i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%-20s", ("Customer " + std::to_string(i)).c_str());
    std::string data = buf;
    // NOTE holds a reference into the memo file, or ten blanks for no memo. With the 20 characters
    // of NAME that fills the record's 30.
    data += i % 10 == 0 ? memo.append_reference("memo of record " + std::to_string(i))
                        : std::string(10, ' ');
    t.append(data, i % 3 == 0);
  }
  t.close();
  memo.close();
}

using test_db::copy_dir;
using test_db::reader_dump;

// Runs the PackCrashChild test below in a process of its own under strace, so that a kill ends
// only the child. The log and trace lie beside the work directory, not in it. A caller that wants
// the trace must send strace's output to that same trace.txt.
int run_child(const fs::path& dir, const std::string& strace_args, std::string* trace = nullptr) {
  const int status = test_db::run_crash_child("KV_PACK_CRASH_DIR", dir, "PackCrashChild.Pack",
                                              strace_args, dir.parent_path() / "child.log");
  if (trace) *trace = test_db::read_file(dir.parent_path() / "trace.txt");
  return status;
}

// Does the work only in the child, where the variable names the directory; an ordinary test run
// skips it. The 1000 is the number of records removed, not the number left.
TEST(PackCrashChild, Pack) {
  const char* dir = std::getenv("KV_PACK_CRASH_DIR");
  if (!dir) GTEST_SKIP() << "run by PackCrashTest";
  EXPECT_EQ(pack_data_file(fs::path(dir) / "CUSTOMER.DBF", Date{1990, 2, 1}), 1000u);
}

TEST(PackCrashTest, KilledPackLeavesOldOrNewDatabaseWhole) {
  if (!test_db::have_python_module("dbfread")) GTEST_SKIP() << "no python3-dbfread";
  int probe = 0;
  test_db::run("strace -V >/dev/null 2>&1", probe);
  if (probe != 0) GTEST_SKIP() << "no strace";
  test_db::TempDir tmp;
  const fs::path templ = tmp.path / "template", work = tmp.path / "work";
  make_template(templ);
  const std::string old_dump = reader_dump(templ);
  ASSERT_NE(old_dump.find("N|3000"), std::string::npos) << old_dump.substr(0, 300);

  // One Pack runs to its end first. It gives the dump to expect after a completed Pack, and its
  // trace tells how often each call is made, which sets the kill points.
  copy_dir(templ, work);
  const std::string calls =
      "pwrite64,write,rename,renameat,renameat2,unlink,unlinkat,fsync,fchmod,fchown,close";
  std::string trace;
  ASSERT_EQ(
      run_child(work, "-o " + (tmp.path / "trace.txt").string() + " -e trace=" + calls, &trace), 0)
      << test_db::read_file(tmp.path / "child.log");
  const std::string new_dump = reader_dump(work);
  ASSERT_NE(new_dump.find("N|2000"), std::string::npos) << new_dump.substr(0, 300);
  ASSERT_EQ(new_dump.find("\nD|"), std::string::npos);
  std::map<std::string, int> counts;
  std::istringstream lines(trace);
  // Takes the call's name from between a leading process id, if there is one, and the bracket:
  // "1234 close(3) = 0" counts as close. Lines without a bracket are passed over.
  for (std::string line; std::getline(lines, line);) {
    const auto open = line.find('(');
    const auto start = line.find_first_not_of("0123456789 ");
    if (open == std::string::npos || start == std::string::npos || start >= open) continue;
    ++counts[line.substr(start, open - start)];
  }
  // Looking up a name that is absent adds it with a count of 0; the loop below then finds no
  // points for it.
  ASSERT_GT(counts["rename"] + counts["renameat"] + counts["renameat2"], 0) << trace.substr(0, 500);

  int killed = 0, saw_old = 0, saw_new = 0;
  for (const auto& [call, count] : counts) {
    // The first six calls, the middle one and the last two are tried, and the set drops repeats: a
    // count of 20 gives 1 to 6, 10, 19 and 20, a count of 1 just 1.
    std::set<int> points;
    for (int k = 1; k <= std::min(count, 6); ++k) points.insert(k);
    for (int k : {count / 2, count - 1, count})
      if (k >= 1) points.insert(k);
    for (int when : points) {
      // Each kill starts from a fresh copy, so that nothing left by the one before can affect the
      // result.
      copy_dir(templ, work);
      const int status = run_child(work, "-o /dev/null -e trace=" + call + " -e inject=" + call +
                                             ":signal=KILL:when=" + std::to_string(when));
      if (status == 0) continue;  // the call came from the test runner, after the Pack
      ++killed;
      const std::string now = reader_dump(work);
      const bool is_old = now == old_dump, is_new = now == new_dump;
      saw_old += is_old;
      saw_new += is_new;
      EXPECT_TRUE(is_old || is_new) << "killed at " << call << " #" << when << ":\n"
                                    << now.substr(0, 400);
      // What a kill leaves behind is taken away by the next Pack.
      if (is_old) {
        // The same Pack must still find all 1000 deleted records, give the same result as an
        // undisturbed one and leave no temporary file.
        EXPECT_EQ(pack_data_file(work / "CUSTOMER.DBF", Date{1990, 2, 1}), 1000u);
        EXPECT_EQ(reader_dump(work), new_dump);
        EXPECT_FALSE(fs::exists(pack_temporary(work / "CUSTOMER.DBF")));
      }
    }
  }
  RecordProperty("kills", killed);
  // If no child were killed, the loop would check nothing and still pass. These counts demand real
  // kills, with both outcomes seen.
  EXPECT_GT(killed, 10);
  EXPECT_GT(saw_old, 0);
  EXPECT_GT(saw_new, 0) << "a kill after the rename leaves the packed database";
}

}  // namespace
}  // namespace kv
