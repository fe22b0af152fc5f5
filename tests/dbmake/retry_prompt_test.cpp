// The error check after every service operation: its message, retry and exit, with the
// engine's fault injection.
#include <gtest/gtest.h>

#include "builder_fixture.hpp"
#include "dbmake/service_calls.hpp"

namespace kv::dbmake {
namespace {

using test::Builder;

const std::vector<FieldEntry> fields = {{"NAME", 'C', 10, 0, 0}, {"QTY", 'N', 4, 0, 0}};
const std::vector<std::vector<std::string>> rows = {{"Ann", "   1"}, {"Ben", "   2"}, {"Cid", "   3"}};

// Names the data file as the first file of a database. In these tests database 1 is the old one
// that is read and database 2 the new one that records are appended to.
int data_file_of(int database) { return db::location::word(database, 1, db::location::kind_data); }

TEST(FailureMessage, BuiltFromTheDatabaseDescription) {
  SharedBlock s;
  // The description is a name followed by the files, which count from 1. The blank at the end of
  // "CUSTOMERS " does not appear in the messages.
  s.database_description[1] = database_description("CUSTOMERS ", {"CUST.DBF", "CUST.NDX"});
  s.database_description[2] = s.database_description[1];
  struct Case {
    int word;
    const char* text;
    bool retry;
  } cases[] = {
      {db::location::word(1, 1, 1), "Data File: CUSTOMERSCUST.DBF", true},
      {db::location::word(2, 1, 1), "Data File: CUSTOMERSCUST.DBF", false},
      {db::location::word(1, 2, 2), "Index File: CUSTOMERSCUST.NDX", false},
      {db::location::word(1, 3, 1), "CUSTOMERS", true},  // no such file in the description
      {db::location::word(3, 1, 1), "Database", false},   // no description
      {db::location::word(0, 1, 1), "Database", false},
  };
  for (const auto& c : cases) {
    // A file missing from the description leaves just the name, and a missing description leaves
    // the plain word "Database". The message is therefore not empty in any of these cases.
    FailureMessage m = failure_message(s, c.word);
    EXPECT_EQ(m.text, c.text) << std::hex << c.word;
    EXPECT_EQ(m.retry, c.retry) << std::hex << c.word;
  }
}

TEST(RetryPrompt, RetrySucceedsAndEveryRecordArrives) {
  Builder b;
  b.make_database(fields, rows);
  // The fault hits the first read of the old database, so the prompt comes before a record has
  // been copied.
  b.service->inject_fault(db::op::read_record, 1, 57, data_file_of(1));
  // The prompt comes at the first read: check it, then R.
  EXPECT_EQ(b.run("r<F10>"), 3);
  EXPECT_EQ(b.row(24), "Data File: CUSTOMERCUSTOMER.DBF");
  EXPECT_EQ(b.row(25), "Re-try  Exit to Main Menu");
  Builder again;
  again.make_database(fields, rows);
  again.service->inject_fault(db::op::read_record, 1, 57, data_file_of(1));
  // x and the blank are refused and the prompt stays. r repeats the read, which now succeeds, and
  // the run goes on to its normal end.
  ASSERT_EQ(again.run("r<F10>x r"), 0) << again.hp.dump();
  auto t = db::DbfTable::open(again.data_dir() / "CUSTOMER.DBF");
  // Three records show that the failed read was made again and not skipped.
  EXPECT_EQ(t.record_count(), 3u);
  EXPECT_EQ(again.shared().dbmake_flag, 0);
  EXPECT_GE(again.hp.count_events("beep"), 3) << "a beep for each key read, the refused ones too";
}

TEST(RetryPrompt, ExitWithChangesAsksAndYesRestoresTheOldDatabase) {
  Builder b;
  b.make_database(fields, rows);
  const std::string before = test_db::read_file(b.data_dir() / "CUSTOMER.DBF");
  b.service->inject_fault(db::op::append_record, 1, 61, data_file_of(2));
  // Exit does not leave at once, because changes would be lost. The script has no answer, so the
  // run stops at the question with 3.
  ASSERT_EQ(b.run("r<F10>e"), 3);
  EXPECT_EQ(b.row(25), "Are you sure you want to lose all changes [Y/N] :");
  Builder yes;
  yes.make_database(fields, rows);
  yes.service->inject_fault(db::op::append_record, 1, 61, data_file_of(2));
  // y after e confirms the loss. The run ends with 0, and the old database is current again.
  ASSERT_EQ(yes.run("r<F10>ey"), 0);
  EXPECT_EQ(test_db::read_file(yes.data_dir() / "CUSTOMER.DBF"), before);
  EXPECT_FALSE(yes.exists("X_KV_X.DBF")) << "the half-built new file is removed";
  EXPECT_EQ(yes.shared().dbmake_flag, 1);
  EXPECT_EQ(yes.shared().db_name, "CUSTOMER");
}

TEST(RetryPrompt, ExitDeclinedNeverLeavesARecordOut) {
  // Database 2 offers no retry; declining the exit must not carry on without the record, or
  // the result that replaces the old database would lack it: the append is made again.
  Builder b;
  b.make_database(fields, rows);
  b.service->inject_fault(db::op::append_record, 1, 61, data_file_of(2));
  // Enter takes the exit, the only choice here, and n declines it. The single fault is used up by
  // then, so the repeated append succeeds.
  ASSERT_EQ(b.run("r<F10><Enter>n"), 0) << b.hp.dump();
  EXPECT_EQ(b.row(25), "");
  auto t = db::DbfTable::open(b.data_dir() / "CUSTOMER.DBF");
  EXPECT_EQ(t.record_count(), 3u);
  // A failure that persists asks again after each refusal, until the user gives up.
  Builder stuck;
  stuck.make_database(fields, rows);
  const std::string before = test_db::read_file(stuck.data_dir() / "CUSTOMER.DBF");
  // The last argument makes the fault strike twice, so the repeated append fails as well.
  stuck.service->inject_fault(db::op::append_record, 1, 61, data_file_of(2), 2);
  // n sends the builder back to the append, the second failure shows the prompt again, and y then
  // ends the run with the old file unchanged.
  ASSERT_EQ(stuck.run("r<F10><Enter>n<Enter>y"), 0) << stuck.hp.dump();
  EXPECT_EQ(test_db::read_file(stuck.data_dir() / "CUSTOMER.DBF"), before);
  EXPECT_EQ(stuck.shared().dbmake_flag, 1);
}

TEST(RetryPrompt, ExitWithoutChangesLeavesWithoutTheQuestion) {
  Builder b;
  b.make_database(fields, rows);
  // This test calls error_check directly, so it has to set up by hand what a run would prepare:
  // the open database, the module, the builder and the kept start state.
  open_current_database(b.hp.platform(), *b.service);
  Module m(b.hp.platform());
  auto builder = std::make_shared<DatabaseBuilder>(m, *b.service);
  DatabaseBuilder& db = *builder;
  keep_start_state(builder);
  // This flag decides about the question. With it false, Exit leaves straight away.
  m.unsaved_changes = false;
  b.hp.set_keys("e");  // one key: a question would run the script out
  b.service->inject_fault(db::op::read_record, 1, 57, data_file_of(1));
  const int code = b.service->read_record(0, 1);
  // Leaving is done by an exception that ends the program from any depth, so error_check does not
  // return here.
  EXPECT_THROW(error_check(db, code), ExitProgram);
  EXPECT_EQ(b.shared().dbmake_flag, 1);
  EXPECT_EQ(b.shared().db_name, "CUSTOMER");
}

TEST(RetryPrompt, IndexFileFailureOffersNoRetry) {
  Builder b;
  b.make_database(fields, rows);
  b.shared().index_count = 1;
  b.shared().index_name[1] = "CUST.NDX";
  // The index is the third file of the description, and the location word below uses the same
  // number. A different order of the files would put another name into the message.
  b.shared().database_description[1] =
      database_description("CUSTOMERS ", {"CUST.DBF", "CUST.DBT", "CUST.NDX"});
  b.service->inject_fault(db::op::close_index, 1, 57, db::location::word(1, 3, 2));
  // R is no choice here, so the prompt stays until the script runs out.
  EXPECT_EQ(b.run("r<F10>r"), 3);
  EXPECT_EQ(b.row(24), "Index File: CUSTOMERSCUST.NDX");
  EXPECT_EQ(b.row(25), "Exit to Main Menu");
  EXPECT_EQ(b.hp.count_events("beep"), 2) << "R is refused without a retry";
}

TEST(RetryPrompt, HarmlessCodesNeverShowThePrompt) {
  struct Case {
    // Result and detail count together. Result 1 with detail 57 brings the prompt in the tests
    // above, but 1 with 390 does not, and neither does 57 with result 9 or 11.
    int result, detail;
  } cases[] = {{8, 0}, {9, 57}, {11, 57}, {1, 390}, {1, 1402}, {1, 1590}};
  for (const auto& c : cases) {
    Builder b;
    b.make_database(fields, rows);
    b.service->inject_fault(db::op::read_record, c.result, c.detail, data_file_of(1));
    ASSERT_EQ(b.run("r<F10>"), 0) << c.result << "/" << c.detail << "\n" << b.hp.dump();
    // The prompt beeps when it reads a key, so no beep means that it was not shown, even for a
    // moment.
    EXPECT_EQ(b.hp.count_events("beep"), 0) << c.result << "/" << c.detail;
  }
}

}  // namespace
}  // namespace kv::dbmake
