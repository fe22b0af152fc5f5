// A reconfiguration in place killed (SIGKILL) at many points of the copy and the replacement
// leaves a database that an independent reader reads whole: the old one or the new one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

#include "builder_fixture.hpp"
#include "platform/headless_console.hpp"
#include "platform/keys.hpp"

namespace kv::dbmake {
namespace {

namespace fs = std::filesystem;

// NAME cut to 12, QTY N6.2 -> N8.1, OLD deleted, NEW C4 added; the memo field kept.
const char* reconfigure_keys =
    "r<Enter><Enter>12<Enter><Enter><Enter>8<Enter>1<Enter><Down><F5><Down>"
    "new<Enter><Enter>4<Enter><F10><F10>";

// Fills `dir` with everything the child needs: a data file and memo file written by the engine,
// and shared.json describing the same fields to the builder. The data of a record is 20 + 6 + 10 +
// 10 = 46 bytes, and the text built below has to come to that length, since the fields have no
// separators.
void make_template(const fs::path& dir, int records) {
  fs::create_directories(dir);
  std::vector<dbf::Field> f = {{"NAME", 'C', 20, 0, 0}, {"QTY", 'N', 6, 2, 0},
                               {"NOTE", 'M', 10, 0, 0}, {"OLD", 'C', 10, 0, 0}};
  db::DbfTable::create(dir / "CUSTOMER.DBF", f, Date{1990, 1, 1});
  db::MemoFile::create(dir / "CUSTOMER.DBT");
  auto memo = db::MemoFile::open(dir / "CUSTOMER.DBT", true);
  auto t = db::DbfTable::open(dir / "CUSTOMER.DBF", db::DbfTable::Access::read_append);
  for (int i = 1; i <= records; ++i) {
    char buf[64];
    std::string data;
    std::snprintf(buf, sizeof buf, "%-20s", ("Customer number " + std::to_string(i)).c_str());
    data += buf;
    // The modulus keeps the number inside its six columns: the largest is 1999 * 0.37 = 739.63.
    // Record 3000 without it would give 1110.00, seven characters, and push NOTE and OLD one place
    // to the right.
    std::snprintf(buf, sizeof buf, "%6.2f", (i % 2000) * 0.37);
    data += buf;
    data += i % 10 == 0 ? memo.append_reference("memo of record " + std::to_string(i)) : std::string(10, ' ');
    std::snprintf(buf, sizeof buf, "%-10d", i);
    data += buf;
    t.append(data);
  }
  t.close();
  memo.close();
  SharedBlock s = default_shared_block();
  std::vector<FieldEntry> fields;
  for (const auto& x : f) fields.push_back({x.name, x.type, x.length, x.decimals, 0});
  store_fields(s, fields);
  s.db_drive = "C:";
  // The child maps C: to the directory itself, so the database lies in the root of the drive.
  s.db_path = "\\";
  s.db_name = "CUSTOMER";
  s.module_request = 1;
  s.main_program.clear();
  save_shared_block(s, (dir / "shared.json").string());
}

using test_db::copy_dir;
using test_db::reader_dump;

// Runs the child test in `dir`, under strace when `strace_args` is given; the exit status.
int run_child(const fs::path& dir, const std::string& strace_args, std::string* trace = nullptr) {
  // The log and the trace lie beside `dir`, not in it, so they do not mix with the database files.
  // A caller that wants the trace must have its -o option name trace.txt there.
  const int status = test_db::run_crash_child("KV_CRASH_DIR", dir, "CrashChild.ReconfigureInPlace",
                                              strace_args, dir.parent_path() / "child.log");
  if (trace) *trace = test_db::read_file(dir.parent_path() / "trace.txt");
  return status;
}

// The child: one reconfiguration over KV_CRASH_DIR as drive C:.
TEST(CrashChild, ReconfigureInPlace) {
  const char* dir = std::getenv("KV_CRASH_DIR");
  // In an ordinary test run the variable is unset and this test does nothing; it works only as the
  // process that CrashTest starts.
  if (!dir) GTEST_SKIP() << "run by CrashTest";
  SharedBlock shared = load_shared_block((fs::path(dir) / "shared.json").string());
  auto console = std::make_unique<HeadlessConsole>(parse_key_script(reconfigure_keys, keys::quit));
  Platform p{Screen{}, std::move(console), DosNamespace({{'C', fs::path(dir)}}), MemoryBlocks(),
             std::make_unique<kv::FixedClock>(Date{1990, 2, 1}), shared, "", dir, {}};
  db::DatabaseService service(p.memory, p.dos, *p.clock);
  open_current_database(p, service);
  // Stays -1 if the module returns without ExitProgram, so that such a run fails the check below
  // too.
  int status = -1;
  try {
    run_module(p, [&](Module& m) { run_database_builder(m, service); });
  } catch (const ExitProgram& e) {
    status = e.status;
  } catch (const ScriptExhausted&) {
    FAIL() << "keys ran out (operation " << service.failed_operation() << ", detail "
           << service.detail_code() << "):\n" << dump_screen_text(p.screen);
  } catch (const RuntimeError& e) {
    FAIL() << "run-time error " << e.code << " at " << e.location << "\n" << dump_screen_text(p.screen);
  }
  EXPECT_EQ(status, 0);
  EXPECT_EQ(p.shared.dbmake_flag, 0);
}

TEST(CrashTest, KilledReconfigurationLeavesOldOrNewDatabaseWhole) {
  if (!test_db::have_python_module("dbfread")) GTEST_SKIP() << "no python3-dbfread";
  int probe = 0;
  test_db::run("strace -V >/dev/null 2>&1", probe);
  if (probe != 0) GTEST_SKIP() << "no strace";
  test_db::TempDir tmp;
  const fs::path templ = tmp / "template", work = tmp / "work";
  make_template(templ, 3000);
  const std::string old_dump = reader_dump(templ);
  ASSERT_EQ(old_dump.rfind("F|NAME:C:20:2", 0), std::string::npos);
  ASSERT_NE(old_dump.find("N|3000"), std::string::npos) << old_dump.substr(0, 300);

  // An undisturbed run gives the new database and the syscalls to kill at.
  copy_dir(templ, work);
  // Calls that write, rename, remove or flush files. The variants of rename and unlink are listed
  // because the C library decides which one is used.
  const std::string calls = "pwrite64,write,rename,renameat,renameat2,unlink,unlinkat,fsync,copy_file_range,sendfile";
  std::string trace;
  ASSERT_EQ(run_child(work, "-o " + (tmp / "trace.txt").string() + " -e trace=" + calls, &trace), 0)
      << test_db::read_file(tmp / "child.log");
  const std::string new_dump = reader_dump(work);
  // With equal dumps a killed run could not be told to have kept the old database or reached the
  // new one, and both counters would rise together.
  ASSERT_NE(new_dump, old_dump);
  ASSERT_NE(new_dump.find("F|NAME:C:12:0|QTY:N:8:1|NOTE:M:10:0|NEW:C:4:0"), std::string::npos)
      << new_dump.substr(0, 300);
  std::map<std::string, int> counts;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    // A trace line may start with a process number: in "1234 rename(..." the name starts at 5 and
    // the bracket is at 11, which gives "rename". Lines without a bracket, such as the exit
    // notice, are skipped.
    auto open = line.find('(');
    auto start = line.find_first_not_of("0123456789 ");
    if (open == std::string::npos || start == std::string::npos || start >= open) continue;
    ++counts[line.substr(start, open - start)];
  }
  // Indexing adds a zero entry for a variant that was not called. It does no harm below, because a
  // count of 0 yields no kill points.
  ASSERT_GT(counts["rename"] + counts["renameat"] + counts["renameat2"], 0) << trace.substr(0, 500);

  int killed = 0, saw_old = 0, saw_new = 0;
  for (const auto& [call, count] : counts) {
    // The first eight calls of a kind, then the quarter points and the last two: 100 calls give 1
    // to 8, 25, 50, 75, 99 and 100. The set drops repeats, so 3 calls give just 1, 2 and 3.
    std::set<int> points;
    for (int k = 1; k <= std::min(count, 8); ++k) points.insert(k);
    for (int k : {count / 4, count / 2, 3 * count / 4, count - 1, count})
      if (k >= 1) points.insert(k);
    for (int when : points) {
      // Each kill starts from the template again, because the run before may have left a changed
      // or half-changed directory.
      copy_dir(templ, work);
      // strace sends SIGKILL at the call numbered `when` of this kind, so the child gets no chance
      // to clean up or flush its buffers.
      const int status = run_child(work, "-o /dev/null -e trace=" + call + " -e inject=" + call +
                                             ":signal=KILL:when=" + std::to_string(when));
      if (status == 0) continue;  // the kill came after the last call of its kind mattered
      ++killed;
      const std::string now = reader_dump(work);
      const bool is_old = now == old_dump, is_new = now == new_dump;
      saw_old += is_old;
      saw_new += is_new;
      EXPECT_TRUE(is_old || is_new) << "killed at " << call << " #" << when << ":\n"
                                    << now.substr(0, 400);
    }
  }
  RecordProperty("kills", killed);
  RecordProperty("old_after_kill", saw_old);
  RecordProperty("new_after_kill", saw_new);
  // These bounds keep the test from passing without proving anything, as it would if hardly a kill
  // took effect or all of them fell on one side of the replacement.
  EXPECT_GT(killed, 10);
  EXPECT_GT(saw_old, 0);
  EXPECT_GT(saw_new, 0) << "a kill after the data file took the old name leaves the new database";
}

}  // namespace
}  // namespace kv::dbmake
