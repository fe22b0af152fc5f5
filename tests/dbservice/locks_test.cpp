// Two sessions on one database: record, header and open locks between two opens of the same
// files (one process: each open is a session of its own), and the crash windows of appends and
// memos (a kill between record and count, a full disk, a memo file that went missing).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "dbservice/db_error.hpp"
#include "dbservice/db_locks.hpp"
#include "dbservice/dbf_file.hpp"
#include "dbservice/dbservice_test_support.hpp"
#include "dbservice/dbt_file.hpp"
#include "dbservice/dbt_format.hpp"

namespace kv {
namespace {

using namespace test_db;
using Access = db::DbfTable::Access;

struct Shared : ::testing::Test {
  TempDir dir;
  std::filesystem::path dbf = dir / "T.DBF";
  std::filesystem::path dbt = dir / "T.DBT";
  void SetUp() override {
    db::DbfTable::create(dbf, {{"A", 'C', 6, 0}, {"M", 'M', 10, 0}}, {1990, 1, 1});
    auto t = open();
    for (const char* s : {"one", "two", "three"}) t.append(s);
    t.close();
  }
  db::DbfTable open(Access a = Access::read_append) { return db::DbfTable::open(dbf, a); }
  std::string a_of(db::DbfTable& t, std::uint32_t n) { return std::string(t.read(n).substr(1, 6)); }
  int in_use_detail(auto&& f) {
    try {
      f();
    } catch (const db::DbError& e) {
      return e.detail;
    }
    return 0;
  }
};

TEST_F(Shared, RecordLocksKeepTwoOpensOfOneProcessApart) {
  auto a = open();
  auto b = open();
  ASSERT_TRUE(a.locks_available());
  EXPECT_EQ(a.lock_record(1), db::LockResult::held);
  EXPECT_EQ(a.lock_record(1), db::LockResult::held) << "taken again by its holder";
  EXPECT_EQ(b.lock_record(1), db::LockResult::busy);
  EXPECT_EQ(b.lock_record(2), db::LockResult::held);
  // A write without the lock waits for no one: it is refused while another holds it.
  EXPECT_EQ(in_use_detail([&] { b.write(1, "bee"); }), db::detail::in_use);
  a.write(1, "ayy");
  a.unlock_record(1);
  EXPECT_EQ(b.lock_record(1), db::LockResult::held);
  b.unlock_record(1);
  // The holder's close lets every lock go.
  EXPECT_EQ(a.lock_record(2), db::LockResult::busy);
  b.close();
  EXPECT_EQ(a.lock_record(2), db::LockResult::held);
  EXPECT_EQ(a_of(a, 1), "ayy   ");
  // A read-only open takes no record lock.
  auto r = open(Access::read_only);
  EXPECT_THROW(r.lock_record(1), db::DbError);
}

TEST_F(Shared, ReadFreshSeesAnotherSessionsWrite) {
  auto a = open();
  auto b = open();
  EXPECT_EQ(a_of(a, 2), "two   ");  // now in a's read window
  b.write(2, "TWO");
  EXPECT_EQ(a_of(a, 2), "two   ") << "the window is a copy";
  EXPECT_EQ(a.read_fresh(2).substr(1, 6), "TWO   ");
}

TEST_F(Shared, AppendsOfTwoSessionsTakeTheirOwnSlots) {
  auto a = open();
  auto b = open();
  EXPECT_EQ(a.append("a4"), 4u);
  EXPECT_EQ(b.append("b5"), 5u) << "b read the count again under the header lock";
  EXPECT_EQ(a.append("a6"), 6u);
  EXPECT_EQ(b.refresh_count(), 6u);
  EXPECT_EQ(a_of(b, 4), "a4    ");
  a.close();
  b.close();
  auto c = open(Access::read_only);
  ASSERT_EQ(c.record_count(), 6u);
  const char* want[] = {"one   ", "two   ", "three ", "a4    ", "b5    ", "a6    "};
  for (std::uint32_t n = 1; n <= 6; ++n) EXPECT_EQ(a_of(c, n), want[n - 1]) << n;
  EXPECT_EQ(read_file(dbf).size(), c.header().header_length + 6u * 17 + 1);
}

TEST_F(Shared, ABatchIsSeenWholeOrNotAtAll) {
  const std::string before = read_file(dbf);
  auto a = open();
  auto reader = open(Access::read_only);
  a.begin_appends();
  for (int i = 0; i < 5000; ++i) a.append("batch" + std::to_string(i % 10));  // past the buffer
  EXPECT_EQ(reader.refresh_count(), 3u) << "records past the count are nobody's yet";
  a.abandon_appends();
  EXPECT_EQ(read_file(dbf), before);
  EXPECT_EQ(a.record_count(), 3u);
  a.begin_appends();
  for (int i = 0; i < 5000; ++i) a.append("again");
  a.commit_appends();
  EXPECT_EQ(reader.refresh_count(), 5003u);
  EXPECT_EQ(a_of(reader, 5003), "again ");
}

TEST_F(Shared, TheDatabaseToItselfOnlyWhenNobodyElseHasItOpen) {
  auto a = open();
  {
    auto b = open(Access::read_only);
    EXPECT_FALSE(a.try_lock_exclusive());
    auto c = open();
    EXPECT_FALSE(c.try_lock_exclusive());
  }
  ASSERT_TRUE(a.try_lock_exclusive());
  EXPECT_EQ(in_use_detail([&] { open(Access::read_only); }), db::detail::in_use);
  EXPECT_EQ(in_use_detail([&] { db::describe_table(dbf); }), db::detail::in_use);
  // The handle kept after the close holds the lock until it goes.
  {
    db::FileHandle kept = a.close_keeping_lock();
    EXPECT_EQ(in_use_detail([&] { open(); }), db::detail::in_use);
  }
  auto d = open();
  EXPECT_TRUE(d.try_lock_exclusive());
  d.release_exclusive();
  auto e = open(Access::read_only);
  EXPECT_FALSE(d.try_lock_exclusive());
  // A read-only open can only tell.
  EXPECT_FALSE(e.try_lock_exclusive());
}

TEST_F(Shared, MemosOfTwoSessionsGoToTheirOwnBlocks) {
  db::MemoFile::create(dbt);
  auto m1 = db::MemoFile::open(dbt, true);
  auto m2 = db::MemoFile::open(dbt, true);
  const std::uint32_t b1 = m1.append("first session");
  const std::uint32_t b2 = m2.append(std::string(600, 'x'));  // two blocks
  const std::uint32_t b3 = m1.append("first again");
  EXPECT_EQ(b1, 1u);
  EXPECT_EQ(b2, 2u);
  EXPECT_EQ(b3, 4u);
  EXPECT_EQ(m1.read(b2), std::string(600, 'x')) << "a memo stored after the open is readable";
  EXPECT_EQ(m2.read(b3), "first again");
  const std::string bytes = read_file(dbt);
  EXPECT_EQ(bytes.size(), 5u * 512);
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 5u) << "next free block in the header";
}

// A child process that appends in a batch and is killed before the count is written: the
// records past the count are cut off by the next open that may write, and not while a live
// session holds the header lock.
TEST_F(Shared, AKillBetweenRecordAndCountIsCutOffAtTheNextOpen) {
  const std::string before = read_file(dbf);
  int go[2], ready[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto t = open();
    t.begin_appends();
    t.append("lost1", false, true);
    t.append("lost2", false, true);
    char c = 'r';
    if (::write(ready[1], &c, 1) != 1) ::_exit(2);
    if (::read(go[0], &c, 1) != 1) ::_exit(2);
    ::_exit(0);  // no commit, no destructor: as a kill leaves it
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  const std::size_t with_orphans = before.size() + 2 * 17;
  EXPECT_EQ(read_file(dbf).size(), with_orphans);
  {
    auto live = open();  // the child is alive and appending: nothing is cut
    EXPECT_EQ(live.record_count(), 3u);
  }
  EXPECT_EQ(read_file(dbf).size(), with_orphans);
  ASSERT_EQ(::write(go[1], "g", 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  {
    auto ro = open(Access::read_only);  // reads by the count as every reader does
    EXPECT_EQ(ro.record_count(), 3u);
  }
  auto t = open();
  EXPECT_EQ(t.record_count(), 3u);
  EXPECT_EQ(read_file(dbf), before) << "the unfinished records and their end byte are cut off";
  EXPECT_EQ(t.append("next"), 4u);
  for (int fd : {go[0], go[1], ready[0], ready[1]}) ::close(fd);
}

TEST_F(Shared, BytesPastTheCountThatAreNoUnfinishedAppendStay) {
  // Foreign junk after the records (not whole records and an end byte) is never cut off.
  for (const std::string& tail : {std::string("\x1A junk"), std::string(" partial record")}) {
    std::string bytes = read_file(dbf);
    bytes += tail;
    write_file(dbf, bytes);
    open().close();
    EXPECT_EQ(read_file(dbf), bytes) << tail;
    bytes.resize(bytes.size() - tail.size());
    write_file(dbf, bytes);
  }
}

// The file size limit stands in for a full disk: writes fail part of the way.
struct FullDisk {
  rlimit old{};
  void (*old_handler)(int);
  explicit FullDisk(rlim_t limit) {
    ::getrlimit(RLIMIT_FSIZE, &old);
    old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = limit;
    ::setrlimit(RLIMIT_FSIZE, &small);
  }
  ~FullDisk() {
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
  }
};

TEST_F(Shared, AFailedAppendOrMemoLeavesNothingPastTheEnd) {
  db::MemoFile::create(dbt);
  {
    auto m = db::MemoFile::open(dbt, true);
    m.append("kept");
  }
  const std::string dbf_before = read_file(dbf), dbt_before = read_file(dbt);
  auto t = open();
  auto m = db::MemoFile::open(dbt, true);
  {
    // Room for half a record past the end byte.
    FullDisk full(dbf_before.size() + 8);
    EXPECT_THROW(t.append("full"), db::DbError);
    t.begin_appends();
    t.append("in a batch");
    EXPECT_THROW(t.append("x", false, true), db::DbError);
    t.abandon_appends();
  }
  {
    // Room for two of the six blocks of a memo.
    FullDisk full(dbt_before.size() + 1024);
    EXPECT_THROW(m.append(std::string(3000, 'm')), db::DbError);
  }
  EXPECT_EQ(read_file(dbf), dbf_before);
  EXPECT_EQ(read_file(dbt), dbt_before);
  EXPECT_EQ(t.record_count(), 3u);
  EXPECT_EQ(t.append("after"), 4u);
  EXPECT_EQ(m.append("after"), 2u);
}

TEST_F(Shared, AMemoFileBegunAgainStartsPastEveryBlockInUse) {
  // Records point at blocks 1 and 7 of a memo file that is gone.
  {
    auto t = open();
    t.write(1, "one   " + dbt::format_reference(1));
    t.write(3, "three " + dbt::format_reference(7));
  }
  auto t = open();
  db::MemoFile::recreate(dbt, t);
  auto m = db::MemoFile::open(dbt, true);
  const std::uint32_t fresh = m.append("stored for record 2");
  EXPECT_EQ(fresh, 8u);
  EXPECT_EQ(m.read(7), "") << "a lost memo reads empty, never another record's";
  EXPECT_EQ(m.read_reference(dbt::format_reference(1)), "");
  EXPECT_EQ(m.read(fresh), "stored for record 2");
  // A memo file that is there is left alone.
  const std::string bytes = read_file(dbt);
  db::MemoFile::recreate(dbt, t);
  EXPECT_EQ(read_file(dbt), bytes);
  // References no memo file of this kind reaches are refused, not made into a huge file.
  std::filesystem::remove(dbt);
  t.write(2, "two   " + dbt::format_reference(999999999));
  EXPECT_THROW(db::MemoFile::recreate(dbt, t), db::DbError);
  EXPECT_FALSE(std::filesystem::exists(dbt));
}

TEST_F(Shared, AShortFileIsDescribedWithTheRecordsItHolds) {
  std::string bytes = read_file(dbf);
  bytes.resize(bytes.size() - 17);  // the last record and the end byte gone
  write_file(dbf, bytes);
  EXPECT_THROW(db::describe_table(dbf), db::DbError);
  const db::TableInfo info = db::describe_table(dbf, true);
  EXPECT_EQ(info.record_count, 2u);
}

}  // namespace
}  // namespace kv
