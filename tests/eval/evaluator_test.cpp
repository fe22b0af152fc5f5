// The evaluator on one record: operators, every function, computed fields and damaged codes.
#include <gtest/gtest.h>

#include <cmath>

#include "eval_fixture.hpp"

namespace kv {
namespace {

// Compiles equation texts, evaluates them on a small sample record and compares the results with
// known values. The tables of cases run through printed(), which compiles, checks, sets the record
// and evaluates in that order, and turns a failure at any stage into a text that then differs from
// the expected one. The tests that drive an Evaluator directly cover what a table cannot: other
// records, single field reads, hand-written codes and a reordered function table. Number
// formatting is tested alone at the end. Tests that need a fixture build their own, so a changed
// record or field table stays within one test.
struct Case {
  const char* text;
  const char* printed;  // texts as they are, other types printed in the checked width
};

// The value of `text` on the fixture's record, printed as its check says it prints.
std::string printed(test::EvalFixture& f, const std::string& text) {
  CompiledEquation c = compile_equation(f.context, text);
  if (c.parse_error) return "parse error " + std::to_string(c.parse_error);
  EquationCheck k = check_equation(f.context, c.code);
  if (k.check_error) return "check error " + std::to_string(k.check_error);
  Evaluator e = f.evaluator();
  // Record 7 of 10 is neither first nor last, which is why the tables expect RECNO() to be 7 and
  // both BOF() and EOF() to be false.
  e.set_record(f.record, 7);
  Value v;
  if (int err = e.evaluate(c.code, v)) return "eval error " + std::to_string(err);
  if (v.type != k.type) return "type " + std::string(1, static_cast<char>(v.type));
  // Texts come back without padding to the checked width, so a wrong length shows up as a
  // difference.
  if (v.type == 'C') return v.text;
  return value_text(v, k.width, k.decimals, f.shared.date_separator);
}

class Evaluates : public ::testing::TestWithParam<Case> {};

TEST_P(Evaluates, ToItsPrintedValue) {
  test::EvalFixture f;
  // The computed fields must join the table before printed() compiles, or their names would be
  // unknown. They follow the nine record fields as numbers 10 and 11.
  f.add_computed("TWICE", "A*2");
  f.add_computed("LABEL", "TRIM(NAME)+'/'+LTRIM(CITY)");
  EXPECT_EQ(printed(f, GetParam().text), GetParam().printed) << GetParam().text;
}

// A is 42 and B is -3.5, so A-B*2 is 42 + 7 = 49. Powers group from the left: 2**3**2 is 8**2 =
// 64, not 2**9. 7/2 is checked with no decimals, so 3.5 prints as 4. Text minus moves the left
// operand's trailing blanks to the end, keeping the total length at 30. Text equality looks only
// as far as the right operand goes, so NAME='john' holds and 'john'=NAME does not.
INSTANTIATE_TEST_SUITE_P(
    Operators, Evaluates,
    ::testing::Values(
        Case{"A+B", "   38.50"}, Case{"A-B*2", "   49.00"}, Case{"A/0", "********"},
        Case{"-B", "    3.50"}, Case{"2**3**2", "      64"}, Case{"7/2", "       4"},
        Case{"NAME+CITY", "john smith            Paris   "},
        Case{"NAME-CITY", "john smith  Paris             "},
        Case{"BORN+30", "07/15/1990"}, Case{"30+BORN", "07/15/1990"}, Case{"BORN-15", "05/31/1990"},
        Case{"BORN-CTOD('1/1/90')", "     165"}, Case{"BORN-CTOD('')", "       0"},
        Case{"NAME='john'", "T"}, Case{"'john'=NAME", "F"}, Case{"NAME#'john'", "F"},
        Case{"CITY<'  Q'", "T"}, Case{"A>=42", "T"}, Case{"A<>42", "F"},
        Case{"BORN>CTOD('1/1/90')", "T"}, Case{"'Par'$CITY", "T"}, Case{"'par'$CITY", "F"},
        Case{"PAID.AND..NOT.PAID", "F"}, Case{".F..OR.PAID", "T"}, Case{".T.=.F.", "F"}));

// MOD takes the divisor's sign: -7 + 3*3 = 2. INT cuts toward zero, so -3.5 gives -3, while
// printing rounds halves away from zero, so MIN(A,B) shows -4. STR gives up decimals before it
// gives up the number: 123.456 in width 5 becomes 123.5, and only 123456 turns into stars.
// STR(1.005,5,2) must give 1.01 although the nearest double lies just below 1.005. RECSIZE() is
// the sum of the field lengths plus the deletion byte, 463; computed fields add nothing to it.
INSTANTIATE_TEST_SUITE_P(
    Functions, Evaluates,
    ::testing::Values(
        Case{"ABS(B)", "    3.50"}, Case{"ASC('a')", "      97"}, Case{"ASC('')", "       0"},
        Case{"AT('smith',NAME)", "       6"}, Case{"AT('z',NAME)", "       0"},
        Case{"LEN(NAME)", "      20"}, Case{"LEN(TRIM(NAME))", "      10"},
        Case{"VAL('  12.5abc')*2", "      25"}, Case{"VAL('x')", "       0"},
        Case{"CHR(65)", "A"}, Case{"SPACE(3)+'x'", "   x"}, Case{"SPACE(20)", "        "},
        Case{"SUBSTR(NAME,6)", "smith          "}, Case{"SUBSTR(NAME,6,3)", "smi"},
        Case{"SUBSTR(CITY,30)", ""}, Case{"LEFT(NAME,4)", "john"},
        Case{"RIGHT(TRIM(NAME),5)", "smith"}, Case{"REPLICATE('ab',2.6)", "abab"},
        Case{"STUFF('abcdef',2,3,'XY')", "aXYef"}, Case{"STUFF('abc',5,2,'Z')", "abcZ"},
        Case{"WORD(NAME,2)", "smith"}, Case{"WORD(NAME,3)", ""},
        Case{"UPPER(NAME)", "JOHN SMITH          "}, Case{"LOWER('AbC')", "abc"},
        Case{"F_UPPER(NAME)", "John smith          "}, Case{"W_UPPER(TRIM(NAME))", "John Smith"},
        Case{"LTRIM(CITY)", "Paris   "}, Case{"RTRIM(CITY)", "  Paris"}, Case{"TRIM(CITY)", "  Paris"},
        Case{"ISALPHA(NAME)", "T"}, Case{"ISALPHA(CITY)", "F"}, Case{"ISLOWER(NAME)", "T"},
        Case{"ISUPPER(NAME)", "F"}, Case{"ISBLANK(SPACE(3))", "T"}, Case{"ISBLANK(CITY)", "F"},
        Case{"STR(B)", "        -4"}, Case{"STR(2.5)", "         3"}, Case{"STR(B,6,1)", "  -3.5"},
        Case{"STR(123.456,5,2)", "123.5"}, Case{"STR(123456,5)", "*****"},
        Case{"STR(1.005,5,2)", " 1.01"}, Case{"STR(-0.004,5,2)", " 0.00"},
        Case{"ZBLANK(0)", "        "}, Case{"ZBLANK(B)", "   -3.50"},
        Case{"DTOC(BORN)", "06/15/1990"}, Case{"CDATE(BORN)", "19900615"},
        Case{"CMONTH(BORN)", "June"}, Case{"CDOW(BORN)", "Friday"},
        Case{"DAY(BORN)", "      15"}, Case{"MONTH(BORN)", "       6"},
        Case{"YEAR(BORN)", "    1990"}, Case{"DOW(BORN)", "       6"},
        Case{"DATE()", "02/03/1991"}, Case{"CTOD('2/30/90')", "  /  /    "},
        Case{"CTOD('12/31/99')", "12/31/1999"}, Case{"DTOC(CTOD(' '))", "  /  /    "},
        Case{"CMONTH(CTOD(''))", ""}, Case{"YEAR(CTOD(''))", "       0"},
        Case{"IIF(PAID,'yes','no')", "yes"}, Case{"IIF(.NOT.PAID,1,2.25)", "    2.25"},
        Case{"IF(PAID,BORN,DATE())", "06/15/1990"},
        Case{"MAX(A,B)", "      42"}, Case{"MIN(A,B)", "      -4"},
        Case{"MOD(7,3)", "       1"}, Case{"MOD(-7,3)", "       2"},
        Case{"INT(B)", "      -3"}, Case{"ROUND(2.345,2)*100", "     235"},
        Case{"SQRT(16)", "       4"}, Case{"EXP(0)", "  1.0000"}, Case{"LOG(1)", "  0.0000"},
        Case{"LOG(0)", "********"}, Case{"INVERT(A)", "     -42"}, Case{"INVERT(.T.)", "F"},
        Case{"INVERT(INVERT(BORN))", "06/15/1990"},
        Case{"RECNO()", "       7"}, Case{"RECCOUNT()", "      10"}, Case{"RECSIZE()", "     463"},
        Case{"BOF()", "F"}, Case{"EOF()", "F"}, Case{"DELETED()", "F"},
        Case{"FIELD(3)", "NAME"}, Case{"FIELD(99)", ""}, Case{"DBF()", "CUSTOMER"},
        Case{"TIME()", "12:34:56"}));

// TWICE+1 is 42*2 + 1 = 85. LABEL builds only 10 + 1 + 8 = 19 characters on this record, so the 31
// that LEN reports includes blanks added when the field is read.
INSTANTIATE_TEST_SUITE_P(
    ComputedFields, Evaluates,
    ::testing::Values(Case{"TWICE+1", "      85"},
                      // A computed text has its checked length (20 + 1 + 10).
                      Case{"LABEL", "john smith/Paris               "},
                      Case{"LEN(LABEL)", "      31"}));

TEST(Evaluator, RecordStateFunctionsFollowTheRecord) {
  test::EvalFixture f;
  Evaluator e = f.evaluator();
  // Evaluates without a check, as these functions need no width. A logical value is carried in
  // `number`, with 0 for false.
  auto logical = [&](const char* text) {
    Value v;
    EXPECT_EQ(e.evaluate(compile_equation(f.context, text).code, v), 0);
    return v.number != 0;
  };
  std::string deleted = f.record;
  deleted[0] = '*';
  e.set_record(deleted, 1);
  EXPECT_TRUE(logical("DELETED()"));
  EXPECT_TRUE(logical("BOF()"));
  // The same evaluator moves from record 1 to record 10, the last by the fixture's count, so state
  // left over from the first record would show here.
  e.set_record(f.record, 10);
  EXPECT_FALSE(logical("DELETED()"));
  EXPECT_TRUE(logical("EOF()"));
}

TEST(Evaluator, FieldsOfAShortRecordReadAsBlanks) {
  test::EvalFixture f;
  Evaluator e = f.evaluator();
  // The deletion byte, A and B take 14 bytes, leaving 4 of NAME's 20. The fields after it lie
  // wholly beyond the end.
  std::string shortened = f.record.substr(0, 1 + 5 + 8 + 4);  // NAME cut after "john"
  e.set_record(shortened, 1);
  Value v;
  ASSERT_EQ(e.field_value(3, v), 0);
  EXPECT_EQ(v.text, "john" + std::string(16, ' '));
  ASSERT_EQ(e.field_value(7, v), 0);  // BORN
  EXPECT_EQ(v.type, 'D');
  EXPECT_EQ(v.number, 0);
  ASSERT_EQ(e.field_value(1, v), 0);
  EXPECT_EQ(v.number, 42);
}

TEST(Evaluator, FieldValuesByType) {
  test::EvalFixture f;
  f.record = test::record_of({"  ***", "        ", "", "", "", "", "        ", "?", ""}, f.shared);
  Evaluator e = f.evaluator();
  e.set_record(f.record, 1);
  Value v;
  ASSERT_EQ(e.field_value(1, v), 0);  // an overflowed number reads as 0
  EXPECT_EQ(v.type, 'N');
  EXPECT_EQ(v.number, 0);
  // A blank number still carries the two decimals of its field.
  ASSERT_EQ(e.field_value(2, v), 0);
  EXPECT_EQ(v.decimals, 2);
  ASSERT_EQ(e.field_value(8, v), 0);  // "?" is an unknown logical: false
  EXPECT_EQ(v.type, 'L');
  EXPECT_EQ(v.number, 0);
  ASSERT_EQ(e.field_value(9, v), 0);
  EXPECT_EQ(v.type, 'M');
  EXPECT_EQ(e.field_value(10, v), eval_err::bad_field);  // past the field table
}

// The numeric field B (8 wide) as it reads: the quick path for plain digits and the general one
// must agree to the last bit, and anything unreadable is 0.
TEST(Evaluator, NumericFieldTextsReadAsTheirValue) {
  const struct {
    const char* text;
    double value;
  } cases[] = {{"   -3.50", -3.5}, {"  0.1000", 0.1},  {"12345678", 12345678}, {"  -.25", -0.25},
               {"  +7.5", 7.5},    {"   1.", 1},       {" 1.5e3", 1500},       {"  -0", -0.0},
               {"  1-2", 1},       {"   --5", 0},      {"  .", 0},             {"  12 3", 12},
               {"0.000001", 1e-6}, {"99999.99", 99999.99}};
  test::EvalFixture f;
  for (const auto& c : cases) {
    // Only A and B are given; the record ends there, which the evaluator accepts as blanks.
    f.record = test::record_of({"", c.text}, f.shared);
    Evaluator e = f.evaluator();
    e.set_record(f.record, 1);
    Value v;
    ASSERT_EQ(e.field_value(2, v), 0) << c.text;
    EXPECT_EQ(v.number, c.value) << c.text;
    // -0.0 == 0.0 is true, so the sign bit needs its own comparison to tell "  -0" from zero.
    EXPECT_EQ(std::signbit(v.number), std::signbit(c.value)) << c.text;
  }
}

TEST(Evaluator, DamagedCodesGiveErrorsNotCrashes) {
  test::EvalFixture f;
  // SELF becomes field 10, the \x0A that its replaced code refers to.
  f.add_computed("SELF", "A");
  // SELF's code made to read itself, as only a damaged file could.
  f.computed[1].code = std::string("\xF5N\x00\x0A", 4);
  Evaluator e = f.evaluator();
  e.set_record(f.record, 1);
  struct Damaged {
    std::string code;
    int error;
  };
  // Lengths are spelled out because codes contain zero bytes, at which a string built from a plain
  // literal would end.
  const std::vector<Damaged> cases = {
      {std::string("\xF3\x00\x01", 3), eval_err::illegal_op},          // truncated number
      {std::string("\xF5N\x00", 3), eval_err::illegal_op},             // truncated field
      {std::string("\xF5N\x01\x01", 4), eval_err::bad_field},          // another database
      {std::string("\xF5N\x00\x63", 4), eval_err::bad_field},          // field 99
      {std::string("\xF5M\x00\x09", 4), eval_err::type_mismatch},      // the memo field
      {std::string("\xF5N\x00\x0A", 4), eval_err::recursion},          // SELF
      {std::string("\x90", 1), eval_err::stack_empty},                 // + alone
      {std::string("\xF1\xF1", 2), eval_err::extra_operands},
      {std::string("\xF1\xF2x\x00\x90", 5), eval_err::type_mismatch},  // .T. + "x"
      {std::string("\x07", 1), eval_err::illegal_op},
      {std::string("\xD0\x3D", 2), eval_err::illegal_op},              // function 61
      {std::string("\xD0\x01", 2), eval_err::stack_empty},             // ASC()
  };
  // One evaluator takes all the cases in turn, so an error, recursion included, must leave it fit
  // for the next code.
  for (const Damaged& d : cases) {
    Value v;
    EXPECT_EQ(e.evaluate(d.code, v), d.error) << ::testing::PrintToString(test::bytes_of(d.code));
    // Type 0 tells the caller that no value was produced, even when operands had already been
    // read.
    EXPECT_EQ(v.type, 0);
  }
  Value v;
  // An empty code is no error: it gives a value of type C.
  EXPECT_EQ(e.evaluate("", v), 0);
  EXPECT_EQ(v.type, 'C');
}

TEST(Evaluator, FunctionsAreBoundByNameNotByPosition) {
  // A main program's table may order a group differently: ASC and VAL swapped.
  test::EvalFixture f;
  std::string names(default_function_names());
  // The comma in the second search makes it pass over the VAL( just written, which relies on ASC(
  // having no comma before it. Each replacement keeps the length, so the other names stay where
  // they are.
  names.replace(names.find("ASC("), 4, "VAL(");
  names.replace(names.find(",VAL("), 5, ",ASC(");
  f.shared.function_names = names;
  Evaluator e = f.evaluator();
  e.set_record(f.record, 1);
  Value v;
  // The literal is split because a hex escape takes in every hex digit that follows, so "\xF212"
  // would be read as a single escape. Had function 1 stayed ASC, the result would be 49, the code
  // of '1'.
  ASSERT_EQ(e.evaluate(std::string("\xF2" "12\x00\xD0\x01", 6), v), 0);  // function 1 is VAL
  EXPECT_EQ(v.number, 12);
}

TEST(FormatNumber, RoundsAndMarksOverflow) {
  struct N {
    double value;
    int width, decimals;
    const char* text;
  };
  // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. Decimals are dropped until the
  // number fits: 1234.50 and 1234.5 are too long for width 5, 1235 is not. Stars appear only when
  // even the whole part is too wide, and a negative zero prints without its sign.
  for (const N& n : std::vector<N>{{2.5, 3, 0, "  3"},
                                   {-2.5, 3, 0, " -3"},
                                   {0.125, 6, 2, "  0.13"},
                                   {-0.5, 4, 1, "-0.5"},
                                   {1234.5, 5, 2, " 1235"},
                                   {99999, 4, 0, "****"},
                                   {1e300, 8, 0, "********"},
                                   {-0.0, 3, 0, "  0"}}) {
    EXPECT_EQ(format_number(n.value, n.width, n.decimals), n.text) << n.value;
  }
}

}  // namespace
}  // namespace kv
