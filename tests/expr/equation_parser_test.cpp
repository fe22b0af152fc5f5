// Compiling equations: exact bytes, result types, error messages.
#include <gtest/gtest.h>

#include "expr/equation_parser.hpp"
#include "expression_fixture.hpp"

namespace kv {
namespace {

using test::code_bytes;
using V = std::vector<int>;

// MBF numbers written out by hand: exponent in the last byte, top mantissa bits in byte 6.
const V n1 = {243, 0, 0, 0, 0, 0, 0, 0, 0, 0x81};
// The exponent byte is biased by 0x80 and the mantissa lies between 0.5 and 1 with its top bit
// implied: 0x82 stands for 0.5 * 2^2 = 2. Setting 0x40 in byte 6 adds half as much again, which
// makes 3 from 2 and 12 from 8.
const V n2 = {243, 0, 0, 0, 0, 0, 0, 0, 0, 0x82};
const V n3 = {243, 0, 0, 0, 0, 0, 0, 0, 0x40, 0x82};
const V n8 = {243, 0, 0, 0, 0, 0, 0, 0, 0, 0x84};
const V n12 = {243, 0, 0, 0, 0, 0, 0, 0, 0x40, 0x84};
// A field fetch is 245, the type letter and the field number in two bytes, high byte first. The
// numbers are positions in sample_fields counted from 1, so reordering that table breaks these
// constants.
const V field_a = {245, 'N', 0, 1}, field_b = {245, 'N', 0, 2}, name = {245, 'C', 0, 3};
const V born = {245, 'D', 0, 7}, paid = {245, 'L', 0, 8};

// The expected result for one equation text that must compile without an error.
struct CodeCase {
  const char* text;
  V code;
  char type;
};

class CompilesTo : public ::testing::TestWithParam<CodeCase> {};

TEST_P(CompilesTo, ExactBytesAndType) {
  test::ExpressionFixture f;
  const CodeCase& c = GetParam();
  CompiledEquation r = compile_equation(f.context, c.text);
  // A failed parse ends the case with its message, before the byte comparison can bury it in a
  // long list of numbers.
  ASSERT_EQ(r.parse_error, 0) << c.text << ": " << parse_error_message(r.parse_error);
  EXPECT_EQ(test::bytes_of(r.code), c.code) << c.text;
  EXPECT_EQ(r.result_type, c.type) << c.text;
}

// The code is postfix: operands first, then the operator. 2**3**2 emits 2, 3, 192, 2, 192 and so
// works from the left, (2**3)**2. In -2**2 the power 192 comes before the negation 176, giving
// -(2**2). Blanks and semicolons vanish outside strings, so "1 2" is the number 12, yet both
// survive inside 'a;b c'. A string may lack its closing quote at the end of the text, as "z does.
// Function calls end in 208 and the function's number, which for SUBSTR and STR depends on how
// many arguments were given.
INSTANTIATE_TEST_SUITE_P(
    Equations, CompilesTo,
    ::testing::Values(
        CodeCase{"a + b", code_bytes({field_a, field_b, {144}}), 'N'},
        CodeCase{"A+B", code_bytes({field_a, field_b, {144}}), 'N'},
        CodeCase{"2**3**2", code_bytes({n2, n3, {192}, n2, {192}}), 'N'},
        CodeCase{"2^3^2", code_bytes({n2, n3, {192}, n2, {192}}), 'N'},
        CodeCase{"-2**2", code_bytes({n2, n2, {192, 176}}), 'N'},
        CodeCase{"8-3-1", code_bytes({n8, n3, {145}, n1, {145}}), 'N'},
        CodeCase{"1+2*3", code_bytes({n1, n2, n3, {160, 144}}), 'N'},
        CodeCase{"(1+2)*3", code_bytes({n1, n2, {144}, n3, {160}}), 'N'},
        CodeCase{"1 2", n12, 'N'},
        CodeCase{"1;+;2", code_bytes({n1, n2, {144}}), 'N'},
        CodeCase{".t.", {241}, 'L'},
        CodeCase{".Y.", {241}, 'L'},
        CodeCase{".n.", {240}, 'L'},
        CodeCase{".T. .and. .f. .or. .not. paid",
                 code_bytes({{241, 240, 80}, paid, {96, 64}}), 'L'},
        CodeCase{"a>=b .OR. a<>b # .t.",
                 code_bytes({field_a, field_b, {116}, field_a, field_b, {115, 241, 115, 64}}),
                 'L'},
        CodeCase{"'a;b c'", {242, 'a', ';', 'b', ' ', 'c', 0}, 'C'},
        CodeCase{"[x]+\\y\\+\"z", {242, 'x', 0, 242, 'y', 0, 144, 242, 'z', 0, 144}, 'C'},
        CodeCase{"'ab' $ name", code_bytes({{242, 'a', 'b', 0}, name, {118}}), 'L'},
        CodeCase{"born - born", code_bytes({born, born, {145}}), 'N'},
        CodeCase{"born + 1", code_bytes({born, n1, {144}}), 'D'},
        CodeCase{"1 + born", code_bytes({n1, born, {144}}), 'D'},
        CodeCase{"substr(name,2,3)", code_bytes({name, n2, n3, {208, 11}}), 'C'},
        CodeCase{"SUBSTR(NAME,2)", code_bytes({name, n2, {208, 10}}), 'C'},
        CodeCase{"STR(A)", code_bytes({field_a, {208, 44}}), 'C'},
        CodeCase{"STR(A,12)", code_bytes({field_a, n12, {208, 45}}), 'C'},
        CodeCase{"STR(A,12,2)", code_bytes({field_a, n12, n2, {208, 46}}), 'C'},
        CodeCase{"upper(name)+trim(name)", code_bytes({name, {208, 43}, name, {208, 40, 144}}), 'C'},
        CodeCase{"max(1,abs(-a))", code_bytes({n1, field_a, {176, 208, 34, 208, 53}}), 'N'},
        CodeCase{"(MAX(1,2))", code_bytes({n1, n2, {208, 53}}), 'N'},
        CodeCase{"DTOC(DATE())", {208, 18, 208, 21}, 'C'},
        CodeCase{"IIF(PAID,'ab','c')", code_bytes({paid, {242, 'a', 'b', 0, 242, 'c', 0, 208, 47}}), 'C'},
        CodeCase{"STUFF(NAME,1,2,'x')", code_bytes({name, n1, n2, {242, 'x', 0, 208, 59}}), 'C'},
        CodeCase{"INVERT(B)", code_bytes({field_b, {208, 52}}), 'N'},
        CodeCase{"notes", {245, 'M', 0, 9}, 'M'}));

// The byte after 243 counts decimals. For 1.5E3 it is 2: one digit after the point and one
// exponent digit. The value is 1500 all the same, with the exponent byte 0x8B.
TEST(NumberConstants, DecimalsByteAndValue) {
  test::ExpressionFixture f;
  struct Case {
    const char* text;
    V code;
  } cases[] = {
      {"1.25", {243, 2, 0, 0, 0, 0, 0, 0, 0x20, 0x81}},
      {"1.5E3", {243, 2, 0, 0, 0, 0, 0, 0x80, 0x3B, 0x8B}},   // 1500, the exponent digit counts
      {"1.12345678901234567890", {243, 16}},             // decimals capped at 16
      {".5", {243, 1, 0, 0, 0, 0, 0, 0, 0, 0x80}},
      {"1E-60", {243, 0, 0, 0, 0, 0, 0, 0, 0, 0}},       // below MBF's range: 0
      {"0E999", {243, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      // The nearest of the 56-bit values, never a double's 53 bits padded with zeros.
      {"0.1", {243, 1, 205, 204, 204, 204, 204, 204, 76, 125}},
      {"3.14159265358979323846", {243, 16, 194, 104, 33, 162, 218, 15, 73, 130}},
      {"1.7014118346046923E38", {243, 16, 255, 255, 255, 255, 255, 255, 127, 255}},
  };
  for (const Case& c : cases) {
    CompiledEquation r = compile_equation(f.context, c.text);
    ASSERT_EQ(r.parse_error, 0) << c.text;
    V got = test::bytes_of(r.code);
    // A two-byte expectation compares just the op code and the decimals byte, so the long constant
    // needs no mantissa written out. Other expectations keep the full length and are compared
    // whole.
    got.resize(c.code.size() == 2 ? 2 : got.size());
    EXPECT_EQ(got, c.code) << c.text;
  }
  // A sign after the exponent's digits is the next operator.
  CompiledEquation r = compile_equation(f.context, "1E1+2");
  // The constant is 10, or 1.25 * 2^3, with exponent byte 0x84. Its decimals byte stays 0 because
  // the text has no point, although it has an exponent digit.
  EXPECT_EQ(test::bytes_of(r.code), code_bytes({{243, 0, 0, 0, 0, 0, 0, 0, 0x20, 0x84}, n2, {144}}));
}

struct ErrorCase {
  // A string_view keeps the length of the text that begins with a zero byte; as a plain C string
  // it could not be told from the empty one.
  std::string_view text;
  int error;
  const char* message;
};

class FailsWith : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(FailsWith, ErrorAndMessage) {
  test::ExpressionFixture f;
  const ErrorCase& c = GetParam();
  CompiledEquation r = compile_equation(f.context, c.text);
  EXPECT_EQ(r.parse_error, c.error) << c.text;
  // The number and its message are checked together, so renumbering an error without moving its
  // text shows up here.
  EXPECT_EQ(parse_error_message(r.parse_error), c.message) << c.text;
}

// Texts that are empty, blank or start with a zero byte share error 1, which has no message. An
// exponent takes one sign and whole digits, so 1E+-3 and 1E2.5 are invalid numbers. Of the last
// digits of 1.7014118346046924E38, the 4 overflows where a 3 still compiles. The final case nests
// 20 brackets, one level more than the parser takes.
INSTANTIATE_TEST_SUITE_P(
    Equations, FailsWith,
    ::testing::Values(
        ErrorCase{"", 1, ""}, ErrorCase{std::string_view("\0A", 2), 1, ""},
        ErrorCase{"   ", 1, ""},
        ErrorCase{"*5", 3, "Missing operand"}, ErrorCase{"1,2", 3, "Missing operand"},
        ErrorCase{"1+", 10, "Too few operands/arguments"},
        ErrorCase{"--2", 10, "Too few operands/arguments"},
        ErrorCase{"+1", 7, "Illegal/No operand found"},
        ErrorCase{"XYZ", 7, "Illegal/No operand found"},
        ErrorCase{"A.B", 7, "Illegal/No operand found"},
        ErrorCase{"(1", 4, "Unbalanced parentheses"}, ErrorCase{"1)", 4, "Unbalanced parentheses"},
        ErrorCase{"ABS(1", 4, "Unbalanced parentheses"},
        ErrorCase{"1'a'", 12, "Extra operands"}, ErrorCase{"ABS(1,2)", 12, "Extra operands"},
        ErrorCase{"1.2.3", 9, "Invalid number"}, ErrorCase{"1E2E3", 9, "Invalid number"},
        ErrorCase{"1E+-3", 9, "Invalid number"}, ErrorCase{"1E2.5", 9, "Invalid number"},
        ErrorCase{"'a'+1", 11, "Operand type mis-match"},
        ErrorCase{"1-born", 11, "Operand type mis-match"},
        ErrorCase{"notes=notes", 11, "Operand type mis-match"},
        ErrorCase{"IIF(PAID,1,'c')", 11, "Operand type mis-match"},
        ErrorCase{"LEFT(NAME)", 13, "Invalid number of arguments"},
        ErrorCase{"STUFF(NAME,1,2)", 13, "Invalid number of arguments"},
        ErrorCase{"1E39", 8, "Number overflow"},
        ErrorCase{"1.7014118346046924E38", 8, "Number overflow"},  // rounds up to 2^127
        ErrorCase{"((((((((((((((((((((1))))))))))))))))))))", 14, "Unknown parser error"}));

TEST(Nesting, NineteenLevelsCompile) {
  test::ExpressionFixture f;
  // 19 is the deepest nesting that compiles; the same text with 20 brackets is error 14 in the
  // table above.
  std::string text = std::string(19, '(') + "1" + std::string(19, ')');
  EXPECT_EQ(compile_equation(f.context, text).parse_error, 0);
}

TEST(OperatorStack, LimitIsTheHighestIndex) {
  test::ExpressionFixture f;
  f.shared.operator_stack_limit = 2;  // three entries: "(", "(", "+"
  // The three entries take indexes 0 to 2, and index 2 is still allowed.
  EXPECT_EQ(compile_equation(f.context, "((1+2))").parse_error, 0);
  // One more bracket puts the plus sign at index 3, past the limit.
  CompiledEquation r = compile_equation(f.context, "(((1+2)))");
  EXPECT_EQ(parse_error_message(r.parse_error), "Operand stack overflow");
}

TEST(FieldNames, ComputedFieldsFollowTheDatabaseFields) {
  test::ExpressionFixture f;
  // The sample fields fill entries 1 to 9, so the first computed field belongs in entry 10.
  f.shared.field_name[10] = "TOTAL";
  f.shared.field_type[10] = 'N';
  // Filling the entry is not enough: while computed_count is 0 the search ends at the last
  // database field, and the name counts as unknown.
  EXPECT_EQ(compile_equation(f.context, "TOTAL").parse_error, 7);
  f.context.computed_count = 1;
  // Once counted, the computed field is fetched by its entry number like a database field, and its
  // name matches in lower case too.
  EXPECT_EQ(test::bytes_of(compile_equation(f.context, "total*2").code),
            code_bytes({{245, 'N', 0, 10}, n2, {160}}));
}

TEST(FunctionTable, TheSharedBlockTableIsObeyed) {
  test::ExpressionFixture f;
  // Names are separated by commas and include the opening bracket. The position in the list,
  // counted from 1, is the number written after 208: TWICE is 1 and ABS is 2.
  f.shared.function_names = "TWICE(,ABS(";
  // One letter for each name, in the same order, so both strings must change together.
  f.shared.function_classes = "II";  // both class 9, N -> N
  EXPECT_EQ(test::bytes_of(compile_equation(f.context, "abs(twice(1))").code),
            code_bytes({n1, {208, 1, 208, 2}}));
  // UPPER is in the standard table but not in this one, so the parser has no list of its own to
  // fall back on.
  EXPECT_EQ(compile_equation(f.context, "UPPER('a')").parse_error, 7);
}

}  // namespace
}  // namespace kv
