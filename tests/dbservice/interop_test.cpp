// Interoperability: the fixtures read as python3-dbfread reads them; files we write read the
// same by dbfread and Perl XBase; files python3-dbf writes read by us.
#include <gtest/gtest.h>

#include "dbservice/db_error.hpp"
#include "dbservice/dbf_file.hpp"
#include "dbservice/dbt_file.hpp"
#include "dbservice_test_support.hpp"

namespace kv {
namespace {

using namespace test_db;

const std::filesystem::path fixtures = std::filesystem::path(KV_FIXTURES_DIR) / "dbf";

// A macro, because GTEST_SKIP returns from the function it stands in; inside a helper function it
// would leave only the helper and the test would run on.
#define REQUIRE_DBFREAD() \
  if (!have_python_module("dbfread")) GTEST_SKIP() << "/usr/bin/python3 with dbfread missing"

std::string dbfread_dump(const std::filesystem::path& p) {
  int status = 0;
  std::string out = script_dump("/usr/bin/python3", dbfread_dump_script, p, status);
  // EXPECT and not ASSERT, since a fatal assertion returns without a value and this function has
  // to return a string.
  EXPECT_EQ(status, 0) << out;
  return out;
}
std::string xbase_dump(const std::filesystem::path& p) {
  int status = 0;
  std::string out = script_dump("perl", xbase_dump_script, p, status);
  EXPECT_EQ(status, 0) << out;
  return out;
}

// First differing line, for readable failures.
void expect_same_dump(const std::string& ours, const std::string& theirs, const std::string& what) {
  if (ours == theirs) return;
  std::istringstream a(ours), b(theirs);
  std::string la, lb;
  int line = 0;
  while (true) {
    ++line;
    // Both streams advance on every turn to stay in step. Comparing ga with gb as well catches a
    // dump that ends early even when the other one's extra line is empty.
    bool ga = static_cast<bool>(std::getline(a, la)), gb = static_cast<bool>(std::getline(b, lb));
    // Dumps that differ only in a final newline reach this point and raise no failure.
    if (!ga && !gb) break;
    if (la != lb || ga != gb) {
      ADD_FAILURE() << what << ": line " << line << "\n ours:   " << la << "\n theirs: " << lb;
      return;
    }
  }
}

TEST(Interop, EveryFixtureReadsAsDbfreadReadsIt) {
  REQUIRE_DBFREAD();
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(fixtures)) {
    // The comparison is case-sensitive and passes over memo files and the README.
    if (e.path().extension() != ".dbf") continue;
    ++files;
    SCOPED_TRACE(e.path().filename().string());
    expect_same_dump(our_dump(e.path()), dbfread_dump(e.path()), e.path().filename().string());
  }
  // Without the count an empty directory would pass. Adding or removing a .dbf fixture means
  // changing this number.
  EXPECT_EQ(files, 7);
}

TEST(Interop, FixtureFacts) {
  // Facts of the fixture README, independent of any other reader.
  auto d03 = db::describe_table(fixtures / "dbase_03.dbf");
  EXPECT_EQ(d03.fields.size(), 31u);
  EXPECT_EQ(d03.record_count, 14u);
  EXPECT_EQ(d03.fields.front().name, "POINT_ID");
  EXPECT_EQ(d03.fields.back().name, "POINT_ID");  // the duplicate, kept by position
  EXPECT_EQ(d03.fields.back().type, 'N');
  EXPECT_EQ(d03.last_update.year, 2018);
  auto inn = db::describe_table(fixtures / "INNAKLKVT20180904.dbf");
  EXPECT_EQ(inn.record_count, 3416u);
  EXPECT_EQ(db::describe_table(fixtures / "dbase_83.dbf").last_update.year, 2003);
  auto t = db::DbfTable::open(fixtures / "test.dbf");
  auto m = db::MemoFile::open(fixtures / "test.dbt");
  int deleted = 0;
  for (std::uint32_t r = 1; r <= t.record_count(); ++r) {
    // Deleted records have their memo read too. The text is dropped because the read only has to
    // finish without throwing.
    auto rec = t.read(r);
    deleted += t.deleted(rec);
    (void)m.read_reference(db::DbfTable::field(rec, t.fields()[2]));
  }
  EXPECT_EQ(deleted, 1);
}

// A file of every type written by our engine, with memos on every tenth record.
void write_all_types(const std::filesystem::path& dbf, const std::filesystem::path& dbt,
                     int count) {
  db::DbfTable::create(dbf,
                       {{"NAME", 'C', 20, 0},
                        {"QTY", 'N', 6, 0},
                        {"PRICE", 'N', 10, 2},
                        {"WHEN", 'D', 8, 0},
                        {"OK", 'L', 1, 0},
                        {"NOTES", 'M', 10, 0}},
                       {1990, 3, 15});
  db::MemoFile::create(dbt);
  // Declared before the table that receives its address, so it is destroyed after it. It gives the
  // same date as the creation above, whatever day the test runs.
  FixedClock clock({1990, 3, 15});
  auto t = db::DbfTable::open(dbf, db::DbfTable::Access::read_append, &clock);
  auto m = db::MemoFile::open(dbt, true);
  for (int i = 1; i <= count; ++i) {
    char buf[128];
    std::string name = i % 5 == 0 ? "" : "Name \xE9" + std::to_string(i);  // latin-1 byte
    // Records 1, 11, 21 and so on get a memo, so even a table of one record has one. The others
    // carry ten blanks, the full width of the reference field.
    std::string memo = i % 10 == 1
                           ? m.append_reference("Memo " + std::to_string(i) + "\r\nline two")
                           : std::string(10, ' ');
    // The widths 20, 6, 10, 8 and 1 must match the field list: 45 characters, and 55 with the memo
    // reference. For 1 to 5000 the numbers fit, QTY running from -497 to 14500 and PRICE from
    // -5.75 to 6243.00. OK cycles through F, "?", blank and T, so both ways of having no logical
    // value occur, and every fourth date is blank.
    std::snprintf(buf, sizeof buf, "%-20.20s%6d%10.2f%s%c", name.c_str(), i * 3 - 500, i * 1.25 - 7,
                  i % 4 == 0 ? "        " : "19900315", "TF? "[i % 4]);
    t.append(std::string(buf) + memo, i % 17 == 0);
  }
  t.close();
  m.close();
}

TEST(Interop, OurFilesReadTheSameByDbfreadAndXBase) {
  REQUIRE_DBFREAD();
  bool xbase = have_perl_xbase();
  // The sizes cover an empty table, a single record with a memo, and 5000 records with 500 memos.
  for (int count : {0, 1, 5000}) {
    SCOPED_TRACE(count);
    TempDir dir;
    // The shared base name matters: the memo file is looked up beside the table by changing the
    // extension.
    write_all_types(dir / "ALL.DBF", dir / "ALL.DBT", count);
    std::string ours = our_dump(dir / "ALL.DBF");
    // Checked apart from the comparison, which would also pass if both readers agreed on a wrong
    // count.
    EXPECT_NE(ours.find("N|" + std::to_string(count) + "\n"), std::string::npos);
    expect_same_dump(ours, dbfread_dump(dir / "ALL.DBF"), "dbfread");
    if (xbase) expect_same_dump(ours, xbase_dump(dir / "ALL.DBF"), "XBase");
  }
  // Skipping comes last, so the dbfread comparisons have already run and their failures still
  // count.
  if (!xbase) GTEST_SKIP() << "perl XBase missing: only dbfread compared";
}

TEST(Interop, FilesWrittenByPythonDbfReadByUs) {
  if (!have_python_module("dbf") || !have_python_module("dbfread"))
    GTEST_SKIP() << "/usr/bin/python3 with dbf and dbfread missing";
  TempDir dir;
  // Gaps are spread by different divisors: names are empty at multiples of 7, dates at multiples
  // of 9, and memos exist only at multiples of 10. The second loop counts from 0, so it deletes
  // records 4, 54, 104, 154, 204 and 254, which move to the end of the dump.
  const char* script = R"PY(
import sys, datetime, dbf
t = dbf.Table(sys.argv[1], 'NAME C(20); QTY N(5,0); PRICE N(9,2); BORN D; OK L; NOTE M', dbf_type='db3', codepage='cp1252')
t.open(dbf.READ_WRITE)
for i in range(1, 301):
    t.append((('Row %d' % i) if i % 7 else '', i - 100, i * 0.5, datetime.date(1980 + i % 30, 1 + i % 12, 1 + i % 28) if i % 9 else None, [True, False, None][i % 3], ('memo %d' % i) if i % 10 == 0 else ''))
for i, r in enumerate(t):
    if i % 50 == 3: dbf.delete(r)
t.close()
)PY";
  write_file(dir / "w.py", script);
  int status = 0;
  std::string out = run("/usr/bin/python3 '" + (dir / "w.py").string() + "' '" +
                            (dir / "pydbf.dbf").string() + "' 2>&1",
                        status);
  ASSERT_EQ(status, 0) << out;
  std::string ours = our_dump(dir / "pydbf.dbf");
  // The count includes the six deleted records.
  EXPECT_NE(ours.find("N|300\n"), std::string::npos);
  expect_same_dump(ours, dbfread_dump(dir / "pydbf.dbf"), "dbfread");
  auto t = db::DbfTable::open(dir / "pydbf.dbf");
  auto r = t.read(1);
  EXPECT_EQ(db::DbfTable::field(r, t.fields()[0]).substr(0, 5), "Row 1");
}

TEST(Interop, FixturesAreCarriedByTheProject) {
  // A fresh clone has nothing beside it: what the tests read lives in the repository.
  const auto source = std::filesystem::weakly_canonical(KV_SOURCE_DIR);
  // Resolving symbolic links first means a link inside the tree that leads elsewhere counts as
  // outside.
  const auto dir = std::filesystem::weakly_canonical(fixtures);
  const auto rel = dir.lexically_relative(source);
  // A relative path that begins with ".." climbs out of the source tree; an empty one means no
  // relative path could be formed.
  EXPECT_FALSE(rel.empty() || *rel.begin() == "..") << dir << " is outside " << source;
  EXPECT_TRUE(std::filesystem::exists(dir / "README.md"));
}

}  // namespace
}  // namespace kv
