// Real dBASE III files made by other programs, reconfigured in place: every value of every kept
// field reads back the same in an independent reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "builder_fixture.hpp"

namespace kv::dbmake {
namespace {

using test::Builder;

// The records of a reader's dump with their live/deleted tag, sorted.
std::vector<std::string> record_lines(const std::string& dump, const std::string& suffix) {
  std::vector<std::string> out;
  std::istringstream in(dump);
  for (std::string line; std::getline(in, line);)
    if (line.size() > 1 && (line[0] == 'L' || line[0] == 'D') && line[1] == '|')
      out.push_back(line + suffix);
  std::sort(out.begin(), out.end());
  return out;
}

void adopt_fixture(Builder& b, const std::string& base) {
  const std::filesystem::path dir = KV_FIXTURES_DIR "/dbf";
  std::filesystem::copy_file(dir / (base + ".dbf"), b.data_dir() / "CUSTOMER.DBF");
  if (std::filesystem::exists(dir / (base + ".dbt")))
    std::filesystem::copy_file(dir / (base + ".dbt"), b.data_dir() / "CUSTOMER.DBT");
  const db::TableInfo info = db::describe_table(b.data_dir() / "CUSTOMER.DBF");
  std::vector<FieldEntry> fields;
  for (const auto& f : info.fields) fields.push_back({f.name, f.type, f.length, f.decimals, 0});
  store_fields(b.shared(), fields);
  b.shared().db_name = "CUSTOMER";
  b.shared().module_request = 1;
}

TEST(Fixtures, AddingAFieldKeepsEveryValue) {
  if (!test_db::have_python_module("dbfread")) GTEST_SKIP() << "no python3-dbfread";
  for (const char* base : {"test", "dbase_83", "people", "INNAKLKVT20180904"}) {
    Builder b;
    adopt_fixture(b, base);
    int status = 0;
    const std::string before = test::dbfread_dump(b.data_dir() / "CUSTOMER.DBF", status);
    ASSERT_EQ(status, 0) << base << ": " << before.substr(0, 300);
    // PgDn past the last row (every fixture has fewer than 18 fields) adds a row.
    ASSERT_LT(b.shared().field_count, 18);
    // The second F10 passes the warning of a field cut to the limits (N20 of INNAKLKVT).
    const int rc = b.run("r<PgDn>added<Enter><Enter>3<Enter><F10><F10>");
    ASSERT_EQ(rc, 0) << base << "\n" << b.hp.dump();
    const std::string after = test::dbfread_dump(b.data_dir() / "CUSTOMER.DBF", status);
    ASSERT_EQ(status, 0) << base << ": " << after.substr(0, 300);
    EXPECT_EQ(record_lines(after, ""), record_lines(before, "|")) << base;
    EXPECT_NE(after.find("|ADDED:C:3:0\n"), std::string::npos) << base;
  }
}

}  // namespace
}  // namespace kv::dbmake
