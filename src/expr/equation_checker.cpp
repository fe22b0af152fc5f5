// The equation checker: a stack machine over compiled equations on sample values.
#include "expr/equation_checker.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "expr/day_numbers.hpp"
#include "expr/equation_parser.hpp"
#include "expr/function_table.hpp"
#include "expr/mbf_number.hpp"

namespace kv {
namespace {

// Caps joined texts and bounds the count and position arguments of LEFT, RIGHT, SUBSTR and
// REPLICATE.
constexpr int max_text_width = 254;
constexpr int max_width = 32767;  // a width must fit a field length
constexpr int date_width = 10;
constexpr int number_width = 8;

// A sample value. Numbers, dates (as day numbers, 0 for blank) and logicals (1 or 0) keep
// their value; no rule reads the characters of a text, so a text keeps only its width.
struct Sample {
  int type = 'N';
  int width = number_width;
  int decimals = 0;
  double value = 1;
};

// The width is 8 whatever the value; only the decimals vary.
Sample number_sample(double value, int decimals = 0) { return {'N', number_width, decimals, value}; }
Sample text_sample(int width) { return {'C', width, 0, 0}; }
Sample logical_sample() { return {'L', 1, 0, 1}; }
Sample date_sample(double day) { return {'D', date_width, 0, day}; }

bool within(double v, double low, double high) { return v >= low && v <= high; }  // false for NaN
// Halves round away from zero, so 2.5 becomes 3.
int whole(double v) { return static_cast<int>(std::lround(v)); }  // callers check the range

// Runs an equation once on sample values to find its result type, width and decimals. Operand
// steps push a sample; operators and calls pop their operands and push one result, so each
// successful step ends in a push. Methods return 0 or a check_err code, and the first nonzero code
// ends the run. The context is held by reference and the code as a view, so both must outlive the
// object.
class Checker {
 public:
  Checker(const ExpressionContext& context, std::string_view code)
      : ctx_(context), code_(code), limit_(context.shared.value_stack_limit) {
    // Only initial capacity; the depth limit is limit_, enforced by push.
    stack_.reserve(16);
  }

  // On failure only check_error is set, and the other members of the result keep their defaults.
  EquationCheck run() {
    EquationCheck out;
    while (at_ < code_.size()) {
      if (int e = step()) {
        out.check_error = e;
        return out;
      }
    }
    // A complete equation reduces to one sample. Two constants with no operator between them leave
    // two, which is reported as extra operands.
    if (stack_.size() != 1) {
      out.check_error = stack_.empty() ? check_err::stack_empty : check_err::extra_operands;
      return out;
    }
    out.type = stack_[0].type;
    out.width = stack_[0].width;
    out.decimals = stack_[0].decimals;
    return out;
  }

 private:
  // Without the unsigned cast, a byte above 127 could turn negative and miss its opcode or field
  // number.
  unsigned char byte(std::size_t i) const { return static_cast<unsigned char>(code_[i]); }
  // Counts from at_, so n includes the opcode byte. The subtraction is unsigned and needs at_
  // within the code, which the loop test in run ensures.
  bool has(std::size_t n) const { return code_.size() - at_ >= n; }

  // Every sample reaches the stack through here, so its depth never exceeds limit_. Adding two
  // constants needs a limit of at least 2, since both are on the stack at once.
  int push(const Sample& s) {
    if (static_cast<int>(stack_.size()) >= limit_) return check_err::stack_overflow;
    stack_.push_back(s);
    return 0;
  }

  // Handles one instruction. Each successful branch must move at_ past the opcode and its operand
  // bytes, or the next step would read operand data as an opcode.
  int step() {
    const unsigned char b = byte(at_);
    switch (b) {
      case op::field_reference: return field();
      case op::number_constant: {
        // Ten bytes: the opcode, one byte of decimals, then an eight-byte MBF number.
        if (!has(10)) return check_err::illegal_op;
        const auto* p = reinterpret_cast<const std::uint8_t*>(code_.data() + at_ + 2);
        Sample s = number_sample(mbf_to_ieee(std::span<const std::uint8_t, 8>(p, 8)), byte(at_ + 1));
        at_ += 10;
        return push(s);
      }
      case op::date_constant: {
        if (!has(9)) return check_err::illegal_op;
        // Eight blanks convert to 0, the blank date, and the sample still has type 'D'.
        long day = date_to_day_number(code_.substr(at_ + 1, 8));
        at_ += 9;
        return push(date_sample(static_cast<double>(day)));
      }
      case op::string_constant: {
        // The text runs to the next NUL. With the opcode at 0, "AB" and a NUL at 3, the width is 2
        // and reading resumes at 4. Without a NUL the text extends to the end of the code, and at_
        // lands one past it, which ends the loop in run.
        std::size_t end = code_.find('\0', at_ + 1);
        if (end == std::string_view::npos) end = code_.size();
        // The limit is applied in size_t, before the conversion to int, so a very long text cannot
        // overflow.
        int width = static_cast<int>(std::min<std::size_t>(end - at_ - 1, max_width));
        at_ = end + 1;
        return push(text_sample(width));
      }
      case op::true_value:
      case op::false_value: {
        ++at_;
        Sample s = logical_sample();
        s.value = b == op::true_value;
        return push(s);
      }
      case op::call: return call();
      // Operators are a single byte; operation rejects the ones it does not know.
      default: ++at_; return operation(b);
    }
  }

  // Four bytes: opcode, type letter, database number, field number. The type comes from the code,
  // while length and decimals come from the shared block.
  int field() {
    if (!has(4)) return check_err::illegal_op;
    const int type = byte(at_ + 1), database = byte(at_ + 2), n = byte(at_ + 3);
    at_ += 4;
    // Field numbers start at 1 and index the shared arrays directly, so this check must precede
    // the lookups below. Only database 0 is accepted.
    if (database != 0 || n < 1 || n > max_table_fields) return check_err::bad_field;
    const auto i = static_cast<std::size_t>(n);
    switch (type) {
      // A numeric field is sampled as 1, so dividing by a bare field never meets a zero. Negative
      // decimals count as 0.
      case 'N': return push(number_sample(1, std::max(0, int{ctx_.shared.field_decimals[i]})));
      case 'C': return push(text_sample(std::max(0, int{ctx_.shared.field_length[i]})));
      case 'L': return push(logical_sample());
      // A date field is sampled as blank, and shift_date keeps it blank when days are added.
      case 'D': return push(date_sample(0));
      default: return check_err::type_mismatch;
    }
  }

  // Unknown opcodes are refused before the stack is looked at, so they report an illegal op code
  // even when operands are missing.
  int operation(unsigned char b) {
    const bool unary = b == op::negate || b == op::logical_not;
    switch (b) {
      case op::add: case op::subtract: case op::multiply: case op::divide: case op::power:
      case op::greater: case op::less: case op::equal: case op::not_equal:
      case op::greater_equal: case op::less_equal: case op::contained_in:
      case op::logical_and: case op::logical_or: case op::negate: case op::logical_not: break;
      default: return check_err::illegal_op;
    }
    const std::size_t need = unary ? 1 : 2;
    if (stack_.size() < need) return check_err::stack_empty;
    // The top of the stack is the right operand: 5, 2, subtract gives x = 5, y = 2 and the result
    // 3. For a unary operator x is a copy of y, so the shared code below works for both kinds.
    const Sample y = stack_.back();
    const Sample x = unary ? y : stack_[stack_.size() - 2];
    // Operands are removed before their types are checked; a mismatch ends the run, so nothing has
    // to be put back.
    stack_.resize(stack_.size() - need);
    auto is = [&](int s, int t) { return x.type == s && y.type == t; };
    // The larger count is used even for products: 1.25 * 1.5 is given 2 decimals, not 3.
    const int decimals = std::max(x.decimals, y.decimals);
    Sample r;
    switch (b) {
      case op::add:
        if (x.type != 'C' && x.type != 'N' && x.type != 'D') return check_err::type_mismatch;
        // Widths add up to the cap: 200 and 100 give 254. Below, a number plus a date keeps the
        // larger decimals, while a date plus a number gets 0.
        if (is('C', 'C')) r = text_sample(std::min(x.width + y.width, max_text_width));
        else if (is('N', 'N')) r = number_sample(x.value + y.value, decimals);
        else if (is('N', 'D')) r = {'D', date_width, decimals, shift_date(y.value, x.value)};
        else if (is('D', 'N')) r = date_sample(shift_date(x.value, y.value));
        else return check_err::type_mismatch;
        break;
      case op::subtract:
        // Subtracting texts widens the result just as adding does. A date minus a date is a number
        // of days.
        if (is('C', 'C')) r = text_sample(std::min(x.width + y.width, max_text_width));
        else if (is('N', 'N')) r = number_sample(x.value - y.value, decimals);
        else if (is('D', 'N')) r = date_sample(shift_date(x.value, -y.value));
        else if (is('D', 'D')) r = number_sample(x.value - y.value, decimals);
        else return check_err::type_mismatch;
        break;
      case op::multiply: case op::divide: case op::power:
        if (!is('N', 'N')) return check_err::type_mismatch;
        // The value is really computed because a later function may use it as a length or
        // position: LEFT with 2 * 3 as its count gets width 6.
        r = number_sample(b == op::multiply ? x.value * y.value
                          : b == op::divide ? quotient(x.value, y.value)
                                            : std::pow(x.value, y.value),
                          decimals);
        break;
      case op::negate:
        if (y.type != 'N') return check_err::type_mismatch;
        r = number_sample(-y.value, y.decimals);
        break;
      case op::contained_in:
        if (!is('C', 'C')) return check_err::type_mismatch;
        r = logical_sample();
        break;
      case op::logical_and: case op::logical_or:
        if (!is('L', 'L')) return check_err::type_mismatch;
        r = logical_sample();
        break;
      case op::logical_not:
        if (y.type != 'L') return check_err::type_mismatch;
        r = logical_sample();
        break;
      default:  // comparisons
        // Both sides must have the same type. The comparison itself is not evaluated, since only
        // the logical type of the result matters here.
        if (x.type != y.type) return check_err::type_mismatch;
        r = logical_sample();
        break;
    }
    // At least one operand was popped, so this push cannot exceed the limit.
    return push(r);
  }

  // Division by zero is no error in itself: 1 / 0 gives infinity, -1 / 0 minus infinity and 0 / 0
  // NaN. It is refused only where a function checks the value as an argument, because within
  // rejects all three.
  static double quotient(double a, double b) {
    if (b != 0) return a / b;
    return a == 0 ? std::numeric_limits<double>::quiet_NaN()
                  : std::copysign(std::numeric_limits<double>::infinity(), a);
  }
  // A blank date stays blank.
  static double shift_date(double day, double by) { return day == 0 ? 0 : day + by; }

  // Two bytes: the opcode and the function number. The number's class supplies the arity and
  // argument types; function_result then applies the rule for that number.
  int call() {
    if (!has(2)) return check_err::illegal_op;
    const int number = byte(at_ + 1);
    at_ += 2;
    if (number < 1 || number > function_count) return check_err::illegal_op;
    const FunctionClass* fc = function_class(class_of_function(ctx_.shared.function_classes, number));
    if (!fc) return check_err::illegal_op;
    const auto n = static_cast<std::size_t>(fc->arity);
    if (stack_.size() < n) return check_err::stack_empty;
    // The copy keeps push order, so args_[0] is the first argument. It must be made before the
    // stack shrinks.
    args_.assign(stack_.end() - static_cast<std::ptrdiff_t>(n), stack_.end());
    stack_.resize(stack_.size() - n);
    for (std::size_t i = 0; i < n; ++i) {
      const char want = fc->args[i];
      const int t = args_[i].type;
      // 'X' accepts any of the four sample types; other letters must match exactly.
      if (want == 'X' ? !(t == 'C' || t == 'N' || t == 'D' || t == 'L') : t != want)
        return check_err::type_mismatch;
    }
    Sample r;
    if (int e = function_result(number, *fc, r)) return e;
    // A function without arguments pops nothing, so this push can overflow the stack, unlike the
    // one in operation.
    return push(r);
  }

  // The rule of each function number (see the table beside the default function names).
  int function_result(int number, const FunctionClass& fc, Sample& r) const {
    const int arity = fc.arity;
    // Guards the indexing of args_. The class is looked up through the shared block, so its arity
    // need not match what a case reads.
    auto needs = [&](int k) { return arity >= k; };
    auto value = [&](int k) { return args_[static_cast<std::size_t>(k)].value; };
    auto width = [&](int k) { return args_[static_cast<std::size_t>(k)].width; };
    switch (number) {
      case 34:  // ABS
        if (!needs(1)) return check_err::illegal_op;
        r = number_sample(std::fabs(value(0)), args_[0].decimals);
        return 0;
      case 3:  // LEN
        if (!needs(1)) return check_err::illegal_op;
        r = number_sample(width(0));
        return 0;
      case 25: case 26: case 27: case 28: case 29:  // EXP INT LOG ROUND SQRT
        // EXP and LOG get 4 decimals, the others 0. The value is a fixed 1, not computed from the
        // argument.
        r = number_sample(1, number == 25 || number == 27 ? 4 : 0);
        return 0;
      case 53: case 54:  // MAX MIN
        if (!needs(2)) return check_err::illegal_op;
        // The chosen value is kept for later range checks, but the decimals become 0.
        r = number_sample(number == 53 ? std::max(value(0), value(1)) : std::min(value(0), value(1)));
        return 0;
      case 35:  // MOD
        if (!needs(2)) return check_err::illegal_op;
        // Written as a negation so that NaN is refused along with zero and negative divisors.
        if (!(value(1) > 0)) return check_err::illegal_arguments;
        r = number_sample(1);
        return 0;
      case 12: case 13: case 14: case 42: case 48: case 49: case 50:  // BOF .. ISUPPER
        r = logical_sample();
        return 0;
      case 18:  // DATE
        r = date_sample(static_cast<double>(day_number(ctx_.today.year, ctx_.today.month, ctx_.today.day)));
        return 0;
      case 24: {  // CTOD
        // The argument's characters are not kept, so a fixed date stands in for it: "19860101",
        // day number 2446432.
        auto date = date_from_text("1/1/86", ctx_.today);
        if (!date) return check_err::illegal_arguments;
        r = date_sample(static_cast<double>(date_to_day_number(*date)));
        return 0;
      }
      case 9: r = text_sample(1); return 0;    // CHR
      case 60: r = text_sample(8); return 0;   // CDATE
      case 5: case 30: case 31: case 33: case 38:  // SPACE DBF FIELD TIME ZBLANK
        // SPACE also gets 8, whatever count its argument has.
        r = text_sample(number == 31 ? 10 : 8);
        return 0;
      case 21: r = text_sample(date_width); return 0;  // DTOC
      // The real month is not looked at; the length of one fixed entry serves as the width. The
      // day name below works the same way.
      case 16: r = text_sample(static_cast<int>(ctx_.shared.month_name[9].size())); return 0;
      case 17: r = text_sample(static_cast<int>(ctx_.shared.day_name[4].size())); return 0;
      case 4: case 6: case 7: case 37: case 39: case 40: case 58:  // F_UPPER .. WORD, W_UPPER
        if (!needs(1)) return check_err::illegal_op;
        r = text_sample(width(0));
        return 0;
      case 43: case 52:  // UPPER and INVERT, in either order: the argument itself
        if (!needs(1)) return check_err::illegal_op;
        r = args_[0];
        // A text result is rebuilt from the width alone; otherwise the argument passes through
        // with its type, value and decimals.
        if (fc.result == 'C') r = text_sample(width(0));
        return 0;
      case 51: case 57: {  // LEFT RIGHT
        if (!needs(2)) return check_err::illegal_op;
        if (!within(value(1), 0, max_text_width)) return check_err::illegal_arguments;
        int n = whole(value(1));
        // For a text 5 wide and a count of 8, LEFT gives 8 and RIGHT gives 5.
        r = text_sample(number == 51 ? n : std::min(n, width(0)));
        return 0;
      }
      case 41: {  // REPLICATE
        if (!needs(2)) return check_err::illegal_op;
        // A text 10 wide repeated 30 times comes to 300 and is refused, not cut to the cap.
        double w = std::round(width(0) * value(1));  // rounded first: 254.4 is 254, -0.4 is 0
        if (!within(w, 0, max_text_width)) return check_err::illegal_arguments;
        r = text_sample(whole(w));
        return 0;
      }
      case 10: case 11: {  // SUBSTR
        if (!needs(number == 10 ? 2 : 3)) return check_err::illegal_op;
        if (!within(value(1), 1, max_text_width)) return check_err::illegal_arguments;
        // Width 10 from position 4 leaves 10 - 4 + 1 = 7, and a length of 3 cuts that to 3. A
        // start beyond the text gives 0.
        int w = std::max(0, width(0) - whole(value(1)) + 1);
        if (number == 11) {
          if (!within(value(2), 0, max_text_width)) return check_err::illegal_arguments;
          w = std::min(w, whole(value(2)));
        }
        r = text_sample(w);
        return 0;
      }
      case 44: r = text_sample(10); return 0;  // STR(n)
      case 45: case 46: {  // STR(n,len), STR(n,len,decimals)
        if (!needs(number == 45 ? 2 : 3)) return check_err::illegal_op;
        if (!within(value(1), 0, max_width)) return check_err::illegal_arguments;
        r = text_sample(whole(value(1)));
        if (number == 46) {
          if (!within(value(2), 0, max_width)) return check_err::illegal_arguments;
          // The decimals are stored on a text sample, so they reach the final result if STR is the
          // whole equation.
          r.decimals = whole(value(2));
        }
        return 0;
      }
      case 59: {  // STUFF
        if (!needs(4)) return check_err::illegal_op;
        if (!within(value(1), 0, max_width) || !within(value(2), 0, max_width))
          return check_err::illegal_arguments;
        int start = whole(value(1)), deleted = whole(value(2));
        // A start beyond the text deletes nothing: width 3, start 5 and an insert of 2 give 5.
        if (width(0) < start) deleted = 0;
        // Width 10, 3 deleted and 5 inserted give 12. Width 3, 8 deleted from position 2 and 1
        // inserted give -4, which is refused.
        int w = width(0) - deleted + width(3);
        if (w < 0) return check_err::illegal_arguments;
        r = text_sample(std::min(w, max_width));
        return 0;
      }
      case 32: case 47: {  // IF IIF
        if (!needs(3)) return check_err::illegal_op;
        const Sample &a = args_[1], &b = args_[2];
        // The two branches must agree in type, because the result has one type whichever is
        // chosen.
        if (args_[0].type != 'L' || a.type != b.type) return check_err::type_mismatch;
        // The value comes from the first branch, but decimals and text width take the larger of
        // the two: texts of 5 and 9 give 9.
        r = a;
        r.decimals = std::max(a.decimals, b.decimals);
        if (a.type == 'C') r.width = std::max(a.width, b.width);
        return 0;
      }
      // Numbers without a case of their own also end here, as a number of value 1 with no
      // decimals.
      default:  // ASC AT VAL DAY DOW MONTH YEAR RAND RECCOUNT RECNO RECSIZE
        r = number_sample(1);
        return 0;
    }
  }

  const ExpressionContext& ctx_;
  std::string_view code_;
  // Position of the next unread byte in code_.
  std::size_t at_ = 0;
  int limit_;
  std::vector<Sample> stack_;
  // Arguments of the current call, filled by call and read by function_result.
  std::vector<Sample> args_;
};

}  // namespace

EquationCheck check_equation(const ExpressionContext& context, std::string_view code) {
  // Empty code has its own error, so it is caught before the checker could report an empty stack.
  if (code.empty()) return EquationCheck{check_err::empty, 0, 0, 0};
  return Checker(context, code).run();
}

// The cases are plain numbers, not check_err names, so renumbering those constants needs a
// matching change here. Several texts end in a blank that is part of the message.
std::string check_error_message(int check_error) {
  switch (check_error) {
    case 0:
    case 1: return "";
    case 2: return "Illegal op code ";
    case 3: return "Type mismatch ";
    case 4: return "Stack overflow ";
    case 5: return "Stack empty";
    case 6: return "Illegal arguments";
    case 7: return "Bad field fetch";
    case 8: return "Overflow ";
    case 9: return "Extra operands ";
    case 10: return "Out of memory ";
    default: return "Unknown error";
  }
}

}  // namespace kv
