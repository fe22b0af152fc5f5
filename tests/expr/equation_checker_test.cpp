// Checking compiled equations on sample values: widths, decimals and check errors.
#include <gtest/gtest.h>

#include "expr/equation_checker.hpp"
#include "expr/equation_parser.hpp"
#include "expression_fixture.hpp"

namespace kv {
namespace {

// Compiles equation texts and hands the resulting code to the checker, which reports a type, width
// and decimals, or an error number with its message. Tests that start from a text need the parser
// to accept it first, since the checker sees nothing but the code. Byte strings put together by
// hand bypass the parser to reach errors in the code itself. Tests that alter the shared block do
// so on a fixture of their own, before the check that reads the change.
struct WidthCase {
  const char* text;
  char type;
  int width;
  // Not tied to numbers: STR(A,12,2) is type C and still reports 2 decimals.
  int decimals;
};

class ChecksTo : public ::testing::TestWithParam<WidthCase> {};

TEST_P(ChecksTo, TypeWidthDecimals) {
  test::ExpressionFixture f;
  const WidthCase& c = GetParam();
  CompiledEquation compiled = compile_equation(f.context, c.text);
  // Stops the case here, because the checker's figures mean nothing for a text that did not parse.
  ASSERT_EQ(compiled.parse_error, 0) << c.text;
  EquationCheck r = check_equation(f.context, compiled.code);
  ASSERT_EQ(r.check_error, 0) << c.text << ": " << check_error_message(r.check_error);
  EXPECT_EQ(r.type, c.type) << c.text;
  EXPECT_EQ(r.width, c.width) << c.text;
  EXPECT_EQ(r.decimals, c.decimals) << c.text;
}

// Widths follow from field lengths and sample argument values. NAME+CITY is 20+10=30, while
// BIG1+BIG2 would be 400 and is held at 254. SUBSTR(CITY,4) leaves 10-4+1=7 characters, and
// STUFF(CITY,2,3,NAME) gives 10-3+20=27. REPLICATE('ab',2.6) rounds the product 5.2 to 5, not the
// count to 3, which would give 6. LEFT(CITY,15) keeps the 15 asked for, but RIGHT(CITY,15) stops
// at the field's 10.
INSTANTIATE_TEST_SUITE_P(
    Equations, ChecksTo,
    ::testing::Values(
        WidthCase{"NAME+CITY", 'C', 30, 0}, WidthCase{"BIG1+BIG2", 'C', 254, 0},
        WidthCase{"NAME-CITY", 'C', 30, 0}, WidthCase{"B+1.125", 'N', 8, 3},
        WidthCase{"A*B", 'N', 8, 2}, WidthCase{"-B", 'N', 8, 2}, WidthCase{"ABS(B)", 'N', 8, 2},
        WidthCase{"BORN-BORN", 'N', 8, 0}, WidthCase{"BORN+1", 'D', 10, 0},
        WidthCase{"PAID", 'L', 1, 0}, WidthCase{"BORN", 'D', 10, 0},
        WidthCase{"NAME='x'.AND..NOT.PAID", 'L', 1, 0},
        WidthCase{"SUBSTR(CITY,4)", 'C', 7, 0}, WidthCase{"SUBSTR(CITY,4,3)", 'C', 3, 0},
        WidthCase{"SUBSTR(CITY,12)", 'C', 0, 0},
        WidthCase{"STR(A,12,2)", 'C', 12, 2}, WidthCase{"STR(A,6)", 'C', 6, 0},
        WidthCase{"STR(A)", 'C', 10, 0},
        WidthCase{"IIF(PAID,'abcde','abcdefghi')", 'C', 9, 0},
        WidthCase{"IF(PAID,A,B)", 'N', 8, 2},
        WidthCase{"CMONTH(BORN)", 'C', 9, 0}, WidthCase{"CDOW(DATE())", 'C', 9, 0},
        WidthCase{"LEFT(NAME,5)", 'C', 5, 0}, WidthCase{"LEFT(CITY,15)", 'C', 15, 0},
        WidthCase{"RIGHT(CITY,15)", 'C', 10, 0}, WidthCase{"LEFT(NAME,2*5)", 'C', 10, 0},
        WidthCase{"LEFT(NAME,LEN(CITY))", 'C', 10, 0}, WidthCase{"LEFT(NAME,MAX(3,7))", 'C', 7, 0},
        WidthCase{"LEFT(NAME,MIN(3,7))", 'C', 3, 0},
        WidthCase{"REPLICATE(CITY,3)", 'C', 30, 0}, WidthCase{"REPLICATE('ab',2.6)", 'C', 5, 0},
        WidthCase{"REPLICATE('a',254.4)", 'C', 254, 0},  // rounded before the range check
        WidthCase{"REPLICATE('a',-0.4)", 'C', 0, 0},
        WidthCase{"STUFF(CITY,2,3,NAME)", 'C', 27, 0},
        WidthCase{"STUFF(CITY,11,3,'ab')", 'C', 12, 0},  // narrower than the start: nothing deleted
        WidthCase{"UPPER(NAME)", 'C', 20, 0}, WidthCase{"WORD(NAME,2)", 'C', 20, 0},
        WidthCase{"INVERT(B)", 'N', 8, 2}, WidthCase{"INVERT(NAME)", 'C', 20, 0},
        WidthCase{"EXP(1)", 'N', 8, 4}, WidthCase{"LOG(2)", 'N', 8, 4}, WidthCase{"SQRT(B)", 'N', 8, 0},
        WidthCase{"ROUND(B,1)", 'N', 8, 0}, WidthCase{"LEN(NAME)", 'N', 8, 0},
        WidthCase{"CTOD(NAME)", 'D', 10, 0}, WidthCase{"DTOC(BORN)", 'C', 10, 0},
        WidthCase{"CDATE(BORN)", 'C', 8, 0}, WidthCase{"CHR(65)", 'C', 1, 0},
        WidthCase{"FIELD(1)", 'C', 10, 0}, WidthCase{"TIME()", 'C', 8, 0},
        WidthCase{"ZBLANK(A)", 'C', 8, 0}, WidthCase{"MOD(A,3)", 'N', 8, 0},
        WidthCase{"RECNO()", 'N', 8, 0}, WidthCase{"ISBLANK(NAME)", 'L', 1, 0}));

TEST(ChecksTo, MonthAndDayWidthsComeFromTheSharedBlock) {
  test::ExpressionFixture f;
  // The expected width 4 is the length of this one entry, so CMONTH is measured on a sample date
  // in month 9, not on the longest name in the table.
  f.shared.month_name[9] = "Sept";
  f.shared.day_name[4] = "Mittwoch";
  EXPECT_EQ(check_equation(f.context, compile_equation(f.context, "CMONTH(BORN)").code).width, 4);
  EXPECT_EQ(check_equation(f.context, compile_equation(f.context, "CDOW(BORN)").code).width, 8);
}

TEST(CheckErrors, SampleArgumentsOutOfRange) {
  test::ExpressionFixture f;
  // REPLICATE(CITY,26) would be 260 wide, past 254. The count 254.5 rounds to 255 and -0.5 to -1,
  // so both fail where 254.4 and -0.4 pass. STUFF('ab',1,5,'') comes to 2-5+0=-3, and 0/0 yields
  // no usable length.
  for (const char* text :
       {"SUBSTR(CITY,0)", "SUBSTR(CITY,255)", "SUBSTR(CITY,1,-1)", "LEFT(NAME,255)",
        "RIGHT(NAME,-1)", "REPLICATE(CITY,26)", "REPLICATE(CITY,-1)",
        "REPLICATE('a',254.5)", "REPLICATE('a',-0.5)", "MOD(A,0)", "MOD(A,-2)",
        "STR(A,-1)", "STR(A,5,-1)", "STUFF(CITY,-1,0,'a')", "STUFF(CITY,1,-1,'a')",
        "STUFF('ab',1,5,'')", "LEFT(NAME,0/0)"}) {
    CompiledEquation c = compile_equation(f.context, text);
    // The parser accepts these texts because it does not judge argument values; the range error
    // must come from the checker.
    ASSERT_EQ(c.parse_error, 0) << text;
    EquationCheck r = check_equation(f.context, c.code);
    EXPECT_EQ(r.check_error, 6) << text;
    EXPECT_EQ(check_error_message(r.check_error), "Illegal arguments") << text;
  }
}

TEST(CheckErrors, RawCodes) {
  test::ExpressionFixture f;
  auto code = [](std::initializer_list<int> b) {
    std::string s;
    // Appending byte by byte keeps the zeros inside a code, where building from a C string would
    // end at the first one.
    for (int x : b) s += static_cast<char>(x);
    return s;
  };
  // The constant 1 as code: the op code 243, a decimals byte and eight number bytes, ten in all.
  const std::string one = code({243, 0, 0, 0, 0, 0, 0, 0, 0, 0x81});
  struct Case {
    // A std::string carries its own length, which the codes need because they contain zero bytes.
    std::string code;
    int error;
    const char* message;
  } cases[] = {
      {"", 1, ""},
      {code({1}), 2, "Illegal op code "},
      {one + code({208, 61}), 2, "Illegal op code "},
      {one + code({208}), 2, "Illegal op code "},
      {code({243, 0, 0, 0}), 2, "Illegal op code "},
      {one + code({144}), 5, "Stack empty"},
      {code({208, 34}), 5, "Stack empty"},
      {one + one, 9, "Extra operands "},
      {code({242, 'a', 0}) + one + code({144}), 3, "Type mismatch "},
      {code({241, 242, 'a', 0, 242, 'b', 0, 208, 34}), 3, "Type mismatch "},
      {code({245, 'M', 0, 9}), 3, "Type mismatch "},
      {code({245, 'N', 0, 0}), 7, "Bad field fetch"},
      {code({245, 'N', 1, 1}), 7, "Bad field fetch"},
      {code({245, 'N', 0, 149}), 7, "Bad field fetch"},
      {code({244, '1', '9', '8', '6', '0', '1', '0', '1'}), 0, ""},
      {code({242, 'a', 'b', 'c'}), 0, ""},  // the rest of the code when the 0 is missing
  };
  // One fixture serves all the cases, so a check must leave nothing behind that changes the next
  // one.
  for (const Case& c : cases) {
    EquationCheck r = check_equation(f.context, c.code);
    EXPECT_EQ(r.check_error, c.error) << test::bytes_of(c.code).size() << " bytes";
    EXPECT_EQ(check_error_message(r.check_error), c.message);
  }
  // Without a closing 0 the string runs to the end of the code, so its width is the three letters.
  EXPECT_EQ(check_equation(f.context, code({242, 'a', 'b', 'c'})).width, 3);
  // No case above produces 8 or 10, so their messages are asked for directly; 11 shows the answer
  // for a number without a message of its own.
  EXPECT_EQ(check_error_message(8), "Overflow ");
  EXPECT_EQ(check_error_message(10), "Out of memory ");
  EXPECT_EQ(check_error_message(11), "Unknown error");
}

TEST(CheckErrors, ValueStackLimit) {
  test::ExpressionFixture f;
  f.shared.value_stack_limit = 2;
  // Two values wait on the stack before the addition, which exactly fills the limit of 2.
  EXPECT_EQ(check_equation(f.context, compile_equation(f.context, "1+2").code).check_error, 0);
  // The brackets delay the first addition until 1, 2 and 3 are all stacked, one more than the
  // limit allows.
  EquationCheck r = check_equation(f.context, compile_equation(f.context, "1+(2+3)").code);
  EXPECT_EQ(r.check_error, 4);
  EXPECT_EQ(check_error_message(r.check_error), "Stack overflow ");
}

}  // namespace
}  // namespace kv
