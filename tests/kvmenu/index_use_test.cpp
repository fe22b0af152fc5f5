// kvmenu with index files: changes, appends, deletes and recalls keep every open index true; a
// warning when indexes lie beside the database and none is open; a damaged one left closed;
// a full disk stops a change before the record is touched.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <fstream>

#include "dbservice/dbf_file.hpp"
#include "dbservice/dbservice_test_support.hpp"
#include "eval/index_key.hpp"
#include "expr/function_table.hpp"
#include "kvmenu/index_table.hpp"
#include "kvmenu/last_database.hpp"
#include "kvmenu/records.hpp"
#include "support/headless_platform.hpp"

namespace kv {
namespace {

// C:\DATA\PEOPLE: NAME C12, AGE N3; record i is "P<(7*i)%10>", age 10 * i.
struct IndexFixture {
  test::HeadlessPlatform hp;
  std::filesystem::path dir = hp.drive_dir('C') / "DATA";
  std::filesystem::path dbf = dir / "PEOPLE.DBF";

  explicit IndexFixture(int records = 12) {
    std::filesystem::create_directories(dir);
    db::DbfTable::create(dbf, {{"NAME", 'C', 12, 0}, {"AGE", 'N', 3, 0}}, {1990, 1, 1});
    auto t = db::DbfTable::open(dbf, db::DbfTable::Access::read_append);
    for (int i = 1; i <= records; ++i) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%-12s%3d", ("P" + std::to_string((7 * i) % 10)).c_str(),
                    10 * i);
      t.append(buf);
    }
    t.close();
    SharedBlock& s = hp.shared();
    s.db_drive = "C:";
    s.db_path = "\\DATA\\";
    s.db_name = "PEOPLE";
    s.field_name[1] = "NAME";
    s.field_type[1] = 'C';
    s.field_length[1] = 12;
    s.field_name[2] = "AGE";
    s.field_type[2] = 'N';
    s.field_length[2] = 3;
    s.field_count = 2;
    s.record_count = static_cast<std::int16_t>(records);
    s.record_count_32 = records;
    apply_expression_defaults(s);
  }
  void build(const char* name, const char* key) {
    auto t = db::DbfTable::open(dbf);
    SharedBlock s = shared_for_fields(t.fields());
    build_index(dir / name, t, s, compile_index_key(s, key), false);
  }
  std::string check(const char* name) {
    auto t = db::DbfTable::open(dbf);
    SharedBlock s = shared_for_fields(t.fields());
    OpenIndex i = open_index(dir / name, s, false);
    return check_index(i, t, s);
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
};

TEST(IndexUse, EveryChangeAppendDeleteAndRecallKeepsTheOpenIndexesTrue) {
  IndexFixture f;
  f.build("NAME.NDX", "NAME");
  f.build("AGE.NDX", "AGE");
  EXPECT_TRUE(choose_indexes(f.hp.platform(), {"name", "Age.ndx"}).empty());
  EXPECT_EQ(index_table(f.hp.shared()), (std::vector<std::string>{"NAME.NDX", "AGE.NDX"}));
  // Change record 1's name and age (in key order it is the master's first record then).
  EXPECT_TRUE(f.run("cAAA<Enter>999<F10><Esc><Esc>"));
  EXPECT_EQ(f.check("NAME.NDX"), "");
  EXPECT_EQ(f.check("AGE.NDX"), "");
  EXPECT_TRUE(f.run("eNew<Enter>5<F10><Esc><Esc>"));
  EXPECT_EQ(db::DbfTable::open(f.dbf).record_count(), 13u);
  EXPECT_EQ(f.check("NAME.NDX"), "");
  EXPECT_EQ(f.check("AGE.NDX"), "");
  // Deleted records stay in the index, with their keys.
  EXPECT_TRUE(f.run("c<F9><F10><Esc>"));
  EXPECT_EQ(f.check("NAME.NDX"), "");
  EXPECT_TRUE(f.run("c<F9><PgDn><Esc><Esc>"));
  EXPECT_EQ(f.check("NAME.NDX"), "");
  EXPECT_EQ(f.check("AGE.NDX"), "");
  // Records appended from a CSV file join the open indexes too.
  std::ofstream(f.dir / "IN.CSV", std::ios::binary) << "name,age\nZed,7\nAbe,300\n";
  EXPECT_TRUE(f.run("aC:\\DATA\\IN.CSV<Enter><Enter><Esc>"));
  EXPECT_EQ(db::DbfTable::open(f.dbf).record_count(), 15u);
  EXPECT_EQ(f.check("NAME.NDX"), "");
  EXPECT_EQ(f.check("AGE.NDX"), "");
}

TEST(IndexUse, IndexesBesideTheDatabaseAndNoneOpenGiveOneWarning) {
  IndexFixture f;
  f.build("NAME.NDX", "NAME");
  EXPECT_FALSE(f.run("cX<PgDn>"));
  EXPECT_EQ(f.hp.trimmed_row(24),
            "No index is open: the index files beside the database do not follow changes");
  EXPECT_NE(f.check("NAME.NDX"), "");
  // Once a visit of the record screens.
  RecordStore store = RecordStore::open(f.hp.platform());
  EXPECT_EQ(store.take_index_warning(), "");
  store.write(2, store.read(3));
  EXPECT_NE(store.take_index_warning(), "");
  store.write(3, store.read(4));
  EXPECT_EQ(store.take_index_warning(), "");
  store.close();
}

TEST(IndexUse, ADamagedIndexIsNamedAndLeftClosed) {
  IndexFixture f;
  f.build("NAME.NDX", "NAME");
  f.build("AGE.NDX", "AGE");
  test_db::write_file(f.dir / "BAD.NDX", "garbage");
  auto problems = choose_indexes(f.hp.platform(), {"BAD", "NAME", "NONE"});
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_NE(problems[0].find("BAD.NDX"), std::string::npos) << problems[0];
  EXPECT_NE(problems[1].find("NONE"), std::string::npos) << problems[1];
  EXPECT_EQ(index_table(f.hp.shared()), std::vector<std::string>{"NAME.NDX"});
  // Damaged after it was chosen: the Records menu says so, and the rest still works.
  set_index_table(f.hp.shared(), {"AGE.NDX", "NAME.NDX"});
  std::filesystem::resize_file(f.dir / "AGE.NDX", 700);
  EXPECT_FALSE(f.run("c"));
  EXPECT_NE(f.hp.trimmed_row(6).find("AGE.NDX"), std::string::npos) << f.hp.trimmed_row(6);
  EXPECT_TRUE(f.run("c<Enter>cZ<F10><Esc><Esc>"));
  EXPECT_EQ(f.check("NAME.NDX"), "");
}

TEST(IndexUse, AFullDiskStopsAChangeBeforeTheRecordIsTouched) {
  IndexFixture f(200);
  f.build("NAME.NDX", "NAME");
  set_index_table(f.hp.shared(), {"NAME.NDX"});
  const std::string before = test_db::read_file(f.dbf);
  const auto ndx_size = std::filesystem::file_size(f.dir / "NAME.NDX");
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = std::max<std::uint64_t>(before.size(), ndx_size);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool returned = f.run("cAAAA<F10>");
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(returned);
  EXPECT_EQ(f.hp.trimmed_row(24), "Disk Full");
  EXPECT_EQ(test_db::read_file(f.dbf).substr(4), before.substr(4));
  EXPECT_EQ(f.check("NAME.NDX"), "");
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// Names in key order: P0 (record 10), P1 (3), P2 (6), P3 (9), P4 (2, 12), P5 (5), P6 (8),
// P7 (1, 11), P8 (4), P9 (7).
TEST(IndexUse, WithAMasterIndexViewChangeAndBrowseMoveInKeyOrder) {
  IndexFixture f;
  f.build("NAME.NDX", "NAME");
  f.build("AGE.NDX", "AGE");
  set_index_table(f.hp.shared(), {"NAME.NDX", "AGE.NDX"});
  struct Case {
    const char* keys;
    const char* name;  // row 2 shows the record's NAME
    const char* status;
  };
  for (const Case& c :
       std::vector<Case>{{"v", "P0", " Record 10 of 12 "},
                         {"v<PgDn>", "P1", " Record 3 of 12 "},
                         {"v<PgDn><PgDn><PgDn><PgDn><PgDn>", "P4", " Record 12 of 12 "},
                         {"v<C-PgDn>", "P9", " Record 7 of 12 "},
                         {"v<C-PgDn><PgUp>", "P8", " Record 4 of 12 "},
                         {"v<C-PgDn><C-PgUp>", "P0", " Record 10 of 12 "},
                         {"v<F4>P7<Enter>", "P7", " Record 1 of 12 "},
                         {"v<F4>p<Enter>", "P0", " Record 10 of 12 "},
                         {"v<F5>5<Enter><PgDn>", "P6", " Record 8 of 12 "}}) {
    SCOPED_TRACE(c.keys);
    EXPECT_FALSE(f.run(c.keys));
    EXPECT_EQ(f.hp.trimmed_row(2), std::string("NAME       : ") + c.name);
    EXPECT_NE(f.hp.row_text(23).find(c.status), std::string::npos) << f.hp.row_text(23);
  }
  EXPECT_FALSE(f.run("v<F4>Q<Enter>"));
  EXPECT_EQ(f.hp.trimmed_row(24), "No find");
  EXPECT_NE(f.hp.row_text(23).find(" Record 10 of 12 "), std::string::npos);
  EXPECT_NE(f.hp.row_text(25).find("Seek"), std::string::npos) << f.hp.row_text(25);
  // A changed key moves its record: the next one follows the new key.
  EXPECT_FALSE(f.run("cP65<PgDn>"));
  EXPECT_NE(f.hp.row_text(23).find(" Record 1 of 12 "), std::string::npos) << f.hp.row_text(23);
  EXPECT_EQ(f.check("NAME.NDX"), "");
  // Browse: the rows in key order, and the page follows the keys.
  EXPECT_FALSE(f.run("b"));
  EXPECT_EQ(f.hp.row_text(3).substr(2, 3), "P1 ");
  EXPECT_EQ(f.hp.row_text(4).substr(2, 3), "P2 ");
  EXPECT_EQ(f.hp.row_text(10).substr(2, 3), "P65");
  EXPECT_FALSE(f.run("b<Down><Down>"));
  EXPECT_NE(f.hp.row_text(23).find(" Record 9 of 12 "), std::string::npos) << f.hp.row_text(23);
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

TEST(IndexUse, TheIndexesScreenOpensMakesMasterCreatesAndRebuilds) {
  IndexFixture f;
  f.build("NAME.NDX", "NAME");
  f.build("AGE.NDX", "AGE");
  EXPECT_FALSE(f.run("i"));
  EXPECT_EQ(f.hp.trimmed_row(4), "  AGE.NDX               AGE");
  EXPECT_EQ(f.hp.trimmed_row(5), "  NAME.NDX              NAME");
  EXPECT_FALSE(f.run("i<Down><Enter>"));
  EXPECT_EQ(index_table(f.hp.shared()), std::vector<std::string>{"NAME.NDX"});
  EXPECT_EQ(f.hp.trimmed_row(5), "  NAME.NDX      master  NAME");
  EXPECT_FALSE(f.run("i<Enter><F2>"));
  EXPECT_EQ(index_table(f.hp.shared()), (std::vector<std::string>{"AGE.NDX", "NAME.NDX"}));
  EXPECT_FALSE(f.run("i<F3>twice<Enter>AGE*2<Enter>"));
  EXPECT_EQ(f.hp.trimmed_row(24), "TWICE.NDX created on AGE*2: open");
  EXPECT_EQ(index_table(f.hp.shared()),
            (std::vector<std::string>{"AGE.NDX", "NAME.NDX", "TWICE.NDX"}));
  EXPECT_EQ(f.check("TWICE.NDX"), "");
  EXPECT_FALSE(f.run("i<F3>bad<Enter>AGE+<Enter>"));
  EXPECT_NE(f.hp.trimmed_row(24).find("\"AGE+\""), std::string::npos) << f.hp.trimmed_row(24);
  EXPECT_FALSE(std::filesystem::exists(f.dir / "BAD.NDX"));
  // A record changed while NAME.NDX was closed; F4 on it rebuilds it.
  set_index_table(f.hp.shared(), {});
  EXPECT_TRUE(f.run("cZZ<F10><Esc><Esc>"));
  EXPECT_NE(f.check("NAME.NDX"), "");
  EXPECT_FALSE(f.run("i<Down><F4>"));
  EXPECT_EQ(f.hp.trimmed_row(24), "NAME.NDX rebuilt");
  EXPECT_EQ(f.check("NAME.NDX"), "");
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

TEST(IndexUse, AfterAReconfigurationTheOpenIndexesAreRebuiltOrNamedAndLeftClosed) {
  IndexFixture f;
  f.build("NAME.NDX", "NAME");
  f.build("AGE.NDX", "AGE");
  Platform& p = f.hp.platform();
  if (p.shared_file.empty()) p.shared_file = (f.dir / "kvshared.json").string();
  // A builder that changes nothing leaves the table alone.
  set_index_table(p.shared, {"NAME.NDX", "AGE.NDX"});
  note_indexes_for_builder(p);
  EXPECT_TRUE(reopen_after_builder(p).empty());
  EXPECT_EQ(index_table(p.shared), (std::vector<std::string>{"NAME.NDX", "AGE.NDX"}));

  // Reconfigured: AGE is gone, NAME is longer and its records are in another order.
  note_indexes_for_builder(p);
  db::DbfTable::create(f.dbf, {{"NAME", 'C', 20, 0}}, {1990, 1, 1});
  {
    auto t = db::DbfTable::open(f.dbf, db::DbfTable::Access::read_append);
    for (const char* n : {"Zed", "Amy", "Kim"}) t.append(n);
    t.close();
  }
  p.shared.index_count = 0;  // as the builder leaves it
  p.shared.field_count = 1;
  p.shared.field_length[1] = 20;
  const auto problems = reopen_after_builder(p);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("AGE.NDX"), std::string::npos) << problems[0];
  EXPECT_NE(problems[0].find("stays closed"), std::string::npos) << problems[0];
  EXPECT_EQ(index_table(p.shared), std::vector<std::string>{"NAME.NDX"});
  EXPECT_EQ(f.check("NAME.NDX"), "");
  EXPECT_EQ(db::NdxFile::open(f.dir / "NAME.NDX", false).header().key_length, 20);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(p.shared_file).parent_path() /
                                       "reopen-indexes"));
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

TEST(IndexUse, TheOpenIndexesAreRememberedWithTheLastDatabase) {
  IndexFixture f;
  f.build("NAME.NDX", "NAME");
  const std::string last = (f.dir / "last-database").string();
  remember_last_database(last, f.dbf.string(), {"NAME.NDX", "GONE.NDX"});
  SharedBlock& s = f.hp.shared();
  set_index_table(s, {});
  s.db_name.clear();
  const std::string line = open_last_database(f.hp.platform(), last);
  EXPECT_EQ(s.db_name, "PEOPLE");
  EXPECT_EQ(index_table(s), std::vector<std::string>{"NAME.NDX"});
  EXPECT_NE(line.find("GONE"), std::string::npos) << line;
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

TEST(IndexUse, TwoSessionsChangingOneIndexKeepItTrue) {
  IndexFixture f(40);
  f.build("NAME.NDX", "NAME");
  set_index_table(f.hp.shared(), {"NAME.NDX"});
  // Two sessions, each with its own opens of the files, taking turns: each reads the index
  // again under its lock, so neither writes pages over the other's.
  RecordStore a = RecordStore::open(f.hp.platform());
  RecordStore b = RecordStore::open(f.hp.platform());
  for (int i = 0; i < 60; ++i) {
    RecordStore& s = i % 2 ? b : a;
    char buf[32];
    std::snprintf(buf, sizeof buf, " %-12s%3d", ("K" + std::to_string((i * 37) % 100)).c_str(), i);
    if (i % 3 == 0) {
      s.append(buf);
    } else {
      const std::uint32_t n = static_cast<std::uint32_t>(1 + (i * 7) % 40);
      ASSERT_TRUE(s.lock(n));
      s.write(n, buf);
      s.unlock(n);
    }
  }
  a.close();
  b.close();
  EXPECT_EQ(db::DbfTable::open(f.dbf).record_count(), 60u);
  EXPECT_EQ(f.check("NAME.NDX"), "");
}

TEST(IndexUse, AnIndexThatFailsAfterTheRecordIsWrittenIsClosedAndNamedForRebuilding) {
  IndexFixture f(200);
  f.build("NAME.NDX", "NAME");
  set_index_table(f.hp.shared(), {"NAME.NDX"});
  RecordStore store = RecordStore::open(f.hp.platform());
  ASSERT_NE(store.indexes(), nullptr);
  std::filesystem::resize_file(f.dir / "NAME.NDX", 1024);  // its leaves gone under it
  std::string rec = store.read(150);
  rec.replace(1, 3, "ZZZ");
  EXPECT_THROW(store.write(150, rec), StoreError);
  EXPECT_EQ(store.read(150), rec);  // the record is written
  EXPECT_NE(store.take_index_warning().find("rebuild them"), std::string::npos);
  EXPECT_EQ(store.indexes(), nullptr);
  EXPECT_TRUE(index_table(f.hp.shared()).empty());
  store.close();
}

}  // namespace
}  // namespace kv
