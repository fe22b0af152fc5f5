// Form letters merged with the records: every embedded command, includes, and the faults of a
// letter named by file and line.
#include <gtest/gtest.h>

#include <fstream>

#include "print/letter_printer.hpp"
#include "print/printer_codes.hpp"
#include "print_fixture.hpp"

namespace kv {
namespace {

using test::PrintFixture;

// A letter file: its lines with CR LF (a paragraph ends in an empty line).
void write_letter(const PrintFixture& f, const std::string& name, const std::vector<std::string>& lines) {
  // Binary mode keeps the CR LF pairs exactly as written.
  std::ofstream out(f.dir.path() / name, std::ios::binary);
  for (const std::string& l : lines) out << l << "\r\n";
}

// Merges the named letter with the records up to last and returns all pages as one string, lines
// ended by a newline and pages parted by a form feed. A PrintError from the run passes through to
// the caller, and the fault tests depend on that.
std::string print_letter(PrintFixture& f, const std::string& name, std::uint32_t last = 1,
                         std::vector<std::string>* warnings = nullptr) {
  LetterRequest r;
  r.file = f.dir.path() / name;
  r.records.last_record = last;
  // Any prompt other than the expected one is answered with a question mark, so a prompt passed on
  // wrongly shows up in the printed text.
  r.ask = [](const std::string& prompt) { return prompt == "Signed by" ? std::string("Jo") : std::string("?"); };
  PageCollector pages;
  LetterOutcome o = run_letter_print(f.p.dos, f.p.shared, r, Date{1990, 6, 15}, "12:00:00", pages);
  if (warnings) *warnings = o.warnings;
  std::string text;
  for (std::size_t i = 0; i < pages.pages.size(); ++i) {
    if (i > 0) text += '\f';
    for (const std::string& l : pages.pages[i].lines) text += l + "\n";
  }
  return text;
}

// Record 1 of the sample: Acme Hardware Supply, Ann Baxter, Springfield, balance 1523.75,
// customer since 02/11/1984.
TEST(LetterPrint, EveryEmbeddedCommandOnTheFirstRecord) {
  // Widths count the finished text: 1523.75 at one place is 1523.8, set right in 10 columns after
  // four blanks. The nested case fails 5000, passes 1000, then takes B1 because CITY = "Spring"
  // holds for Springfield, a match on the leading characters. At width 20, "one two three four"
  // has 18 characters and " five" would make 23, so the line breaks there. The left-out line is
  // tested with fill off, since filling would join the lines around it.
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::string want;
  } cases[] = {
      {"field, trailing blanks suppressed", {"Dear <CONTACT>,", ""}, "Dear Ann Baxter,\n"},
      {"justified in a width", {"[<COMPANY.R:25>] [<CITY.C:15>]", ""}, "[     Acme Hardware Supply] [  Springfield  ]\n"},
      {"decimals and currency", {"<BALANCE.R:10.1>|<BALANCE.L$:12>|<BALANCE>", ""}, "    1523.8|$1523.75    |1523.75\n"},
      {"extended date", {"Since <SINCE.LX:20>.", ""}, "Since February 11, 1984   .\n"},
      {"plain date and logical", {"<SINCE> <ACTIVE>", ""}, "02/11/1984 T\n"},
      {"equation", {"<{UPPER(CITY)}>!", ""}, "SPRINGFIELD!\n"},
      {"a line of an empty value left out",
       {"<.FILL->", "", "Line one", "<{SPACE(3)}.L-:3>", "Line three", ""}, "Line one\nLine three\n"},
      {"prompted field", {"Signed by <?Signed by>.", ""}, "Signed by Jo.\n"},
      {"if, else", {"<.IF BALANCE > 1000>", "", "Big", "", "<.ELSE>", "", "Small", "", "<.ENDIF>", ""}, "Big\n"},
      {"elseif chain and nesting",
       {"<.IF BALANCE > 5000>", "", "A", "", "<.ELSEIF BALANCE > 1000>", "", "<.IF CITY = \"Spring\">", "",
        "B1", "", "<.ELSE>", "", "B2", "", "<.ENDIF>", "", "<.ELSE>", "", "C", "", "<.ENDIF>", ""},
       "B1\n"},
      {"fill at a width", {"<.WIDTH 020>", "", "one two three four five six seven", ""},
       "one two three four\nfive six seven\n"},
      {"fill off keeps the lines", {"<.FILL->", "", "one two", "three", ""}, "one two\nthree\n"},
      {"fill joins the lines of a paragraph", {"one two", "three", ""}, "one two three\n"},
      {"blank paragraph", {"Hello", "", "", "", "World", ""}, "Hello\n\nWorld\n"},
      {"eject", {"Page one", "", "<.EJECT>", "", "Page two", ""}, "Page one\n\fPage two\n"},
      {"a < that is no command", {"a < b and c <> d", ""}, "a < b and c <> d\n"},
      {"a blank date is blanks", {"[<{CTOD(\"\")}.L:10>][<{CTOD(\"\")}>]", ""}, "[          ][]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture for each case keeps one case's letter and directory out of the next.
    PrintFixture f;
    write_letter(f, "TEST.LTR", c.lines);
    EXPECT_EQ(print_letter(f, "TEST.LTR"), c.want);
  }
}

// A width the letter cannot print is brought within 20 to 240, with a warning naming the line.
TEST(LetterPrint, AWidthOutOfRangeIsCutWithAWarning) {
  PrintFixture f;
  // 48 characters: one line at width 240, several at width 20.
  const std::string words = "one two three four five six seven eight nine ten";
  write_letter(f, "WIDE.LTR", {"<.WIDTH 999>", "", words, "", "<.WIDTH 5>", "", words, ""});
  std::vector<std::string> warnings;
  const std::string text = print_letter(f, "WIDE.LTR", 1, &warnings);
  // At width 20 the second line, "five six seven eight", has exactly 20 characters and is kept
  // whole.
  EXPECT_EQ(text, words + "\none two three four\nfive six seven eight\nnine ten\n");
  // The line number in a message counts paragraphs, not physical lines: <.WIDTH 5> is the fifth
  // line of the file but the third paragraph.
  EXPECT_EQ(warnings, (std::vector<std::string>{"WIDE.LTR line 1: <.WIDTH 999> is cut to 240",
                                                "WIDE.LTR line 3: <.WIDTH 5> is raised to 20"}));
}

TEST(LetterPrint, PrinterCodesReachTheTextOutputOnly) {
  PrintFixture f;
  write_letter(f, "CODES.LTR", {"<@ 27,69>Bold", ""});
  // The collected line still carries the printer codes; the two conversions below start from this
  // same text.
  const std::string line = print_letter(f, "CODES.LTR");
  // 27 and 69 come out as the bytes 0x1b and 0x45. The literal is split because B is a hex digit
  // and would otherwise be read as part of the \x45 escape.
  EXPECT_EQ(printer_codes_as_bytes(line), "\x1b\x45" "Bold\n");
  EXPECT_EQ(without_printer_codes(line), "Bold\n");
}

// The include names cover both spellings: "foot" finds FOOT.LTR without its extension and in
// another case, while SIGN.LTR is given in full. Two records give two letters, so the form feed in
// the result marks the change of record.
TEST(LetterPrint, IncludesNestAndOneLetterARecordOnItsOwnPage) {
  PrintFixture f;
  write_letter(f, "MAIN.LTR", {"Dear <CONTACT>,", "", "<.INCLUDE foot>", ""});
  write_letter(f, "FOOT.LTR", {"<.INCLUDE SIGN.LTR>", ""});
  write_letter(f, "SIGN.LTR", {"Regards", ""});
  EXPECT_EQ(print_letter(f, "MAIN.LTR", 2), "Dear Ann Baxter,\nRegards\n\fDear Carl Dunning,\nRegards\n");
}

TEST(LetterPrint, FaultsNameTheFileAndLine) {
  struct Case {
    const char* name;
    std::vector<std::string> main;
    std::string want;
  } cases[] = {
      {"includes itself", {"<.INCLUDE LOOP>", ""}, "the letter includes itself"},
      {"if without endif", {"Text", "", "<.IF ACTIVE>", "", "More", ""}, "LOOP.LTR line 2: .IF without .ENDIF"},
      {"endif without if", {"<.ENDIF>", ""}, "line 1: .ENDIF without .IF"},
      {"equation that no longer compiles", {"Hello", "", "Sum <{GONE + 1}>", ""}, "LOOP.LTR line 2: the equation GONE + 1"},
      {"a field that is gone", {"<GONE.R:5>", ""}, "line 1: <GONE.R:5> names no field"},
      {"condition not logical", {"<.IF BALANCE>", "", "<.ENDIF>", ""}, "is not TRUE/FALSE"},
      {"missing include", {"<.INCLUDE NOWHERE>", ""}, "NOWHERE.LTR is not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrintFixture f;
    write_letter(f, "LOOP.LTR", c.main);
    try {
      print_letter(f, "LOOP.LTR");
      // Reached only when no exception was thrown; FAIL leaves the whole test, so later cases are
      // not tried.
      FAIL() << "printed";
    } catch (const PrintError& e) {
      // Only a part of the message is compared, which leaves its remaining wording free to change.
      EXPECT_NE(e.message.find(c.want), std::string::npos) << e.message;
    }
  }
  // Nested deeper than the limit: each letter includes the next.
  PrintFixture f;
  // With a limit of 8, L0 to L8 each include the next and L9 holds the text, nine levels below L0
  // and so one too deep.
  for (int i = 0; i <= max_include_depth; ++i)
    write_letter(f, "L" + std::to_string(i) + ".LTR", {"<.INCLUDE L" + std::to_string(i + 1) + ">", ""});
  // The last letter must exist, or the print could stop on a missing include instead of on the
  // depth.
  write_letter(f, "L" + std::to_string(max_include_depth + 1) + ".LTR", {"End", ""});
  try {
    print_letter(f, "L0.LTR");
    FAIL() << "printed";
  } catch (const PrintError& e) {
    // The 8 is written out here, so a change to max_include_depth needs this text changed as well.
    EXPECT_NE(e.message.find("more than 8 deep"), std::string::npos) << e.message;
  }
}

}  // namespace
}  // namespace kv
