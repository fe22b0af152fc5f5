// Open Database on the main menu: names and paths typed or chosen from the list, and every
// failure leaving the open database as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/screen_kit.hpp"
#include "kvmenu/last_database.hpp"
#include "kvmenu/main_menu.hpp"
#include "support/headless_platform.hpp"

namespace kv {
namespace {

namespace fs = std::filesystem;

const fs::path samples = fs::path(KV_SOURCE_DIR) / "samples";
const fs::path fixtures = fs::path(KV_FIXTURES_DIR) / "dbf";

std::string centred(const test::HeadlessPlatform& hp, int row) {
  std::string t = hp.trimmed_row(row);
  return t.substr(std::min(t.size(), t.find_first_not_of(' ')));
}

// C:\DATA\CUSTOMER open (the sample), beside it ORDERS (people.dbf), a long-named data file,
// a text file named like a data file, a damaged one, a directory, and C:\OTHER\STOCK.DBF.
struct ChoiceFixture {
  test::HeadlessPlatform hp;
  fs::path data = hp.drive_dir('C') / "DATA";
  ChoiceFixture() {
    fs::create_directories(data / "SUB.DBF");
    fs::create_directories(hp.drive_dir('C') / "OTHER");
    fs::copy_file(samples / "CUSTOMER.DBF", data / "CUSTOMER.DBF");
    fs::copy_file(samples / "CUSTOMER.DBT", data / "CUSTOMER.DBT");
    fs::copy_file(fixtures / "people.dbf", data / "Orders.dbf");
    fs::copy_file(fixtures / "INNAKLKVT20180904.dbf", data / "INNAKLKVT20180904.dbf");
    fs::copy_file(fixtures / "INNAKLKVT20180904.dbt", data / "INNAKLKVT20180904.dbt");
    fs::copy_file(fixtures / "people.dbf", hp.drive_dir('C') / "OTHER" / "STOCK.DBF");
    hp.write_file('C', "DATA/NOTES.DBF",
                  "plain text, not a data file, long enough for a header...");
    std::string cut;
    {
      std::ifstream in(fixtures / "people.dbf", std::ios::binary);
      cut.assign(std::istreambuf_iterator<char>(in), {});
    }
    hp.write_file('C', "DATA/CUT.DBF", cut.substr(0, 20));
  }
  // The main program on the customer database with these keys; the script runs out on the menu.
  void run(std::string_view script) {
    hp.set_keys(script);
    hp.platform().args = {"--db", (data / "CUSTOMER.DBF").string()};
    EXPECT_THROW(run_main_program(hp.platform()), ScriptExhausted);
  }
  std::string last_database() {
    std::ifstream in(last_database_file(hp.platform().shared_file));
    std::string line;
    std::getline(in, line);
    return line;
  }
};

TEST(OpenDatabaseItem, NamesAndPathsOpenBesideTheCurrentDatabase) {
  ChoiceFixture probe;
  const auto alias = probe.hp.platform().dos.dos_path_of(probe.data / "INNAKLKVT20180904.dbf");
  ASSERT_TRUE(alias);
  const std::string alias_name = alias->substr(alias->rfind('\\') + 1);
  ASSERT_NE(alias_name.find('~'), std::string::npos) << alias_name;

  const std::string alias_line =
      "Database: C:\\DATA\\" + alias_name.substr(0, alias_name.find('.'));
  struct Case {
    std::string typed;  // "@" stands for drive C:'s host directory
    std::string line;   // what the database line starts with
    std::string file;   // under drive C:
  } cases[] = {
      {"orders", "Database: C:\\DATA\\ORDERS   Records:", "DATA/Orders.dbf"},
      {"Orders.Dbf", "Database: C:\\DATA\\ORDERS   Records:", "DATA/Orders.dbf"},
      {"..\\other\\stock", "Database: C:\\OTHER\\STOCK", "OTHER/STOCK.DBF"},
      {"\\OTHER\\STOCK.DBF", "Database: C:\\OTHER\\STOCK", "OTHER/STOCK.DBF"},
      {"c:\\other\\stock", "Database: C:\\OTHER\\STOCK", "OTHER/STOCK.DBF"},
      {alias_name, alias_line, "DATA/INNAKLKVT20180904.dbf"},
      {"@/data/INNAKLKVT20180904.DBF", alias_line, "DATA/INNAKLKVT20180904.dbf"},
      {"../OTHER/STOCK.DBF", "Database: C:\\OTHER\\STOCK", "OTHER/STOCK.DBF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ChoiceFixture f;
    std::string typed = c.typed;
    if (typed[0] == '@') typed = f.hp.drive_dir('C').string() + typed.substr(1);
    f.run("o" + typed + "<Enter>");
    EXPECT_EQ(centred(f.hp, 3).rfind(c.line, 0), 0u) << centred(f.hp, 3) << "\n"
                                                     << f.hp.trimmed_row(24);
    EXPECT_NE(f.hp.shared().db_name, "CUSTOMER");
    EXPECT_TRUE(fs::equivalent(f.last_database(), f.hp.drive_dir('C') / c.file))
        << f.last_database();
    // The saved block is what a designer started now would work on.
    const SharedBlock saved = load_shared_block(f.hp.platform().shared_file);
    EXPECT_EQ(saved.db_name, f.hp.shared().db_name);
    EXPECT_EQ(saved.field_name[1], f.hp.shared().field_name[1]);
  }
  // people.dbf's count and first field reach the block.
  ChoiceFixture f;
  f.run("oorders<Enter>");
  EXPECT_NE(centred(f.hp, 3).find("Records: 3"), std::string::npos) << centred(f.hp, 3);
  EXPECT_EQ(f.hp.shared().record_count_32, 3);
  // The designers are started on it.
  f.hp.make_program('C', "KV/kvrptdsn");
  f.hp.set_keys("oorders<Enter>r");
  f.hp.platform().args = {"--db", (f.data / "CUSTOMER.DBF").string()};
  EXPECT_THROW(run_main_program(f.hp.platform()), ExitProgram);
  EXPECT_EQ(load_shared_block(f.hp.platform().shared_file).db_name, "ORDERS");
}

TEST(OpenDatabaseItem, EveryFailureSaysWhyAndKeepsTheOpenDatabase) {
  struct Case {
    std::string typed;
    std::string message;
  } cases[] = {
      {"nope", "nope: file not found"},
      {"sub.dbf", "sub.dbf: a directory, not a data file"},
      {"notes", "notes: not a dBASE III data file"},
      {"cut", "cut: not a dBASE III data file"},
      {"nowhere\\x", "nowhere\\x: no such directory"},
      {"q:x", "q:x: no such drive"},
      {"a*b", "a*b: not a file name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ChoiceFixture f;
    const std::string line = centred(f.hp, 3);
    f.run("o" + c.typed + "<Enter>");
    EXPECT_EQ(f.hp.trimmed_row(24).rfind(c.message, 0), 0u) << f.hp.trimmed_row(24);
    EXPECT_TRUE(f.hp.attrs_are(24, 1, 5, role_attribute(f.hp.shared(), Role::notice)));
    EXPECT_NE(f.hp.row_text(25).find("Press Enter to Continue"), std::string::npos);
    EXPECT_EQ(f.hp.count_events("beep"), 1);
    EXPECT_EQ(f.hp.shared().db_name, "CUSTOMER");
    EXPECT_EQ(f.hp.shared().field_name[1], "CUSTNO");
    EXPECT_TRUE(fs::equivalent(f.last_database(), f.data / "CUSTOMER.DBF"));
    // Enter asks again; Esc goes back to the menu with the database as it was.
    f.run("o" + c.typed + "<Enter><Enter><Esc>");
    EXPECT_EQ(centred(f.hp, 3).rfind("Database: C:\\DATA\\CUSTOMER   Records: ", 0), 0u)
        << centred(f.hp, 3);
    EXPECT_EQ(f.hp.trimmed_row(24), "Open another database in place of the current one");
  }
}

TEST(OpenDatabaseItem, F1ListsTheDataFilesOfTheDirectory) {
  ChoiceFixture f;
  f.run("o<F1>");
  EXPECT_EQ(centred(f.hp, 1), "D a t a b a s e   F i l e s");
  EXPECT_EQ(f.hp.trimmed_row(2), "C:\\DATA\\");
  // Data-file names, sorted, the directory and the long name under its alias; no .DBT.
  std::vector<std::string> listed;
  for (int row = 4; row <= 19; ++row)
    if (!f.hp.text(row, 1, 12).empty() && f.hp.text(row, 1, 1) != " ")
      listed.push_back(f.hp.trimmed_row(row));
  ASSERT_EQ(listed.size(), 5u);
  EXPECT_EQ(listed[0], "CUSTOMER.DBF");
  EXPECT_EQ(listed[1], "CUT.DBF");
  EXPECT_EQ(listed[2].rfind("INNA~", 0), 0u) << listed[2];
  EXPECT_EQ(listed[3], "NOTES.DBF");
  EXPECT_EQ(listed[4], "ORDERS.DBF");
  EXPECT_TRUE(f.hp.attrs_are(4, 1, 12, role_attribute(f.hp.shared(), Role::selection_bar)));

  f.run("o<F1><Down><Down><Down><Down><Enter>");
  EXPECT_EQ(f.hp.shared().db_name, "ORDERS");
  EXPECT_EQ(centred(f.hp, 1), "M a i n   M e n u");
  // A directory typed before F1 is the one listed.
  f.run("o..\\other<F1>");
  EXPECT_EQ(f.hp.trimmed_row(2), "C:\\OTHER\\");
  EXPECT_EQ(f.hp.trimmed_row(4), "STOCK.DBF");
  f.run("o..\\other<F1><Enter>");
  EXPECT_EQ(f.hp.shared().db_name, "STOCK");
  EXPECT_EQ(f.hp.shared().db_path, "\\OTHER\\");
  // Esc on the list goes back with nothing changed; a directory without data files says so.
  f.run("o<F1><Esc>");
  EXPECT_EQ(f.hp.shared().db_name, "CUSTOMER");
  EXPECT_EQ(centred(f.hp, 1), "M a i n   M e n u");
  // The database still named in the block, every data file gone from its directory.
  for (const auto& e : fs::directory_iterator(f.data))
    if (lower(e.path().extension().string()) == ".dbf") fs::remove_all(e.path());
  f.hp.shared().db_name = "CUSTOMER";
  f.hp.set_keys("o<F1>");
  f.hp.platform().args = {};
  EXPECT_THROW(run_main_program(f.hp.platform()), ScriptExhausted);
  EXPECT_EQ(f.hp.trimmed_row(24), "No .DBF files in C:\\DATA\\");
}

}  // namespace
}  // namespace kv
