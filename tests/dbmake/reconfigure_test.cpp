// Reconfiguring the current database: the warning, record conversion, memo copies, in-place and
// copy modes, and what independent readers make of the result.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "builder_fixture.hpp"

namespace kv::dbmake {
namespace {

using test::Builder;
using test::field_keys;

// Offsets in the data of a record, deletion byte not counted: NAME 0, PRICE 30, BORN 38, NOTE 46,
// CODE 56, 66 bytes in all. The tests below cut records at these places, so a changed length here
// moves them.
const std::vector<FieldEntry> customer = {{"NAME", 'C', 30, 0, 0}, {"PRICE", 'N', 8, 3, 0},
                                         {"BORN", 'D', 8, 0, 0},  {"NOTE", 'M', 10, 0, 0},
                                         {"CODE", 'C', 10, 0, 0}};
// Besides plain values these hold the edge cases: a blank date, a record without a memo, a blank
// number, a memo with a line break, and CODE texts that are a number, no number and a date.
const std::vector<std::vector<std::string>> customer_records = {
    {"Alexandra", "  12.375", "19860704", "first memo", "42"},
    {"Bob", "  -3.500", "        ", "", "no digits"},
    {"Carla", "        ", "20001231", "third\r\nmemo", "7/4/86"},
};

// The data bytes of every record (deletion byte dropped).
std::vector<std::string> records_of(Builder& b, const std::string& file) {
  auto t = db::DbfTable::open(b.data_dir() / file);
  std::vector<std::string> out;
  // Records are numbered from 1. An empty file gives an empty list, and offsets in the result are
  // one less than in the stored record.
  for (std::uint32_t r = 1; r <= t.record_count(); ++r) out.emplace_back(t.read(r).substr(1));
  return out;
}
// `reference` is the ten characters of a memo field just as they stand in the record.
std::string memo_text(Builder& b, const std::string& file, std::string_view reference) {
  auto memo = db::MemoFile::open(b.data_dir() / file);
  return memo.read_reference(reference);
}

// NAME 30 -> 20, PRICE N8.3 -> N6.2, BORN D -> C10, NOTE kept, CODE C10 -> N5.1, NEW C5 added.
const std::string change_keys =
    "<Enter><Enter>20<Enter>"        // NAME
    "<Enter><Enter>6<Enter>2<Enter>" // PRICE
    "<Enter>c<Enter>10<Enter>"       // BORN
    "<Down>"                         // NOTE
    "<Enter>n<Enter>5<Enter>1<Enter>" + field_keys("new", 'C', 5) + "<F10>";

// Changes each field but NOTE and checks the values one by one, then the files, the shared block
// and, where installed, two other readers of the same file.
TEST(Reconfigure, InPlaceConvertsEveryRecord) {
  Builder b;
  b.make_database(customer, customer_records);
  // The F10 that ends change_keys saves the field list; the second one accepts the warning about
  // shortened and converted fields.
  ASSERT_EQ(b.run("r" + change_keys + "<F10>"), 0) << b.hp.dump();
  EXPECT_EQ(b.dump("CUSTOMER.DBF").substr(0, 70),
            "F|NAME:C:20:0|PRICE:N:6:2|BORN:C:10:0|NOTE:M:10:0|CODE:N:5:1|NEW:C:5:0");
  const auto rec = records_of(b, "CUSTOMER.DBF");
  ASSERT_EQ(rec.size(), 3u);
  // Cuts by the new structure: 20, 6, 10, 10, 5 and 5 characters, starting at 0, 20, 26, 36, 46
  // and 51.
  auto cut = [](const std::string& r) {
    return std::vector<std::string>{r.substr(0, 20), r.substr(20, 6), r.substr(26, 10),
                                    r.substr(36, 10), r.substr(46, 5), r.substr(51, 5)};
  };
  auto r1 = cut(rec[0]), r2 = cut(rec[1]), r3 = cut(rec[2]);
  EXPECT_EQ(r1[0], "Alexandra           ");
  // 12.375 loses a decimal by rounding, not by cutting, and is right-aligned in six columns.
  EXPECT_EQ(r1[1], " 12.38");
  EXPECT_EQ(r1[2], "07/04/1986");
  EXPECT_EQ(memo_text(b, "CUSTOMER.DBT", r1[3]), "first memo");
  EXPECT_EQ(r1[4], " 42.0");
  EXPECT_EQ(r1[5], "     ");
  EXPECT_EQ(r2[1], " -3.50");
  EXPECT_EQ(r2[2], "          ");
  EXPECT_EQ(r2[3], "          ") << "no memo stays no memo";
  EXPECT_EQ(r2[4], "  0.0") << "text without a number is 0";
  EXPECT_EQ(r3[1], "      ") << "a blank number stays blank";
  EXPECT_EQ(memo_text(b, "CUSTOMER.DBT", r3[3]), "third\r\nmemo");
  // "7/4/86" is read as a number up to the slash, so 7 is what remains of it.
  EXPECT_EQ(r3[4], "  7.0");

  // The temporary files must be gone once they have taken the old names.
  EXPECT_FALSE(b.exists("X_KV_X.DBF"));
  EXPECT_FALSE(b.exists("X_KV_X.DBT"));
  const SharedBlock& s = b.shared();
  EXPECT_EQ(s.db_name, "CUSTOMER");
  EXPECT_EQ(s.field_count, 6);
  // 20 + 6 + 10 + 10 + 5 + 5 = 56: the block counts the data only, without the deletion byte.
  EXPECT_EQ(s.record_length, 56);
  EXPECT_EQ(s.record_count, 3);
  // 0 stands here for a completed change; the tests that leave with Esc expect 1.
  EXPECT_EQ(s.dbmake_flag, 0);
  EXPECT_EQ(s.index_count, 0);

  int status = 0;
  if (test_db::have_perl_xbase()) {
    test_db::write_file(b.data_dir() / "dump.pl", test_db::xbase_dump_script);
    const std::string perl = test_db::run("perl " + (b.data_dir() / "dump.pl").string() + " " +
                                              (b.data_dir() / "CUSTOMER.DBF").string() + " 2>&1",
                                          status);
    EXPECT_EQ(status, 0) << perl;
    EXPECT_EQ(perl, b.dump("CUSTOMER.DBF")) << "Perl's XBase";
  }
  // Stands after the other checks because GTEST_SKIP returns from the test: without dbfread they
  // have still been made.
  if (!test_db::have_python_module("dbfread")) GTEST_SKIP() << "no python3-dbfread";
  const std::string theirs = test::dbfread_dump(b.data_dir() / "CUSTOMER.DBF", status);
  EXPECT_EQ(status, 0) << theirs;
  EXPECT_EQ(theirs, b.dump("CUSTOMER.DBF")) << "python3-dbfread";
}

// The keys stop at the warning, so the screen read afterwards is the warning itself. Deleted
// fields are listed ahead of shortened ones, although NAME comes before NOTE in the database.
TEST(Reconfigure, WarningListsDeletedAndChangedFields) {
  Builder b;
  b.make_database(customer, customer_records);
  // NOTE goes (F5 on row 4), NAME is cut to 20.
  b.run("r<Enter><Enter>20<Enter><Down><Down><F5><F10>");
  EXPECT_EQ(b.hp.text(1, 34, 13), "W a r n i n g");
  EXPECT_EQ(b.row(3), "NOTE was deleted: Data will be lost");
  EXPECT_EQ(b.row(4), "NAME will be Truncated");
  EXPECT_EQ(b.row(24), "Warning: Data in truncated or converted fields may be lost!");
  EXPECT_EQ(b.row(25), "F10Continue   ESCAbort");
}

// Esc at the warning has to undo the edit in the shared block as well as leave the file alone:
// NAME was already typed as 20 and must be 30 again.
TEST(Reconfigure, EscOnTheWarningLeavesEverythingAsItWas) {
  Builder b;
  b.make_database(customer, customer_records);
  const std::string before = test_db::read_file(b.data_dir() / "CUSTOMER.DBF");
  EXPECT_EQ(b.run("r<Enter><Enter>20<Enter><F10><Esc>"), 0);
  EXPECT_EQ(test_db::read_file(b.data_dir() / "CUSTOMER.DBF"), before);
  EXPECT_EQ(b.shared().dbmake_flag, 1);
  EXPECT_EQ(b.shared().db_name, "CUSTOMER");
  // The field arrays of the block count from 1, so this is NAME.
  EXPECT_EQ(b.shared().field_length[1], 30);
  EXPECT_EQ(b.shared().record_count, 3);
}

TEST(Reconfigure, DroppingTheOnlyMemoFieldRemovesTheMemoFile) {
  Builder b;
  b.make_database(customer, customer_records);
  // Three times down reaches NOTE, the fourth row. Deleting a field loses data, hence the second
  // F10 for the warning.
  ASSERT_EQ(b.run("r<Down><Down><Down><F5><F10><F10>"), 0) << b.hp.dump();
  EXPECT_FALSE(b.exists("CUSTOMER.DBT"));
  EXPECT_EQ(b.dump("CUSTOMER.DBF").substr(0, 46), "F|NAME:C:30:0|PRICE:N:8:3|BORN:D:8:0|CODE:C:10");
  // NAME and PRICE keep their 30 + 8 characters, so BORN still starts at 38, in its stored form of
  // year, month and day.
  EXPECT_EQ(records_of(b, "CUSTOMER.DBF")[0].substr(38, 8), "19860704") << "a date kept as a date";
}

TEST(Reconfigure, AddingAMemoFieldToADatabaseWithoutOne) {
  Builder b;
  b.make_database({{"NAME", 'C', 10, 0, 0}}, {{"Ann"}, {"Ben"}});
  ASSERT_EQ(b.run("r<Down>" + field_keys("memo", 'M') + "<F10>"), 0) << b.hp.dump();
  EXPECT_TRUE(b.exists("CUSTOMER.DBT"));
  // Ten characters of NAME and ten blanks for the new memo field, which refers to no memo.
  EXPECT_EQ(records_of(b, "CUSTOMER.DBF"), (std::vector<std::string>{"Ann                 ", "Ben                 "}))
      << "only an added field: no warning, the new field blank";
}

// A field has to carry its old position with it while rows move, or the conversion would fill it
// from the wrong column. The same keys run twice: once stopping at the warning, once through it on
// a fresh database.
TEST(Reconfigure, MovedInsertedAndDeletedRowsKeepTheirOrigins) {
  Builder b;
  b.make_database(customer, customer_records);
  // CODE moved to the top, ADDED inserted before NAME, PRICE deleted.
  const std::string keys = "r<Down><Down><Down><Down><F4><Up><Up><Up><Up><Enter>"
                           "<Down><F3>added<Enter><Enter>7<Enter><Down><F5><F10>";
  b.run(keys);
  EXPECT_EQ(b.row(3), "PRICE was deleted: Data will be lost") << b.hp.dump();
  Builder go;
  go.make_database(customer, customer_records);
  ASSERT_EQ(go.run(keys + "<F10>"), 0) << go.hp.dump();
  EXPECT_EQ(go.dump("CUSTOMER.DBF").substr(0, 60),
            "F|CODE:C:10:0|ADDED:C:7:0|NAME:C:30:0|BORN:D:8:0|NOTE:M:10:0");
  const std::string r1 = records_of(go, "CUSTOMER.DBF")[0];
  // CODE takes 10 characters, ADDED 7 blanks and NAME 30, so BORN starts at 47 and NOTE at 55.
  EXPECT_EQ(r1.substr(0, 47), "42" + std::string(8 + 7, ' ') + "Alexandra" + std::string(21, ' '));
  EXPECT_EQ(r1.substr(47, 8), "19860704");
  EXPECT_EQ(memo_text(go, "CUSTOMER.DBT", r1.substr(55, 10)), "first memo");
}

// With 128 fields the table is full. F3 on the last row must neither push F128 out nor open a
// further row.
TEST(Reconfigure, InsertOnTheLastOfAFullTableDoesNothing) {
  Builder b;
  std::vector<FieldEntry> many;
  for (int i = 1; i <= 128; ++i) many.push_back({"F" + std::to_string(i), 'C', 1, 0, 0});
  b.make_database(many, {});
  std::string keys = "r";
  for (int i = 0; i < 8; ++i) keys += "<PgDn>";
  b.run(keys + "<F3>");
  EXPECT_EQ(b.shared().field_name[128], "F128");
  EXPECT_EQ(b.hp.text(3, 3, 3), "128") << b.hp.dump();
  EXPECT_EQ(b.hp.text(4, 3, 3), "   ") << "no row 129";
}

// A copy must leave both old files alike byte for byte, and the copy becomes the current database.
TEST(Reconfigure, CopyModeLeavesTheOldDatabaseUntouched) {
  Builder b;
  b.make_database(customer, customer_records);
  const std::string dbf = test_db::read_file(b.data_dir() / "CUSTOMER.DBF");
  const std::string dbt = test_db::read_file(b.data_dir() / "CUSTOMER.DBT");
  ASSERT_EQ(b.run("ccopy1<Enter><F10>"), 0) << b.hp.dump();
  EXPECT_EQ(test_db::read_file(b.data_dir() / "CUSTOMER.DBF"), dbf);
  EXPECT_EQ(test_db::read_file(b.data_dir() / "CUSTOMER.DBT"), dbt);
  EXPECT_TRUE(b.exists("COPY1.DRF"));
  EXPECT_FALSE(b.exists("CUSTOMER.DRF"));
  const std::string copy = b.dump("COPY1.DBF"), old = b.dump("CUSTOMER.DBF");
  EXPECT_EQ(copy, old) << "the same structure gives the same values";
  EXPECT_EQ(b.shared().db_name, "COPY1");
}

// Marks a record of a data file deleted, as another program's DELETE leaves it.
void mark_deleted(const std::filesystem::path& dbf, std::uint32_t record) {
  // Works on the raw bytes, without the engine. The header holds its own size at byte 8 and the
  // record length at byte 10, both low byte first. A customer record is 67 bytes with its deletion
  // byte, so record 2 starts 67 bytes after the header. `record` counts from 1.
  std::string bytes = test_db::read_file(dbf);
  auto word = [&](std::size_t at) {
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
  };
  bytes[static_cast<std::size_t>(word(8)) + (record - 1) * static_cast<std::size_t>(word(10))] = '*';
  test_db::write_file(dbf, bytes);
}

TEST(Reconfigure, DeletedRecordsStayDeleted) {
  // In place (memo file copied) and as a copy (memos copied one by one).
  for (const std::string& keys : {"r" + change_keys + "<F10>", std::string("ccopy1<Enter><F10>")}) {
    Builder b;
    b.make_database(customer, customer_records);
    mark_deleted(b.data_dir() / "CUSTOMER.DBF", 2);
    ASSERT_EQ(b.run(keys), 0) << keys << "\n" << b.hp.dump();
    auto t = db::DbfTable::open(b.data_dir() / (b.shared().db_name + ".DBF"));
    // Deleted records are carried over with their mark, not dropped, so the count remains 3 and
    // record 2 is still the marked one.
    ASSERT_EQ(t.record_count(), 3u) << keys;
    EXPECT_FALSE(t.deleted(t.read(1))) << keys;
    EXPECT_TRUE(t.deleted(t.read(2))) << keys;
    EXPECT_FALSE(t.deleted(t.read(3))) << keys;
  }
}

TEST(Reconfigure, SegmentsLeftInTheSharedBlockByAnEarlierRunAreNotUsed) {
  // The shared block file keeps the memo segment of the run before; in this process that
  // number names no block, or another one.
  for (std::uint16_t stale : {std::uint16_t{4098}, std::uint16_t{60000}}) {
    Builder b;
    b.make_database(customer, customer_records);
    // Set after make_database and before the run, as a block loaded from an earlier run would have
    // them. A builder that used these numbers would fail or mix up the memos.
    b.shared().memo_segment = stale;
    b.shared().field_list_segment[1] = stale;
    ASSERT_EQ(b.run("ccopy1<Enter><F10>"), 0) << stale << "\n" << b.hp.dump();
    EXPECT_EQ(b.dump("COPY1.DBF"), b.dump("CUSTOMER.DBF")) << stale;
    const auto rec = records_of(b, "COPY1.DBF");
    ASSERT_EQ(rec.size(), 3u);
    EXPECT_EQ(memo_text(b, "COPY1.DBT", rec[2].substr(46, 10)), "third\r\nmemo") << stale;
  }
}

TEST(Reconfigure, CopyModeCopiesMemosWhole) {
  Builder b;
  // The literal is split because \x1A followed directly by b would be read as one longer hex
  // escape. The length 5 is given because the text would otherwise end at the zero byte.
  const std::string text("a\x1A" "b\0c", 5);  // a lone 0x1A and a 0x00 are text, not the end mark
  b.make_database(customer, {{"Ann", "1", "19860704", text, "1"}});
  ASSERT_EQ(b.run("ccopy1<Enter><F10>"), 0) << b.hp.dump();
  const auto rec = records_of(b, "COPY1.DBF");
  ASSERT_EQ(rec.size(), 1u);
  // Comparing the whole string catches a copy that stops at the 0x1A or at the zero byte.
  EXPECT_EQ(memo_text(b, "COPY1.DBT", rec[0].substr(46, 10)), text);
}

TEST(Reconfigure, AMemoPastTheEndIsLeftEmptyAndListed) {
  Builder b;
  b.make_database(customer, customer_records);
  // Record 1's memo reference points far past the end of the memo file.
  std::string dbf = test_db::read_file(b.data_dir() / "CUSTOMER.DBF");
  const std::size_t header = static_cast<unsigned char>(dbf[8]) | static_cast<unsigned char>(dbf[9]) << 8;
  // One deletion byte and the 46 bytes of NAME, PRICE and BORN lie before NOTE in record 1. The
  // new reference is ten characters like the old one, so nothing after it moves.
  dbf.replace(header + 1 + 46, 10, "      9999");
  test_db::write_file(b.data_dir() / "CUSTOMER.DBF", dbf);
  EXPECT_EQ(b.run("ccopy1<Enter><F10>"), 3) << "the notice waits for Enter";
  EXPECT_EQ(b.hp.text(1, 1, 80).find("W a r n i n g") != std::string::npos, true) << b.hp.dump();
  EXPECT_EQ(b.row(3), "NOTE: 1 memo(s) past the end of the memo file: left empty");
  ASSERT_EQ(b.run("ccopy2<Enter><F10><Enter>"), 0) << b.hp.dump();
  const auto rec = records_of(b, "COPY2.DBF");
  ASSERT_EQ(rec.size(), 3u);
  EXPECT_EQ(rec[0].substr(46, 10), std::string(10, ' '));
  EXPECT_EQ(rec[0].substr(0, 9), "Alexandra");
  EXPECT_EQ(memo_text(b, "COPY2.DBT", rec[2].substr(46, 10)), "third\r\nmemo");
}

// The counterpart of the test before: here the reference cannot be read as a number at all, and
// the notice words it differently from a reference past the end.
TEST(Reconfigure, AMemoReferenceThatIsNoNumberIsLeftEmptyAndListed) {
  Builder b;
  b.make_database(customer, customer_records);
  std::string dbf = test_db::read_file(b.data_dir() / "CUSTOMER.DBF");
  const std::size_t header = static_cast<unsigned char>(dbf[8]) | static_cast<unsigned char>(dbf[9]) << 8;
  // Ten characters again, so the record keeps its length.
  dbf.replace(header + 1 + 46, 10, "   abc    ");
  test_db::write_file(b.data_dir() / "CUSTOMER.DBF", dbf);
  // No retry prompt that could never succeed: the copy goes on and says what it left empty.
  EXPECT_EQ(b.run("ccopy1<Enter><F10>"), 3) << "the notice waits for Enter";
  EXPECT_EQ(b.row(3), "NOTE: 1 memo reference(s) that are no number: left empty") << b.hp.dump();
  ASSERT_EQ(b.run("ccopy2<Enter><F10><Enter>"), 0) << b.hp.dump();
  const auto rec = records_of(b, "COPY2.DBF");
  ASSERT_EQ(rec.size(), 3u);
  EXPECT_EQ(rec[0].substr(46, 10), std::string(10, ' '));
  EXPECT_EQ(memo_text(b, "COPY2.DBT", rec[2].substr(46, 10)), "third\r\nmemo");
}

TEST(Reconfigure, TextsThatAreNoDateBecomeEmptyDatesAndAreListed) {
  Builder b;
  b.make_database(customer, customer_records);
  // CODE (C10) becomes a date: "42" and "no digits" are no dates, "7/4/86" is one.
  const std::string keys = "r<Down><Down><Down><Down><Enter>d<Enter><F10><F10>";
  EXPECT_EQ(b.run(keys), 3) << b.hp.dump();
  // The count covers only texts that failed to convert, "42" and "no digits".
  EXPECT_EQ(b.row(3), "CODE: 2 value(s) that are no date: left empty") << b.hp.dump();
  Builder done;
  done.make_database(customer, customer_records);
  ASSERT_EQ(done.run(keys + "<Enter>"), 0) << done.hp.dump();
  const auto rec = records_of(done, "CUSTOMER.DBF");
  ASSERT_EQ(rec.size(), 3u);
  EXPECT_EQ(rec[0].substr(56, 8), "        ");
  EXPECT_EQ(rec[1].substr(56, 8), "        ");
  // Month first, with the two-digit year taken as 1986. The four fields before CODE keep their 56
  // characters, so the date starts there.
  EXPECT_EQ(rec[2].substr(56, 8), "19860704");
}

TEST(Reconfigure, CopyModeRefusesTheCurrentDatabaseAsTarget) {
  Builder b;
  b.make_database(customer, customer_records);
  // The name is typed in lower case and must still be recognised as CUSTOMER.
  b.run("ccustomer<Enter>");
  EXPECT_EQ(b.hp.text(25, 1, 43), "You may NOT overwrite Current Database.    ");
}

TEST(Reconfigure, EmptyDatabaseSkipsTheWarning) {
  Builder b;
  b.make_database(customer, {});
  // NAME is cut, which would bring up the warning if there were records. Without any there is
  // nothing to lose, so a single F10 finishes the run.
  ASSERT_EQ(b.run("r<Enter><Enter>20<Enter><F10>"), 0) << b.hp.dump();
  EXPECT_EQ(b.dump("CUSTOMER.DBF").substr(0, 14), "F|NAME:C:20:0|");
  EXPECT_EQ(records_of(b, "CUSTOMER.DBF").size(), 0u);
}

TEST(Reconfigure, MenuScreen) {
  Builder b;
  b.make_database(customer, customer_records);
  // One step down puts the bar on the second choice, in screen row 8, so the help in row 24
  // belongs to that choice.
  EXPECT_EQ(b.run("<Down>"), 3);
  EXPECT_EQ(b.hp.text(1, 21, 39), "R e c o n f i g u r e   D a t a b a s e");
  EXPECT_EQ(b.hp.text(6, 27, 28), "Reconfigure Current Database");
  EXPECT_EQ(b.hp.text(8, 27, 21), "Create a New Database");
  EXPECT_EQ(b.row(24), "Create a modified version of the current Database");
  EXPECT_EQ(b.row(25), "EscMain Menu");
  const std::uint8_t bar = b.hp.attr(8, 27);
  // The bar runs from column 27 to 54, past the 21 characters of this choice, to the width of the
  // longer one. Column 55 is the first outside it.
  EXPECT_TRUE(b.hp.attrs_are(8, 27, 28, bar)) << "the bar is 28 cells wide";
  EXPECT_NE(b.hp.attr(8, 55), bar);
}

TEST(Reconfigure, EscOnTheMenuAsksNothing) {
  Builder b;
  b.make_database(customer, customer_records);
  EXPECT_EQ(b.run("<Esc>"), 0);
  EXPECT_EQ(b.shared().dbmake_flag, 1);
  EXPECT_EQ(b.hp.count_events("beep"), 0);
  EXPECT_EQ(b.shared().db_name, "CUSTOMER");
}

// Files named like the builder's temporaries that the builder did not write this run.
void put_foreign_temporaries(Builder& b) {
  // The text is no database at all, so comparing it later shows whether the builder wrote over
  // either file.
  test_db::write_file(b.data_dir() / "X_KV_X.DBF", "somebody's file");
  test_db::write_file(b.data_dir() / "X_KV_X.DBT", "somebody's memo");
}
bool foreign_temporaries_kept(Builder& b) {
  return test_db::read_file(b.data_dir() / "X_KV_X.DBF") == "somebody's file" &&
         test_db::read_file(b.data_dir() / "X_KV_X.DBT") == "somebody's memo";
}
// Looks for leftovers under the names the builder switches to when X_KV_X is taken. X_KV_X itself
// is passed over, since the tests place files there; whoever expects it gone has to check that
// separately.
bool no_other_temporaries(Builder& b) {
  for (const auto& e : std::filesystem::directory_iterator(b.data_dir())) {
    const std::string name = e.path().filename().string();
    if (name.rfind("X_KV_", 0) == 0 && name.rfind("X_KV_X.", 0) != 0) return false;
  }
  return true;
}

// The builder may remove files under its temporary name only when it wrote them or the user
// agreed. Each case also checks that the job was done, with all three records, and left no
// temporary of its own behind.
TEST(Reconfigure, FilesUnderTheTemporaryNameAreNeverDeletedUnasked) {
  struct Case {
    const char* keys;
    bool kept;
  } cases[] = {
      {"<Esc>", true},                  // leaving at once
      {"ccopy1<Enter><F10>", true},     // a copy writes under another free name
      {"r<F10>n", true},                // in place, the user keeps them: another name is used
      {"r<F10>y", false},               // in place, the user lets them go
  };
  for (const Case& c : cases) {
    Builder b;
    b.make_database(customer, customer_records);
    put_foreign_temporaries(b);
    ASSERT_EQ(b.run(c.keys), 0) << c.keys << "\n" << b.hp.dump();
    EXPECT_EQ(foreign_temporaries_kept(b), c.kept) << c.keys;
    if (!c.kept) {
      EXPECT_FALSE(b.exists("X_KV_X.DBF")) << c.keys;
      EXPECT_FALSE(b.exists("X_KV_X.DBT")) << c.keys;
    }
    EXPECT_TRUE(no_other_temporaries(b)) << c.keys;
    EXPECT_EQ(records_of(b, b.shared().db_name + ".DBF").size(), 3u) << c.keys;
  }
  Builder asked;
  asked.make_database(customer, customer_records);
  put_foreign_temporaries(asked);
  EXPECT_EQ(asked.run("r<F10>"), 3);
  // The question is answered No by default, so pressing on without reading it would keep the
  // files.
  EXPECT_EQ(asked.row(24), "X_KV_X files are in the way: left by an interrupted reconfiguration?");
  EXPECT_EQ(asked.row(25), "Delete them? [Y/N] : N");
}

TEST(Reconfigure, AFailedCopyLeavesTheOldTargetWholeAndNoTemporaries) {
  Builder b;
  // Made first, because make_database makes its database the current one: CUSTOMER, made last, has
  // to be current for the copy. COPY1 holds one record, so it is easily told from a new copy of
  // three.
  b.make_database(customer, {customer_records[0]}, "COPY1");
  const std::string old_dbf = test_db::read_file(b.data_dir() / "COPY1.DBF");
  const std::string old_dbt = test_db::read_file(b.data_dir() / "COPY1.DBT");
  b.make_database(customer, customer_records);
  // The second append fails with a full disk; Exit, and yes, lose the changes.
  b.service->inject_fault(db::op::append_record, 1, 61, db::location::word(2, 1, 1));
  // The first y agrees to overwrite COPY1, F10 starts the copy, Enter takes Exit at the error
  // prompt, and the last y gives up the changes. The old COPY1 must survive although the user had
  // agreed to lose it.
  ASSERT_EQ(b.run("ccopy1<Enter>y<F10><Enter>y"), 0) << b.hp.dump();
  EXPECT_EQ(test_db::read_file(b.data_dir() / "COPY1.DBF"), old_dbf);
  EXPECT_EQ(test_db::read_file(b.data_dir() / "COPY1.DBT"), old_dbt);
  EXPECT_TRUE(no_other_temporaries(b));
  EXPECT_FALSE(b.exists("X_KV_X.DBF"));
  EXPECT_EQ(b.shared().db_name, "CUSTOMER");
  // Done again without the fault, the copy replaces the old target whole.
  ASSERT_EQ(b.run("ccopy1<Enter>y<F10>"), 0) << b.hp.dump();
  EXPECT_EQ(records_of(b, "COPY1.DBF").size(), 3u);
  EXPECT_FALSE(b.exists("X_KV_X.DBF"));
}

TEST(Reconfigure, NewFilesKeepTheOldFilesPermissions) {
  Builder b;
  b.make_database(customer, customer_records);
  namespace fs = std::filesystem;
  // The two files get different permissions, so that a builder giving both the same ones, or
  // swapping them, is noticed.
  fs::permissions(b.data_dir() / "CUSTOMER.DBF", fs::perms::owner_read | fs::perms::owner_write);
  fs::permissions(b.data_dir() / "CUSTOMER.DBT", fs::perms::owner_read | fs::perms::owner_write |
                                                     fs::perms::group_read);
  // The owner too, where the process may give files away (as root).
  const bool may_chown = ::geteuid() == 0;
  if (may_chown) {
    // User and group differ, so that an exchange of the two would show.
    ASSERT_EQ(::chown((b.data_dir() / "CUSTOMER.DBF").c_str(), 4321, 4322), 0);
  }
  ASSERT_EQ(b.run("r" + change_keys + "<F10>"), 0) << b.hp.dump();
  EXPECT_EQ(fs::status(b.data_dir() / "CUSTOMER.DBF").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
  struct stat st {};
  ASSERT_EQ(::stat((b.data_dir() / "CUSTOMER.DBF").c_str(), &st), 0);
  if (may_chown) {
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
  }
  EXPECT_EQ(fs::status(b.data_dir() / "CUSTOMER.DBT").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(Reconfigure, AFullDiskWhileTheMemoFileIsCopiedIsDiskFull) {
  Builder b;
  b.make_database(customer, customer_records);
  const std::string dbf = test_db::read_file(b.data_dir() / "CUSTOMER.DBF");
  const auto memo_size = std::filesystem::file_size(b.data_dir() / "CUSTOMER.DBT");
  // Files may not grow past a size the new data file stays under and the memo copy passes: the
  // copy's last write falls short, the next one is refused.
  struct sigaction ignore {}, kept {};
  // A write past the file size limit raises SIGXFSZ, which by default ends the process. With the
  // signal ignored the write fails with an error, and the builder has to handle it.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &kept);
  rlimit old_limit{};
  getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit limit = old_limit;
  // Only the soft limit is lowered. The hard one stays, so the process may raise the soft limit
  // again afterwards.
  limit.rlim_cur = static_cast<rlim_t>(memo_size - 100);
  setrlimit(RLIMIT_FSIZE, &limit);
  const int rc = b.run("r" + change_keys + "<F10>");
  // The limit and the signal are restored before the checks, so they do not affect anything the
  // test writes later.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  sigaction(SIGXFSZ, &kept, nullptr);
  EXPECT_NE(b.row(24).find("Disk Full"), std::string::npos) << rc << "\n" << b.hp.dump();
  EXPECT_EQ(test_db::read_file(b.data_dir() / "CUSTOMER.DBF"), dbf);
  // Nobody has answered the error prompt yet, but the unfinished files are already gone.
  EXPECT_FALSE(b.exists("X_KV_X.DBF"));
  EXPECT_FALSE(b.exists("X_KV_X.DBT"));
}

TEST(Reconfigure, AFieldNameTheEditorRefusesIsRenamedWhereItStands) {
  // A database made elsewhere: its second field is called 1ST, which no name may be here.
  auto made_elsewhere = [](Builder& b) {
    b.make_database({{"OK", 'C', 3, 0, 0}, {"FIRST", 'C', 5, 0, 0}}, {{"x", "abc"}});
    std::string dbf = test_db::read_file(b.data_dir() / "CUSTOMER.DBF");
    // The header takes 32 bytes and so does each field, so the second field starts at 64 with its
    // name. The name fills 11 bytes, padded with zeros; the length is given because the string
    // would otherwise end at the first of them.
    dbf.replace(64, 11, std::string("1ST\0\0\0\0\0\0\0\0", 11));
    test_db::write_file(b.data_dir() / "CUSTOMER.DBF", dbf);
    // The block must name the field as the file does, since the editor shows its list from there.
    b.shared().field_name[2] = "1ST";
  };
  // F10 from the first row goes to the name instead of failing in the service.
  Builder a;
  made_elsewhere(a);
  EXPECT_EQ(a.run("r<F10>"), 3);
  EXPECT_EQ(a.row(24), "The fieldname must begin with A-Z, and may contain 0-9 or _");
  EXPECT_EQ(a.hp.count_events("beep"), 1);
  // Screen row 3 holds the first field, so row 4 is the second, the one with the refused name.
  EXPECT_EQ(a.hp.text(4, 14, 3), "1ST") << a.hp.dump();
  Builder b;
  made_elsewhere(b);
  // After the first F10 the cursor is already on the name, so the new one can be typed at once.
  // Renaming loses no data, and the next F10 saves without a warning.
  ASSERT_EQ(b.run("r<F10>first<Enter><F10>"), 0) << b.hp.dump();
  EXPECT_EQ(b.dump("CUSTOMER.DBF").substr(0, 25), "F|OK:C:3:0|FIRST:C:5:0\nN|");
  EXPECT_EQ(records_of(b, "CUSTOMER.DBF"), (std::vector<std::string>{"x  abc  "}));
}

// 70,000 does not fit in 16 bits; a counter of that size would wrap to 4,464 and lose the other
// records. The fixture itself stores that wrapped figure in record_count, so the right counts must
// come from the run.
TEST(Reconfigure, MoreThan65535Records) {
  Builder b;
  std::vector<std::vector<std::string>> many;
  const int n = 70000;
  many.reserve(n);
  for (int i = 1; i <= n; ++i) many.push_back({std::to_string(i)});
  b.make_database({{"NUM", 'C', 6, 0, 0}}, many);
  ASSERT_EQ(b.run("r<Enter>n<Enter>6<Enter>0<Enter><F10><F10>"), 0) << b.hp.dump();
  auto t = db::DbfTable::open(b.data_dir() / "CUSTOMER.DBF");
  ASSERT_EQ(t.record_count(), static_cast<std::uint32_t>(n));
  // Record 65,536 is the first whose number needs more than 16 bits. Its value is its own number,
  // so a wrapped record number would show up here.
  EXPECT_EQ(t.read(65536).substr(1), " 65536");
  EXPECT_EQ(t.read(n).substr(1), " 70000");
  EXPECT_EQ(b.shared().record_count_32, n);
  // The field is signed and would read as -1 without the cast.
  EXPECT_EQ(static_cast<std::uint16_t>(b.shared().record_count), 0xFFFF)
      << "the 16-bit count says 65,535 or more";
}

}  // namespace
}  // namespace kv::dbmake

namespace kv::dbmake::test {
namespace {

// A block asking for a reconfiguration that names no database (what the main program leaves
// when its menu is left with Esc) is told so: no file named ".DBF" is made.
TEST(Reconfigure, NoDatabaseNamedSaysSoAndMakesNoFile) {
  Builder b;
  b.make_database(customer, customer_records);
  // Cleared after make_database, so the block still asks for the module and lists fields while
  // naming no database.
  b.shared().db_name.clear();
  EXPECT_EQ(b.run(""), 3);
  EXPECT_NE(b.hp.dump().find("There is no current database"), std::string::npos) << b.hp.dump();
  // Goes on typing as if the choice had been accepted. The result is not checked, only that no
  // file with an empty base name appears anywhere on the drive.
  b.run("r" + field_keys("name", 'C', 10) + "<F10><F10><Enter><Enter>");
  for (const auto& e : std::filesystem::recursive_directory_iterator(b.hp.drive_dir('C')))
    EXPECT_NE(e.path().filename().string().substr(0, 1), ".") << e.path();
}

}  // namespace
}  // namespace kv::dbmake::test
