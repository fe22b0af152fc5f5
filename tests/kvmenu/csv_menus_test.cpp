// CSV File in the Print menu and Append from a CSV File in the Records menu, driven by key
// scripts on a copy of the sample.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "dbservice/dbf_file.hpp"
#include "expr/function_table.hpp"
#include "kvmenu/open_database.hpp"
#include "kvmenu/print_menu.hpp"
#include "kvmenu/records.hpp"
#include "support/module_fixture.hpp"
#include "support/temp_drive.hpp"

namespace kv {
namespace {

const std::filesystem::path source(KV_SOURCE_DIR);

// Members are initialised in order, so data can use the base's hp. Each test gets its own copy of
// the sample with its memo file, and may append to it without changing the source tree.
struct CsvMenuFixture : test::ModuleFixture {
  std::filesystem::path data = hp.drive_dir('C') / "DATA";
  RecordSelection remembered;
  CsvMenuFixture() {
    std::filesystem::create_directories(data);
    for (const char* f : {"CUSTOMER.DBF", "CUSTOMER.DBT"})
      std::filesystem::copy_file(source / "samples" / f, data / f);
    apply_expression_defaults(hp.shared());
    open_database(hp.platform(), (data / "CUSTOMER.DBF").string());
  }
  // A script normally runs out while the menu still waits for a key, and ScriptExhausted ends the
  // run there. The screen stays as the last key left it, which is what the row checks read.
  template <typename Menu>
  void run(std::string_view script, Menu menu) {
    keys(script);
    try {
      menu();
    } catch (const ScriptExhausted&) {
    }
  }
  // Opens the file afresh at each call, so the count comes from disk and not from the shared
  // block.
  std::uint32_t count() { return db::DbfTable::open(data / "CUSTOMER.DBF").record_count(); }
};

TEST(CsvMenus, PrintMenuWritesTheChosenRecordsToACsvFile) {
  CsvMenuFixture f;
  // CSV File, the condition typed on the Record Selection screen, F10, the offered name.
  f.run("CACTIVE<F10><Enter>", [&] { print_menu(f.m, f.remembered); });
  const std::string csv = test::read_host_file(f.data / "CUSTOMER.CSV");
  EXPECT_EQ(
      csv.substr(0, csv.find("\r\n")),
      "CUSTNO,COMPANY,CONTACT,ADDRESS,CITY,STATE,ZIP,PHONE,BALANCE,CREDIT,SINCE,ACTIVE,NOTES");
  // ACTIVE is the last column but one, so its value has a comma on both sides and an F there marks
  // an inactive customer.
  EXPECT_EQ(csv.find(",F,"), std::string::npos) << "an inactive customer was written";
  EXPECT_NE(csv.find("\r\n10001,Acme Hardware Supply,"), std::string::npos);
  // The message names the host path really written.
  EXPECT_NE(f.hp.trimmed_row(24).find("records written to "), std::string::npos) << f.hp.trimmed_row(24);
  EXPECT_NE(f.hp.trimmed_row(24).find("/DATA/CUSTOMER.CSV"), std::string::npos) << f.hp.trimmed_row(24);
}

TEST(CsvMenus, RecordsMenuAppendsAllRowsOrAfterAYesThoseThatFit) {
  CsvMenuFixture f;
  const std::uint32_t before = f.count();
  auto records = [&] { records_menu(f.m); };
  // The header is in lower case and names only two of the columns; the second row leaves its date
  // empty and must still fit. The temporary stream closes at the end of the statement, before the
  // menu reads the file.
  std::ofstream(f.data / "CUSTOMER.CSV", std::ios::binary)
      << "company,since\r\nNew One,2024-01-02\r\nNew Two,\r\n";
  f.run("A<Enter>", records);
  EXPECT_EQ(f.hp.trimmed_row(6), "2 records appended from C:\\DATA\\CUSTOMER.CSV");
  EXPECT_EQ(f.hp.trimmed_row(7), "The database has " + std::to_string(before + 2) + " records.");
  EXPECT_EQ(f.count(), before + 2);
  EXPECT_EQ(f.hp.shared().record_count, before + 2);

  std::ofstream(f.data / "BAD.CSV", std::ios::binary)
      << "company,since\nFits,\nToo Late,2024-02-30\n";
  // The keys end at the question, so nothing may have been appended yet.
  f.run("AC:\\DATA\\BAD.CSV<Enter>", records);
  EXPECT_NE(f.hp.row_text(1).find("R o w s"), std::string::npos);
  EXPECT_EQ(f.hp.trimmed_row(3), "1 row of 2 does not fit:");
  EXPECT_EQ(f.hp.trimmed_row(4),
            "line 3, column 2 (SINCE): not a date (YYYY-MM-DD or MM/DD/YYYY): 2024-02-30");
  EXPECT_EQ(f.count(), before + 2) << "appended before the question";
  f.run("AC:\\DATA\\BAD.CSV<Enter>N", records);
  EXPECT_EQ(f.count(), before + 2);
  // Only the row that fits goes in: 2 records from the first file and 1 from this one make before
  // + 3.
  f.run("AC:\\DATA\\BAD.CSV<Enter>Y", records);
  EXPECT_EQ(f.hp.trimmed_row(6), "1 record appended from C:\\DATA\\BAD.CSV");
  EXPECT_EQ(f.count(), before + 3);
}

}  // namespace
}  // namespace kv
