// The engine over real files: create, append, read back, memo files, and refusal of bad files.
#include "dbservice/dbf_file.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <fstream>

#include "dbservice/db_error.hpp"
#include "dbservice/dbt_file.hpp"
#include "dbservice_test_support.hpp"

namespace kv {
namespace {

using test_db::read_file;
using test_db::TempDir;
using test_db::write_file;

// Exercises DbfTable and MemoFile on real files, comparing what the objects return with the raw
// bytes on disk. Tables are created, reopened with read_append to add or rewrite records, closed,
// and then opened again to read back, so buffered data has to reach the file in between. A record
// as read starts with its deletion flag, which is why data is taken from position 1. Other cases
// cover refused files, a write that fails halfway, steady memory use and the salvage of short
// files. The field list built here covers the five types and gives a 40-byte record.
std::vector<dbf::Field> all_types() {
  return {{"NAME", 'C', 12, 0},
          {"AMOUNT", 'N', 8, 2},
          {"BORN", 'D', 8, 0},
          {"OK", 'L', 1, 0},
          {"NOTE", 'M', 10, 0}};
}

TEST(DbfFile, CreateWritesHeaderTerminatorAndEof) {
  TempDir dir;
  db::DbfTable::create(dir / "T.DBF", all_types(), {1990, 3, 15});
  std::string b = read_file(dir / "T.DBF");
  // 194 bytes: the fixed header, five descriptors of 32, the 0x0D terminator and the 0x1A end
  // mark.
  ASSERT_EQ(b.size(), 32u + 5 * 32 + 1 + 1);
  EXPECT_EQ(static_cast<unsigned char>(b[0]), 0x83);
  EXPECT_EQ(b[1], 90);
  EXPECT_EQ(b[2], 3);
  EXPECT_EQ(b[3], 15);
  // With no records in between, the terminator and the end mark are the last two bytes.
  EXPECT_EQ(b[b.size() - 2], '\x0D');
  EXPECT_EQ(b.back(), '\x1A');
  auto t = db::DbfTable::open(dir / "T.DBF");
  EXPECT_EQ(t.record_count(), 0u);
  EXPECT_EQ(t.record_length(), 1 + 12 + 8 + 8 + 1 + 10);
  EXPECT_THROW(t.read(1), db::DbError);
}

TEST(DbfFile, AppendAndReadBackAcrossFlushes) {
  TempDir dir;
  FixedClock clock({2024, 12, 31});
  db::DbfTable::create(dir / "T.DBF", {{"N", 'N', 7, 0}, {"S", 'C', 5, 0}}, {1990, 1, 1});
  // Each record takes 1 + 7 + 5 = 13 bytes, so the data comes to 260,000 bytes.
  const std::uint32_t count = 20000;  // several write buffers
  {
    auto t = db::DbfTable::open(dir / "T.DBF", db::DbfTable::Access::read_append, &clock);
    for (std::uint32_t i = 1; i <= count; ++i) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "%7u", i);
      // append() returns the number of the new record, counted from 1. The data is 9 bytes for 12
      // bytes of fields; the missing 3 are filled with blanks, as the "ab   " check below shows.
      EXPECT_EQ(t.append(std::string(buf) + "ab", i % 7 == 0), i);
      if (i == 5) {
        EXPECT_EQ(t.read(3).substr(1, 7), "      3");  // before any flush
      }
    }
    t.close();
  }
  std::string b = read_file(dir / "T.DBF");
  EXPECT_EQ(b.size(), 32u + 64 + 1 + count * 13 + 1);
  EXPECT_EQ(b.back(), '\x1A');
  // 124 is 2024 - 1900. The table was created with a 1990 date, so this one came from the clock
  // given to open().
  EXPECT_EQ(b[1], 124);
  EXPECT_EQ(b[3], 31);
  auto t = db::DbfTable::open(dir / "T.DBF");
  ASSERT_EQ(t.record_count(), count);
  // Of these samples only 7 is a multiple of 7, so it alone must read back as deleted; 5041 is 7 *
  // 720 + 1.
  for (std::uint32_t i : {1u, 2u, 7u, 5041u, count}) {
    auto r = t.read(i);
    EXPECT_EQ(std::stoul(std::string(db::DbfTable::field(r, t.fields()[0]))), i);
    EXPECT_EQ(db::DbfTable::field(r, t.fields()[1]), "ab   ");
    EXPECT_EQ(t.deleted(r), i % 7 == 0) << i;
  }
  EXPECT_THROW(t.read(count + 1), db::DbError);
  EXPECT_THROW(t.read(0), db::DbError);
}

TEST(DbfFile, ReadOnlyFileRefusesAppend) {
  TempDir dir;
  db::DbfTable::create(dir / "T.DBF", {{"A", 'C', 1, 0}}, {1990, 1, 1});
  // The access argument is left out, and the default does not allow appending.
  auto t = db::DbfTable::open(dir / "T.DBF");
  EXPECT_THROW(t.append("x"), db::DbError);
}

TEST(DbfFile, CreateReplacesAndRejectsBadFieldsWithoutWriting) {
  TempDir dir;
  write_file(dir / "T.DBF", "old");
  // The fields are checked before the target is touched, so a refused create keeps the old
  // contents. A valid one then replaces them.
  EXPECT_THROW(db::DbfTable::create(dir / "T.DBF", {{"A", 'X', 1, 0}}, {1990, 1, 1}), db::DbError);
  EXPECT_EQ(read_file(dir / "T.DBF"), "old");
  db::DbfTable::create(dir / "T.DBF", {{"A", 'C', 1, 0}}, {1990, 1, 1});
  EXPECT_EQ(read_file(dir / "T.DBF").size(), 32u + 32 + 2);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1);  // no temp left
}

TEST(DbtFile, CreateAppendRead) {
  TempDir dir;
  db::MemoFile::create(dir / "T.DBT");
  std::string empty = read_file(dir / "T.DBT");
  ASSERT_EQ(empty.size(), 512u);
  // The header starts with the number of the next free block, which is 1 in a new file.
  EXPECT_EQ(empty[0], 1);
  auto m = db::MemoFile::open(dir / "T.DBT", true);
  std::string long_text(1200, 'q');
  EXPECT_EQ(m.append_reference("first\r\nline"), "         1");
  // 1200 characters and two end marks make 1202 bytes, which need three 512-byte blocks. The next
  // memo therefore starts at block 5.
  EXPECT_EQ(m.append(long_text), 2u);  // blocks 2, 3, 4
  EXPECT_EQ(m.append(""), 5u);
  // Two \x1A in a row are the end mark of a stored memo, so a text containing them would be cut
  // short on reading. The literal is split because "\x1Ab" would be read as one longer hex escape.
  EXPECT_THROW(m.append("a\x1A\x1A"
                        "b"),
               db::DbError);
  m.close();
  std::string b = read_file(dir / "T.DBT");
  // Header plus blocks 1 to 5. The refused append took no block and did not move the next free
  // number, which is 6.
  EXPECT_EQ(b.size(), 6u * 512);
  EXPECT_EQ(b[0], 6);
  EXPECT_EQ(b.substr(512, 13), "first\r\nline\x1A\x1A");
  auto r = db::MemoFile::open(dir / "T.DBT");
  EXPECT_EQ(r.read(1), "first\r\nline");
  EXPECT_EQ(r.read(2), long_text);
  EXPECT_EQ(r.read_reference("0000000005"), "");
  // A blank reference means that the record has no memo and gives an empty text, not an error.
  // Block 6 and reference 99 lie past the last memo and throw.
  EXPECT_EQ(r.read_reference("          "), "");
  EXPECT_THROW(r.read(6), db::DbError);
  EXPECT_THROW(r.read_reference("        99"), db::DbError);
}

TEST(DbtFile, AppendsAfterUnpaddedLastBlockWhateverTheHeaderSays) {
  TempDir dir;
  std::string bytes(512, '\0');
  bytes[0] = 1;  // header claims block 1 is free, but block 1 holds a memo
  // The file ends 6 bytes into block 1. The append must go by the file size and skip the rest of
  // that block, or it would overwrite "kept".
  bytes += "kept\x1A\x1A";
  write_file(dir / "T.DBT", bytes);
  auto m = db::MemoFile::open(dir / "T.DBT", true);
  EXPECT_EQ(m.append("new"), 2u);
  EXPECT_EQ(m.read(1), "kept");
  EXPECT_EQ(m.read(2), "new");
}

// Bad files: each fails with its detail code, and the file is left byte for byte as it was.
TEST(DbfFile, BadFilesFailAndAreNotWritten) {
  TempDir dir;
  db::DbfTable::create(dir / "GOOD.DBF", {{"A", 'C', 4, 0}}, {1990, 1, 1});
  {
    auto t = db::DbfTable::open(dir / "GOOD.DBF", db::DbfTable::Access::read_append);
    t.append("abcd");
    t.append("efgh");
  }
  const std::string good = read_file(dir / "GOOD.DBF");
  struct Case {
    const char* what;
    std::string bytes;
    int detail;
  };
  std::string more_records = good;
  // Byte 4 is the low byte of the record count, which was 2.
  more_records[4] = 3;
  std::string bad_type = good;
  // The type letter is byte 11 of a descriptor, and the first descriptor starts at 32.
  bad_type[32 + 11] = 'Q';
  std::vector<Case> cases = {
      {"empty file", "", db::detail::truncated_header},
      {"text file", "hello, this is not a database at all\n", db::detail::not_dbase3},
      {"truncated header", good.substr(0, 50), db::detail::truncated_header},
      {"count past the file", more_records, db::detail::size_mismatch},
      {"records cut", good.substr(0, good.size() - 4), db::detail::size_mismatch},
      {"impossible field type", bad_type, db::detail::bad_field},
  };
  for (const auto& c : cases) {
    write_file(dir / "BAD.DBF", c.bytes);
    try {
      // Opening with read_append gives the engine the right to write, which makes the unchanged
      // bytes below a real check.
      db::DbfTable::open(dir / "BAD.DBF", db::DbfTable::Access::read_append);
      ADD_FAILURE() << c.what << ": opened";
    } catch (const db::DbError& e) {
      EXPECT_EQ(e.result, db::result::bad_format) << c.what;
      EXPECT_EQ(e.detail, c.detail) << c.what;
    }
    EXPECT_EQ(read_file(dir / "BAD.DBF"), c.bytes) << c.what;
  }
  try {
    db::DbfTable::open(dir / "MISSING.DBF");
    ADD_FAILURE() << "missing file opened";
  } catch (const db::DbError& e) {
    // A missing file is a file error with the DOS code as detail, while the damaged files above
    // are format errors.
    EXPECT_EQ(e.result, db::result::file_error);
    EXPECT_EQ(e.detail, err::file_not_found);
  }
}

TEST(DbfFile, DescribeTableGivesTheFieldList) {
  TempDir dir;
  db::DbfTable::create(dir / "T.DBF", all_types(), {1990, 1, 1});
  auto info = db::describe_table(dir / "T.DBF");
  ASSERT_EQ(info.fields.size(), 5u);
  EXPECT_EQ(info.fields[1].name, "AMOUNT");
  EXPECT_EQ(info.fields[1].type, 'N');
  EXPECT_EQ(info.fields[1].length, 8);
  EXPECT_EQ(info.fields[1].decimals, 2);
  EXPECT_EQ(info.record_count, 0u);
  EXPECT_EQ(info.record_length, 40);
  EXPECT_EQ(info.version, 0x83);
}

// Gives the resident size in KB from the second number in statm, which counts pages: with
// 4096-byte pages each counts as 4. If the file cannot be read, both numbers stay 0 and so does
// the result.
long resident_kb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// Streaming: appending and reading 300,000 records (30 MB) leaves the resident size as it was.
TEST(DbfFile, AFailedAppendIsNotStoredLater) {
  // A full disk (here: the file size limit) fails the append that fills the write buffer; the
  // caller retries it, and it must then be stored once, after the records that succeeded.
  TempDir dir;
  // The widths add up to 999, so a record with its flag is exactly 1000 bytes.
  db::DbfTable::create(
      dir / "FULL.DBF",
      {{"A", 'C', 250, 0}, {"B", 'C', 250, 0}, {"C", 'C', 250, 0}, {"D", 'C', 249, 0}},
      {1990, 1, 1});
  auto t = db::DbfTable::open(dir / "FULL.DBF", db::DbfTable::Access::read_append);
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // Writing past the file size limit raises SIGXFSZ, which ends the process by default. Ignored,
  // it lets the write fail with an error that the engine can report.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit is lowered. The hard limit stays, so the old value can be set again
  // without privileges.
  rlimit small = old;
  small.rlim_cur = 20000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The letter changes from record to record, so a lost, repeated or shifted record shows up as a
  // wrong letter.
  auto data = [](int i) { return std::string(999, static_cast<char>('a' + i % 26)); };
  int stored = 0;
  bool failed = false;
  // 200 records are 200,000 bytes, ten times the limit. The bound ends the loop if no append
  // fails, and the assertion on failed then reports it.
  for (int i = 0; i < 200 && !failed; ++i) {
    try {
      t.append(data(i));
      ++stored;
    } catch (const db::DbError& e) {
      EXPECT_EQ(e.result, db::result::file_error);
      failed = true;
    }
  }
  ::setrlimit(RLIMIT_FSIZE, &old);
  // The limit and the signal handler belong to the whole process. Both are restored before the
  // next fatal assertion, which would leave the function early and pass them on to later tests.
  std::signal(SIGXFSZ, old_handler);
  ASSERT_TRUE(failed);
  // Records accepted earlier still count, even if they were only buffered when the write failed;
  // the refused one does not.
  EXPECT_EQ(t.record_count(), static_cast<std::uint32_t>(stored));
  t.append(data(stored));  // the retry
  t.close();
  auto back = db::DbfTable::open(dir / "FULL.DBF");
  ASSERT_EQ(back.record_count(), static_cast<std::uint32_t>(stored + 1));
  for (int i = 0; i <= stored; ++i)
    ASSERT_EQ(back.read(static_cast<std::uint32_t>(i + 1)).substr(1), data(i)) << i;
  // The exact size rules out a second copy of the retried record or leftovers of the failed write.
  EXPECT_EQ(read_file(dir / "FULL.DBF").size(),
            back.header().header_length + (stored + 1) * 1000u + 1);
}

TEST(DbfFile, MemoryDoesNotGrowWithTheRecordCount) {
  TempDir dir;
  db::DbfTable::create(dir / "BIG.DBF", {{"A", 'C', 99, 0}}, {1990, 1, 1});
  const std::string data(99, 'r');
  auto t = db::DbfTable::open(dir / "BIG.DBF", db::DbfTable::Access::read_append);
  for (int i = 0; i < 1000; ++i) t.append(data);  // warm up the buffers
  (void)t.read(1);
  // The baseline is taken after 1000 appends and a read, so buffers allocated once do not count as
  // growth.
  const long before = resident_kb();
  for (int i = 0; i < 300000; ++i) t.append(data);
  std::size_t sum = 0;
  for (std::uint32_t r = 1; r <= t.record_count(); ++r)
    sum += static_cast<unsigned char>(t.read(r)[1]);
  // Adds the first data byte of each record, after the flag. The total is right only if 301,000
  // reads each returned an 'r'.
  EXPECT_EQ(sum, 301000u * 'r');
  // The allowance is 4 MB against 30 MB of records, so keeping them in memory would fail here.
  EXPECT_LT(resident_kb() - before, 4096) << "resident size grew with the records";
  t.close();
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// In-place writes: the record and the header date change, nothing else; a record still in the
// write buffer and one in the read window both read back as written.
TEST(DbfFile, WriteInPlaceChangesOneRecordAndTheDate) {
  TempDir dir;
  FixedClock clock({2025, 6, 7});
  db::DbfTable::create(dir / "T.DBF", {{"N", 'N', 4, 0}, {"S", 'C', 3, 0}}, {1990, 1, 1});
  {
    auto t = db::DbfTable::open(dir / "T.DBF", db::DbfTable::Access::read_append, &clock);
    for (int i = 1; i <= 5; ++i) t.append("   " + std::to_string(i) + "abc");
    // Record 5 has not been flushed yet, so this write has to change the buffered copy.
    t.write(5, "  55xyz");  // still pending
    t.close();
  }
  const std::string before = read_file(dir / "T.DBF");
  auto t = db::DbfTable::open(dir / "T.DBF", db::DbfTable::Access::read_append, &clock);
  EXPECT_EQ(t.read(2).substr(1), "   2abc");  // loads the read window
  // Record 2 is in the read window now, so the write must reach that copy as well as the file. The
  // flag true stores '*' in front.
  t.write(2, "  22q", true);                 // shorter data: blank-padded
  EXPECT_EQ(t.read(2), "*  22q  ");
  EXPECT_EQ(t.read(5).substr(1), "  55xyz");
  // write() replaces existing records only: with five records, number 6 is refused and does not
  // extend the table.
  EXPECT_THROW(t.write(6, "x"), db::DbError);
  EXPECT_THROW(t.write(0, "x"), db::DbError);
  t.close();
  const std::string after = read_file(dir / "T.DBF");
  ASSERT_EQ(after.size(), before.size());
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < after.size(); ++i)
    if (after[i] != before[i]) changed.push_back(i);
  // Record 2 starts after the 97-byte header and one 8-byte record, at offset 105, and ends at
  // 112.
  const std::size_t rec2 = 32 + 64 + 1 + 8;
  // Year 125 and month 6 and day 7 (the create date was 1990-01-01, the appends dated it).
  for (std::size_t i : changed)
    EXPECT_TRUE((i >= 1 && i <= 3) || (i >= rec2 && i < rec2 + 8)) << "byte " << i;
  auto r = db::DbfTable::open(dir / "T.DBF");
  EXPECT_EQ(r.read(2), "*  22q  ");
  EXPECT_EQ(r.read(3).substr(1), "   3abc");
}

// A header that claims more records than the file holds: open() refuses, open_salvaging()
// shows the whole records there are and writes nothing.
TEST(DbfFile, SalvagingAShortFileReadsWhatIsThereAndWritesNothing) {
  TempDir dir;
  db::DbfTable::create(dir / "T.DBF", {{"A", 'C', 3, 0}}, {1990, 1, 1});
  {
    auto t = db::DbfTable::open(dir / "T.DBF", db::DbfTable::Access::read_append);
    for (const char* s : {"one", "two", "thr"}) t.append(s);
  }
  std::string bytes = read_file(dir / "T.DBF");
  bytes[4] = 9;                           // claims 9 records
  // 75 bytes: a header of 65, two whole records of 4, and 2 bytes of the third.
  bytes.resize(32 + 32 + 1 + 4 * 2 + 2);  // holds 2 and half of the third
  write_file(dir / "T.DBF", bytes);
  EXPECT_THROW(db::DbfTable::open(dir / "T.DBF"), db::DbError);
  // Write access is asked for but not given, because the count and the file size disagree. Both
  // write() and append() throw below.
  auto t = db::DbfTable::open_salvaging(dir / "T.DBF", db::DbfTable::Access::read_append);
  EXPECT_EQ(t.record_count(), 2u);
  EXPECT_EQ(t.claimed_count(), 9u);
  EXPECT_FALSE(t.writable());
  EXPECT_EQ(t.read(2), " two");
  EXPECT_THROW(t.read(3), db::DbError);
  EXPECT_THROW(t.write(1, "new"), db::DbError);
  EXPECT_THROW(t.append("new"), db::DbError);
  t.close();
  // Compared after close(), so closing must not update the date, the count or the end mark either.
  EXPECT_EQ(read_file(dir / "T.DBF"), bytes);
  // A sound file opens as open() opens it.
  db::DbfTable::create(dir / "U.DBF", {{"A", 'C', 3, 0}}, {1990, 1, 1});
  auto u = db::DbfTable::open_salvaging(dir / "U.DBF", db::DbfTable::Access::read_append);
  EXPECT_TRUE(u.writable());
  // A claimed count of 0 means that nothing had to be salvaged; the short file above reports its
  // 9.
  EXPECT_EQ(u.claimed_count(), 0u);
}

}  // namespace
}  // namespace kv
