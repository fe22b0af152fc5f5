// CSV out: quoting, each type's text, memos, and whole files of the sample and of real files
// read back by python3's csv module beside dbfread.
#include "print/csv_writer.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>

#include "print/print_fixture.hpp"

namespace kv {
namespace {

TEST(CsvValue, QuotedOnlyWhereTheValueNeedsIt) {
  struct Case {
    std::string value, written;
  } cases[] = {
      {"plain", "plain"},
      {"", ""},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\r\nlines", "\"two\r\nlines\""},
      {"lf\nonly", "\"lf\nonly\""},
      {" blanks ", " blanks "},
      {"\xC3\xA9", "\xC3\xA9"},
  };
  // The row starts with "x" and the value is appended as not the first, so the separating comma is
  // checked along with the quoting.
  for (const Case& c : cases) {
    std::string row = "x";
    append_csv_value(row, c.value, false);
    EXPECT_EQ(row, "x," + c.written) << c.value;
  }
  // A row of one empty value is not an empty line.
  std::string rows;
  // Both rows begin with the same call; the count given to `end_csv_row` tells them apart. One
  // empty value becomes `""`, while two need only the comma between them.
  append_csv_value(rows, "", true);
  end_csv_row(rows, 1);
  append_csv_value(rows, "", true);
  append_csv_value(rows, "", false);
  end_csv_row(rows, 2);
  EXPECT_EQ(rows, "\"\"\r\n,\r\n");
}

TEST(CsvValue, EachTypeAsItsText) {
  const CodePage cp437 = *code_page(437), cp1251 = *code_page(1251);
  // `stored` holds the raw bytes of the field and `text` the UTF-8 expected. Character values lose
  // trailing blanks and NULs but keep leading blanks; a date that is not all digits comes out as
  // stored; a logical that is neither true nor false comes out empty. The NUL case gives its
  // length, 5, since a plain literal would end at the first NUL.
  struct Case {
    char type;
    std::string stored;
    const CodePage* page;
    std::string text;
  } cases[] = {
      {'C', "Acme   ", &cp437, "Acme"},
      {'C', "  lead", &cp437, "  lead"},
      {'C', std::string("nul\0\0", 5), &cp437, "nul"},
      {'C', "\x82t\x82", &cp437, "\xC3\xA9t\xC3\xA9"},             // é in CP437
      {'C', "\xCF\xF0\xE8", &cp1251, "\xD0\x9F\xD1\x80\xD0\xB8"},  // При in cp1251
      {'C', "\x01", &cp437, "\xE2\x98\xBA"},                       // the PC glyph of 1
      {'N', "   12.50", &cp437, "12.50"},
      {'N', "  -3", &cp437, "-3"},
      {'N', "     ", &cp437, ""},
      {'N', "*****", &cp437, "*****"},  // an overflow as stored
      {'D', "19840211", &cp437, "1984-02-11"},
      {'D', "        ", &cp437, ""},
      {'D', "1984021x", &cp437, "1984021x"},
      {'L', "T", &cp437, "T"},
      {'L', "y", &cp437, "T"},
      {'L', "N", &cp437, "F"},
      {'L', "f", &cp437, "F"},
      {'L', "?", &cp437, ""},
      {'L', " ", &cp437, ""},
  };
  for (const Case& c : cases) {
    std::string out;
    // The field's width is taken from the stored bytes, so each case sets its own width and no
    // padding has to be added.
    append_field_text(out, c.stored,
                      dbf::Field{"F", c.type, static_cast<int>(c.stored.size()), 0, 1}, *c.page);
    EXPECT_EQ(out, c.text) << c.type << " '" << c.stored << "'";
  }
}

TEST(CsvValue, MemoKeepsItsLineBreaksAndJoinsSoftReturns) {
  const CodePage cp437 = *code_page(437);
  // Only the pair 0x8D LF is a soft return and becomes one blank; CR LF stays as it is. The
  // literals with "alone" are split because the `a` would otherwise be read as a further digit of
  // the hex escape.
  struct Case {
    std::string memo, text;
  } cases[] = {
      {"one\r\ntwo", "one\r\ntwo"},
      {"tab\there", "tab\there"},
      {"soft\x8D\nreturn", "soft return"},
      {"\x8D"
       "alone",
       "\xC3\xAC"
       "alone"},  // 0x8D without LF is the character
      {"caf\x82", "caf\xC3\xA9"},
  };
  for (const Case& c : cases) {
    std::string out;
    append_memo_text(out, c.memo, cp437);
    EXPECT_EQ(out, c.text) << c.memo;
  }
}

// Gathers the pieces `write_csv` hands to its sink into one string. Date and time are fixed, so
// the result does not depend on the clock. If `write_csv` throws, the exception passes through and
// `outcome` is left untouched.
std::string csv_of(test::PrintFixture& f, const CsvRequest& r, CsvOutcome* outcome = nullptr) {
  std::string out;
  CsvOutcome o = write_csv(f.p.dos, f.p.shared, r, Date{1990, 6, 15}, "12:00:00",
                           [&out](std::string_view b) { out.append(b); });
  if (outcome) *outcome = o;
  return out;
}

TEST(CsvFile, FieldsConditionAndRangeChooseWhatIsWritten) {
  test::PrintFixture f;
  CsvRequest r;
  // Names in any case are accepted; the header gives them in upper case and in the order asked
  // for.
  r.fields = {"company", "Balance", "ACTIVE"};
  r.records.where = "BALANCE > 1000";
  // The range and the condition both apply: a record is written only if it lies within 2 to 7 and
  // its balance is above 1000.
  r.records.first_record = 2;
  r.records.last_record = 7;
  CsvOutcome o;
  EXPECT_EQ(csv_of(f, r, &o),
            "COMPANY,BALANCE,ACTIVE\r\n"
            "Foothill Nursery,1210.50,T\r\n"
            "Granite State Tools,2045.00,T\r\n");
  // Counts data rows only: three lines were written, one of them the header.
  EXPECT_EQ(o.records_written, 2u);

  // A fresh request, so that the range and condition above do not carry over into the error cases.
  r = CsvRequest{};
  r.fields = {"NOPE"};
  // Caught by hand because the message is checked too; `FAIL` ends the test if nothing is thrown.
  try {
    csv_of(f, r);
    FAIL() << "an unknown field was written";
  } catch (const PrintError& e) {
    EXPECT_EQ(e.message, "NOPE is not a field of CUSTOMER");
  }
  r = CsvRequest{};
  // An expression that lacks its right-hand side is refused with the same exception type as an
  // unknown field.
  r.records.where = "BALANCE +";
  EXPECT_THROW(csv_of(f, r), PrintError);
}

// The CSV file read by python3's csv module and the data file by dbfread, value by value
// (deleted records left out of both). Prints "ok N" or the first difference.
const char* compare_script = R"PY(
import csv, sys, dbfread, datetime
dbf_path, csv_path, enc = sys.argv[1:4]
t = dbfread.DBF(dbf_path, encoding=enc, char_decode_errors='strict')
with open(csv_path, newline='', encoding='utf-8') as f:
    rows = list(csv.reader(f))
if rows[0] != [x.name.upper() for x in t.fields]: sys.exit("header %r" % rows[0])
def norm(fl, v):
    if v is None: return ""
    if fl.type == 'N': return repr(float(v))
    if fl.type == 'D': return v.isoformat()
    if fl.type == 'L': return "T" if v else "F"
    return v.rstrip(' \0') if fl.type == 'C' else v
def text(fl, s):
    if fl.type == 'N': return repr(float(s)) if s else ""
    return s
n = 0
for rec, row in zip(t, rows[1:]):
    n += 1
    for fl, (name, v), s in zip(t.fields, rec.items(), row):
        if norm(fl, v) != text(fl, s): sys.exit("record %d %s: %r != %r" % (n, name, norm(fl, v), s))
if n != len(rows) - 1: sys.exit("%d records, %d rows" % (n, len(rows) - 1))
print("ok", n)
)PY";

TEST(CsvFile, ReadBackByPythonsCsvModuleAsDbfreadReadsTheData) {
  // A non-zero status means that python3 or its dbfread module cannot be used, so the test is
  // skipped rather than failed.
  if (std::system("/usr/bin/python3 -c 'import dbfread' 2>/dev/null") != 0)
    GTEST_SKIP() << "no python3-dbfread";
  // The first of `files` is the data file, the second its memo file. `code_page` goes to the CSV
  // writer and `encoding` to dbfread; the two must mean the same character set or the texts
  // differ. `count` is the whole line the script prints on success.
  struct Case {
    std::vector<std::string> files;
    int code_page;
    const char* encoding;
    const char* count;
  } cases[] = {
      {{"samples/CUSTOMER.DBF", "samples/CUSTOMER.DBT"}, 0, "cp437", "ok 36"},
      {{"tests/fixtures/dbf/test.dbf", "tests/fixtures/dbf/test.dbt"},
       0,
       "cp437",
       "ok 2"},  // one deleted
      {{"tests/fixtures/dbf/dbase_83.dbf", "tests/fixtures/dbf/dbase_83.dbt"}, 0, "cp437", "ok 67"},
      {{"tests/fixtures/dbf/INNAKLKVT20180904.dbf", "tests/fixtures/dbf/INNAKLKVT20180904.dbt"},
       1251,
       "cp1251",
       "ok 3416"},
  };
  for (const Case& c : cases) {
    // Each case gets its own fixture, and the CSV, the script and the data file are all found in
    // that fixture's directory.
    test::PrintFixture f(c.files);
    CsvRequest r;
    r.records.code_page = c.code_page;
    const std::filesystem::path csv = f.dir.path() / "OUT.CSV";
    // Binary mode keeps the CR LF row ends as written. The unnamed stream closes at the end of the
    // statement, so the file is complete before python3 opens it.
    std::ofstream(csv, std::ios::binary) << csv_of(f, r);
    const std::string dbf = (f.dir.path() / std::filesystem::path(c.files[0]).filename()).string();
    const std::filesystem::path script = f.dir.path() / "compare.py";
    std::ofstream(script) << compare_script;
    const std::string command = "/usr/bin/python3 " + script.string() + " " + dbf + " " +
                                csv.string() + " " + c.encoding + " 2>&1";
    // The command sends stderr to the same pipe, so a difference reported through `sys.exit` or a
    // Python traceback lands here and shows up in the failed comparison. If `popen` fails, the
    // string stays empty and the check fails as well.
    std::string said;
    if (FILE* p = ::popen(command.c_str(), "r")) {
      char buf[4096];
      // Reads until `fread` returns 0, appending just the `n` bytes received, as the buffer is not
      // NUL-terminated.
      for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) said.append(buf, n);
      ::pclose(p);
    }
    // Compared whole, with the newline `print` adds, so a warning beside the "ok" line also fails
    // the case.
    EXPECT_EQ(said, std::string(c.count) + "\n") << c.files[0];
  }
}

}  // namespace
}  // namespace kv
