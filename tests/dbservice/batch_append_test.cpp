// A batch of appends: kept whole by commit, and without it the data and memo files exactly as
// they were, bytes a foreign writer left after the records included.
#include "dbservice/batch_append.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

#include "dbservice/db_locks.hpp"
#include "dbservice_test_support.hpp"

namespace kv::db {
namespace {

using test_db::read_file;
using test_db::TempDir;

struct BatchFixture : ::testing::Test {
  TempDir dir;
  FixedClock clock{Date{2024, 5, 6}};
  std::filesystem::path dbf = dir / "T.DBF", dbt = dir / "T.DBT";

  void SetUp() override {
    DbfTable::create(dbf, {{"NAME", 'C', 8, 0, 0}, {"NOTES", 'M', 10, 0, 0}}, Date{1990, 1, 2});
    MemoFile::create(dbt);
    auto t = DbfTable::open(dbf, DbfTable::Access::read_append, &clock);
    auto m = MemoFile::open(dbt, true);
    t.append("first   " + m.append_reference("old memo"));
    m.close();
    t.close();
    // A foreign writer's bytes after the end mark: appends write over them.
    test_db::write_file(dbf, read_file(dbf) + "JUNK");
  }

  void append_some(BatchAppend& b) {
    // More than the table's write buffer holds, so that records reach the disk on the way.
    for (int i = 0; i < 5000; ++i) {
      std::string name = "rec" + std::to_string(i);
      name.resize(8, ' ');
      b.append(name + (i % 10 == 9 ? b.append_memo(std::string(700, 'x')) : std::string(10, ' ')));
    }
  }
};

TEST_F(BatchFixture, WithoutCommitBothFilesAreAsTheyWere) {
  const std::string data = read_file(dbf), memo = read_file(dbt);
  {
    BatchAppend b(dbf, dbt, &clock);
    append_some(b);
    b.roll_back();
  }
  EXPECT_EQ(read_file(dbf), data);
  EXPECT_EQ(read_file(dbt), memo);
  try {
    BatchAppend b(dbf, dbt, &clock);
    append_some(b);
    throw std::runtime_error("stop");  // the destructor puts them back
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(read_file(dbf), data);
  EXPECT_EQ(read_file(dbt), memo);
}

TEST_F(BatchFixture, HoldsTheHeaderLockFromStartToEnd) {
  // Another session's view of the header lock, through an open of its own.
  const FileHandle other = FileHandle::open_existing(dbf, false);
  auto header_free = [&] { return test_lock(other.fd(), lock_at::header, LockKind::shared) == LockResult::held; };
  for (bool commit : {true, false}) {
    SCOPED_TRACE(commit ? "commit" : "roll back");
    {
      BatchAppend b(dbf, dbt, &clock);
      EXPECT_FALSE(header_free()) << "appends of other sessions must wait";
      append_some(b);
      if (commit) {
        b.commit();
        EXPECT_TRUE(header_free()) << "released with the commit";
      }
    }
    EXPECT_TRUE(header_free());
  }
}

TEST_F(BatchFixture, CommitKeepsEveryRecordAndMemo) {
  {
    BatchAppend b(dbf, dbt, &clock);
    append_some(b);
    b.commit();
  }
  auto t = DbfTable::open(dbf);
  auto m = MemoFile::open(dbt);
  ASSERT_EQ(t.record_count(), 5001u);
  EXPECT_EQ(m.read_reference(DbfTable::field(t.read(1), t.fields()[1])), "old memo");
  const std::string_view last = t.read(5001);
  EXPECT_EQ(DbfTable::field(last, t.fields()[0]), "rec4999 ");
  EXPECT_EQ(m.read_reference(DbfTable::field(last, t.fields()[1])), std::string(700, 'x'));
  EXPECT_EQ(DbfTable::field(t.read(5000), t.fields()[1]), std::string(10, ' '));
  EXPECT_EQ(t.header().last_update.year, 2024);
  EXPECT_EQ(t.header().last_update.day, 6);
}

}  // namespace
}  // namespace kv::db
