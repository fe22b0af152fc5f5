// Run-time files and numbers: exact bytes of the item forms, reading back, record files,
// atomic writes, the errno mapping and the clock.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/dos.hpp"
#include "platform/runtime.hpp"
#include "support/temp_drive.hpp"

namespace kv {
namespace {

using test::hex_bytes;
using test::TempDrive;

// Gives 0 when f throws no RuntimeError, so expecting an error code also fails if the error never
// came.
int code_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const RuntimeError& e) {
    return e.code;
  }
  return 0;
}

TEST(Numbers, NumberTextAndPrintNumber) {
  struct Case {
    long value;
    // A number that is not negative gets a blank in the place of the sign. print_number adds one
    // more blank behind: 5 becomes " 5 " and -12 becomes "-12 ".
    const char* text;
  } cases[] = {{5, " 5"}, {0, " 0"}, {-12, "-12"}, {32767, " 32767"}, {-32768, "-32768"}};
  for (const auto& c : cases) {
    EXPECT_EQ(number_text(c.value), c.text) << c.value;
    EXPECT_EQ(print_number(c.value), std::string(c.text) + " ") << c.value;
  }
  // The most negative value has no positive counterpart; its digits must still come out.
  EXPECT_EQ(number_text(LONG_MIN), std::to_string(LONG_MIN));
}

// Runs body on a writer for a fresh drive and returns the exact bytes of the file. The commit has
// to come before the read, because the target is not changed until then.
std::string written(const std::function<void(TextFileWriter&)>& body) {
  TempDrive t;
  TextFileWriter w(t.dos, "C:\\OUT.TXT", 100);
  body(w);
  w.commit();
  return t.dir.read("OUT.TXT");
}

TEST(TextFileWriter, PrintNumbersJoinedByCommas) {
  std::string bytes = written([](TextFileWriter& w) {
    w.print_number(5);
    w.comma();
    w.print_number(2);
    w.comma();
    w.print_number(4);
    w.end_line();
  });
  // Printed numbers keep their surrounding blanks next to a comma, so 20 comes before and after
  // each digit; the line ends in CR LF.
  EXPECT_EQ(hex_bytes(bytes), "20 35 20 2C 20 32 20 2C 20 34 20 0D 0A");
}

TEST(TextFileWriter, ItemForms) {
  // Zones are 14 columns wide. " 7" is followed by 12 blanks and "-100" by 10, and after "ABC" the
  // padding still ends at column 14, giving 9 blanks after the 1. A number of 13 characters leaves
  // room for a single blank. List numbers have no blanks at all.
  struct Case {
    const char* what;
    std::function<void(TextFileWriter&)> body;
    std::string bytes;
  } cases[] = {
      {"print number 0", [](TextFileWriter& w) { w.print_number(0); }, " 0 "},
      {"print number -12", [](TextFileWriter& w) { w.print_number(-12); }, "-12 "},
      {"zone number 7 at the line start", [](TextFileWriter& w) { w.zone_number(7); },
       " 7" + std::string(12, ' ')},
      {"two zone numbers",
       [](TextFileWriter& w) {
         w.zone_number(7);
         w.zone_number(-100);
       },
       " 7" + std::string(12, ' ') + "-100" + std::string(10, ' ')},
      {"zone number after text",
       [](TextFileWriter& w) {
         w.text("ABC");
         w.zone_number(1);
       },
       "ABC 1" + std::string(9, ' ')},
      {"zone number on the second line",
       [](TextFileWriter& w) {
         w.text("LONGER LINE TEXT");
         // Ending the line must also reset the column. Otherwise the 16 characters before it would
         // count towards the zone and " 3" would get 10 blanks instead of 12.
         w.end_line();
         w.zone_number(3);
       },
       "LONGER LINE TEXT\r\n 3" + std::string(12, ' ')},
      {"zone number filling its zone exactly",
       [](TextFileWriter& w) { w.zone_number(123456789012); }, " 123456789012 "},
      {"list numbers",
       [](TextFileWriter& w) {
         w.list_number(5);
         w.comma();
         w.list_number(-12);
       },
       "5,-12"},
      {"text as it is", [](TextFileWriter& w) { w.text("a,\"b\"\xC4\x01"); }, "a,\"b\"\xC4\x01"},
  };
  // Comparing hex text keeps control bytes and trailing blanks readable when a case fails.
  for (const auto& c : cases) EXPECT_EQ(hex_bytes(written(c.body)), hex_bytes(c.bytes)) << c.what;
}

TEST(TextFileWriter, UncommittedWriterLeavesTheOldFile) {
  TempDrive t;
  t.dir.write("REPORT.RPA", "old\r\n");
  {
    // The inner block destroys the writer without a commit, which must discard its text and leave
    // the old file alone.
    TextFileWriter w(t.dos, "report.rpa", 1);
    w.text("new");
    w.end_line();
  }
  EXPECT_EQ(t.dir.read("REPORT.RPA"), "old\r\n");
  TextFileWriter w(t.dos, "report.rpa", 1);
  w.text("new");
  w.end_line();
  w.commit();
  EXPECT_EQ(t.dir.read("REPORT.RPA"), "new\r\n");
  // No temporary file is left beside it.
  int files = 0;
  // Counts whatever lies in the directory: a temporary file left by either writer would raise the
  // total above 1.
  for (const auto& e : std::filesystem::directory_iterator(t.dir.path())) (void)e, ++files;
  EXPECT_EQ(files, 1);
}

TEST(TextFileWriter, NewFilesAreUpperCase) {
  TempDrive t;
  TextFileWriter w(t.dos, "c:\\customer.rpa", 1);
  // Committing without writing still creates the file, and its name is turned to upper case.
  w.commit();
  EXPECT_TRUE(t.dir.exists("CUSTOMER.RPA"));
}

TEST(TextFileWriter, MissingDirectoryIsThePathError) {
  TempDrive t;
  try {
    // The error comes from the constructor, before any text is written. 321 is the location given
    // by the caller, and it travels with the error unchanged.
    TextFileWriter w(t.dos, "C:\\NOWHERE\\X.TXT", 321);
    FAIL() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.code, err::path_not_found);
    EXPECT_EQ(e.location, 321);
  }
}

TEST(TextFileWriter, FailedCommitLeavesTheOldFile) {
  // Permission bits do not hold root back, so the commit would succeed and the test would fail for
  // no fault of the writer.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only directories";
  TempDrive t;
  auto dir = t.dir.mkdir("ro");
  t.dir.write("ro/A.TXT", "old");
  TextFileWriter w(t.dos, "\\RO\\A.TXT", 55);
  w.text("new");
  // Taking away write permission after the writer is open makes the commit the step that fails.
  // Read and execute permission stay, so the old content can still be checked at the end.
  std::filesystem::permissions(
      dir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  try {
    w.commit();
    FAIL() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.code, err::permission_denied);
    EXPECT_EQ(e.location, 55);
  }
  EXPECT_EQ(t.dir.read("ro/A.TXT"), "old");
}

TEST(TextFileReader, ReadsLinesAndNumbers) {
  TempDrive t;
  t.dir.write("IN.TXT", " 5 , 2 , 4 \r\nA line, with \"quotes\"\r\n-12,7\r\n 7            -3 \r\n");
  TextFileReader r(t.dos, "in.txt", 200);
  EXPECT_EQ(r.read_number(), 5);
  EXPECT_EQ(r.read_number(), 2);
  // Reading the last number of a line also takes the blank and the line end after it. That is why
  // the next read_line returns the text line whole and not an empty rest.
  EXPECT_EQ(r.read_number(), 4);
  EXPECT_EQ(r.read_line(), "A line, with \"quotes\"");
  EXPECT_EQ(r.read_number(), -12);
  EXPECT_EQ(r.read_number(), 7);
  // No comma separates these two numbers; a run of blanks is enough.
  EXPECT_EQ(r.read_number(), 7);
  EXPECT_EQ(r.read_number(), -3);
  // The blank and line end after -3 were taken with the number, so nothing is left to read.
  EXPECT_TRUE(r.at_end());
  try {
    r.read_line();
    FAIL() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.code, err::input_past_end);
    EXPECT_EQ(e.location, 200);
  }
  EXPECT_EQ(code_of([&] { r.read_number(); }), err::input_past_end);
}

TEST(TextFileReader, LongDigitRunsStopWhereSixtyFourBitsEnd) {
  TempDrive t;
  t.dir.write("IN.TXT", "1234567890123456789,9444444444444444444,-99999999999999999999999\r\n");
  TextFileReader r(t.dos, "IN.TXT", 1);
  // This value has 19 digits and still fits in 64 bits. The next one also has 19 but would exceed
  // 9223372036854775807, so its last digit is left out of the value.
  EXPECT_EQ(r.read_number(), 1234567890123456789L);
  EXPECT_EQ(r.read_number(), 944444444444444444L);
  // The digits that did not fit are skipped, not kept for the next read: this call starts at the
  // minus sign, and of its own long run 18 nines count.
  EXPECT_EQ(r.read_number(), -999999999999999999L);
}

TEST(TextFileReader, LineEndsAndEndOfFileByte) {
  TempDrive t;
  t.dir.write("IN.TXT", "one\r\n\r\nunix\nlast\x1A");
  TextFileReader r(t.dos, "IN.TXT", 1);
  EXPECT_EQ(r.read_line(), "one");
  EXPECT_EQ(r.read_line(), "");
  EXPECT_EQ(r.read_line(), "unix");
  // The last line has no line end, and the end-of-file byte 26 after it is not part of the text.
  EXPECT_EQ(r.read_line(), "last");
  EXPECT_TRUE(r.at_end());
  // Code 26 before the last line end is part of the line.
  TextFileReader text(std::string("a\x1A\r\n"), 1);
  EXPECT_EQ(text.read_line(), "a\x1A");
  EXPECT_TRUE(text.at_end());
}

TEST(TextFileReader, WriterOutputReadsBack) {
  TempDrive t;
  TextFileWriter w(t.dos, "X.TXT", 1);
  w.zone_number(7);
  w.zone_number(-8);
  w.print_number(9);
  w.comma();
  w.print_number(0);
  w.end_line();
  w.list_number(11);
  w.comma();
  w.list_number(-12);
  w.end_line();
  w.text("Description");
  w.end_line();
  w.commit();
  TextFileReader r(t.dos, "X.TXT", 1);
  // The six numbers come from two lines and three layouts, yet one loop reads them, since
  // read_number moves across a line end by itself. It must also take the line end after -12, or
  // the next read_line would return an empty string.
  for (long v : {7L, -8L, 9L, 0L, 11L, -12L}) EXPECT_EQ(r.read_number(), v);
  EXPECT_EQ(r.read_line(), "Description");
  EXPECT_TRUE(r.at_end());
}

TEST(TextFileReader, MissingFileAndDirectory) {
  TempDrive t;
  EXPECT_EQ(code_of([&] { TextFileReader r(t.dos, "NONE.TXT", 1); }), err::file_not_found);
  // The host reports ENOENT for a missing file and for a missing directory alike, so the two cases
  // have to be told apart to give different codes.
  EXPECT_EQ(code_of([&] { TextFileReader r(t.dos, "\\NODIR\\NONE.TXT", 1); }), err::path_not_found);
  t.dir.mkdir("ADIR");
  // The name exists but is a directory, which is an access error and not a missing file.
  EXPECT_EQ(code_of([&] { TextFileReader r(t.dos, "ADIR", 1); }), err::path_access);
}

TEST(RecordFile, FieldsAndUncoveredBytes) {
  TempDrive t;
  // Record 1 of 16 bytes: bytes 12..15 are not covered by any field and must survive.
  t.dir.write("CUSTOMER.DRF", std::string("\x01\x02"
                                          "ABCDEFGHIJ"
                                          "keep",
                                          16));
  {
    RecordFile f(t.dos, "customer.drf", 16, 300);
    std::string rec = f.read(1);
    // Integers are stored low byte first: the bytes 01 02 read as 0x0201, and -2 is written as FE
    // FF.
    EXPECT_EQ(RecordFile::get_int16(rec, 0), 0x0201);
    RecordFile::put_int16(rec, 0, -2);
    // The field is 10 bytes wide, so "NAME" is padded with six blanks, which clears the rest of
    // the old text.
    RecordFile::put_text(rec, 2, 10, "NAME");
    // Writing back the record that was read is what preserves bytes 12 to 15, since they are still
    // in rec.
    f.write(1, rec);
    f.commit();
  }
  EXPECT_EQ(hex_bytes(t.dir.read("CUSTOMER.DRF")), hex_bytes(std::string("\xFE\xFF"
                                                                         "NAME      "
                                                                         "keep",
                                                                         16)));
}

TEST(RecordFile, RecordsPastTheEndAndNewFiles) {
  TempDrive t;
  RecordFile f(t.dos, "new.drf", 4, 1);
  // A record beyond the end reads as zeros at full record length, so callers can fill in fields
  // without checking whether it exists.
  EXPECT_EQ(f.read(3), std::string(4, '\0'));
  std::string rec(4, '\0');
  RecordFile::put_int16(rec, 2, 0x1234);
  // Record 2 is written before record 1 exists; the gap in front of it is filled with zeros.
  f.write(2, rec);
  f.write(1, "AB");                       // a short record keeps the rest of what the file held
  EXPECT_FALSE(t.dir.exists("NEW.DRF"));  // nothing before commit
  f.commit();
  EXPECT_EQ(hex_bytes(t.dir.read("NEW.DRF")), "41 42 00 00 00 00 34 12");
  // Records are numbered from 1, so 0 is refused. The file can still be read after the commit.
  EXPECT_EQ(code_of([&] { f.read(0); }), err::bad_record_number);
  EXPECT_EQ(RecordFile::get_int16(f.read(2), 2), 0x1234);
}

TEST(WriteFileAtomically, ReplacesWholeFileAndKeepsMode) {
  test::TempDir d;
  auto target = d.write("T.TXT", "old contents");
  ::chmod(target.c_str(), 0640);
  write_file_atomically(target, "new", 1);
  EXPECT_EQ(d.read("T.TXT"), "new");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // The new content must take over the permissions of the file it replaces, here 0640.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(code_of([&] { write_file_atomically(d.path() / "nodir/X", "x", 1); }),
            err::path_not_found);
}

TEST(ErrorMapping, HostErrorsToRuntimeNumbers) {
  struct Case {
    int host;
    bool creating;
    int code;
  } cases[] = {
      {ENOENT, false, 53}, {ENOENT, true, 76},  {ENOTDIR, false, 76},      {EACCES, false, 70},
      {EPERM, false, 70},  {EROFS, true, 70},   {EISDIR, false, 75},       {ENOSPC, true, 61},
      {EDQUOT, true, 61},  {EMFILE, false, 67}, {ENFILE, false, 67},       {EIO, false, 57},
      {ENXIO, false, 71},  {ENODEV, false, 71}, {ENAMETOOLONG, false, 64}, {EINVAL, false, 52},
      {EEXIST, true, 58},  {EXDEV, false, 74},  {ENOMEM, false, 7},        {ETIMEDOUT, false, 24},
  };
  for (const auto& c : cases)
    EXPECT_EQ(runtime_error_from_errno(c.host, c.creating), c.code)
        << "errno " << c.host << (c.creating ? " creating" : "");
}

TEST(Errors, RaiseAndCatch) {
  try {
    raise_error(75, 1234);
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.code, 75);
    EXPECT_EQ(e.location, 1234);
  }
  // The handler runs when the code matches the one asked for, and its result becomes the result of
  // catch_error. The return after raise_error is never reached; it gives the body the same int
  // type as the handler.
  int got = catch_error(
      53,
      [] {
        raise_error(53, 1);
        return 1;
      },
      [](const RuntimeError&) { return 2; });
  EXPECT_EQ(got, 2);
  // 61 does not match the 53 asked for, so the handler is skipped and the error goes on to
  // code_of.
  EXPECT_EQ(code_of([] {
              catch_error(
                  53, [] { raise_error(61, 1); }, [](const RuntimeError&) {});
            }),
            61);
}

TEST(Clock, FixedByEnvironment) {
  ::setenv("KV_TODAY", "1991-12-31", 1);
  Date d = clock_from_environment()->today();
  EXPECT_EQ(d.year, 1991);
  EXPECT_EQ(d.month, 12);
  EXPECT_EQ(d.day, 31);
  ::setenv("KV_TODAY", "1991-02-30", 1);  // not a date: the system clock
  // 30 February is rejected and the real date is used; any year from 2020 on shows that 1991 was
  // not kept.
  EXPECT_GE(clock_from_environment()->today().year, 2020);
  ::unsetenv("KV_TODAY");
  // 2000 is a leap year because 400 divides it, while 1900 is not. The dashes are required too, so
  // "19910101" gives no date.
  EXPECT_EQ(parse_iso_date("2000-02-29")->day, 29);
  EXPECT_FALSE(parse_iso_date("1900-02-29"));
  EXPECT_FALSE(parse_iso_date("19910101"));
  EXPECT_EQ(test::fixed_clock().today().year, 1990);
}

}  // namespace
}  // namespace kv
