// The evaluator's stack machine: items, operators and the fields of the current record.
#include "eval/evaluator.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "eval/text_rules.hpp"
#include "expr/day_numbers.hpp"
#include "expr/equation_parser.hpp"
#include "expr/mbf_number.hpp"

namespace kv {
namespace {

// Computed fields use only those defined before them; a deeper chain is a loop in a damaged file.
constexpr int max_depth = max_computed_fields + 2;

// An empty view counts as blank too, so a date field of length zero reads as day 0.
bool is_blank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' '; });
}

// A numeric field's text: blanks around the digits, blank means 0; anything unreadable is 0.
double number_of(std::string_view s) {
  std::size_t a = 0, b = s.size();
  while (a < b && s[a] == ' ') ++a;
  while (b > a && s[b - 1] == ' ') --b;
  // Must come before the first character is looked at: with only blanks there is none between a
  // and b.
  if (a == b) return 0;
  double v = 0;
  const char* first = s.data() + a;
  // std::from_chars accepts a minus sign but no plus sign, so the plus is stepped over here for
  // both ways of reading.
  if (*first == '+') ++first;
  // Most fields hold plain digits: a mantissa below 2^53 over a power of ten up to 10^22 is one
  // correctly rounded division, the same value the general parser gives.
  {
    // "-12.50" runs through as mantissa 1250, four digits and two places: 1250 / 100 = 12.5, then
    // the sign is put back.
    const char* c = first;
    const char* end = s.data() + b;
    const bool negative = c < end && *c == '-';
    if (negative) ++c;
    std::uint64_t mantissa = 0;
    // places is -1 until a point is seen, 0 right after it, and then counts the digits behind it.
    int digits = 0, places = -1;
    for (; c < end; ++c) {
      if (*c >= '0' && *c <= '9') {
        // A long run of digits may wrap the unsigned mantissa. That does no harm, because the
        // result is used only for 15 digits or fewer.
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(*c - '0');
        ++digits;
        if (places >= 0) ++places;
      } else if (*c == '.' && places < 0) {
        places = 0;
      } else {
        break;
      }
    }
    // The whole text must have been consumed. Exponents, stray characters, longer numbers and a
    // text ending in its point, such as "12.", go on to the general parser.
    if (c == end && digits > 0 && digits <= 15 && places != 0 && places <= 22) {
      const double x = static_cast<double>(mantissa) / powers_of_ten[places < 0 ? 0 : places];
      return negative ? -x : x;
    }
  }
  // The parser stops at the first character it cannot use, so "12X" reads as 12. Only a text
  // without a number at its start, or a value out of range, gives 0.
  auto [p, ec] = std::from_chars(first, s.data() + b, v);
  if (ec != std::errc()) return 0;
  return v;
}

bool is_logical_true(char c) { return c == 'T' || c == 't' || c == 'Y' || c == 'y'; }

// Ordering of two values of one type. Texts compare over the right operand's length, the left
// one cut or padded with blanks to it: "ABC" = "AB" holds, "AB" = "ABC" does not.
int compare_values(const Value& x, const Value& y) {
  // With "AB" on the left and "ABC" on the right, the third step compares a blank with C and gives
  // -1. The other way round only two characters are compared and the result is 0. An empty right
  // operand therefore equals every text. Bytes compare unsigned, so those above 127 sort after
  // plain letters.
  if (x.type == 'C') {
    const std::size_t n = y.text.size();
    for (std::size_t i = 0; i < n; ++i) {
      auto a = static_cast<unsigned char>(i < x.text.size() ? x.text[i] : ' ');
      auto b = static_cast<unsigned char>(y.text[i]);
      if (a != b) return a < b ? -1 : 1;
    }
    return 0;
  }
  // Numbers, day numbers and logical values (0 or 1) all compare through number. A NaN is neither
  // less nor greater and comes out as equal, which is why apply_operator() records comparisons of
  // non-finite numbers.
  return x.number < y.number ? -1 : (x.number > y.number ? 1 : 0);
}

// A blank date stays blank when days are added or taken away.
double shift_date(double day, double by) { return day == 0 ? 0 : day + std::trunc(by); }

}  // namespace

// Field numbers run through the database fields first and the computed fields after them. The
// counts are clamped here once; the per-field tables are sized from them, and later lookups check
// against the clamped counts only.
Evaluator::Evaluator(const SharedBlock& shared, std::span<const ComputedField> computed,
                     int computed_count, EvaluationSettings settings)
    : shared_(shared), computed_(computed), settings_(std::move(settings)) {
  database_fields_ = std::clamp<int>(shared.field_count, 0, max_table_fields);
  // Database and computed fields share one field table, so the computed ones get only the room
  // left over. Element 0 of computed is unused, hence the size less one.
  const int room = std::min<int>(max_table_fields - database_fields_,
                                 computed.empty() ? 0 : static_cast<int>(computed.size()) - 1);
  computed_count_ = std::clamp(computed_count, 0, std::min(room, max_computed_fields));
  offset_.assign(static_cast<std::size_t>(database_fields_) + 1, 0);
  // Byte 0 is the deletion byte, so the first field starts at 1: lengths 10, 5 and 8 give offsets
  // 1, 11 and 16. A negative length counts as 0, which keeps the offsets from running backwards.
  int at = 1;
  for (int i = 1; i <= database_fields_; ++i) {
    offset_[static_cast<std::size_t>(i)] = at;
    at += std::max(0, int{shared.field_length[static_cast<std::size_t>(i)]});
  }
  cache_.resize(static_cast<std::size_t>(computed_count_) + 1);
  read_numbers_.resize(static_cast<std::size_t>(database_fields_) + 1);
  // Sized once for depths 0 to max_depth. run() keeps a reference to its own stack while nested
  // runs use deeper ones, so this outer vector must not grow later.
  stacks_.resize(max_depth + 1);
  // A xorshift state of 0 stays 0 for good, so a seed of 0 is replaced by 1.
  random_state_ = settings_.random_seed == 0 ? 1 : settings_.random_seed;
  bind_functions();
}

void Evaluator::set_record(std::string_view record, std::uint32_t number) {
  record_ = record;
  record_number_ = number;
  // The new generation makes the cached numbers, dates and computed values stale without clearing
  // them. If the bytes behind the view change, set_record() must be called again, or the old
  // values are served.
  ++generation_;
}

std::string_view Evaluator::raw_field(int number) const {
  // Computed fields have no bytes in the record, so their numbers give an empty view as well.
  if (number < 1 || number > database_fields_) return {};
  const auto n = static_cast<std::size_t>(number);
  const auto at = static_cast<std::size_t>(offset_[n]);
  const auto len = static_cast<std::size_t>(std::max(0, int{shared_.field_length[n]}));
  if (at + len <= record_.size()) return record_.substr(at, len);
  return {};  // a short record: the caller reads blanks
}

int Evaluator::evaluate(std::string_view code, Value& out) {
  // Cleared here and not in run(), because run() also executes nested computed fields and would
  // wipe out what an earlier comparison of the same equation had noted.
  compared_non_finite_ = false;
  return run(code, out, 0);
}

int Evaluator::field_value(int number, Value& out) {
  const int e = load_field(number, out, 0);
  if (e != eval_err::none) {  // as evaluate() leaves it: no value
    out.type = 0;
    out.text.clear();
    out.number = 0;
    out.decimals = 0;
  }
  return e;
}

int Evaluator::load_field(int number, Value& out, int depth) {
  // With 5 database fields and 3 computed ones, numbers 1 to 8 are valid, and 7 means computed
  // field 2.
  if (number < 1 || number > database_fields_ + computed_count_) return eval_err::bad_field;
  if (number > database_fields_) return computed_value(number - database_fields_, out, depth);
  const auto n = static_cast<std::size_t>(number);
  const int length = std::max(0, int{shared_.field_length[n]});
  std::string_view raw = raw_field(number);
  if (static_cast<int>(raw.size()) < length) {
    // Past the end of a short record: what is there, then blanks.
    const auto at = static_cast<std::size_t>(offset_[n]);
    // scratch_ is overwritten by the next field cut short, so the value is copied or parsed out of
    // it before this method returns.
    raw = at < record_.size() ? record_.substr(at) : std::string_view();
    scratch_.assign(raw);
    scratch_.resize(static_cast<std::size_t>(length), ' ');
    raw = scratch_;
  }
  const int type = shared_.field_type[n];
  if (type == 'N' || type == 'D') {
    // A printed record reads its numbers and dates several times (totals, tests, the detail).
    ReadNumber& r = read_numbers_[n];
    // An entry starts with a generation of all ones, which the record counter does not reach, so
    // the first read of a field parses it.
    if (r.generation != generation_) {
      r.generation = generation_;
      // A blank date is stored as day 0. Date arithmetic relies on that: shift_date() and the
      // difference of two dates both test for 0.
      r.value = type == 'N' ? number_of(raw) : is_blank(raw) ? 0 : static_cast<double>(date_to_day_number(raw));
    }
    if (type == 'N') set_number(out, r.value, std::max(0, int{shared_.field_decimals[n]}));
    else set_date(out, r.value);
    return eval_err::none;
  }
  switch (type) {
    case 'L': set_logical(out, !raw.empty() && is_logical_true(raw[0])); break;
    // The memo keeps a type of its own: run() refuses it inside an equation, while field_value()
    // can still hand out the block reference.
    case 'M':
      out.type = 'M';
      out.text.assign(raw);
      out.number = 0;
      out.decimals = 0;
      break;
    default:
      out.type = 'C';
      out.text.assign(raw);
      out.number = 0;
      out.decimals = 0;
      break;
  }
  return eval_err::none;
}

int Evaluator::computed_value(int i, Value& out, int depth) {
  Cached& c = cache_[static_cast<std::size_t>(i)];
  // One run per record serves every use of the field. A failure is cached as well, so a broken
  // equation is not run again for the same record.
  if (c.generation != generation_) {
    // busy catches a field that reaches itself. The depth limit catches long chains and keeps
    // depth + 1 inside stacks_.
    if (c.busy || depth >= max_depth) return eval_err::recursion;
    c.busy = true;
    c.error = run(computed_[static_cast<std::size_t>(i)].code, c.value, depth + 1);
    c.busy = false;
    // Set only after the run: until then a nested request for the same field must miss the cache
    // and meet the busy test.
    c.generation = generation_;
    // A computed text has the length its check gave it, as a database field has.
    if (c.error == 0 && c.value.type == 'C') {
      const auto n = static_cast<std::size_t>(database_fields_ + i);
      // With a length of 5, "AB" becomes "AB" and three blanks, and "ABCDEFG" becomes "ABCDE".
      c.value.text.resize(static_cast<std::size_t>(std::max(0, int{shared_.field_length[n]})), ' ');
    }
  }
  if (c.error != 0) {
    out = Value{0, {}, 0, 0};
    return c.error;
  }
  out = c.value;
  return eval_err::none;
}

// The code is in postfix order: constants and fields push a value, operators replace their
// operands by the result. Items 2, 3, 4, multiply, add take the stack from 2 3 4 to 2 12 and then
// to 14.
int Evaluator::run(std::string_view code, Value& out, int depth) {
  if (code.empty()) {
    out = Value{};
    return eval_err::none;
  }
  std::vector<Value>& stack = stacks_[static_cast<std::size_t>(depth)];
  // A run that failed leaves its operands behind, so the stack is emptied on entry. Its capacity
  // is kept for the next record.
  stack.clear();
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(code[i]); };
  auto fail = [&](int e) {
    out = Value{0, {}, 0, 0};
    return e;
  };
  std::size_t at = 0;
  while (at < code.size()) {
    const unsigned char b = byte(at);
    const std::size_t left = code.size() - at;
    switch (b) {
      case op::field_reference: {
        // left counts from the item's own first byte. A field reference takes four bytes; the
        // third must be 0 and the fourth is the field number.
        if (left < 4) return fail(eval_err::illegal_op);
        if (byte(at + 2) != 0) return fail(eval_err::bad_field);
        stack.emplace_back();
        // The value is loaded straight into its place on the stack. A computed field runs on the
        // next deeper stack, so this reference stays valid meanwhile.
        if (int e = load_field(byte(at + 3), stack.back(), depth)) return fail(e);
        if (stack.back().type == 'M') return fail(eval_err::type_mismatch);
        at += 4;
        break;
      }
      case op::number_constant: {
        // Ten bytes: the item code, the number of decimals and the eight bytes of the number.
        if (left < 10) return fail(eval_err::illegal_op);
        const auto* p = reinterpret_cast<const std::uint8_t*>(code.data() + at + 2);
        stack.emplace_back();
        set_number(stack.back(), mbf_to_ieee(std::span<const std::uint8_t, 8>(p, 8)), byte(at + 1));
        at += 10;
        break;
      }
      case op::date_constant: {
        if (left < 9) return fail(eval_err::illegal_op);
        stack.emplace_back();
        set_date(stack.back(), static_cast<double>(date_to_day_number(code.substr(at + 1, 8))));
        at += 9;
        break;
      }
      case op::string_constant: {
        std::size_t end = code.find('\0', at + 1);
        // Without a closing zero byte the text runs to the end of the code. at then lands one past
        // the end, which the loop condition allows for.
        if (end == std::string_view::npos) end = code.size();
        stack.emplace_back();
        stack.back().text.assign(code.substr(at + 1, end - at - 1));
        at = end + 1;
        break;
      }
      case op::true_value:
      case op::false_value:
        stack.emplace_back();
        set_logical(stack.back(), b == op::true_value);
        ++at;
        break;
      case op::call:
        if (left < 2) return fail(eval_err::illegal_op);
        if (int e = apply_function(byte(at + 1), stack)) return fail(e);
        at += 2;
        break;
      default:
        if (int e = apply_operator(b, stack)) return fail(e);
        ++at;
        break;
    }
  }
  // A complete equation leaves exactly one value. None or several means that operands and
  // operators did not match up.
  if (stack.size() != 1) return fail(stack.empty() ? eval_err::stack_empty : eval_err::extra_operands);
  out = std::move(stack.back());
  stack.clear();
  return eval_err::none;
}

// The result replaces the left operand and the right one is popped at the end. After an error the
// stack may be half worked, which is harmless because run() gives up at once.
int Evaluator::apply_operator(unsigned char b, std::vector<Value>& stack) {
  if (b == op::negate || b == op::logical_not) {
    if (stack.empty()) return eval_err::stack_empty;
    Value& y = stack.back();
    if (b == op::negate) {
      if (y.type != 'N') return eval_err::type_mismatch;
      y.number = -y.number;
    } else {
      if (y.type != 'L') return eval_err::type_mismatch;
      y.number = y.number != 0 ? 0 : 1;
    }
    return eval_err::none;
  }
  // The operator is checked before the operands are counted, so an unknown byte reports illegal_op
  // even on an empty stack.
  switch (b) {
    case op::add: case op::subtract: case op::multiply: case op::divide: case op::power:
    case op::greater: case op::less: case op::equal: case op::not_equal:
    case op::greater_equal: case op::less_equal: case op::contained_in:
    case op::logical_and: case op::logical_or: break;
    default: return eval_err::illegal_op;
  }
  if (stack.size() < 2) return eval_err::stack_empty;
  Value& x = stack[stack.size() - 2];
  const Value& y = stack.back();
  auto is = [&](int s, int t) { return x.type == s && y.type == t; };
  // Taken before x is overwritten. The larger count holds for every arithmetic operator: 1.5 times
  // 2.25 gives 3.375 with 2 decimals.
  const int decimals = std::max(x.decimals, y.decimals);
  switch (b) {
    case op::add:
      if (is('C', 'C')) {
        x.text += y.text;
        if (x.text.size() > max_text_length) x.text.resize(max_text_length);
      } else if (is('N', 'N')) set_number(x, x.number + y.number, decimals);
      else if (is('N', 'D')) set_date(x, shift_date(y.number, x.number));
      else if (is('D', 'N')) set_date(x, shift_date(x.number, y.number));
      else return eval_err::type_mismatch;
      break;
    case op::subtract:
      if (is('C', 'C')) {
        concatenate_trimmed(x.text, y.text);
        if (x.text.size() > max_text_length) x.text.resize(max_text_length);
      } else if (is('N', 'N')) set_number(x, x.number - y.number, decimals);
      else if (is('D', 'N')) set_date(x, shift_date(x.number, -y.number));
      // The days between two dates; none when either is blank.
      else if (is('D', 'D')) set_number(x, x.number == 0 || y.number == 0 ? 0 : x.number - y.number, 0);
      else return eval_err::type_mismatch;
      break;
    case op::multiply: case op::divide: case op::power:
      if (!is('N', 'N')) return eval_err::type_mismatch;
      // Division by zero and powers out of range give no finite number: it prints as "*".
      set_number(x, b == op::multiply ? x.number * y.number
                    : b == op::divide ? x.number / y.number
                                      : std::pow(x.number, y.number),
                 decimals);
      break;
    case op::contained_in:
      if (!is('C', 'C')) return eval_err::type_mismatch;
      // The left text is looked for in the right one. An empty left text is found in every text
      // and gives TRUE.
      set_logical(x, y.text.find(x.text) != std::string::npos);
      break;
    case op::logical_and: case op::logical_or:
      if (!is('L', 'L')) return eval_err::type_mismatch;
      set_logical(x, b == op::logical_and ? (x.number != 0 && y.number != 0)
                                          : (x.number != 0 || y.number != 0));
      break;
    default: {  // comparisons
      // Both sides must have the same type. Logical values may be compared too, with FALSE before
      // TRUE.
      if (x.type != y.type || x.type == 'M' || x.type == 0) return eval_err::type_mismatch;
      if (x.type == 'N' && !(std::isfinite(x.number) && std::isfinite(y.number))) compared_non_finite_ = true;
      const int c = compare_values(x, y);
      bool r = false;
      switch (b) {
        case op::greater: r = c > 0; break;
        case op::less: r = c < 0; break;
        case op::equal: r = c == 0; break;
        case op::not_equal: r = c != 0; break;
        case op::greater_equal: r = c >= 0; break;
        default: r = c <= 0; break;
      }
      set_logical(x, r);
      break;
    }
  }
  stack.pop_back();
  return eval_err::none;
}

double Evaluator::next_random() {
  // A 32-bit xorshift: the same sequence from the same seed, every value in [0, 1).
  std::uint32_t s = random_state_;
  // These steps never turn a nonzero state into 0, so the sequence cannot get stuck.
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  random_state_ = s;
  return static_cast<double>(s) / 4294967296.0;
}

}  // namespace kv
