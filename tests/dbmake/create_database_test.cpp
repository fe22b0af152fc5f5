// Creating a new database from the field list editor: keys, screens, refusals and the files.
#include <gtest/gtest.h>

#include "builder_fixture.hpp"
#include "dbmake/settings_record.hpp"

namespace kv::dbmake {
namespace {

using test::Builder;
using test::field_keys;

// Types a field of each of the five types and saves. Only Character and Number rows take a typed
// length; the editor supplies 8, 1 and 10 for the date, logical and memo fields.
TEST(CreateDatabase, FieldsTypedAndSavedMakeTheFiles) {
  Builder b;
  const int rc = b.run("newdb<Enter>" + field_keys("name", 'C', 25) + field_keys("age", 'N', 6, 2) +
                       field_keys("born", 'D') + field_keys("ok", 'L') + field_keys("notes", 'M') +
                       "<F10>");
  ASSERT_EQ(rc, 0) << b.hp.dump();
  EXPECT_EQ(b.dump("NEWDB.DBF"),
            "F|NAME:C:25:0|AGE:N:6:2|BORN:D:8:0|OK:L:1:0|NOTES:M:10:0\nN|0\n");
  EXPECT_TRUE(b.exists("NEWDB.DBT"));
  const SharedBlock& s = b.shared();
  EXPECT_EQ(s.db_name, "NEWDB");
  EXPECT_EQ(s.db_path, "\\DATA\\");
  EXPECT_EQ(s.field_count, 5);
  // 25 + 6 + 8 + 1 + 10, the sum of the field lengths without the deletion mark that a DBF record
  // also carries.
  EXPECT_EQ(s.record_length, 50);
  EXPECT_EQ(s.dbmake_flag, 0);
  const std::string drf = test_db::read_file(b.data_dir() / "NEWDB.DRF");
  ASSERT_EQ(drf.size(), 256u);
  // Two dates of ten characters each stand side by side from offset 64.
  EXPECT_EQ(drf.substr(64, 20), "02-01-199002-01-1990") << "today, fixed by the test clock";
}

// The fault strikes after the fields are accepted, while the files are being made. The run still
// ends with 0 because the script then leaves through Exit and confirms.
TEST(CreateDatabase, AFailedCreationLeavesNoHalfDatabase) {
  Builder b;
  // The memo file cannot be made (a full disk); Exit, and yes, lose the changes.
  b.service->inject_fault(db::op::create_memo_file, 1, 61, db::location::word(1, 2, 3));
  ASSERT_EQ(b.run("newdb<Enter>" + field_keys("name", 'C', 25) + field_keys("notes", 'M') + "<F10>ey"), 0)
      << b.hp.dump();
  EXPECT_FALSE(b.exists("NEWDB.DBF")) << "no data file that names a memo file it lacks";
  EXPECT_FALSE(b.exists("NEWDB.DBT"));
  // Nor may a working file stay behind: no name in the directory may start with this prefix.
  for (const auto& e : std::filesystem::directory_iterator(b.data_dir()))
    EXPECT_NE(e.path().filename().string().rfind("X_KV_", 0), 0u) << e.path();
}

TEST(CreateDatabase, NoMemoFieldNoMemoFile) {
  Builder b;
  ASSERT_EQ(b.run("plain<Enter>" + field_keys("a", 'C', 5) + "<F10>"), 0);
  EXPECT_TRUE(b.exists("PLAIN.DBF"));
  EXPECT_FALSE(b.exists("PLAIN.DBT"));
}

// The script stops after the database name, so run returns 3 and the screen still shows the editor
// with its first, untouched row.
TEST(CreateDatabase, EditorScreenAtStart) {
  Builder b;
  EXPECT_EQ(b.run("newdb<Enter>"), 3);
  EXPECT_EQ(b.hp.text(1, 26, 29), "C r e a t e   D a t a b a s e");
  EXPECT_EQ(b.hp.text(3, 3, 3), "1  ");
  EXPECT_EQ(b.hp.text(3, 31, 9), "Character");
  EXPECT_EQ(b.hp.text(3, 47, 3), "20 ");
  // A new row starts as Character 20 and counts at once: 20 used and 3980 available make the
  // record budget of 4000.
  EXPECT_EQ(b.row(22), "Char. Used =  20   Char. Available =  3980");
  EXPECT_EQ(b.row(24), "The fieldname must begin with A-Z, and may contain 0-9 or _");
  EXPECT_EQ(b.row(25), "F3Insert  F4Move  F5Delete  F10Save");
  EXPECT_EQ(b.hp.text(21, 1, 3), std::string(3, static_cast<char>(205)));
}

// A refused name beeps and leaves the stored name empty. A blank inside the answer is no error:
// the name ends there, so "first name" becomes FIRST without a beep.
TEST(CreateDatabase, NameRulesRefuseWithABeep) {
  struct Case {
    const char* typed;
    int beeps;
    const char* stored;
  } cases[] = {
      {"first name<Enter>", 0, "FIRST"},
      {"1st<Enter>", 1, ""},
      {"zip-code<Enter>", 1, ""},
      {"lower<Enter>", 0, "LOWER"},
  };
  for (const auto& c : cases) {
    Builder b;
    b.run(std::string("newdb<Enter>") + c.typed);
    EXPECT_EQ(b.hp.count_events("beep"), c.beeps) << c.typed;
    EXPECT_EQ(b.shared().field_name[1], c.stored) << c.typed;
  }
  Builder dup;
  // Names are compared after conversion to upper case or in an equivalent way: the second "a"
  // meets the stored A and is refused.
  dup.run("newdb<Enter>" + field_keys("a", 'C', 5) + "a<Enter>");
  EXPECT_EQ(dup.hp.count_events("beep"), 1) << "the same name twice";
  EXPECT_EQ(dup.shared().field_name[2], "");
}

// Each builder checks one limit: no decimals in a number of length 2, 19 as the longest number,
// and 254 as the longest character field.
TEST(CreateDatabase, LengthAndDecimalLimits) {
  Builder n2;
  n2.run("newdb<Enter>num<Enter>n<Enter>2<Enter>1<Enter>");
  EXPECT_EQ(n2.hp.row_text(24).substr(0, 27), "No room for decimal place  ");
  EXPECT_EQ(n2.hp.count_events("beep"), 1) << "only 0 decimal places fit in 2";

  Builder n20;
  n20.run("newdb<Enter>num<Enter>n<Enter>20<Enter>");
  EXPECT_EQ(n20.hp.count_events("beep"), 1) << "20 is too long for a number";
  EXPECT_EQ(n20.row(24), "Valid field lengths are 1-19");

  Builder c254;
  // The empty Enter keeps the type Character. After 255 is refused the bar stays on the length, so
  // 254 is typed into the same column.
  c254.run("newdb<Enter>text<Enter><Enter>255<Enter>254<Enter>");
  EXPECT_EQ(c254.hp.count_events("beep"), 1) << "255 refused, 254 accepted";
  EXPECT_EQ(c254.shared().field_length[1], 254);
}

TEST(CreateDatabase, TypeChangeFixesTheLength) {
  Builder b;
  // Entering the length moves on to the decimals column; two back-tabs pass the length and reach
  // the type again.
  b.run("newdb<Enter>n15<Enter>n<Enter>15<Enter><S-Tab><S-Tab>d<Enter>");
  EXPECT_EQ(b.shared().field_type[1], 'D');
  // The typed 15 must give way to 8, in the shared block as well as on the screen.
  EXPECT_EQ(b.shared().field_length[1], 8);
  EXPECT_EQ(b.hp.text(3, 47, 1), "8");
  EXPECT_EQ(b.hp.text(3, 61, 2), "  ") << "no decimals column for a date";
}

TEST(CreateDatabase, LengthOverTheRecordBudgetDeletesTheRow) {
  // 15 fields of 254 and one of 175, then a field of 5: 3990 characters used.
  std::string keys = "newdb<Enter>";
  for (int i = 1; i <= 15; ++i) keys += field_keys("F" + std::to_string(i), 'C', 254);
  // 15 * 254 + 175 + 5 = 3990, which leaves 10 free. LAST may also reuse its own 5, so its limit
  // is 15.
  keys += field_keys("G", 'C', 175) + field_keys("last", 'C', 5);
  keys += "<Up><Enter><Enter>";  // back from the new empty row to the length of LAST
  Builder b;
  b.run(keys);
  EXPECT_EQ(b.shared().field_length[17], 5) << b.hp.dump();
  EXPECT_EQ(b.hp.row_text(24).substr(0, 28), "Valid field lengths are 1-15");
  Builder over;
  // The same keys once more, now answering one above the limit shown.
  over.run(keys + "16<Enter>");
  EXPECT_EQ(over.shared().field_name[17], "") << "16 is over the budget: the row goes";
  EXPECT_EQ(over.hp.count_events("beep"), 1);
}

TEST(CreateDatabase, RecordPastTheBudgetByATypeChangeGivesNoNegativeLength) {
  // 3999 characters and a Character field of 1 made Memo: 4009 used. A row added by PgDn then
  // has no room; it must not get a negative length that makes the total look like 4000.
  std::string keys = "newdb<Enter>";
  for (int i = 1; i <= 15; ++i) keys += field_keys("F" + std::to_string(i), 'C', 250);
  // The change to Memo raises H from 1 to 10, so 3999 + 1 becomes 3999 + 10.
  keys += field_keys("G", 'C', 249) + field_keys("H", 'C', 1) + "<Enter>m<Enter>";
  for (int i = 0; i < 17; ++i) keys += "<Up>";
  keys += "<PgDn>z<F10>";
  Builder b;
  EXPECT_EQ(b.run(keys), 3) << "the save is refused";
  // Taking what is left of the budget unchecked would give 4000 - 4009 = -9, and the total would
  // then pass as 4000.
  EXPECT_EQ(b.shared().field_length[18], 0) << b.hp.dump();
  EXPECT_FALSE(b.exists("NEWDB.DBF"));
  EXPECT_GE(b.hp.count_events("beep"), 1);
}

// Completing a row opens an empty one below it. Saving drops that last row, so three fields reach
// the file, but an empty row between named ones blocks the save and the editor stays open.
TEST(CreateDatabase, SaveDropsEmptyRowsAtTheEndAndRefusesGaps) {
  Builder ok;
  ASSERT_EQ(ok.run("three<Enter>" + field_keys("a", 'C', 1) + field_keys("b", 'C', 2) +
                   field_keys("c", 'C', 3) + "<F10>"),
            0);
  EXPECT_EQ(ok.dump("THREE.DBF"), "F|A:C:1:0|B:C:2:0|C:C:3:0\nN|0\n");

  Builder gap;
  // F3 on row 2 puts an empty row between A and B.
  const int rc = gap.run("gap<Enter>" + field_keys("a", 'C', 1) + field_keys("b", 'C', 2) +
                         field_keys("c", 'C', 3) + "<Up><Up><F3><F10>");
  EXPECT_EQ(rc, 3);
  EXPECT_FALSE(gap.exists("GAP.DBF"));
  EXPECT_GE(gap.hp.count_events("beep"), 1);
}

TEST(CreateDatabase, DownAddsARowOnlyAfterANamedRow) {
  Builder b;
  b.run("newdb<Enter><Down><Down>");
  EXPECT_EQ(b.row(4), "") << "an unnamed last row adds nothing";
  Builder named;
  named.run("newdb<Enter>a<Tab><Down>");
  // Field row 1 is drawn on screen row 3, so screen row 4 shows the second field.
  EXPECT_EQ(named.hp.text(4, 3, 1), "2");
  EXPECT_EQ(named.hp.text(4, 47, 2), "20");
}

// The three move scripts share their start: Up goes from the new empty row to B, F4 picks it up
// and Up moves the bar to A. They differ in stopping there, confirming with Enter or cancelling
// with Esc.
TEST(CreateDatabase, DeleteMoveAndInsertOnSmallTables) {
  Builder only;
  only.run("newdb<Enter>a<Enter><Enter>5<Enter><Up><F5>");
  EXPECT_EQ(only.shared().field_name[1], "") << "F5 on the only row empties it";
  EXPECT_EQ(only.hp.text(3, 3, 1), "1") << "and the row stays";

  Builder moved;
  moved.run("newdb<Enter>" + field_keys("a", 'C', 1) + field_keys("b", 'C', 2) +
            "<Up><F4><Up>");
  EXPECT_EQ(moved.hp.text(25, 1, 40), "Move bar to new position and press ENTER");
  EXPECT_EQ(moved.hp.text(4, 1, 1), std::string(1, '\x1a')) << "the moved row is marked";
  Builder swapped;
  swapped.run("newdb<Enter>" + field_keys("a", 'C', 1) + field_keys("b", 'C', 2) +
              "<Up><F4><Up><Enter>");
  // Enter puts B at the bar's row and A slides down; the mark is then cleared.
  EXPECT_EQ(swapped.shared().field_name[1], "B");
  EXPECT_EQ(swapped.shared().field_name[2], "A");
  EXPECT_EQ(swapped.hp.text(4, 1, 1), " ");
  Builder cancelled;
  cancelled.run("newdb<Enter>" + field_keys("a", 'C', 1) + field_keys("b", 'C', 2) +
                "<Up><F4><Up><Esc>");
  EXPECT_EQ(cancelled.shared().field_name[1], "A");
  EXPECT_EQ(cancelled.hp.text(25, 1, 9), "F3Insert ");
}

// Esc only asks, so the first script runs out with the question open and returns 3. Answering yes
// ends the run with 0, sets the flag to 1 and restores the starting description, although another
// database name had been typed.
TEST(CreateDatabase, EscAsksTheQuestionAndYesLeavesUnchanged) {
  Builder b;
  EXPECT_EQ(b.run("newdb<Enter>a<Esc>"), 3);
  EXPECT_EQ(b.hp.text(25, 1, 42), "Are you sure you want to lose all changes ");
  Builder yes;
  EXPECT_EQ(yes.run("newdb<Enter>a<Esc>y"), 0);
  EXPECT_EQ(yes.shared().dbmake_flag, 1);
  EXPECT_EQ(yes.shared().db_name, "CUSTOMER") << "the description as it was at start";
  EXPECT_FALSE(yes.exists("NEWDB.DBF"));
  Builder quit;
  EXPECT_EQ(quit.run("newdb<Enter>a<Quit>y"), 0);
  EXPECT_EQ(quit.shared().dbmake_flag, 1) << "the quit key's question puts the description back too";
  EXPECT_EQ(quit.shared().db_name, "CUSTOMER");
}

}  // namespace
}  // namespace kv::dbmake
