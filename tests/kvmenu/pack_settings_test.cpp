// Pack and Settings in the Records menu driven by key scripts: the bytes Pack leaves, its
// questions and refusals, the main menu's count, and the settings kept and applied.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>

#include "common/screen_kit.hpp"
#include "dbservice/dbf_file.hpp"
#include "dbservice/dbservice_test_support.hpp"
#include "dbservice/dbt_file.hpp"
#include "expr/function_table.hpp"
#include "kvmenu/main_menu.hpp"
#include "kvmenu/open_database.hpp"
#include "kvmenu/pack_records.hpp"
#include "kvmenu/record_settings.hpp"
#include "kvmenu/records.hpp"
#include "support/headless_platform.hpp"

namespace kv {
namespace {

namespace fs = std::filesystem;

// C:\DATA\CUSTOMER: NAME C10, NOTE M; record i is "NAMEi", records 2 and 4 deleted, records
// 3 and 4 with a memo each.
struct PackFixture {
  test::HeadlessPlatform hp;
  fs::path dbf = hp.drive_dir('C') / "DATA" / "CUSTOMER.DBF";
  fs::path dbt = hp.drive_dir('C') / "DATA" / "CUSTOMER.DBT";

  explicit PackFixture(int records = 5, std::vector<int> deleted = {2, 4}) {
    db::DbfTable::create(dbf, {{"NAME", 'C', 10, 0}, {"NOTE", 'M', 10, 0}}, {1989, 12, 31});
    db::MemoFile::create(dbt);
    auto memo = db::MemoFile::open(dbt, true);
    auto t = db::DbfTable::open(dbf, db::DbfTable::Access::read_append);
    for (int i = 1; i <= records; ++i) {
      std::string rec = "NAME" + std::to_string(i);
      rec.resize(10, ' ');
      rec += i == 3 || i == 4 ? memo.append_reference("memo of " + std::to_string(i) + "\r\nline 2")
                              : std::string(10, ' ');
      t.append(rec, std::find(deleted.begin(), deleted.end(), i) != deleted.end());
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
  std::string bytes() const { return test_db::read_file(dbf); }
  std::string record(std::uint32_t n) { return std::string(db::DbfTable::open(dbf).read(n)); }
  std::uint32_t count() { return db::DbfTable::open(dbf).record_count(); }
};

// The file a Pack of `old` keeps: its header dated 1990-02-01 with the count of the records
// kept, the same descriptors, the records not deleted in their order, the end byte.
std::string packed(const std::string& old) {
  const auto u16 = [&](std::size_t at) {
    return static_cast<std::size_t>(static_cast<unsigned char>(old[at]) |
                                    static_cast<unsigned char>(old[at + 1]) << 8);
  };
  const std::size_t header = u16(8), length = u16(10);
  std::string out = old.substr(0, header);
  std::uint32_t kept = 0;
  for (std::size_t at = header; at + length <= old.size(); at += length)
    if (old[at] != '*') {
      out += old.substr(at, length);
      ++kept;
    }
  out += '\x1A';
  out[1] = 90;
  out[2] = 2;
  out[3] = 1;
  for (int i = 0; i < 4; ++i)
    out[4 + static_cast<std::size_t>(i)] = static_cast<char>(kept >> (8 * i));
  return out;
}

TEST(Pack, RemovesTheDeletedRecordsAndKeepsEveryOtherByte) {
  PackFixture f;
  const std::string old = f.bytes(), old_memo = test_db::read_file(f.dbt);
  ::chmod(f.dbf.c_str(), 0640);
  EXPECT_FALSE(f.run("p"));
  EXPECT_EQ(f.hp.trimmed_row(24), "Remove the 2 deleted records for good? (Y/N)");
  EXPECT_TRUE(f.run("py<Enter><Esc>"));
  EXPECT_EQ(f.bytes(), packed(old));
  EXPECT_EQ(f.count(), 3u);
  EXPECT_EQ(f.record(2).substr(0, 6), " NAME3");
  // The memo file is the one the kept records pointed into, and they still do.
  EXPECT_EQ(test_db::read_file(f.dbt), old_memo);
  EXPECT_EQ(db::MemoFile::open(f.dbt, false).read_reference(f.record(2).substr(11, 10)),
            "memo of 3\r\nline 2");
  struct stat st {};
  ASSERT_EQ(::stat(f.dbf.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_FALSE(fs::exists(pack_temporary(f.dbf)));
  EXPECT_EQ(f.hp.shared().record_count_32, 3);

  if (!test_db::have_python_module("dbfread")) GTEST_SKIP() << "no python3-dbfread";
  const fs::path script = f.hp.drive_dir('C') / "dump.py";
  test_db::write_file(script, test_db::dbfread_dump_script);
  int status = 0;
  const std::string dump =
      test_db::run("/usr/bin/python3 " + script.string() + " " + f.dbf.string(), status);
  ASSERT_EQ(status, 0) << dump;
  const auto hex = [](const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
      const char* d = "0123456789abcdef";
      out += d[c >> 4];
      out += d[c & 15];
    }
    return out;
  };
  EXPECT_EQ(dump, "F|NAME:C:10:0|NOTE:M:10:0\nN|3\nL|" + hex("NAME1") + "|\nL|" + hex("NAME3") +
                      "|" + hex("memo of 3\r\nline 2") + "\nL|" + hex("NAME5") + "|\n");
}

TEST(Pack, AsksFirstAndSaysWhenThereIsNothingToRemove) {
  PackFixture f;
  const std::string old = f.bytes();
  EXPECT_FALSE(f.run("pn"));
  EXPECT_EQ(f.hp.trimmed_row(1).find("R e c o r d s") != std::string::npos, true);
  EXPECT_TRUE(f.run("p<Esc><Esc>"));
  EXPECT_FALSE(f.run("px"));
  EXPECT_EQ(f.hp.count_events("beep"), 1);
  EXPECT_EQ(f.bytes(), old);

  PackFixture none(3, {});
  const std::string clean = none.bytes();
  EXPECT_FALSE(none.run("p"));
  EXPECT_NE(none.hp.dump().find("There are no deleted records in CUSTOMER: nothing to remove."),
            std::string::npos);
  EXPECT_EQ(none.bytes(), clean);
  // A file of another dialect is never written.
  PackFixture fox(1, {});
  const fs::path dialects = fs::path(KV_SOURCE_DIR) / "tests/fixtures/dialects";
  fs::copy_file(dialects / "foxpro.dbf", fox.dbf.parent_path() / "FOX.DBF");
  fs::copy_file(dialects / "foxpro.fpt", fox.dbf.parent_path() / "FOX.FPT");
  const std::string fox_bytes = test_db::read_file(fox.dbf.parent_path() / "FOX.DBF");
  open_database(fox.hp.platform(), (fox.dbf.parent_path() / "FOX.DBF").string());
  EXPECT_FALSE(fox.run("p"));
  EXPECT_NE(fox.hp.dump().find("FOX is a data file of another dBASE dialect"), std::string::npos)
      << fox.hp.dump();
  EXPECT_EQ(test_db::read_file(fox.dbf.parent_path() / "FOX.DBF"), fox_bytes);
  // Every record deleted: the file keeps its header and no record.
  PackFixture all(2, {1, 2});
  const std::string both = all.bytes();
  EXPECT_TRUE(all.run("py<Enter><Esc>"));
  EXPECT_EQ(all.count(), 0u);
  EXPECT_EQ(all.bytes(), packed(both));
}

TEST(Pack, AFailureLeavesTheOldFileWholeAndNoTemporary) {
  PackFixture f(200, {1, 7, 100});
  const std::string old = f.bytes();
  // A stale temporary of a Pack cut off before is no obstacle.
  test_db::write_file(pack_temporary(f.dbf), "left over");
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = limit;
  small.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool returned = f.run("py");
  ::setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(returned);
  EXPECT_NE(f.hp.dump().find("The records could not be packed: Disk Full"), std::string::npos)
      << f.hp.dump();
  EXPECT_NE(f.hp.dump().find("The database is as it was."), std::string::npos);
  EXPECT_EQ(f.bytes(), old);
  EXPECT_FALSE(fs::exists(pack_temporary(f.dbf)));
}

TEST(Pack, IsRefusedWhileAnotherSessionHasTheDatabaseOpen) {
  PackFixture f;
  const std::string old = f.bytes();
  {
    // Another session: its own open of the data file, as kvmenu or kvprint holds it.
    db::DbfTable other = db::DbfTable::open(f.dbf);
    EXPECT_FALSE(f.run("py"));
    EXPECT_NE(f.hp.dump().find("This database is in use in another session"), std::string::npos)
        << f.hp.dump();
    EXPECT_EQ(f.hp.dump().find("Remove the"), std::string::npos) << "refused before the question";
    try {
      pack_data_file(f.dbf, Date{1990, 2, 1});
      ADD_FAILURE() << "packed under another session";
    } catch (const db::DbError& e) {
      EXPECT_EQ(e.detail, db::detail::in_use);
    }
    EXPECT_EQ(f.bytes(), old);
  }
  EXPECT_TRUE(f.run("py<Enter><Esc>"));  // closed there: packed now
  EXPECT_NE(f.bytes(), old);
}

TEST(Pack, ADataFileThatCannotBeWrittenIsNotPacked) {
  PackFixture f;
  const std::string old = f.bytes();
  ::chmod(f.dbf.c_str(), 0444);
  if (::access(f.dbf.c_str(), W_OK) == 0) GTEST_SKIP() << "running as root";
  EXPECT_FALSE(f.run("py"));
  EXPECT_NE(f.hp.dump().find("The records could not be packed: "), std::string::npos)
      << f.hp.dump();
  EXPECT_EQ(f.bytes(), old);
}

TEST(Pack, TheMainMenuCountFollowsEnterAndPack) {
  PackFixture f;
  const auto line = [&] { return f.hp.trimmed_row(3); };
  f.hp.set_keys(
      "we"
      "NEW<F10><Esc>");
  {
    Module m(f.hp.platform());
    EXPECT_THROW(main_menu(m, ""), ScriptExhausted);
  }
  EXPECT_NE(line().find("Records: 6"), std::string::npos) << line();
  f.hp.set_keys("wpy<Enter><Esc>");
  {
    Module m(f.hp.platform());
    EXPECT_THROW(main_menu(m, ""), ScriptExhausted);
  }
  EXPECT_NE(line().find("Records: 4"), std::string::npos) << line();
  EXPECT_EQ(load_shared_block(f.hp.platform().shared_file).record_count_32, 4);
}

TEST(RecordSettings, KeptPerDatabaseWithF10AndGivenUpWithEsc) {
  PackFixture f;
  EXPECT_FALSE(f.run("s"));
  EXPECT_NE(f.hp.row_text(1).find(" R e c o r d   S e t t i n g s "), std::string::npos);
  EXPECT_EQ(f.hp.trimmed_row(4), "Hide deleted records                        [Y/N]  : N");
  EXPECT_EQ(f.hp.trimmed_row(5), "Carry values into new records               [Y/N]  : N");
  EXPECT_TRUE(f.hp.attrs_are(4, 1, 20, role_attribute(f.hp.shared(), Role::selection_bar)));
  EXPECT_EQ(f.hp.trimmed_row(24).rfind("Specify if View, Change, Browse and Find", 0), 0u);
  // Refused entry, then y and y; Esc gives them up.
  EXPECT_TRUE(f.run("sx<Enter>y<Enter>y<Esc><Esc>"));
  EXPECT_GE(f.hp.count_events("beep"), 1);
  EXPECT_FALSE(load_record_settings(f.hp.platform()).hide_deleted);
  EXPECT_TRUE(f.run("sy<Enter>y<F10><Esc>"));
  RecordSettings s = load_record_settings(f.hp.platform());
  EXPECT_TRUE(s.hide_deleted);
  EXPECT_TRUE(s.carry_values);
  EXPECT_FALSE(f.run("s"));
  EXPECT_EQ(f.hp.text(4, 54, 1), "Y");
  // Enter keeps a value; another database has its own (the defaults).
  EXPECT_TRUE(f.run("s<Enter>n<F10><Esc>"));
  s = load_record_settings(f.hp.platform());
  EXPECT_TRUE(s.hide_deleted);
  EXPECT_FALSE(s.carry_values);
  fs::copy_file(f.dbf, f.dbf.parent_path() / "OTHER.DBF");
  fs::copy_file(f.dbt, f.dbf.parent_path() / "OTHER.DBT");
  const SharedBlock customer = f.hp.shared();
  open_database(f.hp.platform(), (f.dbf.parent_path() / "OTHER.DBF").string());
  EXPECT_FALSE(load_record_settings(f.hp.platform()).hide_deleted);
  f.hp.shared() = customer;
  EXPECT_TRUE(load_record_settings(f.hp.platform()).hide_deleted);
}

TEST(RecordSettings, HiddenDeletedRecordsArePassedOver) {
  PackFixture f(6, {1, 2, 4, 6});
  RecordSettings s;
  s.hide_deleted = true;
  ASSERT_TRUE(save_record_settings(f.hp.platform(), s));
  struct Case {
    std::string keys;
    std::string record;  // " Record n of 6 "
  } cases[] = {
      {"v", " Record 3 of 6 "},              // the first shown
      {"v<PgDn>", " Record 5 of 6 "},        // 4 passed over
      {"v<PgDn><PgDn>", " Record 5 of 6 "},  // 6 is deleted: the last shown
      {"v<C-PgDn><PgUp>", " Record 3 of 6 "},
      {"v<C-PgDn><C-PgUp>", " Record 3 of 6 "},
      {"c<PgDn>", " Record 5 of 6 "},
      {"v<F6>.T.<Enter>", " Record 5 of 6 "},  // Find passes over 4
      {"v<F4>name4<Enter>", " Record 3 of 6 "},  // and so does the text search
      {"v<F4>name<Enter>", " Record 5 of 6 "},
      {"v<F5>4<Enter>", " Record 4 of 6 "},    // a number asked for is shown
      {"b<Down>", " Record 5 of 6 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    EXPECT_FALSE(f.run(c.keys));
    EXPECT_NE(f.hp.row_text(23).find(c.record), std::string::npos) << f.hp.row_text(23);
  }
  EXPECT_FALSE(f.run("v<PgDn><PgDn>"));
  EXPECT_EQ(f.hp.trimmed_row(24), "This is the last record");
  // Browse lists the records not deleted, one a row.
  EXPECT_FALSE(f.run("b"));
  EXPECT_EQ(f.hp.text(3, 3, 5), "NAME3");
  EXPECT_EQ(f.hp.text(4, 3, 5), "NAME5");
  EXPECT_EQ(f.hp.trimmed_row(5), "");
  // A deleted record gone to by its number is on the table while it is the current one.
  EXPECT_FALSE(f.run("b<F5>4<Enter>"));
  EXPECT_EQ(f.hp.text(3, 3, 5), "NAME3");
  EXPECT_EQ(f.hp.text(4, 1, 7), "* NAME4");
  EXPECT_TRUE(f.hp.attrs_are(4, 3, 5, role_attribute(f.hp.shared(), Role::selection_bar)));
  EXPECT_EQ(f.hp.text(5, 3, 5), "NAME5");
  // A page of Browse is 20 records not deleted.
  std::vector<int> even;
  for (int i = 2; i <= 45; i += 2) even.push_back(i);
  PackFixture many(45, even);
  ASSERT_TRUE(save_record_settings(many.hp.platform(), s));
  EXPECT_FALSE(many.run("b"));
  EXPECT_EQ(many.hp.text(22, 3, 6), "NAME39");
  EXPECT_FALSE(many.run("b<PgDn>"));
  EXPECT_EQ(many.hp.text(3, 3, 6), "NAME41");
  EXPECT_EQ(many.hp.text(5, 3, 6), "NAME45");
  EXPECT_NE(many.hp.row_text(23).find(" Record 41 of 45 "), std::string::npos)
      << many.hp.row_text(23);
  EXPECT_FALSE(many.run("b<PgDn><Up>"));
  EXPECT_EQ(many.hp.text(3, 3, 6), "NAME39");
  EXPECT_NE(many.hp.row_text(23).find(" Record 39 of 45 "), std::string::npos)
      << many.hp.row_text(23);
  EXPECT_FALSE(many.run("b<PgDn><PgUp>"));
  EXPECT_EQ(many.hp.text(3, 3, 6), "NAME1 ");
  EXPECT_NE(many.hp.row_text(23).find(" Record 1 of 45 "), std::string::npos)
      << many.hp.row_text(23);
  // Shown again when the setting is off.
  s.hide_deleted = false;
  ASSERT_TRUE(save_record_settings(f.hp.platform(), s));
  EXPECT_FALSE(f.run("v"));
  EXPECT_NE(f.hp.row_text(23).find(" Record 1 of 6 "), std::string::npos);

  PackFixture all(2, {1, 2});
  s.hide_deleted = true;
  ASSERT_TRUE(save_record_settings(all.hp.platform(), s));
  EXPECT_FALSE(all.run("v"));
  EXPECT_NE(
      all.hp.dump().find("Every record of CUSTOMER is deleted, and deleted records are hidden."),
      std::string::npos)
      << all.hp.dump();
}

TEST(RecordSettings, CarriedValuesStartEachNewRecord) {
  PackFixture f(2, {});
  RecordSettings s;
  s.carry_values = true;
  ASSERT_TRUE(save_record_settings(f.hp.platform(), s));
  EXPECT_FALSE(f.run("e"));
  EXPECT_EQ(f.hp.trimmed_row(2).rfind("NAME       : NAME2", 0), 0u) << f.hp.trimmed_row(2);
  // A changed one is appended, the next starts from it; one left as it came is not appended.
  EXPECT_TRUE(f.run("eNEW<PgDn><PgDn><Esc><Esc>"));
  EXPECT_EQ(f.count(), 3u);
  EXPECT_EQ(f.record(3), " NEW                 ");
  EXPECT_TRUE(f.run("e<F10><Esc>"));
  EXPECT_EQ(f.count(), 3u);
  // Memo fields start empty: a memo belongs to one record.
  PackFixture memo(3, {});
  ASSERT_TRUE(save_record_settings(memo.hp.platform(), s));
  EXPECT_TRUE(memo.run("eX<F10><Esc>"));
  EXPECT_EQ(memo.record(4), " X                   ");
}

}  // namespace
}  // namespace kv
