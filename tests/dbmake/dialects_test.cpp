// Data files of the other dialects as the current database: copied into a new dBASE III
// database with every value, never reconfigured in place.
#include <gtest/gtest.h>

#include <sstream>

#include "builder_fixture.hpp"
#include "kvmenu/open_database.hpp"

namespace kv::dbmake {
namespace {

using test::Builder;

const std::filesystem::path dialects = std::filesystem::path(KV_SOURCE_DIR) / "tests/fixtures/dialects";

// The fixture `base` under host names `dbf_name` and `memo_name` in C:\DATA, opened as kvmenu
// opens a database.
void adopt(Builder& b, const std::string& base, const std::string& dbf_name, const std::string& memo_name) {
  std::filesystem::copy_file(dialects / (base + ".dbf"), b.data_dir() / dbf_name);
  for (const char* ext : {".dbt", ".fpt"})
    if (std::filesystem::exists(dialects / (base + ext)))
      std::filesystem::copy_file(dialects / (base + ext), b.data_dir() / memo_name);
  open_database(b.hp.platform(), (b.data_dir() / dbf_name).string());
  b.shared().main_program.clear();
}

// A dump's lines with column `drop` (0 = none) taken out of the field and record lines.
std::string without_column(const std::string& dump, std::size_t drop) {
  std::istringstream in(dump);
  std::string out;
  for (std::string line; std::getline(in, line);) {
    if (drop && (line[0] == 'F' || line[0] == 'L' || line[0] == 'D')) {
      std::size_t start = 0;
      for (std::size_t k = 0; k < drop; ++k) start = line.find('|', start) + 1;
      std::size_t end = line.find('|', start);
      line.erase(start - 1, end == std::string::npos ? std::string::npos : end - start + 1);
    }
    out += line + "\n";
  }
  return out;
}

TEST(Dialects, CopiedIntoDbase3WithEveryValueAndNeverInPlace) {
  const bool dbfread = test_db::have_python_module("dbfread");
  for (const char* base : {"dbase4", "foxpro", "vfp", "clipper"}) {
    SCOPED_TRACE(base);
    const std::string memo = std::string("CUSTOMER") +
                             (std::string(base) == "foxpro" || std::string(base) == "vfp" ? ".FPT" : ".DBT");
    {  // In place is refused with its reason.
      Builder refused;
      adopt(refused, base, "CUSTOMER.DBF", memo);
      EXPECT_EQ(refused.run("r"), 3);
      EXPECT_NE(refused.row(24).find(" file cannot be reconfigured in place: use Create a New Database"),
                std::string::npos)
          << refused.row(24);
      EXPECT_EQ(refused.hp.count_events("beep"), 1);
    }
    Builder b;
    adopt(b, base, "CUSTOMER.DBF", memo);
    const std::string before = test_db::read_file(b.data_dir() / "CUSTOMER.DBF");
    // Back to the menu, then a copy, past the warning of Clipper's long field.
    ASSERT_EQ(b.run("r<Enter>ccopy1<Enter><F10><F10>"), 0) << b.hp.dump();
    EXPECT_EQ(test_db::read_file(b.data_dir() / "CUSTOMER.DBF"), before);

    auto copy = db::DbfTable::open(b.data_dir() / "COPY1.DBF");
    EXPECT_EQ(copy.dialect(), dbf::Dialect::dbase3);
    EXPECT_EQ(copy.header().version, dbf::version_memo);
    auto old = db::DbfTable::open(b.data_dir() / "CUSTOMER.DBF");
    const bool clipper = std::string(base) == "clipper";
    if (clipper) {  // NAME of 300 characters keeps its first 254
      EXPECT_EQ(copy.fields()[0].length, 254);
      for (std::uint32_t r = 1; r <= 4; ++r)
        EXPECT_EQ(db::DbfTable::field(copy.read(r), copy.fields()[0]),
                  db::DbfTable::field(old.read(r), old.fields()[0]).substr(0, 254));
    }
    // Every other value, memos and deletion marks included, as our reader and dbfread see them.
    EXPECT_EQ(without_column(b.dump("COPY1.DBF"), clipper ? 1 : 0),
              without_column(b.dump("CUSTOMER.DBF"), clipper ? 1 : 0));
    if (!dbfread) continue;
    int status = 0;
    const std::string theirs_old = test::dbfread_dump(b.data_dir() / "CUSTOMER.DBF", status);
    ASSERT_EQ(status, 0) << theirs_old;
    const std::string theirs_new = test::dbfread_dump(b.data_dir() / "COPY1.DBF", status);
    ASSERT_EQ(status, 0) << theirs_new;
    EXPECT_EQ(without_column(theirs_new, clipper ? 1 : 0), without_column(theirs_old, clipper ? 1 : 0));
  }
}

TEST(Dialects, ALongNameAndItsMemoInAnotherCaseReachTheBuilder) {
  Builder b;
  adopt(b, "foxpro", "Sales Export 2024.dbf", "sales export 2024.FPT");
  ASSERT_NE(b.shared().db_name.find('~'), std::string::npos) << b.shared().db_name;
  ASSERT_EQ(b.run("r<Enter>ccopy1<Enter><F10>"), 0) << b.hp.dump();
  EXPECT_EQ(b.dump("COPY1.DBF"), test_db::our_dump(dialects / "foxpro.dbf"));
  EXPECT_NE(b.dump("COPY1.DBF").find(test_db::hex("A short memo")), std::string::npos);
}

}  // namespace
}  // namespace kv::dbmake
