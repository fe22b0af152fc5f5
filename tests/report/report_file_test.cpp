// Report file bytes, reading back, re-binding by name and the refusal of damaged files.
#include "report/report_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

#include "platform/runtime.hpp"
#include "report/layout_generation.hpp"
#include "report_fixture.hpp"

namespace kv {
namespace {

// Checks that a report survives the way into its file and back, and that damaged files are
// refused. serialise_report turns a ReportDefinition and the shared field table into lines ended
// by this pair; parse_report reads them back, binds fields by name and enters computed fields in
// the table. Several tests edit one correct byte string and look at the result or at error code
// 62, with a fresh table for each parse because parsing writes to it. The last tests save to a
// temporary directory, where a successful save also sets the report letter.
const std::string crlf = "\r\n";

// A custom report with one level, a computed field and a placed computed field.
struct CustomReport {
  SharedBlock shared = test::report_shared_block();
  ReportDefinition r = new_report(40);

  // Section 7 is the one section printed, so the layout is a divider, one text line and the
  // closing line. The commas and quotation marks in the texts must reach the file unchanged.
  CustomReport() {
    r.description = "Customers, \"all\"";
    for (int s = 1; s <= 12; ++s) r.sections[static_cast<std::size_t>(s)] = {0, 0, 4};
    r.sections[7] = {1, 2, 2};
    r.line_count = 3;
    r.layout_lines[1] = divider_line(7, 40);
    r.layout_lines[2] = "Name, \"quoted\"";
    r.layout_lines[3] = closing_line(40);
    r.computed_count = 1;
    // The length of 3 is given because the code holds a zero byte; built from the literal alone,
    // the string would end after the A.
    r.computed[1] = {"AMOUNT*2", std::string("A\0\x07", 3)};
    // The computed field takes slot 7, right behind the six database fields, while field_count
    // stays at 6.
    shared.field_name[7] = "DOUBLE";
    shared.field_type[7] = 'N';
    shared.field_length[7] = 10;
    shared.field_decimals[7] = 2;
    r.field_count_in_report = 2;
    // Both fields sit in row 2, the text line of section 7: NAME from column 1, the computed field
    // from column 22.
    r.fields[1] = {1, 2, 1, 20, 20, 0, 0, 7, "N", "V"};
    r.fields[2] = {7, 2, 22, 10, 10, 2, 2, 7, "$", "T1"};
    r.level_count = 1;
    r.levels[1] = {1, 2, 1, 0};
    r.blank_line_every = 5;
  }
};

// The bytes are spelled out here instead of coming from serialise_report, so they can check
// writing and reading independently. The order is description, sections, layout lines, computed
// fields, report fields, levels and general settings. The lists carry a count in front, except the
// sections, which are always twelve.
std::string custom_report_bytes() {
  std::string b = "Customers, \"all\"" + crlf;
  for (int s = 1; s <= 12; ++s) b += (s == 7 ? " 1 , 2 , 2 " : " 0 , 0 , 4 ") + crlf;
  b += " 3 " + crlf;
  b += divider_line(7, 40) + crlf + "Name, \"quoted\"" + crlf + std::string(40, '\xdf') + crlf;
  b += " 1 " + crlf + "AMOUNT*2" + crlf + "DOUBLE" + crlf + " 78 , 10 , 2 " + crlf;
  // The code is stored as its size and then its bytes as decimal numbers, with a comma after each
  // one: A, zero and 7 become 65 , 0 , 7 , on one line. Control bytes therefore cannot break up
  // the file's lines.
  b += " 3 " + crlf + " 65 , 0 , 7 , " + crlf;
  b += " 2 " + crlf;
  // A field takes four lines: its numbers, format, summary and the name of its table entry, by
  // which it is found again on reading.
  b += " 1 , 2 , 1 , 20 , 20 , 0 , 0 , 7 " + crlf + "N" + crlf + "V" + crlf + "NAME" + crlf;
  b += " 7 , 2 , 22 , 10 , 10 , 2 , 2 , 7 " + crlf + "$" + crlf + "T1" + crlf + "DOUBLE" + crlf;
  b += " 1 " + crlf + " 1 , 2 , 1 , 0 " + crlf;
  b += " 40 , 0 , 1 , 5 " + crlf;
  return b;
}

TEST(ReportFile, CustomReportBytes) {
  CustomReport c;
  EXPECT_EQ(serialise_report(c.r, c.shared), custom_report_bytes());
}

TEST(ReportFile, QuickSetupReportBytes) {
  SharedBlock shared = test::report_shared_block();
  ReportDefinition r = new_report(40);
  DesignOptions o;
  o.quick_setup = true;
  o.header_dates = 0;
  o.page_numbering = 0;
  r.field_count_in_report = 1;
  // Row and column are still 0. Generation sets row 9 (detail start 8 + 1) and column 1, and adds
  // the total in row 16 (summary start 14 + 2).
  r.fields[1] = {3, 0, 0, 7, 7, 2, 0, 7, "N", "V"};  // QTY as the field list leaves it
  generate_layout(r, o, shared);

  const std::string blank40(40, ' ');
  std::string b = crlf;  // no description
  const char* sections[] = {" 0 , 0 , 4 ", " 1 , 2 , 4 ",  " 5 , 2 , 3 ", " 0 , 0 , 4 ",
                            " 0 , 0 , 4 ", " 0 , 0 , 4 ",  " 8 , 2 , 2 ", " 0 , 0 , 4 ",
                            " 0 , 0 , 4 ", " 0 , 0 , 4 ",  " 10 , 2 , 4 ", " 14 , 2 , 4 "};
  for (const char* s : sections) b += s + crlf;
  b += " 18 " + crlf;
  // Lines that generation filled are stored with their 40 blanks, while lines it left alone are
  // stored empty.
  b += divider_line(2, 40) + crlf + blank40 + crlf + blank40 + crlf + crlf;
  b += divider_line(3, 40) + crlf + ("QTY    " + std::string(33, ' ')) + crlf +
       ("-------" + std::string(33, ' ')) + crlf;
  b += divider_line(7, 40) + crlf + crlf;
  b += divider_line(11, 40) + crlf + crlf + blank40 + crlf + crlf;
  b += divider_line(12, 40) + crlf + ("=======" + std::string(33, ' ')) + crlf + blank40 + crlf +
       crlf;
  b += std::string(40, '\xdf') + crlf;
  b += " 0 " + crlf;
  b += " 2 " + crlf;
  b += " 3 , 9 , 1 , 7 , 7 , 2 , 0 , 7 " + crlf + "N" + crlf + "V" + crlf + "QTY" + crlf;
  b += " 3 , 16 , 1 , 7 , 7 , 2 , 0 , 12 " + crlf + "N" + crlf + "T" + crlf + "QTY" + crlf;
  b += " 0 " + crlf;
  b += " 40 , 0 , 1 , 0 " + crlf;
  EXPECT_EQ(serialise_report(r, shared), b);
}

// The table starts without DOUBLE, so slot 7 can only be filled from the file. Saving the parsed
// report again must give the same bytes, which also covers the table entry.
TEST(ReportFile, ReadsBackWhatItWrote) {
  CustomReport c;
  SharedBlock table = test::report_shared_block();
  ReportDefinition back = parse_report(custom_report_bytes(), table);
  EXPECT_TRUE(same_definition(back, c.r));
  EXPECT_EQ(table.field_name[7], "DOUBLE");
  EXPECT_EQ(table.field_type[7], 'N');
  EXPECT_EQ(table.field_length[7], 10);
  EXPECT_EQ(table.field_decimals[7], 2);
  EXPECT_EQ(back.computed[1].code, std::string("A\0\x07", 3));
  EXPECT_EQ(serialise_report(back, table), custom_report_bytes());
}

// A code of size 0 still takes its own line, so the lines after it keep their places; the 2 that
// follows is the number of report fields.
TEST(ReportFile, EmptyCodeLineIsOneBlank) {
  CustomReport c;
  c.r.computed[1].code.clear();
  std::string bytes = serialise_report(c.r, c.shared);
  EXPECT_NE(bytes.find(" 0 " + crlf + " " + crlf + " 2 " + crlf), std::string::npos);
  SharedBlock table = test::report_shared_block();
  EXPECT_EQ(parse_report(bytes, table).computed[1].code, "");
}

TEST(ReportFile, FieldsAreReboundByNameAfterAReconfiguration) {
  SharedBlock table = test::report_shared_block();
  // NAME moved from field 1 to field 3; AMOUNT is gone.
  table.field_name[1] = "CUSTNO";
  table.field_name[3] = "NAME";
  std::string bytes = custom_report_bytes();
  std::string amount = " 2 , 2 , 30 , 10 , 10 , 2 , 2 , 7 " + crlf + "N" + crlf + "V" + crlf +
                       "AMOUNT" + crlf;
  // The search text runs on into the next line because other lines end in the same 2. The 5
  // characters replaced are the number, its two blanks and the line end.
  bytes.replace(bytes.find(" 2 " + crlf + " 1 , 2 , 1 ,"), 5, " 3 " + crlf);
  bytes.insert(bytes.find(" 1 " + crlf + " 1 , 2 , 1 , 0 "), amount);
  table.field_name[2] = "BALANCE";
  ReportDefinition r = parse_report(bytes, table);
  ASSERT_EQ(r.field_count_in_report, 3);
  EXPECT_EQ(r.fields[1].field_number, 3);
  EXPECT_EQ(r.fields[2].field_number, 7);  // the computed field, found at its own number
  // A field whose name has left the table stays in the report but is bound to 0.
  EXPECT_EQ(r.fields[3].field_number, 0);
  // Field 1 was NAME and is now CUSTNO; a level stores no name by which it could be bound again.
  EXPECT_EQ(r.levels[1].break_field, 1);   // break fields keep their numbers
  // Saved again, the fields carry their new numbers beside their names.
  std::string saved = serialise_report(r, table);
  EXPECT_NE(saved.find(" 3 , 2 , 1 , 20 , 20 , 0 , 0 , 7 " + crlf + "N" + crlf + "V" + crlf + "NAME" + crlf),
            std::string::npos);
  // An unbound field is written with an empty name line, so the name AMOUNT does not outlive the
  // save.
  EXPECT_NE(saved.find(" 0 , 2 , 30 , 10 , 10 , 2 , 2 , 7 " + crlf + "N" + crlf + "V" + crlf + crlf),
            std::string::npos);
}

// Number 140 is within the accepted range but past the 7 entries in use, so the stored name
// decides: QTY leads to 3, DOUBLE to 7.
TEST(ReportFile, FieldNumberBeyondTheTableIsReboundByName) {
  // Field numbers past the database and computed fields point at empty table slots.
  struct Case {
    const char* stored_name;
    int bound_to;
  };
  for (const Case& c : {Case{"", 0}, Case{"DOUBLE", 7}, Case{"QTY", 3}}) {
    std::string bytes = custom_report_bytes();
    const std::string from = " 7 , 2 , 22 , 10 , 10 , 2 , 2 , 7 " + crlf + "$" + crlf + "T1" + crlf + "DOUBLE";
    bytes.replace(bytes.find(from), from.size(),
                  " 140 , 2 , 22 , 10 , 10 , 2 , 2 , 7 " + crlf + "$" + crlf + "T1" + crlf + c.stored_name);
    SharedBlock table = test::report_shared_block();
    EXPECT_EQ(parse_report(bytes, table).fields[2].field_number, c.bound_to) << c.stored_name;
  }
}

TEST(ReportFile, FileEndingEarlyIsRefusedAtEveryLine) {
  const std::string bytes = custom_report_bytes();
  // The loop stops before the last line end, where the cut would leave the complete, valid file.
  for (std::size_t end = bytes.find(crlf); end + 2 < bytes.size(); end = bytes.find(crlf, end + 2)) {
    SharedBlock table = test::report_shared_block();
    SharedBlock before = table;
    try {
      parse_report(std::string_view(bytes).substr(0, end + 2), table);
      ADD_FAILURE() << "accepted a file cut after byte " << end + 2;
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.code, 62) << end;
    }
    // This must hold even for cuts after the computed field's definition, so the names may be
    // entered only once the whole file has been read.
    EXPECT_EQ(table.field_name, before.field_name);
  }
}

TEST(ReportFile, CountsBeyondTheArraysAreRefused) {
  struct Case {
    const char* what;
    std::string from, to;
  };
  const Case cases[] = {
      {"129 layout lines", " 3 " + crlf + "\x1f", " 129 " + crlf + "\x1f"},
      {"21 computed fields", " 1 " + crlf + "AMOUNT", " 21 " + crlf + "AMOUNT"},
      {"149 report fields", " 2 " + crlf + " 1 , 2 ,", " 149 " + crlf + " 1 , 2 ,"},
      {"4 levels", " 1 " + crlf + " 1 , 2 , 1 , 0 ", " 4 " + crlf + " 1 , 2 , 1 , 0 "},
      {"field number 149", " 7 , 2 , 22 ,", " 149 , 2 , 22 ,"},
      {"negative field number", " 7 , 2 , 22 ,", "-1 , 2 , 22 ,"},
      {"field row 129", " 7 , 2 , 22 ,", " 7 , 129 , 22 ,"},
      {"window 0", " 7 , 2 , 22 , 10 ,", " 7 , 2 , 22 , 0 ,"},
      {"section 13", " 2 , 2 , 7 " + crlf + "$", " 2 , 2 , 13 " + crlf + "$"},
      {"code byte 256", " 65 , 0 , 7 , ", " 65 , 256 , 7 , "},
      {"more code bytes than the line holds", " 3 " + crlf + " 65", " 4 " + crlf + " 65"},
      {"negative code size", " 3 " + crlf + " 65", "-3 " + crlf + " 65"},
      {"section beyond the layout", " 1 , 2 , 2 ", " 128 , 2 , 2 "},
      {"break field 149", " 1 , 2 , 1 , 0 " + crlf + " 40", " 149 , 2 , 1 , 0 " + crlf + " 40"},
      {"number beyond 16 bits", " 40 , 0 , 1 , 5 ", " 40 , 0 , 1 , 99999 "},
      {"a number that is text", " 78 , 10 , 2 ", " 78 , ten , 2 "},
  };
  for (const Case& c : cases) {
    std::string bytes = custom_report_bytes();
    auto at = bytes.find(c.from);
    // If a search text no longer matched, the undamaged file would be parsed and the case would
    // prove nothing.
    ASSERT_NE(at, std::string::npos) << c.what;
    bytes.replace(at, c.from.size(), c.to);
    SharedBlock table = test::report_shared_block();
    try {
      parse_report(bytes, table);
      ADD_FAILURE() << "accepted: " << c.what;
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.code, 62) << c.what;
    }
    EXPECT_EQ(table.field_name[7], "") << c.what;
  }
}

// The 148 database fields plus one computed field would need slot 149, a number that is refused
// for report fields as well.
TEST(ReportFile, ComputedFieldsMustFitTheFieldTable) {
  SharedBlock table = test::report_shared_block();
  table.field_count = 148;  // no room left after the database fields
  EXPECT_THROW(parse_report(custom_report_bytes(), table), RuntimeError);
}

// Gives a test its own directory to act as drive C. Process number and test name are part of its
// name, so runs side by side do not share files.
class ReportFileOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("kv_report_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string read(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  }
  std::filesystem::path dir;
};

TEST_F(ReportFileOnDisk, SaveReplacesTheFileAndSetsTheLetter) {
  DosNamespace dos({{'C', dir}});
  CustomReport c;
  {
    // The inner block closes this stream, so the old text is on disk before the save replaces it.
    std::ofstream old(dir / "CUSTOMER.RPB", std::ios::binary);
    old << "old report";
  }
  write_report_file(dos, c.shared, c.r, "B");
  EXPECT_EQ(read(dir / "CUSTOMER.RPB"), custom_report_bytes());
  EXPECT_EQ(c.shared.report_letter, "B");
  // This goes through the drive mapping, as the save did, whereas the check above opens the host
  // file directly.
  EXPECT_EQ(read_report_bytes(dos, c.shared, "B"), custom_report_bytes());
  std::size_t files = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir)) ++files;
  EXPECT_EQ(files, 1u);  // no temporary file left behind
}

TEST_F(ReportFileOnDisk, FailedSaveLeavesLetterAndFilesAlone) {
  DosNamespace dos({{'C', dir}});
  CustomReport c;
  c.shared.report_letter = "A";
  // The directory does not exist on the mapped drive, so both the save and the read below fail.
  c.shared.db_path = "\\MISSING\\";
  EXPECT_THROW(write_report_file(dos, c.shared, c.r, "B"), RuntimeError);
  // The letter may change only after the file has been written, otherwise it would name a report
  // that was never saved.
  EXPECT_EQ(c.shared.report_letter, "A");
  try {
    read_report_bytes(dos, c.shared, "C");
    ADD_FAILURE();
  } catch (const RuntimeError& e) {
    EXPECT_NE(e.code, 0);
  }
}

}  // namespace
}  // namespace kv
