// CSV in: the round trip out and in again on real files, bad input row by row, and the append
// that is kept whole or not at all, also when the disk fills part way.
#include "kvmenu/csv_import.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>

#include "dbservice/dbf_file.hpp"
#include "dbservice/dbt_file.hpp"
#include "print/csv_writer.hpp"
#include "print/print_fixture.hpp"

namespace kv {
namespace {

// Runs import_csv on real data files in a temporary directory and compares the outcome byte for
// byte or as CSV text. The round-trip tests go through csv_out, empty_database and import, which
// writes IN.CSV, runs the import and gathers messages and refusals in an Imported. SmallDatabase
// gives the faulty rows and files an empty table to run against. The last two tests fork a child
// that fails or is killed while importing, and the parent then examines what is left on the disk.
std::string host_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Date and time are fixed, so two exports differ just where the records do. The callback joins the
// pieces that write_csv hands over.
std::string csv_out(test::PrintFixture& f, int code_page) {
  CsvRequest r;
  r.records.code_page = code_page;
  std::string out;
  write_csv(f.p.dos, f.p.shared, r, Date{1990, 6, 15}, "12:00:00",
            [&out](std::string_view b) { out.append(b); });
  return out;
}

// The data file with no records (its header as it is, the count 0) and an empty memo file.
void empty_database(const std::filesystem::path& dbf, bool memo) {
  std::string bytes = host_file(dbf);
  // The header length stands low byte first at offset 8. The casts matter where char is signed: E1
  // 01 has to give 225 + 256 = 481, not a negative low part.
  const auto header_length = static_cast<std::size_t>(static_cast<unsigned char>(bytes[8]) |
                                                      (static_cast<unsigned char>(bytes[9]) << 8));
  // Cutting here keeps the field descriptors, so the import finds the same fields. The count in
  // bytes 4 to 7 must then be 0 to agree with the missing records.
  bytes.resize(header_length);
  bytes[4] = bytes[5] = bytes[6] = bytes[7] = 0;
  // 1A is the end mark, which here follows the header directly.
  std::ofstream(dbf, std::ios::binary | std::ios::trunc) << bytes << '\x1A';
  if (memo) {
    // replace_extension changes the path it is called on, hence the copy.
    std::filesystem::path dbt = dbf;
    db::MemoFile::create(dbt.replace_extension(".dbt"));
  }
}

// What one import did. After a refusal outcome is left untouched, so look at refused before the
// counts.
struct Imported {
  ImportOutcome outcome;
  std::vector<std::string> said;  // notes and problems, in order
  std::string refused;            // an ImportError's message
};

// Row problems and notes arrive through the callbacks during the run and land in said; a file
// refused as a whole comes as an ImportError and lands in refused. Other exceptions pass through
// and fail the test.
Imported import(test::PrintFixture& f, const std::string& csv, bool skip_bad = false,
                int code_page = 0) {
  const std::filesystem::path path = f.dir.path() / "IN.CSV";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << csv;
  Imported r;
  ImportReport report;
  report.note = [&r](const std::string& n) { r.said.push_back("note: " + n); };
  report.problem = [&r](const CsvProblem& p) { r.said.push_back(describe(p)); };
  const FixedClock clock(Date{1990, 6, 15});
  try {
    r.outcome =
        import_csv(f.p.dos, f.p.shared, ImportRequest{path, skip_bad, code_page}, clock, report);
  } catch (const ImportError& e) {
    r.refused = e.message;
  }
  return r;
}

TEST(CsvImport, RoundTripOutAndInAgainGivesTheSameRecords) {
  struct Case {
    std::vector<std::string> files;
    int code_page;
  } cases[] = {
      {{"samples/CUSTOMER.DBF", "samples/CUSTOMER.DBT"}, 0},
      {{"tests/fixtures/dbf/test.dbf", "tests/fixtures/dbf/test.dbt"}, 0},
      {{"tests/fixtures/dbf/dbase_83.dbf", "tests/fixtures/dbf/dbase_83.dbt"}, 0},
      {{"tests/fixtures/dbf/INNAKLKVT20180904.dbf", "tests/fixtures/dbf/INNAKLKVT20180904.dbt"},
       1251},
      {{"tests/fixtures/dbf/dbase_03.dbf"}, 0},  // two fields of one name, mixed-case names
  };
  for (const Case& c : cases) {
    test::PrintFixture f(c.files);
    const std::string out = csv_out(f, c.code_page);
    const auto dbf = f.dir.path() / std::filesystem::path(c.files[0]).filename();
    const db::DbfTable original = db::DbfTable::open(dbf);
    // Taken before the file is emptied. It is the header's count and serves as an upper bound for
    // the rows appended; a lost row is found by comparing the two exports.
    const std::uint32_t live = original.record_count();
    empty_database(dbf, c.files.size() > 1);
    const Imported in = import(f, out, false, c.code_page);
    ASSERT_EQ(in.refused, "") << c.files[0];
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(in.said.empty()) << c.files[0] << ": " << in.said.front();
    EXPECT_LE(in.outcome.appended, live);
    EXPECT_EQ(in.outcome.bad_rows, 0u);
    EXPECT_EQ(csv_out(f, c.code_page), out) << c.files[0];
  }
}

// Every byte before the memo pointer has to match. The pointer itself may differ, because the
// memos are stored afresh in a new memo file.
TEST(CsvImport, TheSamplesRecordsComeBackByteForByte) {
  test::PrintFixture f;
  const std::string out = csv_out(f, 0);
  const auto dbf = f.dir.path() / "CUSTOMER.DBF";
  std::vector<std::string> before;
  {
    db::DbfTable t = db::DbfTable::open(dbf);
    // Records count from 1 and the vector from 0, hence before[n - 1] below. The copies are needed
    // because the file is emptied next.
    for (std::uint32_t n = 1; n <= t.record_count(); ++n) before.emplace_back(t.read(n));
  }
  empty_database(dbf, true);
  ASSERT_EQ(import(f, out).outcome.appended, before.size());
  db::DbfTable t = db::DbfTable::open(dbf);
  db::MemoFile memo = db::MemoFile::open(f.dir.path() / "CUSTOMER.DBT");
  // The comparison relies on the memo field being the last: what lies before its offset is then
  // the rest of the record.
  const dbf::Field& notes = t.fields().back();
  ASSERT_EQ(notes.type, 'M');
  for (std::uint32_t n = 1; n <= t.record_count(); ++n) {
    const std::string_view rec = t.read(n);
    const std::string& old = before[n - 1];
    EXPECT_EQ(rec.substr(0, static_cast<std::size_t>(notes.offset)),
              std::string_view(old).substr(0, static_cast<std::size_t>(notes.offset)))
        << "record " << n;
    // Ten blanks in the pointer mean that the record has no memo. Such a record must come back
    // blank, not pointing to an empty memo.
    const bool had_memo =
        old.substr(static_cast<std::size_t>(notes.offset), 10).find_first_not_of(' ') !=
        std::string::npos;
    if (!had_memo) {
      EXPECT_EQ(db::DbfTable::field(rec, notes), std::string(10, ' ')) << "record " << n;
    }
  }
}

// A database of the fields the bad-input cases need, empty.
struct SmallDatabase {
  std::unique_ptr<test::PrintFixture> f = std::make_unique<test::PrintFixture>();
  // open_database turns the fixture to SMALL, so import and csv_out work on this table. The cases
  // rely on the widths: NAME holds ten characters, and QTY five with one decimal, so at most
  // 999.9.
  SmallDatabase() {
    const auto dbf = f->dir.path() / "SMALL.DBF";
    db::DbfTable::create(dbf,
                         {{"NAME", 'C', 10, 0, 0},
                          {"QTY", 'N', 5, 1, 0},
                          {"DAY", 'D', 8, 0, 0},
                          {"OK", 'L', 1, 0, 0},
                          {"NOTE", 'M', 10, 0, 0}},
                         Date{1990, 1, 1});
    db::MemoFile::create(f->dir.path() / "SMALL.DBT");
    open_database(f->p, dbf.string());
  }
  // Both files as one string, so that a comparison shows a changed byte in either, headers
  // included.
  std::string files() const {
    return host_file(f->dir.path() / "SMALL.DBF") + host_file(f->dir.path() / "SMALL.DBT");
  }
};

TEST(CsvImport, EachRowImportedExactlyOrListedWithItsReason) {
  struct Case {
    const char* name;
    std::string csv;
    std::vector<std::string> said;
    std::string rows;  // the records then, as CSV out writes them without the header
  } cases[] = {
      {"byte-order mark and CR LF", "\xEF\xBB\xBFname,qty\r\nab,1.25\r\n", {}, "ab,1.3,,,\r\n"},
      {"LF, any case, any order", "Day,NAME\n1986-07-04,x\n", {}, "x,,1986-07-04,,\r\n"},
      {"quoted line breaks in a memo",
       "name,note\na,\"one\ntwo\r\nthree\"\n",
       {},
       "a,,,,\"one\r\ntwo\r\nthree\"\r\n"},
      {"MM/DD/YYYY and a logical word", "day,ok\n12/31/1999,true\n", {}, ",,1999-12-31,T,\r\n"},
      {"an unknown column ignored",
       "name,colour\nx,red\n",
       {"note: column 2 (colour) is not a field of SMALL: ignored"},
       "x,,,,\r\n"},
      {"too few values",
       "name,qty\nx\nok,1\n",
       {"line 2: 1 value, the header has 2"},
       "ok,1.0,,,\r\n"},
      {"too many values", "name\nx,y\nok\n", {"line 2: 2 values, the header has 1"}, "ok,,,,\r\n"},
      {"a value too long",
       "name\nelevenchars\n",
       {"line 2, column 1 (NAME): too long: 11 characters, the field holds 10: elevenchars"},
       ""},
      {"an invalid date",
       "name,day\nx,2023-02-29\n",
       {"line 2, column 2 (DAY): not a date (YYYY-MM-DD or MM/DD/YYYY): 2023-02-29"},
       ""},
      {"a number that overflows",
       "qty\n1000\n",
       {"line 2, column 1 (QTY): too big for a number field of 5 with 1 decimals: 1000"},
       ""},
      {"a character outside the code page",
       "name\n\xE2\x82\xAC\n",
       {"line 2, column 1 (NAME): the character \xE2\x82\xAC (U+20AC) is not in the code page: "
        "\xE2\x82\xAC"},
       ""},
      {"bytes that are not UTF-8",
       "name\n\xFF\n",
       {"line 2, column 1 (NAME): not UTF-8 text: \xFF"},
       ""},
      {"an overlong UTF-8 form",
       "name\n\xC0\xAF\n",
       {"line 2, column 1 (NAME): not UTF-8 text: \xC0\xAF"},
       ""},
      {"characters of the code page, a PC glyph too",
       "name\ncaf\xC3\xA9\xE2\x98\xBA\n",
       {},
       "caf\xC3\xA9\xE2\x98\xBA,,,,\r\n"},
      {"text after a closing quote",
       "name\n\"a\"b\nc\n",
       {"line 2: text after the closing quote of value 1"},
       "c,,,,\r\n"},
      {"every value of a row at fault",
       "qty,ok\nx,maybe\n",
       {"line 2, column 1 (QTY): not a number: x",
        "line 2, column 2 (OK): not a logical (T, F, Y, N, true or false): maybe"},
       ""},
      {"the line of a row after a quoted line break",
       "note,qty\n\"a\nb\",1\nc,x\n",
       {"line 4, column 2 (QTY): not a number: x"},
       ",1.0,,,\"a\r\nb\"\r\n"},
  };
  for (const Case& c : cases) {
    SmallDatabase db;
    const std::string empty = db.files();
    const Imported strict = import(*db.f, c.csv);
    EXPECT_EQ(strict.refused, "") << c.name;
    EXPECT_EQ(strict.said, c.said) << c.name;
    // Taken from bad_rows, not from said: the note about an ignored column is a message too, yet
    // its row is appended at once.
    const bool bad = strict.outcome.bad_rows > 0;
    if (bad) {
      EXPECT_EQ(db.files(), empty) << c.name << ": appended without --skip-bad";
    }
    // Without bad rows the first run has already appended everything, and a second would double
    // the records.
    if (bad) import(*db.f, c.csv, true);
    const std::string all = csv_out(*db.f, 0);
    // The first CR LF ends the header row of the export.
    EXPECT_EQ(all.substr(all.find("\r\n") + 2), c.rows) << c.name;
    if (c.rows.empty()) {
      // With no good row even the header has to stay as it was, although skip_bad was on.
      EXPECT_EQ(db.files(), empty) << c.name << ": a file without a good row changed";
    }
  }
}

TEST(CsvImport, AFileThatCannotBeReadAsAWholeIsRefusedAndNothingAppended) {
  struct Case {
    const char* name;
    std::string csv;
    std::string refused;
  } cases[] = {
      {"empty", "", "IN.CSV is empty: the first row must name the fields"},
      {"a header naming no field", "colour,size\nred,1\n",
       "the header row names no field of SMALL"},
      {"separated by semicolons", "name;qty\nx;1\n",
       "the header row names no field of SMALL (its values are separated by semicolons: commas are "
       "needed)"},
      {"a field named twice", "name,NAME\nx,y\n", "column 2 names NAME again"},
      {"a quote never closed", "name\nok\n\"open\n",
       "IN.CSV, line 3: a quoted value is never closed: nothing appended"},
      {"UTF-16", std::string("\xFF\xFEn\0a\0", 6),
       "IN.CSV, line 1: the file is in UTF-16: save it as UTF-8"},
  };
  for (const Case& c : cases) {
    SmallDatabase db;
    const std::string empty = db.files();
    const Imported r = import(*db.f, c.csv, true);
    std::string refused = r.refused;
    // Some messages begin with the full path, which depends on the temporary directory; the part
    // from IN.CSV on is fixed.
    if (auto slash = refused.rfind("IN.CSV"); slash != std::string::npos)
      refused = refused.substr(slash);
    EXPECT_EQ(refused, c.refused) << c.name;
    EXPECT_EQ(db.files(), empty) << c.name;
  }
}

TEST(CsvImport, AFullDiskPartWayLeavesBothFilesAsTheyWere) {
  test::PrintFixture f;
  std::string csv = "company,notes,since\n";
  for (int i = 0; i < 20000; ++i)
    csv += "Company " + std::to_string(i) + ",\"memo " + std::to_string(i) +
           "\nsecond line\",2001-02-03\n";
  const auto dbf = f.dir.path() / "CUSTOMER.DBF", dbt = f.dir.path() / "CUSTOMER.DBT";
  const std::string data = host_file(dbf), memo = host_file(dbt);
  const std::filesystem::path path = f.dir.path() / "IN.CSV";
  std::ofstream(path, std::ios::binary) << csv;
  // The limit lets the first records and memos out, then a write fails as on a full disk.
  const rlim_t limit = std::max(data.size(), memo.size()) + 256 * 1024;
  // The limit leaves at least 256 KiB of growth, which is 512 memo blocks of 512 bytes. The 20000
  // memos need far more, so the failure comes part way.
  ASSERT_LT(limit, csv.size());
  // The limit is set in a child process, so it does not affect the tests that run afterwards.
  const pid_t child = ::fork();
  if (child == 0) {
    // Going past RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process. With the signal
    // ignored the write returns an error instead, and the import gets the chance to undo its work.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit r{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &r);
    const FixedClock clock(Date{1990, 6, 15});
    try {
      // If this returns, the import did not fail and the child ends with 1. _exit skips
      // destructors, so the child does not clean up the fixture that the parent still has to
      // examine.
      import_csv(f.p.dos, f.p.shared, ImportRequest{path, false, 0}, clock, ImportReport{});
    } catch (const ImportError& e) {
      ::_exit(e.message.find("nothing appended") != std::string::npos ? 0 : 2);
    }
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // An exit status exists only after a normal end, so this check has to come before WEXITSTATUS.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the import did not fail, 2: its message says otherwise";
  // With == inside EXPECT_TRUE a failure does not print two whole binary files.
  EXPECT_TRUE(host_file(dbf) == data) << "the data file changed";
  EXPECT_TRUE(host_file(dbt) == memo) << "the memo file changed";
}

// The record count in the header decides what belongs to the table. If the import dies before
// raising it, the new bytes lie behind the old records and do not count.
TEST(CsvImport, AKillWhileAppendingLeavesTheRecordsAsTheyWere) {
  test::PrintFixture f;
  std::string csv = "company,notes\n";
  for (int i = 0; i < 20000; ++i)
    csv += "Company " + std::to_string(i) + ",memo " + std::to_string(i) + "\n";
  const auto dbf = f.dir.path() / "CUSTOMER.DBF", dbt = f.dir.path() / "CUSTOMER.DBT";
  const std::string data = host_file(dbf), memo = host_file(dbt);
  const std::uint32_t count = db::DbfTable::open(dbf).record_count();
  const std::filesystem::path path = f.dir.path() / "IN.CSV";
  std::ofstream(path, std::ios::binary) << csv;
  const pid_t child = ::fork();
  if (child == 0) {
    ImportReport report;
    // Killed with thousands of records and memos on the disk.
    report.progress = [](std::uint64_t rows, bool appending) {
      // SIGKILL cannot be caught, so no undo code runs. 10240 is about half of the 20000 rows; if
      // it were not reached, the child would end with 1 and the check for a signal would fail.
      if (appending && rows >= 10240) ::raise(SIGKILL);
    };
    const FixedClock clock(Date{1990, 6, 15});
    try {
      import_csv(f.p.dos, f.p.shared, ImportRequest{path, false, 0}, clock, report);
    } catch (...) {
    }
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the import was not killed";
  const std::string after = host_file(dbf), memo_after = host_file(dbt);
  // Without this the test would also pass if the kill came before the first write.
  ASSERT_GT(after.size(), data.size()) << "nothing was written before the kill";
  // The last old byte is left out, as it is the place of the end mark, where the first new record
  // goes. The header lies within the compared part, so its count is covered too.
  EXPECT_TRUE(after.compare(0, data.size() - 1, data, 0, data.size() - 1) == 0)
      << "the old records or header changed";
  // The old memos stay as they were; the header's next free block may have moved past the new
  // memos (each is stored under the memo file's lock with its pointer), never back.
  EXPECT_TRUE(memo_after.compare(512, memo.size() - 512, memo, 512) == 0) << "the old memos changed";
  // The number of the next free block stands in the first four bytes, low byte first: 05 01 00 00
  // gives 5 + 256 = 261. The casts keep bytes from 80 up from turning negative.
  auto next_free = [](const std::string& m) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(m[0]) | static_cast<unsigned char>(m[1]) << 8 |
                                      static_cast<unsigned char>(m[2]) << 16 | static_cast<unsigned char>(m[3]) << 24);
  };
  EXPECT_GE(next_free(memo_after), next_free(memo));
  // The table has to open in spite of the surplus bytes and still show the old count.
  EXPECT_EQ(db::DbfTable::open(dbf).record_count(), count);
}

}  // namespace
}  // namespace kv
