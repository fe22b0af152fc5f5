// The record screens driven by key scripts: moving, changing, memo texts, entering and browsing,
// and what reaches the files (read back by the engine and by python3-dbfread).
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include "common/screen_kit.hpp"
#include "dbservice/dbf_file.hpp"
#include "dbservice/dbservice_test_support.hpp"
#include "dbservice/dbt_file.hpp"
#include "expr/equation_parser.hpp"
#include "expr/function_table.hpp"
#include "form/form_file.hpp"
#include "kvmenu/records.hpp"
#include "support/headless_platform.hpp"

namespace kv {
namespace {

// C:\DATA\CUSTOMER with a field of every type; record i is "NAMEi", amount i.5, born
// 1990-01-i, OK T, record 2 deleted, record 3 with the memo "first memo".
struct RecordsFixture {
  test::HeadlessPlatform hp;
  std::filesystem::path dbf = hp.drive_dir('C') / "DATA" / "CUSTOMER.DBF";
  std::filesystem::path dbt = hp.drive_dir('C') / "DATA" / "CUSTOMER.DBT";

  explicit RecordsFixture(int records = 3) {
    db::DbfTable::create(dbf,
                         {{"NAME", 'C', 12, 0},
                          {"AMOUNT", 'N', 8, 2},
                          {"BORN", 'D', 8, 0},
                          {"OK", 'L', 1, 0},
                          {"NOTE", 'M', 10, 0}},
                         {1990, 1, 1});
    db::MemoFile::create(dbt);
    auto memo = db::MemoFile::open(dbt, true);
    auto t = db::DbfTable::open(dbf, db::DbfTable::Access::read_append);
    for (int i = 1; i <= records; ++i) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%-12s%8s1990%02d%02dT", ("NAME" + std::to_string(i)).c_str(),
                    (std::to_string(i) + ".50").c_str(), 1, i % 28 + 1);
      std::string rec = buf;
      rec += i == 3 ? memo.append_reference("first memo") : std::string(10, ' ');
      t.append(rec, i == 2);
    }
    t.close();
    memo.close();
    SharedBlock& s = hp.shared();
    const char* names[] = {"NAME", "AMOUNT", "BORN", "OK", "NOTE"};
    const char types[] = {'C', 'N', 'D', 'L', 'M'};
    const int lengths[] = {12, 8, 8, 1, 10};
    for (int i = 1; i <= 5; ++i) {
      s.field_name[static_cast<std::size_t>(i)] = names[i - 1];
      s.field_type[static_cast<std::size_t>(i)] = types[i - 1];
      s.field_length[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(lengths[i - 1]);
    }
    s.field_decimals[2] = 2;
    s.field_count = 5;
    apply_expression_defaults(s);
    s.record_count = static_cast<std::int16_t>(records);
    s.record_count_32 = records;
  }
  // Runs the Records menu on a key script; true when it returned (Esc or the quit key), false
  // when the script ran out first.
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
  std::uint32_t count() { return db::DbfTable::open(dbf).record_count(); }
  std::string bytes() const { return test_db::read_file(dbf); }
  std::string status() { return hp.row_text(23); }
  std::uint8_t role(Role r) { return role_attribute(hp.shared(), r); }
};

TEST(Records, ViewMovesBetweenRecordsAndWritesNothing) {
  RecordsFixture f;
  const std::string before = f.bytes();
  EXPECT_FALSE(f.run("v"));
  EXPECT_EQ(f.hp.trimmed_row(2), "NAME       : NAME1");
  EXPECT_EQ(f.hp.trimmed_row(3), "AMOUNT     :     1.50");
  EXPECT_EQ(f.hp.trimmed_row(4), "BORN       : 01/02/1990");
  EXPECT_NE(f.status().find(" Record 1 of 3 "), std::string::npos) << f.status();
  EXPECT_NE(f.status().find(" View "), std::string::npos);
  EXPECT_TRUE(f.hp.attrs_are(2, 14, 5, f.role(Role::data_field)));
  EXPECT_TRUE(f.hp.attrs_are(2, 1, 4, f.role(Role::hot)));

  EXPECT_FALSE(f.run("v<PgDn>"));
  EXPECT_EQ(f.hp.text(23, 28, 9), " Deleted ");
  EXPECT_TRUE(f.hp.attrs_are(23, 28, 9, f.role(Role::warning)));
  // Last record, then on past it: a beep and a word; go to record 1 by number.
  EXPECT_FALSE(f.run("v<C-PgDn><PgDn>"));
  EXPECT_NE(f.status().find(" Record 3 of 3 "), std::string::npos);
  EXPECT_EQ(f.hp.trimmed_row(24), "This is the last record");
  EXPECT_EQ(f.hp.trimmed_row(6), "NOTE       : first memo");
  EXPECT_GE(f.hp.count_events("beep"), 1);
  EXPECT_FALSE(f.run("v<C-PgDn><F5>1<Enter>"));
  EXPECT_EQ(f.hp.trimmed_row(2), "NAME       : NAME1");
  EXPECT_FALSE(f.run("v<F5>9<Enter>"));
  EXPECT_EQ(f.hp.trimmed_row(24), "There is no record 9: the numbers run from 1 to 3");
  EXPECT_TRUE(f.run("v<Down><Esc><Esc>"));
  EXPECT_EQ(f.bytes(), before);
}

TEST(Records, ChangeWritesTheRecordWhenItIsLeftAndEscGivesItUp) {
  RecordsFixture f;
  const std::string r2 = f.record(2);
  // NAME, then AMOUNT; PgDn leaves record 1 (written), then a change of record 2 given up.
  EXPECT_TRUE(f.run("cZed<Enter>-7.25<Enter><PgDn>Qqq<Esc><Esc>"));
  EXPECT_EQ(f.record(1).substr(0, 21), " Zed            -7.25");
  EXPECT_EQ(f.record(2), r2);
  // Deleting and recalling is a change of the record like any other.
  EXPECT_TRUE(f.run("c<F9><F10><Esc>"));
  EXPECT_EQ(f.record(1)[0], '*');
  EXPECT_TRUE(f.run("c<F9><PgDn><Esc><Esc>"));
  EXPECT_EQ(f.record(1)[0], ' ');

  int status = 0;
  if (test_db::have_python_module("dbfread")) {
    std::string out = test_db::run("/usr/bin/python3 -c \"import dbfread; r=list(dbfread.DBF('" +
                                       f.dbf.string() + "'))[0]; print(r['NAME'], r['AMOUNT'])\"",
                                   status);
    EXPECT_EQ(out, "Zed -7.25\n");
  }
}

TEST(Records, RefusedValuesAreKeptOnScreenWithTheirReason) {
  RecordsFixture f;
  const std::string before = f.bytes();
  EXPECT_FALSE(f.run("c<Tab>123456789<Enter>"));
  EXPECT_EQ(f.hp.trimmed_row(24), "Enter a number of at most 8 characters with 2 decimal places");
  EXPECT_TRUE(f.hp.attrs_are(24, 1, 10, f.role(Role::warning)));
  EXPECT_EQ(f.hp.text(3, 14, 8), "12345678");  // typed again from what was typed, the 9 refused
  EXPECT_NE(f.status().find(" Record 1 of 3 "), std::string::npos);
  EXPECT_FALSE(f.run("c<Tab><Tab>02301990<Enter>"));
  EXPECT_EQ(f.hp.trimmed_row(24), "Enter a real date as MM/DD/YYYY");
  EXPECT_FALSE(f.run("c<Tab><Tab><Tab>q<Enter>"));
  EXPECT_EQ(f.hp.trimmed_row(24), "Enter T, F, Y or N");
  EXPECT_EQ(f.bytes(), before);
}

TEST(Records, MemoWindowStoresTheTextAsANewMemoAtTheEndOfTheMemoFile) {
  RecordsFixture f;
  const std::string old_memo_file = test_db::read_file(f.dbt);
  ASSERT_EQ(old_memo_file.size(), 1024u);
  // The last item is the memo; Enter opens the window.
  EXPECT_FALSE(f.run("c<C-End><Enter>Hello<Enter>World"));
  EXPECT_EQ(f.hp.row_text(1).find("M e m o   E d i t o r") != std::string::npos, true);
  EXPECT_EQ(f.hp.text(3, 2, 5), "Hello");
  EXPECT_EQ(f.hp.text(4, 2, 5), "World");
  EXPECT_TRUE(f.run("c<C-End><Enter>Hello<Enter>World<F10><PgDn><Esc><Esc>"));
  const std::string memo_file = test_db::read_file(f.dbt);
  ASSERT_EQ(memo_file.size(), 1536u);
  EXPECT_EQ(memo_file.substr(0, 1024).substr(4), old_memo_file.substr(4));  // old blocks kept
  EXPECT_EQ(memo_file[0], 3);  // next free block
  EXPECT_EQ(memo_file.substr(1024, 14), "Hello\r\nWorld\x1A\x1A");
  EXPECT_EQ(f.record(1).substr(30, 10), "         2");
  // The memo window's Esc gives the text up; nothing is written.
  const std::string before = f.bytes();
  EXPECT_TRUE(f.run("c<PgDn><PgDn><C-End><Enter>more<Esc><PgUp><Esc><Esc>"));
  EXPECT_EQ(f.bytes(), before);
  EXPECT_EQ(test_db::read_file(f.dbt), memo_file);

  int status = 0;
  if (test_db::have_python_module("dbfread")) {
    std::string out = test_db::run(
        "/usr/bin/python3 -c \"import dbfread; print(repr(list(dbfread.DBF('" + f.dbf.string() +
            "'))[0]['NOTE']))\"",
        status);
    EXPECT_EQ(out, "'Hello\\r\\nWorld'\n");
  }
}

TEST(Records, EnterAppendsEachRecordAtOnceAndSkipsBlankOnes) {
  RecordsFixture f;
  EXPECT_FALSE(f.run("eOne<Enter>1<PgDn>"));
  // Already in the file, count and all, while the next record is being typed.
  EXPECT_EQ(f.count(), 4u);
  EXPECT_EQ(f.record(4).substr(0, 21), " One             1.00");
  EXPECT_NE(f.status().find(" New record "), std::string::npos);
  EXPECT_TRUE(f.run("e<PgDn><PgDn>Two<F10><Esc>"));
  EXPECT_EQ(f.count(), 5u);
  EXPECT_EQ(f.record(5).substr(1, 3), "Two");
  EXPECT_TRUE(f.run("eThree<Esc><Esc>"));  // Esc gives the new record up
  EXPECT_EQ(f.count(), 5u);
  const std::string b = f.bytes();
  EXPECT_EQ(static_cast<unsigned char>(b[4]), 5);
  EXPECT_EQ(b.size(), 32u * 6 + 1 + 5 * 40 + 1);
  EXPECT_EQ(b.back(), '\x1A');

  int status = 0;
  if (test_db::have_python_module("dbf")) {
    std::string out = test_db::run("/usr/bin/python3 -c \"import dbf; t=dbf.Table('" +
                                       f.dbf.string() +
                                       "'); t.open(); print(len(t), t[4].name.strip())\"",
                                   status);
    EXPECT_EQ(out, "5 Two\n");
  }
}

TEST(Records, AFailedAppendShowsTheMessageAndKeepsTheRecord) {
  RecordsFixture f;
  const std::string before = f.bytes();
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = before.size();
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool returned = f.run("eKept<F10>");
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(returned);
  EXPECT_EQ(f.hp.trimmed_row(24), "Disk Full");
  EXPECT_TRUE(f.hp.attrs_are(24, 1, 9, f.role(Role::notice)));
  EXPECT_NE(f.hp.row_text(25).find("Press Enter to Continue"), std::string::npos);
  EXPECT_EQ(f.hp.text(2, 14, 4), "Kept");
  EXPECT_EQ(f.count(), 3u);
  // The records as they were (the header may have been dated when the file was closed).
  EXPECT_EQ(f.bytes().substr(4), before.substr(4));
}

TEST(Records, BrowseShowsARecordARowAndPagesDown) {
  RecordsFixture f(45);
  EXPECT_FALSE(f.run("b"));
  EXPECT_NE(f.hp.row_text(1).find("B r o w s e   R e c o r d s"), std::string::npos);
  // One blank between columns as wide as the field (or its name).
  EXPECT_EQ(f.hp.text(2, 1, 37), "  NAME" + std::string(9, ' ') + "AMOUNT   BORN       OK");
  EXPECT_EQ(f.hp.text(3, 1, 37), "  NAME1" + std::string(12, ' ') + "1.50 01/02/1990 T ");
  EXPECT_EQ(f.hp.text(4, 1, 1), "*");  // record 2 is deleted
  EXPECT_TRUE(f.hp.attrs_are(3, 3, 12, f.role(Role::selection_bar)));
  EXPECT_FALSE(f.run("b<PgDn>"));
  EXPECT_EQ(f.hp.text(3, 1, 8), "  NAME21");
  EXPECT_EQ(f.hp.text(22, 1, 8), "  NAME40");
  EXPECT_NE(f.status().find(" Record 21 of 45 "), std::string::npos);
  // A cell changed in place; leaving the row writes it.
  EXPECT_TRUE(f.run("b<PgDn><Enter>Cell<Enter><Down><Esc><Esc>"));
  EXPECT_EQ(f.record(21).substr(1, 12), "Cell        ");
  EXPECT_EQ(f.record(22).substr(1, 6), "NAME22");
}

TEST(Records, BrowseScrollsSidewaysToTheCurrentColumn) {
  RecordsFixture f;
  db::DbfTable::create(f.dbf, {{"A", 'C', 30, 0}, {"B", 'C', 30, 0}, {"C", 'C', 30, 0}, {"D", 'N', 5, 0}},
                       {1990, 1, 1});
  {
    auto t = db::DbfTable::open(f.dbf, db::DbfTable::Access::read_append);
    t.append(std::string(30, 'a') + std::string(30, 'b') + std::string(30, 'c') + "   42");
  }
  EXPECT_FALSE(f.run("b"));
  EXPECT_EQ(f.hp.text(2, 3, 1), "A");
  EXPECT_EQ(f.hp.text(2, 34, 1), "B");
  EXPECT_EQ(f.hp.text(2, 65, 1), " ");  // C does not fit: not shown
  // Two columns to the right: C is current; A stays in place and C follows it.
  EXPECT_FALSE(f.run("b<Right><Right>"));
  EXPECT_EQ(f.hp.text(2, 3, 1), "A");
  EXPECT_EQ(f.hp.text(3, 3, 30), std::string(30, 'a'));
  EXPECT_EQ(f.hp.text(2, 34, 1), "C");
  EXPECT_TRUE(f.hp.attrs_are(3, 34, 30, f.role(Role::selection_bar)));
  EXPECT_FALSE(f.run("b<End>"));
  EXPECT_EQ(f.hp.text(2, 3, 1), "A");
  EXPECT_EQ(f.hp.text(3, 34, 30), std::string(30, 'c'));
  EXPECT_EQ(f.hp.text(3, 65, 5), "   42");
  EXPECT_FALSE(f.run("b<End><Home>"));
  EXPECT_EQ(f.hp.text(2, 3, 1), "A");
  EXPECT_TRUE(f.hp.attrs_are(3, 3, 30, f.role(Role::selection_bar)));
  EXPECT_EQ(f.hp.text(2, 34, 1), "C");  // the others stay where they were scrolled to

  // A first column wider than 38 cells is kept cut to 38; typing scrolls inside it.
  db::DbfTable::create(f.dbf, {{"WIDE", 'C', 50, 0}, {"B", 'C', 5, 0}}, {1990, 1, 1});
  {
    auto t = db::DbfTable::open(f.dbf, db::DbfTable::Access::read_append);
    t.append(std::string(49, 'w') + "!" + "bbbbb");
  }
  EXPECT_FALSE(f.run("b"));
  EXPECT_EQ(f.hp.text(3, 3, 39), std::string(38, 'w') + " ");
  EXPECT_EQ(f.hp.text(2, 42, 1), "B");
  EXPECT_FALSE(f.run("b<Enter><End>"));
  EXPECT_EQ(f.hp.text(3, 40, 1), "!");
}

TEST(Records, DamagedFilesAreShownMarkedAndNeverWritten) {
  RecordsFixture f;
  // Record 1's amount does not parse and its memo points past the end of the memo file.
  std::string b = f.bytes();
  const std::size_t rec1 = 32 * 6 + 1;
  b.replace(rec1 + 13, 8, "  12a.b ");
  b.replace(rec1 + 31, 10, "        77");
  test_db::write_file(f.dbf, b);
  EXPECT_TRUE(f.run("v<PgDn><PgUp><Esc><Esc>"));
  EXPECT_EQ(f.bytes(), b);
  EXPECT_FALSE(f.run("v"));
  EXPECT_EQ(f.hp.text(3, 14, 8), "  12a.b ");
  EXPECT_TRUE(f.hp.attrs_are(3, 14, 8, f.role(Role::warning)));
  EXPECT_EQ(f.hp.text(6, 14, 12), "memo missing");
  EXPECT_TRUE(f.hp.attrs_are(6, 14, 12, f.role(Role::warning)));

  // A header that counts more records than the file holds: viewed, never changed.
  b[4] = 9;
  test_db::write_file(f.dbf, b);
  EXPECT_FALSE(f.run("c"));
  EXPECT_EQ(f.hp.trimmed_row(6), "The data file holds 3 of the 9 records its header counts.");
  EXPECT_EQ(f.hp.trimmed_row(7), "Its records can be viewed, not changed.");
  EXPECT_FALSE(f.run("c<Enter><C-PgDn>x"));
  EXPECT_NE(f.status().find(" Record 3 of 3 "), std::string::npos);
  EXPECT_NE(f.status().find(" View "), std::string::npos);
  EXPECT_FALSE(f.run("b<Enter><Enter>"));
  EXPECT_EQ(f.hp.trimmed_row(24),
            "The data file cannot be written: its records can be viewed, not changed");
  EXPECT_FALSE(f.run("e"));
  EXPECT_TRUE(f.run("e<Enter><Esc>"));
  EXPECT_EQ(f.bytes(), b);
}

TEST(Records, TheQuitKeyLeadsBackToTheMainMenuAskingFirstWhenAChangeWouldBeLost) {
  RecordsFixture f;
  const std::string before = f.bytes();
  EXPECT_TRUE(f.run("v<Quit>"));
  EXPECT_FALSE(f.run("cChanged<Enter><Quit>"));
  EXPECT_EQ(f.hp.trimmed_row(25), "Are you sure you want to lose all changes [Y/N] :");
  EXPECT_TRUE(f.run("cChanged<Enter><Quit>Y"));
  EXPECT_EQ(f.bytes(), before);
}

// Form A: texts, a name, an amount with a currency sign, a computed field, an item whose field
// is gone, and the date on page 2 as "DD Month YYYY".
FormDefinition form_a(const SharedBlock& s) {
  FormDefinition d = new_form();
  d.description = "Customer card";
  d.page_count = 2;
  d.page_text[1][1] = "          Customer card";
  d.page_text[1][3] = "Name:";
  d.page_text[1][4] = "Amount:";
  d.page_text[1][5] = "Twice:";
  d.page_text[2][2] = "Born:";
  d.computed_count = 1;
  FormComputedField& c = d.computed[1];
  c.name = "TWICE";
  c.type = 'N';
  c.length = 10;
  c.decimals = 2;
  c.equation = "AMOUNT*2";
  c.code = compile_equation(ExpressionContext{s, 0, {1990, 2, 1}}, c.equation).code;
  auto item = [&](int page, int row, int col, int field, int length, int just, int dec,
                  const char* format) {
    FormItem& it = d.items[static_cast<std::size_t>(++d.item_count)];
    it = FormItem{page, row, col, field, length, length, just, dec, format};
  };
  item(1, 3, 10, 1, 12, 0, 0, "C");  // NAME in capitals
  item(1, 4, 10, 2, 10, 2, 2, "$");
  item(1, 5, 10, 6, 10, 2, 2, "N");  // TWICE, computed: field_count + 1
  item(1, 6, 10, 7, 5, 0, 0, "N");   // a field that is gone
  item(2, 2, 10, 3, 20, 0, 0, "3");
  return d;
}

TEST(Records, TheActiveFormIsDrawnAsItsFileDescribesIt) {
  RecordsFixture f;
  SharedBlock& s = f.hp.shared();
  s.month_name[1] = "January";
  write_form_file(f.hp.platform().dos, s, form_a(s), "A");
  s.active_form_letter = "A";
  EXPECT_FALSE(f.run("v"));
  EXPECT_EQ(f.hp.trimmed_row(1), "          Customer card");
  EXPECT_EQ(f.hp.trimmed_row(3), "Name:    NAME1");
  EXPECT_EQ(f.hp.text(4, 10, 10), "     $1.50");
  EXPECT_EQ(f.hp.text(5, 10, 10), "      3.00");  // computed, read-only
  EXPECT_EQ(f.hp.text(6, 10, 5), "?????");        // the item of a field that is gone
  EXPECT_TRUE(f.hp.attrs_are(6, 10, 5, f.role(Role::warning)));
  EXPECT_EQ(f.hp.trimmed_row(24), "Form A: 1 item shows a field the database no longer has");
  EXPECT_NE(f.status().find(" Page 1 of 2 "), std::string::npos);
  EXPECT_FALSE(f.run("v<F8>"));
  EXPECT_EQ(f.hp.trimmed_row(2), "Born:    02 January 1990");
  // Change moves over the database fields only, across the pages; the computed value follows.
  EXPECT_TRUE(f.run("c<Enter>4<Enter><PgDn><Esc><Esc>"));
  EXPECT_EQ(f.record(1).substr(13, 8), "    4.00");
  EXPECT_FALSE(f.run("c<Enter>7<Enter>"));
  EXPECT_NE(f.status().find(" Page 2 of 2 "), std::string::npos);  // on to BORN, page 2
  EXPECT_FALSE(f.run("c<Enter>7<Enter><F7>"));
  EXPECT_EQ(f.hp.text(5, 10, 10), "     14.00");

  // A settings file naming a form that has no file: the default form.
  std::string settings(256, '\0');
  settings[84] = 'B';
  f.hp.write_file('C', "DATA/CUSTOMER.DRF", settings);
  EXPECT_FALSE(f.run("v"));
  EXPECT_EQ(f.hp.trimmed_row(2), "NAME       : NAME1");
}

TEST(Records, FindMovesToTheNextRecordWhereTheEquationIsTrue) {
  RecordsFixture f(6);
  EXPECT_FALSE(f.run("v<F6>AMOUNT > 2.9<Enter>"));
  EXPECT_NE(f.status().find(" Record 3 of 6 "), std::string::npos) << f.status();
  EXPECT_FALSE(f.run("v<F6>AMOUNT > 2.9<Enter><F6><Enter>"));  // the equation is offered again
  EXPECT_NE(f.status().find(" Record 4 of 6 "), std::string::npos);
  EXPECT_FALSE(f.run("v<F6>NAME = \"NAME5\"<Enter>"));
  EXPECT_NE(f.status().find(" Record 5 of 6 "), std::string::npos);
  EXPECT_FALSE(f.run("v<C-PgDn><F6>AMOUNT > 0<Enter>"));
  EXPECT_EQ(f.hp.trimmed_row(24), "No record after this one where AMOUNT > 0");
  EXPECT_FALSE(f.run("v<F6>AMOUNT + 1<Enter>"));
  EXPECT_EQ(f.hp.trimmed_row(24), "The equation must be true or false (a logical result)");
  EXPECT_FALSE(f.run("v<F6>AMOUNT ><Enter>"));
  EXPECT_EQ(f.hp.trimmed_row(24).rfind("Error : ", 0), 0u) << f.hp.trimmed_row(24);
}

TEST(Records, AStoredValueNotOfItsTypeIsShownMarkedAndNeverEdited) {
  RecordsFixture f;
  std::string b = f.bytes();
  b.replace(32 * 6 + 1 + 13, 8, " 12X4.5Q");
  test_db::write_file(f.dbf, b);
  EXPECT_FALSE(f.run("c<Tab>"));
  EXPECT_EQ(f.hp.text(3, 14, 8), " 12X4.5Q");
  EXPECT_TRUE(f.hp.attrs_are(3, 14, 8, f.role(Role::warning)));
  EXPECT_EQ(f.hp.trimmed_row(24), "AMOUNT holds a value that is not a number: it is kept as stored");
  // Typing on it beeps; Tab goes on to the next item.
  const int beeps = f.hp.count_events("beep");
  EXPECT_FALSE(f.run("c<Tab>7<Tab>"));
  EXPECT_EQ(f.hp.count_events("beep"), beeps + 1);
  EXPECT_EQ(f.hp.trimmed_row(24), "BORN: a date MM/DD/YYYY");
  EXPECT_TRUE(f.run("c<Tab>7<Tab><Tab><PgDn><PgUp><F10><Esc>"));
  EXPECT_EQ(f.bytes().substr(32), b.substr(32));
  // Browse refuses to open it too.
  EXPECT_FALSE(f.run("b<Right><Enter>"));
  EXPECT_EQ(f.hp.trimmed_row(24), "AMOUNT holds a value that is not a number: it is kept as stored");
}

TEST(Records, TypedValuesLoseNothingAndDatesTakeTheirSlashes) {
  RecordsFixture f;
  db::DbfTable::create(f.dbf, {{"QTY", 'N', 5, 0}, {"WHEN", 'D', 8, 0}}, {1990, 1, 1});
  {
    auto t = db::DbfTable::open(f.dbf, db::DbfTable::Access::read_append);
    t.append("    1        ");
  }
  const int beeps = f.hp.count_events("beep");
  EXPECT_TRUE(f.run("c123456<Enter>12/31/1999<F10><Esc>"));
  EXPECT_EQ(f.hp.count_events("beep"), beeps + 1);  // the sixth digit
  EXPECT_EQ(f.record(1), " 1234519991231");
  EXPECT_TRUE(f.run("b<Enter>98765<Enter><F10><Esc>"));
  EXPECT_EQ(f.record(1).substr(0, 6), " 98765");
}

TEST(Records, FieldsMovedOverKeepTheirBytes) {
  RecordsFixture f;
  std::string b = f.bytes();
  const std::size_t rec1 = 32 * 6 + 1;
  b.replace(rec1 + 1, 12, std::string("NAME1") + '\0' + "      ");
  b.replace(rec1 + 13, 8, "     1.5");  // a number, not as this program writes it
  test_db::write_file(f.dbf, b);
  EXPECT_TRUE(f.run("c<Tab><Tab><Tab><Tab><Tab><PgUp><F10><Esc>"));
  EXPECT_EQ(f.bytes().substr(32), b.substr(32));
  EXPECT_TRUE(f.run("b<Enter><Enter><Right><Enter><Enter><F10><Esc>"));
  EXPECT_EQ(f.bytes().substr(32), b.substr(32));
}

TEST(Records, AnItemsFormatAppliesToWhatIsStoredAndADateItemShowsOnlyTheEntry) {
  RecordsFixture f;
  SharedBlock& s = f.hp.shared();
  s.month_name[1] = "January";
  write_form_file(f.hp.platform().dos, s, form_a(s), "A");
  s.active_form_letter = "A";
  std::string b = f.bytes();
  b.replace(32 * 6 + 1 + 1, 5, "jones");
  test_db::write_file(f.dbf, b);
  // Shown in capitals and kept as stored while it is not typed into.
  EXPECT_FALSE(f.run("c"));
  EXPECT_EQ(f.hp.text(3, 10, 5), "JONES");
  EXPECT_TRUE(f.run("c<Enter><Enter><Enter><F10><Esc>"));
  EXPECT_EQ(f.record(1).substr(1, 5), "jones");
  EXPECT_TRUE(f.run("csmith<F10><Esc>"));
  EXPECT_EQ(f.record(1).substr(1, 12), "SMITH       ");
  // BORN is shown as "02 January 1990" in 20 cells; the entry "__/__/____" leaves the rest blank.
  EXPECT_FALSE(f.run("c<Enter><Enter>"));
  EXPECT_EQ(f.hp.text(2, 10, 20), "01/02/1990          ");
}

TEST(Records, BrowseShowsComputedColumnsAndNoPagesAndAReadOnlyFileOffersNoChange) {
  RecordsFixture f;
  SharedBlock& s = f.hp.shared();
  write_form_file(f.hp.platform().dos, s, form_a(s), "A");
  s.active_form_letter = "A";
  EXPECT_FALSE(f.run("b"));
  EXPECT_EQ(f.status().find(" Page "), std::string::npos) << f.status();
  const std::size_t twice = f.hp.row_text(2).find("TWICE");
  ASSERT_NE(twice, std::string::npos) << f.hp.row_text(2);
  EXPECT_EQ(f.hp.text(3, static_cast<int>(twice) + 1, 10), "      3.00");
  EXPECT_EQ(f.hp.text(4, static_cast<int>(twice) + 1, 10), "      5.00");
  EXPECT_NE(f.hp.row_text(25).find("Change"), std::string::npos);
  EXPECT_NE(f.hp.row_text(25).find("F4Search"), std::string::npos) << f.hp.row_text(25);
  // The computed column is read-only, and follows a change of the record.
  EXPECT_FALSE(f.run("b<End><Enter>"));
  EXPECT_EQ(f.hp.trimmed_row(24), "TWICE is computed by the form: it follows the record and cannot be typed");
  EXPECT_FALSE(f.run("b<Right><Enter>4<Enter>"));
  EXPECT_EQ(f.hp.text(3, static_cast<int>(twice) + 1, 10), "      8.00");

  std::string b = f.bytes();
  b[4] = 9;  // the header counts more records than the file holds
  test_db::write_file(f.dbf, b);
  EXPECT_FALSE(f.run("b<Enter>"));
  const std::string legend = f.hp.row_text(25);
  EXPECT_EQ(legend.find("Change"), std::string::npos) << legend;
  EXPECT_EQ(legend.find("Delete"), std::string::npos) << legend;
  EXPECT_NE(legend.find("Next"), std::string::npos) << legend;
  EXPECT_NE(legend.find("F5Go to"), std::string::npos) << legend;  // room for it now
}

TEST(Records, SearchFindsTextInAnyTextFieldOrMemoForwardAndBackRoundTheEnd) {
  RecordsFixture f(6);
  EXPECT_FALSE(f.run("v"));
  EXPECT_NE(f.hp.row_text(25).find("F4Search"), std::string::npos) << f.hp.row_text(25);
  struct Case {
    const char* script;
    int record;
    const char* row24;
  } cases[] = {
      {"v<F4>name4<Enter>", 4, ""},
      {"v<F4><Left>name4<Right><Enter>", 4, ""},  // Left and Right at the ends stay in the text
      {"v<F4>FIRST MEMO<Enter>", 3, ""},  // the memo of record 3
      {"v<C-PgDn><F4>name2<Enter>", 2, "Searched on from the first record: none after this one holds it"},
      {"v<C-PgDn><F4>name<PgUp>", 5, ""},
      {"v<F4>name<PgUp>", 6, "Searched on from the last record: none before this one holds it"},
      {"v<F4>name4<Enter><F4><Enter>", 4, "Only this record holds \"name4\""},  // offered again
      {"v<F4>zzz<Enter>", 1, "No record holds \"zzz\""},
      {"c<Tab>9<F4>name3<Enter>", 3, "NAME: text"},  // the change is written first
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_FALSE(f.run(c.script));
    EXPECT_NE(f.status().find(" Record " + std::to_string(c.record) + " of 6 "), std::string::npos) << f.status();
    EXPECT_EQ(f.hp.trimmed_row(24), c.row24);
  }
  EXPECT_EQ(f.record(1).substr(13, 8), "    9.00");
}

}  // namespace
}  // namespace kv
