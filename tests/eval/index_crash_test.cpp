// Record changes with two indexes open, killed (SIGKILL) at many of their writes: every index
// still opens and walks (never a crash or a loop), and is either true or one the check names and
// a rebuild mends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "../dbservice/dbservice_test_support.hpp"
#include "dbservice/dbf_file.hpp"
#include "eval/index_key.hpp"

namespace kv {
namespace {

namespace fs = std::filesystem;
// Template size. The child picks the records it changes modulo this number, so its changes fall on
// template records and not on ones it appended.
constexpr int records = 300;

// 997 is prime, so numbers 1 to 300 give distinct, scattered names: 1 gives N940, 2 gives N883.
// The child's 1001 gives N769, as 4 does, so its writes also create duplicate keys.
std::string name_of(int i) { return fit_text("N" + std::to_string((i * 7919) % 997), 12); }

void make_template(const fs::path& dir) {
  fs::create_directories(dir);
  db::DbfTable::create(dir / "P.DBF", {{"NAME", 'C', 12, 0, 0}, {"AGE", 'N', 4, 0, 0}},
                       Date{1990, 1, 1});
  auto t = db::DbfTable::open(dir / "P.DBF", db::DbfTable::Access::read_append);
  for (int i = 1; i <= records; ++i) t.append(name_of(i) + format_number(i % 90, 4, 0));
  SharedBlock s = shared_for_fields(t.fields());
  // Built after the appends, so both indexes start out complete. Ages repeat after 90 records,
  // which gives AGE.NDX runs of equal keys.
  build_index(dir / "NAME.NDX", t, s, compile_index_key(s, "NAME"), false);
  build_index(dir / "AGE.NDX", t, s, compile_index_key(s, "AGE"), false);
  t.close();
}

using test_db::copy_dir;

int run_child(const fs::path& dir, const std::string& strace_args) {
  return test_db::run_crash_child("KV_NDX_CRASH_DIR", dir, "IndexCrashChild.Changes", strace_args);
}

// The child: changes and appends over KV_NDX_CRASH_DIR, as the record screens write them.
TEST(IndexCrashChild, Changes) {
  const char* dir = std::getenv("KV_NDX_CRASH_DIR");
  // Without the variable there is no directory to work on, so an ordinary run of the test program
  // skips this test.
  if (!dir) GTEST_SKIP() << "run by IndexCrash";
  auto t = db::DbfTable::open(fs::path(dir) / "P.DBF", db::DbfTable::Access::read_append);
  IndexSet set;
  ASSERT_TRUE(
      set.open({fs::path(dir) / "NAME.NDX", fs::path(dir) / "AGE.NDX"}, t.fields()).empty());
  for (int i = 1; i <= 200; ++i) {
    set.prepare();
    const std::string data = name_of(1000 + i) + format_number(i % 50, 4, 0);
    if (i % 5 == 0) {
      // Each fifth step appends; the empty old text says there is no earlier key to remove.
      const std::uint32_t n = t.append(data, false, true);
      set.record_written(n, "", t.read(n));
    } else {
      // 37 shares no factor with 300, so the 160 changes hit different records: step 1 takes 38,
      // step 2 takes 75.
      const auto n = static_cast<std::uint32_t>(1 + (i * 37) % records);
      const std::string old(t.read(n));
      t.write(n, data);
      set.record_written(n, old, t.read(n));
    }
  }
  set.close();
  t.close();
}

TEST(IndexCrash, AKilledChangeLeavesIndexesThatOpenAndAreTrueOrMended) {
  int probe = 0;
  test_db::run("strace -V >/dev/null 2>&1", probe);
  if (probe != 0) GTEST_SKIP() << "no strace";
  test_db::TempDir tmp;
  const fs::path templ = tmp / "template", work = tmp / "work";
  make_template(templ);
  copy_dir(templ, work);
  // An undisturbed run must succeed first, or a later nonzero result would not mean a kill.
  ASSERT_EQ(run_child(work, ""), 0);
  copy_dir(templ, work);
  const std::string trace_file = (tmp / "trace.txt").string();
  ASSERT_EQ(run_child(work, "-o " + trace_file + " -e trace=pwrite64"), 0);
  const std::string trace = test_db::read_file(trace_file);
  int writes = 0;
  // Moving one past each hit keeps find from returning the same call again.
  for (std::size_t at = 0; (at = trace.find("pwrite64(", at)) != std::string::npos; ++at) ++writes;
  ASSERT_GT(writes, 300);

  std::set<int> points;
  for (int k = 1; k <= 12; ++k) points.insert(k);
  // Adds 23 evenly spread points to the first 12 writes; with 2400 writes they are 100, 200, up to
  // 2300.
  for (int k = 1; k < 24; ++k) points.insert(writes * k / 24);
  int killed = 0, stale = 0;
  for (int when : points) {
    SCOPED_TRACE(when);
    copy_dir(templ, work);
    if (run_child(work, "-o /dev/null -e trace=pwrite64 -e inject=pwrite64:signal=KILL:when=" +
                            std::to_string(when)) == 0)
      continue;
    ++killed;
    auto t = db::DbfTable::open(work / "P.DBF");
    const SharedBlock s = shared_for_fields(t.fields());
    for (const char* name : {"NAME.NDX", "AGE.NDX"}) {
      SCOPED_TRACE(name);
      std::string problem;
      try {
        OpenIndex i = open_index(work / name, s, false);
        std::uint64_t walked = 0;
        // The bound ends a walk caught in a loop: with 340 entries it stops at 341, and the
        // comparison below fails.
        for (bool on = i.file.first(); on && walked <= i.file.entry_count(); on = i.file.next())
          ++walked;
        EXPECT_EQ(walked, i.file.entry_count());
        problem = check_index(i, t, s);
      } catch (const IndexError& e) {
        ADD_FAILURE() << e.message;
        continue;
      }
      if (problem.empty()) continue;
      ++stale;
      EXPECT_EQ(problem.rfind("record ", 0), 0u) << problem;
      // The key comes from the stale index itself, so its stored expression must have survived the
      // kill.
      build_index(work / name, t, s, open_index(work / name, s, false).key, false);
      OpenIndex mended = open_index(work / name, s, false);
      EXPECT_EQ(check_index(mended, t, s), "");
    }
  }
  RecordProperty("kills", killed);
  RecordProperty("stale_after_kill", stale);
  // Guards against passing because hardly any child was killed.
  EXPECT_GT(killed, 20);
}

}  // namespace
}  // namespace kv
