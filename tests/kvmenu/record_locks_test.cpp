// The record screens beside another session: a record it is changing is refused on row 24, a
// memo file that went missing is begun again past the blocks in use, and a data file shorter
// than its count opens for viewing.
#include <gtest/gtest.h>

#include "common/screen_kit.hpp"
#include "dbservice/dbf_file.hpp"
#include "dbservice/dbservice_test_support.hpp"
#include "dbservice/dbt_file.hpp"
#include "dbservice/dbt_format.hpp"
#include "expr/function_table.hpp"
#include "kvmenu/open_database.hpp"
#include "kvmenu/records.hpp"
#include "support/headless_platform.hpp"

namespace kv {
namespace {

// C:\DATA\PEOPLE: NAME C 12, NOTE M 10; record i is "NAMEi", record 1 with the memo
// "memo of one".
struct Fixture {
  test::HeadlessPlatform hp;
  std::filesystem::path dbf = hp.drive_dir('C') / "DATA" / "PEOPLE.DBF";
  std::filesystem::path dbt = hp.drive_dir('C') / "DATA" / "PEOPLE.DBT";

  Fixture() {
    db::DbfTable::create(dbf, {{"NAME", 'C', 12, 0}, {"NOTE", 'M', 10, 0}}, {1990, 1, 1});
    db::MemoFile::create(dbt);
    auto memo = db::MemoFile::open(dbt, true);
    auto t = db::DbfTable::open(dbf, db::DbfTable::Access::read_append);
    for (int i = 1; i <= 3; ++i) {
      std::string name = "NAME" + std::to_string(i);
      name.resize(12, ' ');
      t.append(name + (i == 1 ? memo.append_reference("memo of one") : std::string(10, ' ')));
    }
    t.close();
    memo.close();
    open_database(hp.platform(), dbf.string());
    apply_expression_defaults(hp.shared());
  }
  bool run(std::string_view script) {
    hp.set_keys(script);
    Module m(hp.platform());
    try {
      records_menu(m);
      return true;
    } catch (const ScriptExhausted&) {
      return false;
    }
  }
  std::string record(std::uint32_t n) {
    auto t = db::DbfTable::open(dbf);
    return std::string(t.read(n));
  }
};

TEST(RecordLocks, ARecordAnotherSessionIsChangingIsRefusedAndStaysAsItWas) {
  Fixture f;
  const std::string before = test_db::read_file(f.dbf);
  auto other = db::DbfTable::open(f.dbf, db::DbfTable::Access::read_append);
  ASSERT_EQ(other.lock_record(1), db::LockResult::held);
  const std::uint8_t notice = role_attribute(f.hp.shared(), Role::notice);
  // Change: the first character typed into a value, Backspace, F9; Browse: Enter on a cell, F9.
  for (const char* keys : {"cZ", "c<BS>", "c<F9>", "b<Enter>", "b<F9>"}) {
    EXPECT_FALSE(f.run(keys)) << keys;
    EXPECT_EQ(f.hp.trimmed_row(24), "This record is in use in another session") << keys;
    EXPECT_TRUE(f.hp.attrs_are(24, 1, 40, notice)) << keys;
    EXPECT_NE(f.hp.row_text(23).find("Record 1 of 3"), std::string::npos) << keys;
    EXPECT_GE(f.hp.count_events("beep"), 1) << keys;
  }
  // The keys typed never reach the value: it stays as stored.
  EXPECT_FALSE(f.run("cZed"));
  EXPECT_EQ(f.hp.text(2, 14, 6), "NAME1_");
  EXPECT_FALSE(f.run("cZed<Enter>"));
  EXPECT_EQ(f.hp.text(2, 14, 6), "NAME1 ");
  EXPECT_TRUE(f.run("cZed<Enter><F10><Esc>"));
  EXPECT_EQ(test_db::read_file(f.dbf), before);
  // Another record is free, and once the other session lets go so is this one.
  EXPECT_TRUE(f.run("c<PgDn>Two<Enter><F10><Esc>"));
  EXPECT_EQ(f.record(2).substr(1, 12), "Two         ");
  other.unlock_record(1);
  EXPECT_TRUE(f.run("cOne<Enter><F10><Esc>"));
  EXPECT_EQ(f.record(1).substr(1, 12), "One         ");
  // kvmenu has let its locks go.
  EXPECT_EQ(other.lock_record(1), db::LockResult::held);
  EXPECT_EQ(other.lock_record(2), db::LockResult::held);
}

TEST(RecordLocks, AMemoFileThatWentMissingStartsPastTheBlocksInUse) {
  Fixture f;
  std::filesystem::remove(f.dbt);
  // A memo stored in record 2, then record 1 (which pointed at block 1) looked at.
  EXPECT_TRUE(f.run("c<PgDn><Tab><Enter>memo of two<F10><F10><Esc>"));
  auto memo = db::MemoFile::open(f.dbt);
  const std::string r1 = f.record(1), r2 = f.record(2);
  EXPECT_EQ(dbt::parse_reference(r1.substr(13, 10)), 1u);
  EXPECT_EQ(dbt::parse_reference(r2.substr(13, 10)), 2u);
  EXPECT_EQ(memo.read_reference(r2.substr(13, 10)), "memo of two");
  EXPECT_EQ(memo.read_reference(r1.substr(13, 10)), "") << "never record 2's memo";
  EXPECT_FALSE(f.run("v"));
  EXPECT_EQ(f.hp.trimmed_row(3), "NOTE       :");
}

TEST(RecordLocks, AMemoFileRemovedWhileOpenIsBegunAgainToo) {
  Fixture f;
  RecordStore store = RecordStore::open(f.hp.platform());
  const std::string first = store.store_memo("stored while there");
  EXPECT_EQ(dbt::parse_reference(first), 2u);
  std::filesystem::remove(f.dbt);  // record 1 still points at block 1
  const std::string second = store.store_memo("stored after it went");
  store.close();
  EXPECT_EQ(dbt::parse_reference(second), 2u) << "past block 1, the only block a record names";
  auto memo = db::MemoFile::open(f.dbt);
  EXPECT_EQ(memo.read_reference(second), "stored after it went");
  EXPECT_EQ(memo.read(1), "");
}

TEST(RecordLocks, AShortDataFileOpensForViewingWhatItHolds) {
  Fixture f;
  std::string bytes = test_db::read_file(f.dbf);
  bytes.resize(bytes.size() - 23);  // the third record and the end byte
  test_db::write_file(f.dbf, bytes);
  ASSERT_NO_THROW(open_database(f.hp.platform(), f.dbf.string()));
  EXPECT_EQ(f.hp.shared().record_count_32, 2);
  EXPECT_FALSE(f.run("c"));
  EXPECT_EQ(f.hp.trimmed_row(6), "The data file holds 2 of the 3 records its header counts.");
  EXPECT_FALSE(f.run("c<Enter><PgDn>"));
  EXPECT_NE(f.hp.row_text(23).find("Record 2 of 2"), std::string::npos);
  EXPECT_NE(f.hp.row_text(23).find(" View "), std::string::npos);
  EXPECT_EQ(test_db::read_file(f.dbf), bytes);
}

}  // namespace
}  // namespace kv
