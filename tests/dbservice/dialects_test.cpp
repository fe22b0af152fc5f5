// Data and memo files of the other dBASE dialects: read in dBASE III terms as python3-dbfread
// reads them, never written, and refused by name when they hold a type the system cannot show.
#include <gtest/gtest.h>

#include "dbservice/db_error.hpp"
#include "dbservice/dbf_file.hpp"
#include "dbservice/dbt_file.hpp"
#include "dbservice_test_support.hpp"

namespace kv {
namespace {

using namespace test_db;

const std::filesystem::path dialects = std::filesystem::path(KV_SOURCE_DIR) / "tests/fixtures/dialects";

std::string field_list(const std::vector<dbf::Field>& fields) {
  std::string out;
  for (const auto& f : fields)
    out += f.name + ":" + f.type + std::to_string(f.length) + "." + std::to_string(f.decimals) + " ";
  return out;
}

TEST(Dialects, EachReadsInDbase3TermsAsDbfreadReadsIt) {
  struct Case {
    const char* file;
    dbf::Dialect dialect;
    const char* fields;
  } cases[] = {
      {"dbase3.dbf", dbf::Dialect::dbase3, "NAME:C20.0 AMOUNT:N10.2 BORN:D8.0 OK:L1.0 NOTE:M10.0 "},
      {"dbase4.dbf", dbf::Dialect::dbase4,
       "NAME:C20.0 AMOUNT:N10.2 RATE:N12.4 BORN:D8.0 OK:L1.0 NOTE:M10.0 "},
      {"foxpro.dbf", dbf::Dialect::foxpro,
       "NAME:C20.0 AMOUNT:N10.2 RATE:N12.4 BORN:D8.0 OK:L1.0 NOTE:M10.0 "},
      // The memo's 4 binary bytes shown as a 10-character reference, _NullFlags hidden.
      {"vfp.dbf", dbf::Dialect::visual_foxpro,
       "NAME:C20.0 AMOUNT:N10.2 RATE:N12.4 BORN:D8.0 OK:L1.0 NOTE:M10.0 "},
      {"clipper.dbf", dbf::Dialect::clipper, "NAME:C300.0 AMOUNT:N10.2 BORN:D8.0 OK:L1.0 NOTE:M10.0 "},
  };
  const bool dbfread = have_python_module("dbfread");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto info = db::describe_table(dialects / c.file);
    EXPECT_EQ(info.dialect, c.dialect);
    EXPECT_EQ(field_list(info.fields), c.fields);
    EXPECT_EQ(info.record_count, 4u);
    const std::string ours = our_dump(dialects / c.file);
    // Every memo was found and read: the long one spans several blocks.
    EXPECT_NE(ours.find(hex("Line one of a memo")), std::string::npos);
    if (!dbfread) continue;
    int status = 0;
    std::string theirs = script_dump("/usr/bin/python3", dbfread_dump_script, dialects / c.file, status);
    ASSERT_EQ(status, 0) << theirs;
    EXPECT_EQ(ours, theirs);
  }
  if (!dbfread) GTEST_SKIP() << "read without python3-dbfread to compare with";
}

TEST(Dialects, NullValuesOfVisualFoxProReadAsBlanks) {
  // Record 1 with the null bit of NAME (bit 0) set in _NullFlags, the record's last byte.
  TempDir dir;
  std::string bytes = read_file(dialects / "vfp.dbf");
  const std::size_t header = dbf::get_u16({reinterpret_cast<const std::uint8_t*>(bytes.data()), 32}, 8);
  const std::size_t stored = dbf::get_u16({reinterpret_cast<const std::uint8_t*>(bytes.data()), 32}, 10);
  bytes[header + stored - 1] = '\x01';
  write_file(dir / "NULLS.DBF", bytes);
  auto t = db::DbfTable::open(dir / "NULLS.DBF");
  auto ann = t.read(1);
  EXPECT_EQ(static_cast<int>(ann.size()), t.record_length());
  EXPECT_EQ(db::DbfTable::field(ann, t.fields()[0]), std::string(20, ' '));
  EXPECT_EQ(db::DbfTable::field(ann, t.fields()[1]), "     12.50");
  EXPECT_EQ(db::DbfTable::field(ann, t.fields()[5]), "         4");  // the memo's block
  EXPECT_EQ(db::DbfTable::field(t.read(2), t.fields()[0]).substr(0, 3), "Bob");
}

TEST(Dialects, NeverWritten) {
  TempDir dir;
  for (const char* base : {"foxpro", "dbase4", "clipper"}) {
    SCOPED_TRACE(base);
    const auto data = dir / (std::string(base) + ".dbf");
    std::filesystem::copy_file(dialects / (std::string(base) + ".dbf"), data);
    const std::string before = read_file(data);
    auto t = db::DbfTable::open(data, db::DbfTable::Access::read_append);
    EXPECT_FALSE(t.writable());
    try {
      t.append(std::string(static_cast<std::size_t>(t.data_length()), ' '));
      ADD_FAILURE() << "appended";
    } catch (const db::DbError& e) {
      EXPECT_EQ(e.detail, db::detail::read_only);
    }
    t.close();
    EXPECT_EQ(read_file(data), before);
  }
  auto memo = db::MemoFile::open(dialects / "foxpro.fpt", true, dbf::MemoKind::foxpro);
  EXPECT_THROW(memo.append("new"), db::DbError);
}

TEST(Dialects, RefusedWithTheTypeAndFieldNamed) {
  try {
    db::describe_table(dialects / "vfptime.dbf");
    FAIL() << "a date-time field was taken";
  } catch (const db::DbError& e) {
    EXPECT_EQ(e.result, db::result::bad_format);
    EXPECT_EQ(e.detail, db::detail::unknown_field_type_of('T'));
    EXPECT_EQ(e.field, "STAMP");
  }
}

TEST(Dialects, BrokenMemoBlocksFailCleanly) {
  // A dBASE IV memo whose length runs past the end of the file, and an FPT length of 4 GB.
  TempDir dir;
  std::string dbt = read_file(dialects / "dbase4.dbt");
  dbt[512 + 4] = '\xFF';
  dbt[512 + 5] = '\xFF';
  write_file(dir / "D4.DBT", dbt);
  auto d4 = db::MemoFile::open(dir / "D4.DBT", false, dbf::MemoKind::dbase4);
  EXPECT_THROW(d4.read(1), db::DbError);
  // The first FoxPro memo is block 4 of 128 bytes, right after the 512-byte header.
  std::string fpt = read_file(dialects / "foxpro.fpt");
  EXPECT_EQ(db::MemoFile::open(dialects / "foxpro.fpt", false, dbf::MemoKind::foxpro).read(4),
            "A short memo");
  for (std::size_t k = 0; k < 4; ++k) fpt[512 + 4 + k] = '\xFF';
  write_file(dir / "F.FPT", fpt);
  auto f = db::MemoFile::open(dir / "F.FPT", false, dbf::MemoKind::foxpro);
  EXPECT_THROW(f.read(4), db::DbError);
}

}  // namespace
}  // namespace kv
