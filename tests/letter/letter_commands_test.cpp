// The embedded commands as the dialogs put them into the letter: fields with their options,
// equations, prompts, conditionals, includes and printer commands.
#include <gtest/gtest.h>

#include "letter_fixture.hpp"

namespace kv::letter::test {
namespace {

using Lines = std::vector<std::string>;
const std::string M(1, mark);

// F1 and the field's place in the list (NAME, AMOUNT, DATE, NOTES, PAID), then the answers.
std::string pick(int field) {
  // Field 3 gives F1, two Downs and Enter. This relies on the list opening with its first field
  // selected.
  std::string s = "<F1>";
  for (int i = 1; i < field; ++i) s += "<Down>";
  return s + "<Enter>";
}

// The answers build the suffix from left to right. For AMOUNT, "LYY" gives L, then - for delete
// line, then $ for currency. In "RNNY" the last Y adds X and changes the proposed width from 14 to
// 50.
TEST(LetterCommands, FieldOptions) {
  struct Case {
    const char* what;
    std::string script;
    const char* command;
  } cases[] = {
      {"a character field with the defaults", pick(1) + "<Enter><Enter>", "<NAME>"},
      {"a number right-justified with the default width and decimals",
       pick(2) + "RNNN<Enter><Enter>", "<AMOUNT.R:14.2>"},
      {"currency, delete line: no decimals question", pick(2) + "LYY<Enter><Enter>", "<AMOUNT.L-$:14>"},
      {"extended number without currency proposes 50", pick(2) + "RNNY<Enter>", "<AMOUNT.RX:50>"},
      {"a date in extended format proposes 20", pick(3) + "CNY<Enter>", "<DATE.CX:20>"},
      {"a date left-justified proposes 10", pick(3) + "LNN<Enter>", "<DATE.L:10>"},
      {"a logical field with the defaults", pick(5) + "<Enter><Enter>", "<PAID>"},
      {"a memo field asks nothing", pick(4), "<NOTES>"},
      {"Esc at a character field's width goes back to the delete-line question",
       pick(1) + "L<Enter><Esc>Y 7<Enter>", "<NAME.L-:7>"},
      {"a width below 1 is asked again", pick(1) + "R<Enter>0<Enter>5<Enter>", "<NAME.R:5>"},
      {"Esc at the delete-line question starts the options again", pick(1) + "L<Esc>S<Enter>", "<NAME>"},
  };
  for (const auto& c : cases) {
    LetterRun r;
    r.set_lines({"ab"});
    // With the cursor on the b, the command must land between the two letters, which shows that it
    // is inserted and overwrites nothing.
    r.l.text.cur_col = 2;
    r.edit(c.script);
    EXPECT_EQ(r.lines(), Lines{"a" + std::string(c.command) + "b"}) << c.what;
  }
  LetterRun esc;
  esc.edit(pick(1) + "<Esc>");
  EXPECT_EQ(esc.lines(), Lines{""}) << "Esc at the first question inserts nothing";
}

TEST(LetterCommands, OptionLineFitsTheScreen) {
  LetterRun r;
  r.edit("<F2>");
  // The text fills all 80 columns exactly, so one more character in a prompt would no longer fit.
  // The E is at column 18 and the ? at column 28.
  EXPECT_EQ(r.f.hp.row_text(25), "Select option :  Equation  ?-prompted  Conditional  Include file  Print commands");
  EXPECT_EQ(r.f.hp.attr(25, 18), r.f.hp.attr(25, 28)) << "E and ? hot";
  EXPECT_NE(r.f.hp.attr(25, 18), r.f.hp.attr(25, 19));
}

// These commands go into the text at the cursor, with no line or mark of their own. The equation
// takes the same options as a number field, so its defaults also end in 14.2. The one that fails
// needs two Escs to get back to the letter.
TEST(LetterCommands, InlineCommands) {
  struct Case {
    const char* what;
    std::string script;
    Lines after;
  } cases[] = {
      {"an equation with its options", "<F2>EAMOUNT*2<Enter>R<Enter><Enter><Enter><Enter><Enter>",
       {"<{AMOUNT*2}.R:14.2>"}},
      {"an equation that does not compile stays in the entry", "<F2>E1+<Enter><Esc><Esc>", {""}},
      {"a prompt", "<F2>?<Enter>", {"<?Prompt>"}},
      {"a prompt of its own", "<F2>?Your name<Enter>", {"<?Your name>"}},
      {"printer codes", "<F2>PP27,69<Enter>", {"<@ 27,69>"}},
  };
  for (const auto& c : cases) {
    LetterRun r;
    r.edit(c.script);
    EXPECT_EQ(r.lines(), c.after) << c.what;
  }
  LetterRun bad;
  // The script stops right after the failing Enter, while the message is still on row 25. Just its
  // beginning is compared, as the rest depends on the error.
  bad.edit("<F2>E1+<Enter>");
  EXPECT_EQ(bad.row(25).rfind("Error : ", 0), 0u) << bad.row(25);
}

// A line command gets a line of its own that ends in a mark. At column 1 it goes above the text;
// at column 5 of "one two" the line is first split into "one " with a mark and "two". An empty
// letter keeps an empty line below the command. In the conditional list two Downs reach ELSE and
// three reach ENDIF.
TEST(LetterCommands, LineCommands) {
  struct Case {
    const char* what;
    Lines before;
    int col;
    std::string script;
    Lines after;
  } cases[] = {
      {"IF at column 1 takes a new line above the text", {"text"}, 1, "<F2>C<Enter>PAID<Enter>",
       {"<.IF PAID>" + M, "text"}},
      {"ENDIF in the middle of a line splits it", {"one two"}, 5, "<F2>C<Down><Down><Down><Enter>",
       {"one " + M, "<.ENDIF>" + M, "two"}},
      {"ELSE on an empty letter", {}, 1, "<F2>C<Down><Down><Enter>", {"<.ELSE>" + M, ""}},
      {"include", {}, 1, "<F2>IHEAD.TXT<Enter>", {"<.INCLUDE HEAD.TXT>" + M, ""}},
      {"eject", {}, 1, "<F2>PE", {"<.EJECT>" + M, ""}},
      {"fill mode with its default", {}, 1, "<F2>PF<Enter>", {"<.FILL+>" + M, ""}},
      {"fill mode off", {}, 1, "<F2>PFN", {"<.FILL->" + M, ""}},
      {"width as typed", {}, 1, "<F2>PW020<Enter>", {"<.WIDTH 020>" + M, ""}},
      {"a width below 20 is asked again", {}, 1, "<F2>PW19<Enter>30<Enter>", {"<.WIDTH 30>" + M, ""}},
  };
  for (const auto& c : cases) {
    LetterRun r;
    r.set_lines(c.before);
    r.l.text.cur_col = c.col;
    r.edit(c.script);
    EXPECT_EQ(r.lines(), c.after) << c.what;
  }
  LetterRun n;
  // AMOUNT is a number, so it compiles but cannot serve as a condition, and no line is inserted.
  n.edit("<F2>C<Enter>AMOUNT<Enter>");
  EXPECT_EQ(n.f.hp.text(25, 1, 42), "Equation does not evaluate to TRUE/FALSE  ");
  EXPECT_EQ(n.lines(), Lines{""});
  LetterRun full;
  full.set_lines(Lines(200, "z"));
  full.l.text.cur_line = 200;
  full.l.text.top_line = 178;
  full.edit("<F2>PE");
  EXPECT_EQ(full.lines(), Lines(200, "z")) << "no line command on line 200";
  EXPECT_EQ(full.beeps(), 1);
}

}  // namespace
}  // namespace kv::letter::test
