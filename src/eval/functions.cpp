// The functions of the expression language on real values, bound to their numbers by name.
#include <algorithm>
#include <array>
#include <cmath>

#include "eval/evaluator.hpp"
#include "eval/text_rules.hpp"
#include "expr/day_numbers.hpp"
#include "expr/function_table.hpp"

namespace kv {
namespace {

// Computes the equation language's functions on the top of the value stack. The name list in the
// shared block decides which number stands for which computation: bind_functions matches its names
// against a table and stores an id per number, and apply_function switches on that id.
// bind_functions has to run first, because apply_function indexes the ids without a size check.
// The count and types of the arguments are checked before the switch; then the result takes the
// first argument's entry and the remaining arguments are dropped. Small helpers bring numbers,
// dates and texts into range for the cases.
enum Fn {
  fn_unknown, fn_abs, fn_asc, fn_at, fn_bof, fn_cdate, fn_cdow, fn_chr, fn_cmonth, fn_ctod,
  fn_date, fn_day, fn_dbf, fn_deleted, fn_dow, fn_dtoc, fn_eof, fn_exp, fn_field, fn_f_upper,
  fn_if, fn_int, fn_invert, fn_isalpha, fn_isblank, fn_islower, fn_isupper, fn_left, fn_len,
  fn_log, fn_lower, fn_ltrim, fn_max, fn_min, fn_mod, fn_month, fn_rand, fn_reccount,
  fn_recno, fn_recsize, fn_replicate, fn_right, fn_round, fn_rtrim, fn_space, fn_sqrt, fn_str,
  fn_stuff, fn_substr, fn_time, fn_trim, fn_upper, fn_val, fn_word, fn_w_upper, fn_year,
  fn_zblank,
};

struct Named {
  std::string_view name;
  Fn fn;
};
// IF and IIF share one id. A name missing here stays fn_unknown after binding and gives illegal_op
// when it is called.
constexpr std::array<Named, 57> names{{
    {"ABS", fn_abs},         {"ASC", fn_asc},         {"AT", fn_at},
    {"BOF", fn_bof},         {"CDATE", fn_cdate},     {"CDOW", fn_cdow},
    {"CHR", fn_chr},         {"CMONTH", fn_cmonth},   {"CTOD", fn_ctod},
    {"DATE", fn_date},       {"DAY", fn_day},         {"DBF", fn_dbf},
    {"DELETED", fn_deleted}, {"DOW", fn_dow},         {"DTOC", fn_dtoc},
    {"EOF", fn_eof},         {"EXP", fn_exp},         {"FIELD", fn_field},
    {"F_UPPER", fn_f_upper}, {"IF", fn_if},           {"IIF", fn_if},
    {"INT", fn_int},         {"INVERT", fn_invert},   {"ISALPHA", fn_isalpha},
    {"ISBLANK", fn_isblank}, {"ISLOWER", fn_islower}, {"ISUPPER", fn_isupper},
    {"LEFT", fn_left},       {"LEN", fn_len},         {"LOG", fn_log},
    {"LOWER", fn_lower},     {"LTRIM", fn_ltrim},     {"MAX", fn_max},
    {"MIN", fn_min},         {"MOD", fn_mod},         {"MONTH", fn_month},
    {"RAND", fn_rand},       {"RECCOUNT", fn_reccount}, {"RECNO", fn_recno},
    {"RECSIZE", fn_recsize}, {"REPLICATE", fn_replicate}, {"RIGHT", fn_right},
    {"ROUND", fn_round},     {"RTRIM", fn_rtrim},     {"SPACE", fn_space},
    {"SQRT", fn_sqrt},       {"STR", fn_str},         {"STUFF", fn_stuff},
    {"SUBSTR", fn_substr},   {"TIME", fn_time},       {"TRIM", fn_trim},
    {"UPPER", fn_upper},     {"VAL", fn_val},         {"WORD", fn_word},
    {"W_UPPER", fn_w_upper}, {"YEAR", fn_year},       {"ZBLANK", fn_zblank},
}};

// Widths the checker gives these functions; their texts never grow beyond them, so that a
// computed field always fits the length its check gave it.
constexpr std::size_t space_width = 8, zblank_width = 8, dbf_width = 8, field_width = 10;
// The width STR uses when it gets the number alone.
constexpr int str_width = 10;

// The range test comes before lround so that the result fits an int. It is written negated so that
// NaN fails it too and gives -1000000000. Halves go away from zero: 2.5 gives 3, -2.5 gives -3.
int whole(double v) {  // as the checker rounds a width argument
  if (!(v > -1e9 && v < 1e9)) return v > 0 ? 1000000000 : -1000000000;
  return static_cast<int>(std::lround(v));
}
// Out-of-range counts are clamped: -3 gives 0 and 300 gives 254.
std::size_t count_of(double v) {  // a character count, 0 to the longest text
  return static_cast<std::size_t>(std::clamp(whole(v), 0, static_cast<int>(max_text_length)));
}

// All three parts are 0 for a blank date, which callers test by month 0.
struct Ymd {
  int year = 0, month = 0, day = 0;
};
Ymd split_date(double day) {
  if (!(day >= first_day && day <= last_day)) return {};
  // The date text is read as YYYYMMDD: 20240315 gives 2024, 3 and 15.
  std::string d = day_number_to_date(static_cast<long>(day));
  auto num = [&](std::size_t at, std::size_t n) {
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (d[i] - '0');
    return v;
  };
  return {num(0, 4), num(4, 2), num(6, 2)};
}

// Sunday is 1.
int day_of_week(double day) {
  // A blank date (0) lies below first_day and gives 0, which is no weekday.
  if (!(day >= first_day && day <= last_day)) return 0;
  // For day 1721060, 1721061 mod 7 is 6, so the result is 7, a Saturday.
  return static_cast<int>(std::fmod(day + 1, 7)) + 1;
}

double round_places(double v, double places) {
  // Negative places round left of the point: 1234 with -2 scales to 12.34, rounds to 12 and gives
  // 1200.
  const int p = std::clamp(whole(places), -18, 18);
  const double scale = std::pow(10.0, p);
  const double x = v * scale;
  // The nudge away from zero makes up for binary fractions: 1.005 * 100 comes out just below 100.5
  // and would otherwise round to 100 instead of 101.
  return std::round(x + std::copysign(std::max(1.0, std::fabs(x)) * 8e-16, x)) / scale;
}

// Word n (from 1) of a text, words separated by blanks.
std::string_view word_of(std::string_view s, int n) {
  std::size_t at = 0;
  for (int k = 1;; ++k) {
    while (at < s.size() && s[at] == ' ') ++at;
    // Also the way out when n is 0 or negative, since k counts up from 1 and cannot match it.
    if (at >= s.size()) return {};
    std::size_t end = s.find(' ', at);
    if (end == std::string_view::npos) end = s.size();
    if (k == n) return s.substr(at, end - at);
    at = end;
  }
}

// VAL: leading blanks, then the longest number at the start of the text; none gives 0.
double value_of_text(std::string_view s) {
  s = trim_left(s);
  std::size_t n = 0;
  if (n < s.size() && (s[n] == '-' || s[n] == '+')) ++n;
  bool digits = false, point = false;
  // Stops at a second point or any other character, so "12.5.3" reads as 12.5.
  for (; n < s.size(); ++n) {
    if (s[n] >= '0' && s[n] <= '9') digits = true;
    else if (s[n] == '.' && !point) point = true;
    else break;
  }
  // A sign or a point alone is no number.
  if (!digits) return 0;
  // strtod needs a terminated text, and the cut keeps it from reading an exponent: "1e5" gives 1,
  // not 100000.
  std::string t(s.substr(0, n));
  return std::strtod(t.c_str(), nullptr);
}

// A valid date's day number, 0 when the text is blank or names no real day (31 February).
double date_of_text(std::string_view s, const Date& today) {
  if (trim_left(s).empty()) return 0;
  auto d = date_from_text(s, today);
  if (!d) return 0;
  long n = date_to_day_number(*d);
  // The round trip finds the impossible days: their number converts back to a different date text.
  return day_number_to_date(n) == *d ? static_cast<double>(n) : 0;
}

}  // namespace

// Walks the comma-separated name list; a name's position, from 1, is its function number.
void Evaluator::bind_functions() {
  function_id_.assign(function_count + 1, fn_unknown);
  // -1 marks a number whose class is not known.
  function_arity_.assign(function_count + 1, -1);
  std::string_view table = shared_.function_names;
  int number = 1;
  while (!table.empty() && number <= function_count) {
    std::size_t comma = table.find(',');
    std::string_view entry = table.substr(0, comma);
    // List entries may carry their opening bracket, which the table of names does not have.
    if (!entry.empty() && entry.back() == '(') entry.remove_suffix(1);
    for (const Named& n : names)
      if (n.name == entry) function_id_[static_cast<std::size_t>(number)] = n.fn;
    if (const FunctionClass* fc = function_class(class_of_function(shared_.function_classes, number)))
      function_arity_[static_cast<std::size_t>(number)] = fc->arity;
    // An empty entry uses up a number as well, so the names behind it keep theirs.
    ++number;
    // Needed after the last name: npos + 1 wraps to 0, so nothing would be removed and the same
    // name would bind to the remaining numbers.
    if (comma == std::string_view::npos) break;
    table.remove_prefix(comma + 1);
  }
}

// The arguments are the top entries of the stack, the first one deepest. Returns an eval_err code,
// none on success.
int Evaluator::apply_function(int number, std::vector<Value>& stack) {
  if (number < 1 || number > function_count) return eval_err::illegal_op;
  const auto num = static_cast<std::size_t>(number);
  const FunctionClass* fc = function_class(class_of_function(shared_.function_classes, number));
  const int id = function_id_[num];
  if (!fc || id == fn_unknown) return eval_err::illegal_op;
  const auto arity = static_cast<std::size_t>(fc->arity);
  // Checked before the pointer is formed, which would otherwise point before the stack's start.
  if (stack.size() < arity) return eval_err::stack_empty;
  // With five values and an arity of 3, a[0] is stack entry 2.
  Value* a = stack.data() + (stack.size() - arity);
  for (std::size_t i = 0; i < arity; ++i) {
    const int t = a[i].type;
    const char want = fc->args[i];
    // 'X' takes a text, number, date or logical, but not a memo ('M') or an error value (0).
    if (want == 'X' ? !(t == 'C' || t == 'N' || t == 'D' || t == 'L') : t != want)
      return eval_err::type_mismatch;
  }
  // The result goes where the first argument stood (a new entry for functions without one).
  if (arity == 0) stack.emplace_back();
  // emplace_back may move the stack's storage and leave `a` dangling, so a function without
  // arguments takes its entry from back().
  Value& r = arity == 0 ? stack.back() : a[0];
  std::string& s = r.text;
  auto arg = [&](std::size_t i) -> Value& { return a[i]; };
  // The arity comes from the class table, so a case that reads further arguments checks that the
  // class really provides them.
  auto needs = [&](std::size_t n) { return arity >= n; };
  const Date& today = settings_.today;

  // Cases that only edit `s` keep the argument's type. The setters change the type, and set_text
  // also zeroes r.number, so a case must read the number before calling it.
  switch (id) {
    case fn_abs: set_number(r, std::fabs(r.number), r.decimals); break;
    // The unsigned cast gives bytes above 127 their codes 128 to 255 instead of negative numbers.
    case fn_asc: set_number(r, s.empty() ? 0 : static_cast<unsigned char>(s[0])); break;
    case fn_at: {
      if (!needs(2)) return eval_err::illegal_op;
      // The first argument is sought in the second: "b" in "abc" gives 2. An empty text counts as
      // not found, although find would report position 0 for it.
      std::size_t p = s.empty() ? std::string::npos : arg(1).text.find(s);
      set_number(r, p == std::string::npos ? 0 : static_cast<double>(p + 1));
      break;
    }
    case fn_bof: set_logical(r, record_number_ == 1); break;
    // Without the test for 0, record number 0 in an empty database would match the count of 0.
    case fn_eof: set_logical(r, record_number_ != 0 && record_number_ == settings_.record_count); break;
    case fn_deleted: set_logical(r, !record_.empty() && record_[0] == '*'); break;
    case fn_cdate:
      s = r.number >= first_day && r.number <= last_day ? day_number_to_date(static_cast<long>(r.number))
                                                        : std::string(8, ' ');
      set_text(r);
      break;
    case fn_cdow: {
      const int d = day_of_week(r.number);
      s = d == 0 ? std::string() : shared_.day_name[static_cast<std::size_t>(d)];
      // Cut to the length of entry 4, Wednesday when Sunday is 1, so no day's name comes out wider
      // than that one.
      if (s.size() > shared_.day_name[4].size()) s.resize(shared_.day_name[4].size());
      set_text(r);
      break;
    }
    case fn_cmonth: {
      const int m = split_date(r.number).month;
      s = m == 0 ? std::string() : shared_.month_name[static_cast<std::size_t>(m)];
      // Entry 9, September, sets the limit for the month names in the same way.
      if (s.size() > shared_.month_name[9].size()) s.resize(shared_.month_name[9].size());
      set_text(r);
      break;
    }
    case fn_chr: {
      const int code = std::clamp(whole(r.number), 0, 255);
      s.assign(1, static_cast<char>(code));
      set_text(r);
      break;
    }
    case fn_ctod: set_date(r, date_of_text(s, today)); break;
    case fn_date: set_date(r, static_cast<double>(day_number(today.year, today.month, today.day))); break;
    case fn_day: set_number(r, split_date(r.number).day); break;
    case fn_month: set_number(r, split_date(r.number).month); break;
    case fn_year: set_number(r, split_date(r.number).year); break;
    case fn_dow: set_number(r, day_of_week(r.number)); break;
    case fn_dtoc:
      s = date_text(r.number, shared_.date_separator);
      set_text(r);
      break;
    case fn_dbf:
      s.assign(shared_.db_name.substr(0, dbf_width));
      set_text(r);
      break;
    case fn_field: {
      const int n = whole(r.number);
      // Numbers of computed fields lie above database_fields_ and give an empty text, like 0 and
      // negative numbers.
      s = n >= 1 && n <= database_fields_ ? shared_.field_name[static_cast<std::size_t>(n)] : std::string();
      if (s.size() > field_width) s.resize(field_width);
      set_text(r);
      break;
    }
    case fn_time:
      s.assign(std::string_view(settings_.time).substr(0, 8));
      set_text(r);
      break;
    case fn_exp: set_number(r, std::exp(r.number), 4); break;
    // NAN marks a logarithm that does not exist; format_number prints it as a row of "*".
    case fn_log: set_number(r, r.number > 0 ? std::log(r.number) : NAN, 4); break;
    case fn_sqrt: set_number(r, r.number >= 0 ? std::sqrt(r.number) : NAN); break;
    case fn_int: set_number(r, std::trunc(r.number)); break;
    case fn_round:
      if (!needs(2)) return eval_err::illegal_op;
      set_number(r, round_places(r.number, arg(1).number));
      break;
    case fn_max: case fn_min:
      if (!needs(2)) return eval_err::illegal_op;
      set_number(r, id == fn_max ? std::max(r.number, arg(1).number) : std::min(r.number, arg(1).number));
      break;
    case fn_mod: {
      if (!needs(2)) return eval_err::illegal_op;
      // -7 by 3: the floor of -2.33 is -3, so -7 + 9 gives 2. 7 by -3 gives 7 - 9 = -2.
      const double d = arg(1).number;
      // The remainder has the divisor's sign; a divisor of 0 leaves the dividend.
      set_number(r, d == 0 ? r.number : r.number - std::floor(r.number / d) * d);
      break;
    }
    case fn_f_upper: first_upper(s); break;
    case fn_w_upper: words_upper(s); break;
    case fn_upper: to_upper(s); break;
    case fn_lower: to_lower(s); break;
    case fn_ltrim: s.erase(0, s.size() - trim_left(s).size()); break;
    case fn_rtrim: case fn_trim: s.resize(trim_right(s).size()); break;
    case fn_isalpha: set_logical(r, !s.empty() && is_letter(s[0])); break;
    case fn_islower: set_logical(r, !s.empty() && is_lower_letter(s[0])); break;
    case fn_isupper: set_logical(r, !s.empty() && is_upper_letter(s[0])); break;
    case fn_isblank: set_logical(r, trim_left(s).empty()); break;
    case fn_len: set_number(r, static_cast<double>(s.size())); break;
    case fn_val: set_number(r, value_of_text(s)); break;
    case fn_if: {
      if (!needs(3)) return eval_err::illegal_op;
      // Both branches are already on the stack and must agree in type, whichever is picked.
      if (arg(1).type != arg(2).type) return eval_err::type_mismatch;
      const bool pick_first = r.number != 0;
      // The result carries the larger count whichever branch is picked: 1.5 and 2.25 both come out
      // with 2 decimals.
      const int decimals = std::max(arg(1).decimals, arg(2).decimals);
      r = std::move(pick_first ? arg(1) : arg(2));
      r.decimals = decimals;
      break;
    }
    case fn_invert:
      // The reverse order: texts byte by byte, numbers and logicals negated, dates mirrored
      // within the years 0 to 9999 (a blank date stays blank).
      if (r.type == 'C') {
        // 'A' (65) becomes 190 and 'B' (66) becomes 189, so B comes before A when bytes compare as
        // unsigned.
        for (char& c : s) c = static_cast<char>(255 - static_cast<unsigned char>(c));
      } else if (r.type == 'N') {
        r.number = -r.number;
      } else if (r.type == 'L') {
        r.number = r.number != 0 ? 0 : 1;
      } else if (r.number != 0) {
        // A day and its mirror add up to the first plus the last day, so 01/01/0000 becomes
        // 12/31/9999 and the result stays a valid date.
        r.number = static_cast<double>(day_number(0, 1, 1) + day_number(9999, 12, 31)) - r.number;
      }
      break;
    case fn_left: {
      if (!needs(2)) return eval_err::illegal_op;
      s.resize(std::min(s.size(), count_of(arg(1).number)));
      break;
    }
    case fn_right: {
      if (!needs(2)) return eval_err::illegal_op;
      const std::size_t n = std::min(s.size(), count_of(arg(1).number));
      s.erase(0, s.size() - n);
      break;
    }
    case fn_replicate: {
      if (!needs(2)) return eval_err::illegal_op;
      // Whole copies only: never more than the checker's width of the text times the count.
      const double times = std::trunc(arg(1).number);
      // The text is moved out because `s` is also the destination; clear() then gives the
      // moved-from string a known state.
      std::string one = std::move(s);
      s.clear();
      if (!one.empty() && times > 0) {
        // A text of 100 bytes is repeated at most 254 / 100 = 2 times. The count is limited to 255
        // while still a double, as a huge one would not fit the integer type.
        const std::size_t copies = std::min<std::size_t>(static_cast<std::size_t>(std::min(times, 255.0)),
                                                         max_text_length / one.size());
        for (std::size_t i = 0; i < copies; ++i) s += one;
      }
      break;
    }
    case fn_space:
      s.assign(std::min(count_of(r.number), space_width), ' ');
      set_text(r);
      break;
    case fn_substr: {
      if (!needs(2)) return eval_err::illegal_op;
      const int start = std::max(1, whole(arg(1).number));
      if (static_cast<std::size_t>(start) > s.size()) s.clear();
      else s.erase(0, static_cast<std::size_t>(start - 1));
      // "abcdef" from 3 for 2: the erase leaves "cdef", the resize "cd". Without a length the rest
      // of the text stays.
      if (arity == 3) s.resize(std::min(s.size(), count_of(arg(2).number)));
      break;
    }
    case fn_str: {
      const int width = arity >= 2 ? std::clamp(whole(arg(1).number), 0, static_cast<int>(max_text_length)) : str_width;
      const int places = arity >= 3 ? std::clamp(whole(arg(2).number), 0, 16) : 0;
      // A width of 0 gives an empty text.
      s = format_number(r.number, width, places);
      set_text(r);
      break;
    }
    case fn_zblank:
      s = r.number == 0 ? std::string(zblank_width, ' ')
                        : format_number(r.number, static_cast<int>(zblank_width), r.decimals);
      set_text(r);
      break;
    case fn_stuff: {
      if (!needs(4)) return eval_err::illegal_op;
      const int given_start = whole(arg(1).number);
      const int start = std::max(1, given_start);
      int removed = std::max(0, whole(arg(2).number));
      // As the checker counts it: nothing is deleted from a text narrower than the start, and
      // the result is never wider than the text less the count plus the inserted text.
      const auto w1 = static_cast<int>(s.size());
      if (w1 < given_start) removed = 0;
      // "abcdef", start 3, count 2, "XY" gives width 6 and "abXYef". "abc", start 3, count 5, "X"
      // gives 3 - 5 + 1 = -1, so the whole result is cut away.
      const long width = static_cast<long>(w1) - removed + static_cast<long>(arg(3).text.size());
      // Limited to the text's end, because replace throws on a position beyond it; the insertion
      // is then appended.
      const auto at = std::min(s.size(), static_cast<std::size_t>(start - 1));
      s.replace(at, std::min(s.size() - at, static_cast<std::size_t>(removed)), arg(3).text);
      s.resize(std::min(s.size(), static_cast<std::size_t>(std::clamp<long>(width, 0, static_cast<long>(max_text_length)))));
      break;
    }
    case fn_word: {
      if (!needs(2)) return eval_err::illegal_op;
      // word_of returns a view into `s`, so the word is copied before `s` is replaced.
      std::string w(word_of(s, whole(arg(1).number)));
      s = std::move(w);
      break;
    }
    case fn_rand: set_number(r, next_random()); break;
    case fn_reccount: set_number(r, settings_.record_count); break;
    case fn_recno: set_number(r, record_number_); break;
    case fn_recsize: set_number(r, shared_.record_length); break;
    default: return eval_err::illegal_op;
  }
  // The result stands in the first argument's entry, so only the entries above it go.
  if (arity > 1) stack.resize(stack.size() - (arity - 1));
  return eval_err::none;
}

}  // namespace kv
