// A plain `kvmenu FILE.DBF`, and a plain `kvmenu` that opens the database used last time.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "kvmenu/last_database.hpp"
#include "kvmenu/main_menu.hpp"
#include "support/headless_platform.hpp"

namespace kv {
namespace {

namespace fs = std::filesystem;

std::string centred(const test::HeadlessPlatform& hp, int row) {
  std::string t = hp.trimmed_row(row);
  return t.substr(std::min(t.size(), t.find_first_not_of(' ')));
}

// Runs the main program on `args` with the keys `script`, from the shared block on disk.
void run(test::HeadlessPlatform& hp, std::vector<std::string> args, std::string_view script) {
  hp.set_keys(script);
  hp.platform().args = std::move(args);
  if (fs::exists(hp.platform().shared_file))
    hp.shared() = load_shared_block(hp.platform().shared_file);
  EXPECT_THROW(run_main_program(hp.platform()), ExitProgram);
}

TEST(LastDatabase, PlainArgumentIsRememberedAndOpenedAgainWithANotice) {
  test::HeadlessPlatform hp;
  fs::path data = hp.drive_dir('C') / "DATA";
  fs::create_directories(data);
  fs::copy_file(fs::path(KV_SOURCE_DIR) / "samples" / "CUSTOMER.DBF", data / "SALES.DBF");
  fs::copy_file(fs::path(KV_SOURCE_DIR) / "samples" / "CUSTOMER.DBT", data / "SALES.DBT");
  hp.shared().db_name.clear();  // nothing open yet

  // Typed in another case: the file as found is what is remembered.
  run(hp, {(data / "sales.dbf").string()}, "<Esc>");
  std::ifstream last(last_database_file(hp.platform().shared_file));
  std::string line;
  std::getline(last, line);
  EXPECT_TRUE(fs::equivalent(line, data / "SALES.DBF")) << line;
  // Leaving closed the database in the shared block.
  EXPECT_EQ(load_shared_block(hp.platform().shared_file).db_name, "");

  run(hp, {}, "<Esc>");
  EXPECT_NE(hp.row_text(3).find("C:\\DATA\\SALES"), std::string::npos) << hp.row_text(3);
  EXPECT_EQ(centred(hp, 4), "Opened the database used last time");

  fs::remove(data / "SALES.DBF");
  run(hp, {}, "<Esc>");
  EXPECT_EQ(centred(hp, 3), "No database open");
  EXPECT_NE(hp.trimmed_row(4).find("gone: "), std::string::npos);
  EXPECT_NE(hp.trimmed_row(4).find("SALES.DBF"), std::string::npos) << hp.trimmed_row(4);
}

TEST(LastDatabase, AReturnFromAModuleKeepsTheDatabaseWithoutANotice) {
  test::HeadlessPlatform hp("<Esc>");
  hp.write_file('C', "KV/last-database", "/nowhere/OTHER.DBF\n");
  hp.platform().shared_file = (hp.drive_dir('C') / "KV" / "kvshared.json").string();
  EXPECT_THROW(run_main_program(hp.platform()), ExitProgram);
  EXPECT_EQ(hp.trimmed_row(4), "");
}

TEST(LastDatabase, OneDatabaseAtMost) {
  test::HeadlessPlatform hp("<Esc>");
  hp.platform().args = {"A.DBF", "--db", "B.DBF"};
  EXPECT_THROW(run_main_program(hp.platform()), UsageError);
}

}  // namespace
}  // namespace kv
