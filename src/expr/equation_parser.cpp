// The equation parser: preparation passes, operator-precedence main loop, scanners, type rules.
#include "expr/equation_parser.hpp"

#include <array>
#include <vector>

#include "expr/function_table.hpp"
#include "expr/mbf_number.hpp"

namespace kv {
namespace {

// Turns equation text into postfix byte code in one left-to-right scan, once two passes have
// normalised the text outside literals. Operands are appended to the code as they are read, while
// operators, calls and parentheses wait on a stack until a following operator, a comma, a closing
// parenthesis or the end releases them. Each released operator is also applied to a stack of
// operand types, so type errors surface while parsing and the last type left is the equation's.
// Steps return 0 to go on or an error code, and the first error ends the parse with the code half
// built.
constexpr char keyword_mark = 1;  // replaces the "." of .NOT. .AND. .OR.
constexpr char logical_mark = 2;  // replaces the first "." of .T. .F. .Y. .N.
constexpr int paren_entry = 1;
constexpr int max_depth = 19;

bool opens_literal(char c) { return c == '"' || c == '\'' || c == '\\' || c == '['; }
char closing_of(char c) { return c == '[' ? ']' : c; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return c >= 'A' && c <= 'Z'; }

// Length of the literal opening at `at`, closing delimiter included when there is one.
std::size_t literal_length(std::string_view t, std::size_t at) {
  // The search starts past the opener because a quote or backslash is its own closer. An unclosed
  // literal runs to the end of the text: "AB"+C gives 4, while "AB without its second quote gives
  // 3.
  std::size_t end = t.find(closing_of(t[at]), at + 1);
  return end == std::string_view::npos ? t.size() - at : end + 1 - at;
}

// Literals are copied untouched by both passes.
std::string prepare(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  std::string first;
  first.reserve(text.size());
  // This pass only drops spaces and raises case, so that the next one can match keywords whole: ".
  // and ." has become ".AND." by then. With the spaces gone, 1 2 reads as the number 12.
  for (std::size_t i = 0; i < text.size();) {
    char c = text[i];
    if (opens_literal(c)) {
      std::size_t n = literal_length(text, i);
      first.append(text.substr(i, n));
      i += n;
      continue;
    }
    ++i;
    if (c == ' ') continue;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    first += c;
  }
  std::string second;
  second.reserve(first.size());
  std::string_view t = first;
  for (std::size_t i = 0; i < t.size();) {
    char c = t[i];
    if (opens_literal(c)) {
      std::size_t n = literal_length(t, i);
      second.append(t.substr(i, n));
      i += n;
      continue;
    }
    if (c == ';') {
      ++i;
      continue;
    }
    if (c == '.') {
      std::string_view rest = t.substr(i + 1);
      // The length includes the closing point but not the opening one, which the mark replaces.
      // Without the mark, the number scanner would take the point in 1.AND. for a decimal point.
      std::size_t keyword = rest.starts_with("NOT.") || rest.starts_with("AND.") ? 4
                            : rest.starts_with("OR.")                          ? 3
                                                                               : 0;
      if (keyword) {
        second += keyword_mark;
        second.append(rest.substr(0, keyword));
        i += 1 + keyword;
        continue;
      }
      if (rest.size() >= 2 && rest[1] == '.' &&
          (rest[0] == 'T' || rest[0] == 'F' || rest[0] == 'Y' || rest[0] == 'N')) {
        second += logical_mark;
        second.append(rest.substr(0, 2));
        i += 3;
        continue;
      }
    }
    second += c;
    ++i;
  }
  return second;
}

// A call and the "(" behind its name are two entries, the call below. The function number sits
// above the low byte: number 34 is stored as 208 + 256 * 34 = 8912.
struct OperatorEntry {
  int code;   // operator byte, 208 + 256 * function number, or 1 for "("
  int depth;  // for a call: the depth of its own parenthesis
};

// The high four bits rank the operator: "(" 0, .OR. 4, .AND. 5, .NOT. 6, comparisons and $ 7, +
// and - 9, * and / 10, negation 11, power 12, calls 13. The mask drops the function number. In
// -2^2 the power outranks the waiting negation, so it is emitted first.
int precedence(int entry) { return (entry & 0xFF) >> 4; }

// Serves one run, since run() moves the result out, and t_ is a view, so the prepared text must
// outlive the parser. Two tallies run side by side: types_ follows the values already in the code,
// while operands_ drops as soon as an infix operator is read. For 1+2, operands_ goes 1, 0, 1,
// whereas types_ grows to two entries and shrinks to one only when + is emitted.
class Parser {
 public:
  Parser(const ExpressionContext& context, std::string_view text)
      : ctx_(context), t_(text), limit_(context.shared.operator_stack_limit) {
    out_.code.reserve(text.size() * 2 + 16);
    ops_.reserve(32);
    types_.reserve(32);
    args_.fill(1);
  }

  CompiledEquation run() {
    int e = main_loop();
    if (e == 0) e = finish();
    out_.parse_error = e;
    return std::move(out_);
  }

 private:
  int main_loop() {
    while (pos_ < t_.size()) {
      if (int e = step()) return e;
    }
    return 0;
  }

  // Emits what still waits, strongest on top. A parenthesis found here was never closed. Exactly
  // one operand must remain: (1)(2) gets this far with two and is rejected.
  int finish() {
    while (!ops_.empty()) {
      OperatorEntry top = ops_.back();
      ops_.pop_back();
      if (top.code == paren_entry) return parse_err::unbalanced;
      if (int e = emit(top)) return e;
    }
    if (operands_ != 1 || types_.empty()) return parse_err::extra_operands;
    out_.result_type = types_.back();
    return 0;
  }

  int step() {
    // Calls are tried before the switch, as their names would otherwise reach the field lookup in
    // name().
    if (int number = function_here()) return open_call(number);
    const char c = t_[pos_];
    const char next = pos_ + 1 < t_.size() ? t_[pos_ + 1] : '\0';
    switch (c) {
      case '(':
        ++pos_;
        if (int e = push_paren()) return e;
        after_operand_ = false;
        return 0;
      case ')':
        ++pos_;
        // With no parenthesis open this goes to -1, but pop_to_paren() then has nothing to stop at
        // and returns an error, so the parse never continues with a negative depth.
        --depth_;
        if (int e = pop_to_paren()) return e;
        after_operand_ = true;
        return 0;
      case ',':
        ++pos_;
        if (depth_ <= 0) return parse_err::missing_operand;
        // A comma finishes the argument before it: its operators are emitted and its "(" removed.
        // A new "(" entry then shields the next argument from the operators further down. The size
        // needs no test, as a slot has just been freed.
        if (int e = pop_to_paren()) return e;
        ops_.push_back({paren_entry, 0});
        ++args_[static_cast<std::size_t>(depth_)];
        after_operand_ = false;
        return 0;
      case '+':
        // There is no unary plus: without an operand before it, + goes to operand(), which finds
        // neither number nor name and returns no_operand. A minus in the same place becomes
        // negate.
        if (!after_operand_) return operand();
        ++pos_;
        return infix(op::add);
      case '-':
        ++pos_;
        return after_operand_ ? infix(op::subtract) : prefix(op::negate);
      case '*':
        if (next == '*') {
          pos_ += 2;
          return infix(op::power);
        }
        ++pos_;
        return infix(op::multiply);
      case '^': ++pos_; return infix(op::power);
      case '/': ++pos_; return infix(op::divide);
      case '$': ++pos_; return infix(op::contained_in);
      case '>':
        if (next == '=') {
          pos_ += 2;
          return infix(op::greater_equal);
        }
        ++pos_;
        return infix(op::greater);
      case '<':
        if (next == '=' || next == '>') {
          pos_ += 2;
          return infix(next == '=' ? op::less_equal : op::not_equal);
        }
        ++pos_;
        return infix(op::less);
      case '=': ++pos_; return infix(op::equal);
      case '#': ++pos_; return infix(op::not_equal);
      case keyword_mark: return keyword();
      case logical_mark: return logical_constant();
      default: return operand();
    }
  }

  // A name followed by "(" within 9 characters that is an entry of the function table.
  int function_here() {
    // The next "(" is found once and kept until the position passes it.
    if (paren_at_ == 0 || paren_at_ < pos_) paren_at_ = t_.find('(', pos_);
    const std::size_t paren = paren_at_;
    // The text up to the "(" must be a whole table entry. In A+ABS(1) the first try is "A+ABS(",
    // which matches nothing, so A is scanned as an operand and the call is found once the position
    // reaches ABS.
    if (paren == std::string_view::npos || paren - pos_ > 9 || paren == pos_) return 0;
    int number = find_function(ctx_.shared.function_names, t_.substr(pos_, paren - pos_ + 1));
    return number <= 255 ? number : 0;  // the code holds the number in one byte
  }

  int open_call(int number) {
    pos_ = paren_at_ + 1;
    // The depth is one ahead because push_paren() raises depth_ next. emit() later finds the
    // argument count under that depth.
    if (int e = push({op::call + 256 * number, depth_ + 1})) return e;
    if (int e = push_paren()) return e;
    after_operand_ = false;
    return 0;
  }

  int push_paren() {
    if (static_cast<int>(ops_.size()) > limit_) return parse_err::stack_full;
    ops_.push_back({paren_entry, 0});
    // The depth must be tested before it indexes args_, whose last index is max_depth.
    if (++depth_ > max_depth) return parse_err::nesting;
    // Counting starts at 1 and each comma adds one, so DATE() also counts as 1. An argument that
    // is really absent shows up in the type stack instead.
    args_[static_cast<std::size_t>(depth_)] = 1;
    return 0;
  }

  // Removes the parenthesis but leaves a call beneath it on the stack. The call outranks the
  // operators, so the next one pushed, an enclosing ")" or comma, or finish() emits it, after its
  // arguments.
  int pop_to_paren() {
    for (;;) {
      if (ops_.empty()) return parse_err::unbalanced;
      OperatorEntry top = ops_.back();
      ops_.pop_back();
      if (top.code == paren_entry) return 0;
      if (int e = emit(top)) return e;
    }
  }

  int push(OperatorEntry entry) {
    // Popping on equal rank makes operators group from the left: 8-3-2 gives 8 3 - 2 -, and 2^3^2
    // is (2^3)^2. A "(" has rank 0 and stops the loop.
    while (!ops_.empty() && precedence(ops_.back().code) >= precedence(entry.code)) {
      OperatorEntry top = ops_.back();
      ops_.pop_back();
      if (int e = emit(top)) return e;
    }
    if (static_cast<int>(ops_.size()) > limit_) return parse_err::stack_full;
    ops_.push_back(entry);
    return 0;
  }

  int infix(unsigned char code) {
    if (int e = push({code, 0})) return e;
    after_operand_ = false;
    // The operator uses up two operands and yields one, and the right one is still to come. A
    // leading * therefore makes the count -1 and fails at once.
    return --operands_ < 0 ? parse_err::missing_operand : 0;
  }

  int prefix(unsigned char code) {
    after_operand_ = false;
    return push({code, 0});
  }

  int keyword() {
    std::string_view rest = t_.substr(pos_ + 1);
    if (rest.starts_with("NOT.")) {
      pos_ += 5;
      return prefix(op::logical_not);
    }
    if (rest.starts_with("AND.")) {
      pos_ += 5;
      return infix(op::logical_and);
    }
    if (rest.starts_with("OR.")) {
      pos_ += 4;
      return infix(op::logical_or);
    }
    return parse_err::no_operand;  // a stray byte 1 typed into the text
  }

  int logical_constant() {
    // The text may contain a typed byte 2, so the letter and the point after the mark are checked
    // again.
    if (pos_ + 2 >= t_.size() || t_[pos_ + 2] != '.') return parse_err::no_operand;
    char c = t_[pos_ + 1];
    bool truth = c == 'T' || c == 'Y';
    if (!truth && c != 'F' && c != 'N') return parse_err::no_operand;
    pos_ += 3;
    out_.code += static_cast<char>(truth ? op::true_value : op::false_value);
    return pushed_operand('L');
  }

  int pushed_operand(int type) {
    ++operands_;
    types_.push_back(static_cast<unsigned char>(type));
    after_operand_ = true;
    return 0;
  }

  int operand() {
    const char c = t_[pos_];
    if (opens_literal(c)) {
      std::size_t n = literal_length(t_, pos_);
      // A lone quote at the end has length 1 and is its own last character. The n >= 2 test keeps
      // it from counting as closed, and the constant is then empty.
      bool closed = pos_ + n <= t_.size() && n >= 2 && t_[pos_ + n - 1] == closing_of(c);
      out_.code += static_cast<char>(op::string_constant);
      out_.code.append(t_.substr(pos_ + 1, closed ? n - 2 : n - 1));
      out_.code += '\0';
      pos_ += n;
      return pushed_operand('C');
    }
    // number() leaves pos_ alone when it finds no digits, so name() starts at the same character.
    if (int e = number()) return e < 0 ? 0 : e;
    return name();
  }

  // 0: no number here; -1: a number was emitted; otherwise an error code.
  int number() {
    std::size_t i = pos_;
    bool point = false, exponent = false;
    // decimals (the byte written): every digit after the point, the exponent's too;
    // fraction_digits: the mantissa's digits after the point, for the value.
    int digits = 0, decimals = 0, fraction_digits = 0;
    std::string digit_text;  // every mantissa digit, the point left out
    std::string exponent_text;
    for (; i < t_.size(); ++i) {
      char c = t_[i];
      if (is_digit(c)) {
        ++digits;
        if (point) ++decimals;
        if (point && !exponent) ++fraction_digits;
        (exponent ? exponent_text : digit_text) += c;
      } else if (c == '.') {
        // A point in the exponent makes no number either.
        if (point || exponent) return parse_err::invalid_number;
        point = true;
      } else if (c == 'E') {
        // An E before any digit starts a name, such as EXP, not an exponent.
        if (digits == 0) break;
        if (exponent) return parse_err::invalid_number;
        exponent = true;
      } else if (c == '+' || c == '-') {
        if (!exponent) break;
        char before = t_[i - 1];
        if (before == '+' || before == '-') return parse_err::invalid_number;
        // A sign after the exponent's digits is the next operator (1E5+3 is 100003).
        if (before != 'E') break;
        exponent_text += c;
      } else {
        break;
      }
    }
    if (digits == 0) return 0;
    pos_ = i;
    // The digits are taken as a whole number and the exponent makes up for the point. 1.25E1 gives
    // digits 125 and exponent 1 - 2 = -1, so 12.5, while the decimals byte is 3 because the
    // exponent's digit counts there too.
    MbfConversion mbf = decimal_to_mbf(digit_text, decimal_exponent(exponent_text) - fraction_digits);
    if (mbf.fit == MbfFit::overflow) return parse_err::number_overflow;
    out_.code += static_cast<char>(op::number_constant);
    out_.code += static_cast<char>(decimals > 16 ? 16 : decimals);
    out_.code.append(reinterpret_cast<const char*>(mbf.bytes.data()), mbf.bytes.size());
    pushed_operand('N');
    return -1;
  }

  // The exponent after E with its sign; none (or a sign alone) is 0. Capped far beyond any
  // exponent MBF can hold, so that the sum with the decimals cannot overflow.
  static long decimal_exponent(const std::string& exponent_text) {
    if (exponent_text.empty() || !is_digit(exponent_text.back())) return 0;
    long e = 0;
    for (char c : exponent_text)
      if (is_digit(c) && e < 1000000) e = e * 10 + (c - '0');
    return exponent_text[0] == '-' ? -e : e;
  }

  int name() {
    if (!is_letter(t_[pos_])) return parse_err::no_operand;
    std::size_t end = pos_ + 1;
    while (end < t_.size() && (is_letter(t_[end]) || is_digit(t_[end]) || t_[end] == '_')) ++end;
    std::string_view text = t_.substr(pos_, end - pos_);
    const int count = ctx_.field_limit();
    // The whole name must match, and the lowest field number wins if two are alike. The comparison
    // is exact and the text is already upper case, so a table name with lower case letters is not
    // found.
    for (int n = 1; n <= count; ++n) {
      if (ctx_.shared.field_name[static_cast<std::size_t>(n)] != text) continue;
      pos_ = end;
      int type = ctx_.shared.field_type[static_cast<std::size_t>(n)] & 0xFF;
      out_.code += static_cast<char>(op::field_reference);
      out_.code += static_cast<char>(type);
      out_.code += '\0';
      out_.code += static_cast<char>(n);
      return pushed_operand(type);
    }
    return parse_err::no_operand;
  }

  int emit(OperatorEntry entry) {
    const int byte = entry.code & 0xFF;
    if (byte != op::call) {
      out_.code += static_cast<char>(byte);
      return type_operator(byte);
    }
    int number = entry.code >> 8;
    int count = entry.depth >= 0 && entry.depth <= max_depth
                    ? args_[static_cast<std::size_t>(entry.depth)]
                    : 0;
    int cls = class_of_function(ctx_.shared.function_classes, number);
    // Variants with another argument count have their own number and class, chosen only now
    // because the count is known once the call is closed. STR(n,n) goes from 44 to 45 and
    // STR(n,n,n) to 46.
    if (number == substr_number && count == 3) {
      number = substr_3_number;
      cls = substr_3_class;
    } else if (number == str_number && count == 3) {
      number = str_3_number;
      cls = str_3_class;
    } else if (number == str_number && count == 2) {
      number = str_2_number;
      cls = str_2_class;
    }
    const FunctionClass* fc = function_class(cls);
    // Only too few arguments are caught here. With too many, the surplus stays behind: ABS(1,2)
    // passes the type test on its last argument but leaves two operands, which finish() rejects.
    if (fc && count < fc->min_args) return parse_err::argument_count;
    out_.code += static_cast<char>(op::call);
    out_.code += static_cast<char>(number);
    if (!fc) return parse_err::too_few_operands;
    // The net change is 1 minus the arity: DATE() adds one operand, while a three-argument call
    // removes two.
    operands_ += fc->net;
    if (operands_ < 0) return parse_err::missing_operand;
    return type_call(*fc);
  }

  static bool operand_type(int t) { return t == 'C' || t == 'N' || t == 'D' || t == 'L'; }

  int type_operator(int byte) {
    const bool unary = byte == op::negate || byte == op::logical_not;
    const std::size_t need = unary ? 1 : 2;
    // operands_ can be right while a value is still missing, since infix() counts ahead. 1* passes
    // infix() with a count of 0 and fails here, when * is emitted with one type on the stack.
    if (types_.size() < need) return parse_err::too_few_operands;
    const int b = types_.back();
    const int a = unary ? b : types_[types_.size() - 2];
    int result = 0;
    auto is = [&](int x, int y) { return a == x && b == y; };
    switch (byte) {
      case op::add:
        result = is('N', 'N') ? 'N' : is('N', 'D') || is('D', 'N') ? 'D' : is('C', 'C') ? 'C' : 0;
        break;
      case op::subtract:
        // A date minus a date is a number of days and a date minus a number is a date, but a
        // number minus a date is an error.
        result = is('N', 'N') || is('D', 'D') ? 'N' : is('D', 'N') ? 'D' : is('C', 'C') ? 'C' : 0;
        break;
      case op::multiply:
      case op::divide:
      case op::power: result = is('N', 'N') ? 'N' : 0; break;
      case op::negate: result = b == 'N' ? 'N' : 0; break;
      case op::greater:
      case op::less:
      case op::equal:
      case op::not_equal:
      case op::greater_equal:
      // Both sides must have the same type. A memo field fails operand_type(), so it cannot be
      // compared even with another memo.
      case op::less_equal: result = a == b && operand_type(a) ? 'L' : 0; break;
      case op::contained_in: result = is('C', 'C') ? 'L' : 0; break;
      case op::logical_or:
      case op::logical_and: result = is('L', 'L') ? 'L' : 0; break;
      case op::logical_not: result = b == 'L' ? 'L' : 0; break;
      default: return parse_err::too_few_operands;
    }
    if (!result) return parse_err::type_mismatch;
    types_.resize(types_.size() - need);
    types_.push_back(static_cast<unsigned char>(result));
    return 0;
  }

  int type_call(const FunctionClass& fc) {
    const std::size_t n = static_cast<std::size_t>(fc.arity);
    if (types_.size() < n) return parse_err::too_few_operands;
    // The arguments are the topmost n types, the last one on top. arg points into types_, so the
    // result type has to be read from it before the resize below.
    const unsigned char* arg = types_.data() + (types_.size() - n);
    for (std::size_t i = 0; i < n; ++i) {
      char want = fc.args[i];
      if (want == 'X' ? !operand_type(arg[i]) : arg[i] != want) return parse_err::type_mismatch;
    }
    int result = fc.result;
    if (result == 'S') {
      result = arg[n - 1];
      if (n == 3 && arg[1] != arg[2]) return parse_err::type_mismatch;  // IF's alternatives
    }
    types_.resize(types_.size() - n);
    types_.push_back(static_cast<unsigned char>(result));
    return 0;
  }

  const ExpressionContext& ctx_;
  std::string_view t_;
  std::size_t pos_ = 0;
  std::size_t paren_at_ = 0;  // 0: not searched yet (a "(" at 0 is never a call)
  int limit_;
  CompiledEquation out_;
  std::vector<OperatorEntry> ops_;
  std::vector<unsigned char> types_;
  int operands_ = 0;
  int depth_ = 0;
  std::array<int, max_depth + 1> args_{};
  bool after_operand_ = false;
};

}  // namespace

// Text of only spaces and semicolons is empty once prepared and never reaches the parser.
CompiledEquation compile_equation(const ExpressionContext& context, std::string_view text) {
  const std::string prepared = prepare(text);
  if (prepared.empty()) return CompiledEquation{{}, 0, parse_err::empty};
  return Parser(context, prepared).run();
}

// The cases are the parse_err values written as literals, so a change of numbering must be made in
// both places. A code without a case, such as nesting (14), gets the default text.
std::string parse_error_message(int parse_error) {
  switch (parse_error) {
    case 0:
    case 1: return "";
    case 2: return "Operand stack overflow";
    case 3: return "Missing operand";
    case 4: return "Unbalanced parentheses";
    case 5: return "Illegal database letter";
    case 6: return "Field number out of range";
    case 7: return "Illegal/No operand found";
    case 8: return "Number overflow";
    case 9: return "Invalid number";
    case 10: return "Too few operands/arguments";
    case 11: return "Operand type mis-match";
    case 12: return "Extra operands";
    case 13: return "Invalid number of arguments";
    default: return "Unknown parser error";
  }
}

}  // namespace kv
