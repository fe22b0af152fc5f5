// Property: on any record, an equation the checker passes evaluates to the checker's type, and
// its printed width never exceeds the checker's width.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "eval_fixture.hpp"

namespace kv {
namespace {

// Random equations of a wanted type over the fixture's fields. Arguments that decide a width
// (counts, starts, lengths) are constants, as the checker's width then holds for every record;
// everything else may read the record. STUFF's first text is a field or a literal: whether it
// deletes depends on that text's width, which only those have at run time as in the check.
class EquationMaker {
 public:
  // A fixed seed makes a failing run repeat under the same build. The standard leaves the
  // distribution's algorithm and the evaluation order of the + operands open, so another toolchain
  // may write other equations from the same seed.
  explicit EquationMaker(std::uint32_t seed) : rng_(seed) {}

  // `depth` bounds the recursion: number(), text(), date() and logical() get one less and call
  // back here through N, C, D and L, until 0 ends the branch in a leaf. Any letter but N, C or D
  // yields a logical.
  std::string make(char type, int depth) {
    if (depth <= 0) return leaf(type);
    switch (type) {
      case 'N': return number(depth - 1);
      case 'C': return text(depth - 1);
      case 'D': return date(depth - 1);
      default: return logical(depth - 1);
    }
  }

 private:
  // Both bounds of the distribution are inclusive, so n gives 0 to n - 1 and must be at least 1.
  // Callers pass the length of their array or the number of their cases, and the two must change
  // together.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  // Unlike pick(), `hi` itself can come out.
  std::string k(int lo, int hi) { return std::to_string(std::uniform_int_distribution<int>(lo, hi)(rng_)); }
  std::string N(int d) { return make('N', d); }
  std::string C(int d) { return make('C', d); }
  std::string D(int d) { return make('D', d); }
  std::string L(int d) { return make('L', d); }

  std::string leaf(char type) {
    switch (type) {
      case 'N': {
        const char* v[] = {"A", "B", "0", "1.5", "12345678", "-7", "0.125"};
        return v[pick(7)];
      }
      case 'C': {
        const char* v[] = {"NAME", "CITY", "BIG1", "'abc'", "''", "' x '"};
        return v[pick(6)];
      }
      case 'D': {
        const char* v[] = {"BORN", "DATE()", "CTOD('2/29/2000')", "CTOD('')"};
        return v[pick(4)];
      }
      default: {
        const char* v[] = {"PAID", ".T.", ".F.", "DELETED()", "EOF()"};
        return v[pick(5)];
      }
    }
  }

  // pick(22) gives 0 to 21, and 21 lands in the default. Binary operators are wrapped in
  // parentheses so that nesting, not operator precedence, decides the grouping.
  std::string number(int d) {
    switch (pick(22)) {
      case 0: return "(" + N(d) + "+" + N(d) + ")";
      case 1: return "(" + N(d) + "-" + N(d) + ")";
      case 2: return "(" + N(d) + "*" + N(d) + ")";
      // The divisor may be 0, as with a blank field. That must not be an evaluation error: A/0
      // prints as stars filling its width.
      case 3: return "(" + N(d) + "/" + N(d) + ")";
      case 4: return "-" + N(d);
      case 5: return "ABS(" + N(d) + ")";
      case 6: return "LEN(" + C(d) + ")";
      case 7: return "AT(" + C(d) + "," + C(d) + ")";
      case 8: return "ASC(" + C(d) + ")";
      case 9: return "VAL(" + C(d) + ")";
      case 10: return std::string(pick(2) ? "DAY(" : "YEAR(") + D(d) + ")";
      case 11: return std::string(pick(2) ? "MONTH(" : "DOW(") + D(d) + ")";
      case 12: return "(" + D(d) + "-" + D(d) + ")";
      case 13: return "INT(" + N(d) + ")";
      case 14: return "ROUND(" + N(d) + "," + k(0, 3) + ")";
      case 15: return std::string(pick(2) ? "MAX(" : "MIN(") + N(d) + "," + N(d) + ")";
      // The divisor starts at 1, so MOD never divides by zero here.
      case 16: return "MOD(" + N(d) + "," + k(1, 9) + ")";
      case 17: return "IIF(" + L(d) + "," + N(d) + "," + N(d) + ")";
      case 18: return "INVERT(" + N(d) + ")";
      case 19: return std::string(pick(2) ? "EXP(" : "LOG(") + N(d) + ")";
      case 20: return "SQRT(" + N(d) + ")";
      default: return pick(2) ? "RECNO()" : "RECCOUNT()";
    }
  }

  std::string text(int d) {
    switch (pick(30)) {
      case 0: return "(" + C(d) + "+" + C(d) + ")";
      case 1: return "(" + C(d) + "-" + C(d) + ")";
      case 2: return "SUBSTR(" + C(d) + "," + k(1, 30) + ")";
      // Starts and lengths run up to 30, past the 10 characters of CITY and the 20 of NAME, so
      // cuts beyond the end of a text are covered too.
      case 3: return "SUBSTR(" + C(d) + "," + k(1, 30) + "," + k(0, 30) + ")";
      case 4: return "LEFT(" + C(d) + "," + k(0, 30) + ")";
      case 5: return "RIGHT(" + C(d) + "," + k(0, 30) + ")";
      case 6: return "UPPER(" + C(d) + ")";
      case 7: return "LOWER(" + C(d) + ")";
      case 8: return "TRIM(" + C(d) + ")";
      case 9: return "LTRIM(" + C(d) + ")";
      case 10: return "F_UPPER(" + C(d) + ")";
      case 11: return "W_UPPER(" + C(d) + ")";
      case 12: return "WORD(" + C(d) + "," + k(0, 4) + ")";
      case 13: return "STR(" + N(d) + ")";
      case 14: return "STR(" + N(d) + "," + k(0, 20) + ")";
      case 15: return "STR(" + N(d) + "," + k(0, 20) + "," + k(0, 6) + ")";
      case 16: return "DTOC(" + D(d) + ")";
      case 17: return "CDATE(" + D(d) + ")";
      case 18: return "CMONTH(" + D(d) + ")";
      case 19: return "CDOW(" + D(d) + ")";
      case 20: return "CHR(" + k(32, 126) + ")";
      case 21: return "SPACE(" + k(0, 20) + ")";
      case 22: return "REPLICATE(" + C(d) + "," + k(0, 5) + ")";
      case 23: return "STUFF(" + leaf('C') + "," + k(0, 25) + "," + k(0, 25) + "," + C(d) + ")";
      case 24: return "ZBLANK(" + N(d) + ")";
      case 25: return "IIF(" + L(d) + "," + C(d) + "," + C(d) + ")";
      // The fixture has nine fields, so 0 and 10 to 12 ask for names outside the table.
      case 26: return "FIELD(" + k(0, 12) + ")";
      case 27: return pick(2) ? "DBF()" : "TIME()";
      case 28: return "INVERT(" + C(d) + ")";
      default: return "RTRIM(" + C(d) + ")";
    }
  }

  // Date minus date is missing here because it yields a number; number() makes it.
  std::string date(int d) {
    switch (pick(6)) {
      case 0: return "(" + D(d) + "+" + N(d) + ")";
      case 1: return "(" + N(d) + "+" + D(d) + ")";
      case 2: return "(" + D(d) + "-" + N(d) + ")";
      case 3: return "CTOD(" + C(d) + ")";
      case 4: return "IIF(" + L(d) + "," + D(d) + "," + D(d) + ")";
      default: return "INVERT(" + D(d) + ")";
    }
  }

  std::string logical(int d) {
    const char* cmp[] = {"=", "#", "<", ">", "<=", ">="};
    switch (pick(12)) {
      case 0: return "(" + C(d) + cmp[pick(6)] + C(d) + ")";
      case 1: return "(" + N(d) + cmp[pick(6)] + N(d) + ")";
      case 2: return "(" + D(d) + cmp[pick(6)] + D(d) + ")";
      case 3: return "(" + C(d) + "$" + C(d) + ")";
      case 4: return "(" + L(d) + ".AND." + L(d) + ")";
      case 5: return "(" + L(d) + ".OR." + L(d) + ")";
      case 6: return ".NOT." + L(d);
      case 7: return "ISALPHA(" + C(d) + ")";
      case 8: return "ISBLANK(" + C(d) + ")";
      case 9: return std::string(pick(2) ? "ISLOWER(" : "ISUPPER(") + C(d) + ")";
      case 10: return "IIF(" + L(d) + "," + L(d) + "," + L(d) + ")";
      default: return pick(2) ? "BOF()" : "(" + L(d) + "=" + L(d) + ")";
    }
  }

  // Every choice advances this one generator, so a new case or a changed bound alters the
  // equations that follow and with them the count of checked ones.
  std::mt19937 rng_;
};

// Records of random field values, blank fields among them.
std::string random_record(std::mt19937& rng, const SharedBlock& shared) {
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  auto word = [&](int max) {
    std::string s;
    // Lengths 0 to `max` are all possible, so a text field can be blank or filled to its last
    // character.
    const int n = pick(max + 1);
    // About one character in five is a blank, which gives the trimming and word functions leading,
    // inner and trailing blanks to work on.
    for (int i = 0; i < n; ++i) s += pick(5) == 0 ? ' ' : static_cast<char>((pick(2) ? 'a' : 'A') + pick(26));
    return s;
  };
  // A blank date, a leap day and 99991231 are among them; one day after the last,
  // day_number_to_date has only blanks to give.
  const char* dates[] = {"        ", "19000301", "20000229", "19991231", "17530101", "99991231"};
  char a[16] = "", b[16] = "";
  // One time in four the text stays empty and record_of pads it to a blank field. Otherwise the
  // value lies in -9999 to 9999, which fits the five characters of A.
  if (pick(4)) std::snprintf(a, sizeof a, "%5d", pick(19999) - 9999);
  if (pick(4)) std::snprintf(b, sizeof b, "%8.2f", (pick(19999999) - 9999999) / 100.0);
  return test::record_of({a, b, word(20), word(10),
                          word(200), word(200), dates[pick(6)], pick(2) ? "T" : "F", ""},
                         shared, pick(5) ? ' ' : '*');
}

TEST(CheckerProperty, ValuesHaveTheCheckedTypeAndFitTheCheckedWidth) {
  test::EvalFixture f;
  // Records draw from their own generator, so the number of records tried does not change which
  // equations are made.
  std::mt19937 rng(20240611);
  EquationMaker maker(7);
  int checked = 0;
  const char types[] = {'N', 'C', 'D', 'L'};
  for (int round = 0; round < 4000; ++round) {
    // The remainder sets both type and depth: N is made at depth 1, C at 2, D at 3 and L at 4.
    // Other types at other depths occur as inner parts of these.
    const std::string text = maker.make(types[round % 4], 1 + round % 4);
    if (text.size() > 245) continue;
    CompiledEquation c = compile_equation(f.context, text);
    if (c.parse_error) continue;
    EquationCheck k = check_equation(f.context, c.code);
    // An equation refused by the parser or the checker is outside the property, so it is skipped
    // and not counted.
    if (k.check_error) continue;
    ++checked;
    Evaluator e = f.evaluator();
    for (int r = 0; r < 5; ++r) {
      const std::string record = random_record(rng, f.shared);
      // The record numbers are 1, 4, 7, 10 and 13 against a record count of 10, so BOF() and EOF()
      // each come out true on some record.
      e.set_record(record, static_cast<std::uint32_t>(1 + r * 3));
      Value v;
      ASSERT_EQ(e.evaluate(c.code, v), 0) << text;
      ASSERT_EQ(v.type, k.type) << text;
      if (v.type == 'N') {
        ASSERT_EQ(v.decimals, k.decimals) << text;
      }
      // The width the value really needs, before any padding for C. A number is printed in the
      // checked width, where one too large turns into stars and still counts as fitting.
      const std::size_t natural = v.type == 'C' ? v.text.size()
                                  : v.type == 'D' ? date_text(v.number, "/").size()
                                  : v.type == 'L' ? 1
                                                  : format_number(v.number, k.width, k.decimals).size();
      // The checked width is an upper limit, not an exact size: TRIM(NAME) may be shorter on one
      // record than on another.
      ASSERT_LE(natural, static_cast<std::size_t>(k.width)) << text << " on " << record;
    }
  }
  // Most equations the maker writes must pass the checker, or the property says little.
  EXPECT_GT(checked, 2500);
}

}  // namespace
}  // namespace kv
