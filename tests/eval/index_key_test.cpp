// Index keys: compiled for a database, refused with the expression named; builds and checks
// against the data; an index set following record changes.
#include "eval/index_key.hpp"

#include <gtest/gtest.h>

#include <random>

#include "../dbservice/dbservice_test_support.hpp"
#include "dbservice/db_error.hpp"
#include "dbservice/dbf_file.hpp"

namespace kv {
namespace {

using namespace test_db;
// The fixture files are read in place; tests that write work in a TempDir instead.
const std::filesystem::path fixtures = std::filesystem::path(KV_FIXTURES_DIR) / "dbf";

// The widths add up to 44, or 45 with the deletion byte in front. CITY therefore starts at offset
// 21 of a record as read, which the unique index test below relies on when it replaces the city.
std::vector<dbf::Field> people_fields() {
  return {{"NAME", 'C', 20, 0, 0},
          {"CITY", 'C', 12, 0, 0},
          {"AGE", 'N', 3, 0, 0},
          {"BORN", 'D', 8, 0, 0},
          {"OK", 'L', 1, 0, 0}};
}

// Expected lengths follow from the field widths: UPPER(CITY)+NAME is 12 + 20 = 32, and
// STR(AGE,3)+CITY is 3 + 12 = 15. Numeric and date keys take 8 bytes whatever the width of the
// field.
TEST(IndexKey, CompilesCharacterNumericAndDateKeysAndRefusesOthersByName) {
  SharedBlock s = shared_for_fields(people_fields());
  struct Case {
    const char* expression;
    int type;
    int length;
  };
  for (const Case& c : std::vector<Case>{{"name", 'C', 20},
                                         {"UPPER(CITY)+NAME", 'C', 32},
                                         {"SUBSTR(NAME,1,5)", 'C', 5},
                                         {"STR(AGE,3)+CITY", 'C', 15},
                                         {"AGE", 'N', 8},
                                         {"AGE*2", 'N', 8},
                                         {"BORN", 'D', 8}}) {
    SCOPED_TRACE(c.expression);
    IndexKey k = compile_index_key(s, c.expression);
    EXPECT_EQ(k.value_type, c.type);
    EXPECT_EQ(k.length, c.length);
  }
  // In order: an unknown field, an unfinished expression, a logical value, a text key of 6 * 20 =
  // 120 characters, and a number added to a text.
  for (const char* bad : {"NOSUCH", "NAME+", "OK", "NAME+NAME+NAME+NAME+NAME+NAME", "AGE+NAME"}) {
    SCOPED_TRACE(bad);
    try {
      compile_index_key(s, bad);
      // Reached only when the compile did not throw, so a wrongly accepted expression is reported
      // and the loop goes on.
      ADD_FAILURE() << "compiled";
    } catch (const IndexError& e) {
      EXPECT_NE(e.message.find(std::string("\"") + bad + "\""), std::string::npos) << e.message;
    }
  }
}

// Covers a character key and a numeric key. open_index gets just the file and the table's fields,
// so the key expression has to come from the index itself.
TEST(IndexKey, TheOtherProgramsIndexesCheckCleanAgainstTheirData) {
  for (const char* base : {"ndx-char", "ndx-num"}) {
    SCOPED_TRACE(base);
    auto table = db::DbfTable::open(fixtures / (std::string(base) + ".dbf"));
    SharedBlock s = shared_for_fields(table.fields());
    OpenIndex index = open_index(fixtures / (std::string(base) + ".ndx"), s, false);
    EXPECT_EQ(check_index(index, table, s), "");
  }
}

TEST(IndexKey, AnIndexOfAnotherDatabaseIsRefusedByName) {
  auto table = db::DbfTable::open(fixtures / "people.dbf");
  SharedBlock s = shared_for_fields(table.fields());
  try {
    open_index(fixtures / "ndx-char.ndx", s, false);
    ADD_FAILURE() << "opened";
  } catch (const IndexError& e) {
    // The message must name both the index file and the quoted name that does not fit this
    // database.
    EXPECT_NE(e.message.find("ndx-char.ndx"), std::string::npos) << e.message;
    EXPECT_NE(e.message.find("\"v1\""), std::string::npos) << e.message;
  }
}

// A build needs the database to itself. While a second handle is open it fails at once with
// in_use; when the inner block ends that handle is gone, and the same call on the same table
// succeeds.
TEST(IndexKey, ABuildWaitsForNoOtherSession) {
  TempDir dir;
  auto dbf = dir / "P.DBF";
  db::DbfTable::create(dbf, people_fields(), Date{2024, 1, 2});
  auto table = db::DbfTable::open(dbf, db::DbfTable::Access::read_append);
  SharedBlock s = shared_for_fields(table.fields());
  const IndexKey key = compile_index_key(s, "NAME");
  {
    auto other = db::DbfTable::open(dbf);  // another session has the database open
    try {
      build_index(dir / "NAME.NDX", table, s, key, false);
      ADD_FAILURE() << "built while another session had the database open";
    } catch (const db::DbError& e) {
      EXPECT_EQ(e.detail, db::detail::in_use);
    }
    // The refusal must come before the index file is created, so no partial index is left behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "NAME.NDX"));
  }
  build_index(dir / "NAME.NDX", table, s, key, false);
  EXPECT_FALSE(table.holds_exclusive()) << "the database is shared again after the build";
  EXPECT_NO_THROW(db::DbfTable::open(dbf));
}

TEST(IndexKey, BuildCheckAndAnIndexSetFollowingChanges) {
  TempDir dir;
  auto dbf = dir / "P.DBF";
  db::DbfTable::create(dbf, people_fields(), Date{2024, 1, 2});
  // The fixed seed repeats the same records and changes on each run, so a failing step can be
  // reproduced.
  std::mt19937 rng(1);
  auto record_of = [&](int i) {
    // Fifty possible names over 300 records force duplicate keys. The text is the 44 data
    // characters without the deletion byte, the form append and write take.
    std::string r = fit_text("N" + std::to_string(rng() % 50), 20) +
                    fit_text("C" + std::to_string(i % 7), 12) + format_number(i % 90, 3, 0) +
                    "20240101" + "T";
    return r;
  };
  {
    auto t = db::DbfTable::open(dbf, db::DbfTable::Access::read_append);
    for (int i = 1; i <= 300; ++i) t.append(record_of(i));
    t.close();
  }
  auto table = db::DbfTable::open(dbf, db::DbfTable::Access::read_append);
  SharedBlock s = shared_for_fields(table.fields());
  build_index(dir / "NAME.NDX", table, s, compile_index_key(s, "UPPER(NAME)"), false);
  build_index(dir / "AGE.NDX", table, s, compile_index_key(s, "AGE"), false);
  build_index(dir / "CITY.NDX", table, s, compile_index_key(s, "CITY"), true);
  for (const char* n : {"NAME.NDX", "AGE.NDX", "CITY.NDX"}) {
    OpenIndex i = open_index(dir / n, s, false);
    EXPECT_EQ(check_index(i, table, s), "") << n;
  }
  OpenIndex city = open_index(dir / "CITY.NDX", s, false);
  // Cities run from C0 to C6, so 300 records leave seven entries in the unique index.
  EXPECT_EQ(city.file.entry_count(), 7u);
  {
    // A unique index keeps one entry a key. When the record that holds one changes its key,
    // another record of that key takes its place (read through set_records); without a way to
    // read the records the key leaves the index, and the check names the record it misses.
    for (bool reader : {true, false}) {
      SCOPED_TRACE(reader ? "with the records" : "without");
      IndexSet unique;
      EXPECT_TRUE(unique.open({dir / "CITY.NDX"}, table.fields()).empty());
      if (reader)
        unique.set_records([&](std::uint32_t n) { return std::string(table.read(n)); },
                           [&] { return table.record_count(); });
      // The last entry in key order belongs to C6, which 43 records share, so others can take over
      // when its holder moves to C0. Zero stands for an empty index and is stopped by the
      // assertion before any read.
      const std::uint32_t holder =
          unique.at(0).file.last() ? unique.at(0).file.current().record : 0;
      ASSERT_NE(holder, 0u);
      std::string old(table.read(holder)), now = old;
      now.replace(21, 12, fit_text("C0", 12));  // the key of another group: kept by its holder
      unique.prepare();
      // Records are read with the deletion byte but written without it, hence substr(1).
      table.write(holder, now.substr(1));
      unique.record_written(holder, old, table.read(holder));
      // Closed before the file is opened afresh, so the check judges what the set left in the
      // file.
      unique.close();
      OpenIndex after = open_index(dir / "CITY.NDX", s, false);
      const std::string problem = check_index(after, table, s);
      if (reader)
        EXPECT_EQ(problem, "");
      else
        EXPECT_NE(problem.find("is not in the index under its key"), std::string::npos) << problem;
      // Puts the record back behind the index's back, then rebuilds, so the second round starts
      // from the same state as the first.
      table.write(holder, old.substr(1));
      build_index(dir / "CITY.NDX", table, s, compile_index_key(s, "CITY"), true);
    }
  }

  // Follows 50 appends and 150 changes through both indexes. Each step calls prepare before
  // touching the table and record_written after it, with the old text copied before the write
  // replaces it.
  IndexSet set;
  EXPECT_TRUE(set.open({dir / "NAME.NDX", dir / "AGE.NDX"}, table.fields()).empty());
  for (int step = 0; step < 200; ++step) {
    set.prepare();
    if (step % 4 == 0) {
      std::string rec = " " + record_of(1000 + step);
      std::uint32_t n = table.append(rec.substr(1), false, true);
      set.record_written(n, "", table.read(n));
    } else {
      std::uint32_t n = 1 + rng() % table.record_count();
      std::string old(table.read(n));
      std::string now = " " + record_of(2000 + step);
      table.write(n, now.substr(1), step % 3 == 0);
      // Passes the record as the table now holds it, not the text that was meant to be written.
      set.record_written(n, old, table.read(n));
    }
    if (step % 10 == 0) {
      // The key order kept up to date change by change is the order a fresh walk gives.
      OpenIndex fresh = open_index(dir / "NAME.NDX", s, false);
      // NAME.NDX was opened first in the set, so its order is the one master_order is compared
      // with.
      ASSERT_EQ(set.master_order(), record_order(fresh)) << "step " << step;
    }
  }
  set.close();
  for (const char* n : {"NAME.NDX", "AGE.NDX"}) {
    OpenIndex i = open_index(dir / n, s, false);
    EXPECT_EQ(check_index(i, table, s), "") << n;
  }

  // A change the index did not follow is named by its record.
  std::string rec(table.read(5));
  // Written without telling any index. substr(4) drops the deletion byte and three characters of
  // the name, so ZZZ replaces them and the length stays 44.
  table.write(5, "ZZZ" + rec.substr(4), false);
  OpenIndex name = open_index(dir / "NAME.NDX", s, false);
  std::string problem = check_index(name, table, s);
  // The blank after the 5 keeps a message about record 50 from matching.
  EXPECT_NE(problem.find("record 5 "), std::string::npos) << problem;

  // Seek keys as typed.
  IndexKey age = compile_index_key(s, "AGE");
  // Blanks around a typed number are ignored, while a trailing letter gives no key at all.
  EXPECT_EQ(seek_key(age, " 42 "), ndx::numeric_key(42));
  EXPECT_FALSE(seek_key(age, "4x"));
  IndexKey born = compile_index_key(s, "BORN");
  ASSERT_TRUE(seek_key(born, "01/02/2024"));
  // The date is read month first: 2 January 2024 is Julian day 2460312, whereas 1 February would
  // be 2460342.
  EXPECT_EQ(ndx::numeric_value(*seek_key(born, "01/02/2024")), 2460312);
}

}  // namespace
}  // namespace kv
