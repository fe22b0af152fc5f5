// Fuzz target: the evaluator on any code, any computed fields and any record bytes, and on
// equations compiled and checked first, which must then evaluate to the checked type.
//
// Input: pieces separated by the byte 0x1E. The first is a header: byte 0 holds the flags
// (bit 0 compile the texts, bits 1-2 the date separator, bits 3-6 the database field count,
// bit 7 take the function classes from the last piece), bytes 1-4 the record number and bytes
// 5-7 today; in raw mode bytes 8 on are three per computed field: type, length / 2, decimals.
// The second is the record (deletion byte first). The pieces after it are the computed fields in
// order, the last one the equation evaluated.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "eval/evaluator.hpp"
#include "eval/value.hpp"
#include "expr/equation_checker.hpp"
#include "expr/equation_parser.hpp"
#include "expr/function_table.hpp"

namespace {

constexpr char separator = '\x1e';

struct FieldSpec {
  const char* name;
  char type;
  int length;
  int decimals;
};
// A small table of every kind, a memo field among them; records are 1 + 71 bytes long.
constexpr FieldSpec fields[] = {
    {"A", 'N', 5, 0},     {"B", 'N', 8, 2}, {"NAME", 'C', 20, 0}, {"CITY", 'C', 10, 0},
    {"BORN", 'D', 8, 0},  {"PAID", 'L', 1, 0}, {"NOTES", 'M', 10, 0}, {"BIG", 'N', 19, 9},
};
constexpr int field_total = sizeof fields / sizeof fields[0];

kv::SharedBlock make_shared_block() {
  kv::SharedBlock shared;
  kv::apply_expression_defaults(shared);
  for (int i = 0; i < field_total; ++i) {
    const auto n = static_cast<std::size_t>(i + 1);
    shared.field_name[n] = fields[i].name;
    shared.field_type[n] = static_cast<std::int16_t>(fields[i].type);
    shared.field_length[n] = static_cast<std::int16_t>(fields[i].length);
    shared.field_decimals[n] = static_cast<std::int16_t>(fields[i].decimals);
  }
  shared.field_count = field_total;
  shared.record_length = 72;
  shared.db_name = "CUSTOMER";
  return shared;
}

std::vector<std::string_view> split(std::string_view bytes) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = bytes.find(separator);
    parts.push_back(bytes.substr(0, at));
    if (at == std::string_view::npos) break;
    bytes.remove_prefix(at + 1);
  }
  return parts;
}

unsigned char byte_at(std::string_view s, std::size_t i, unsigned char otherwise = 0) {
  return i < s.size() ? static_cast<unsigned char>(s[i]) : otherwise;
}

// Every field of the table, and the numbers on either side of it, as the printers read them.
void read_every_field(kv::Evaluator& e) {
  const kv::SharedBlock& shared = e.shared();
  const int last = e.field_count() + e.computed_count();
  for (int n = -1; n <= last + 1; ++n) {
    kv::Value v;
    if (e.field_value(n, v) != 0) continue;
    // A text field has its length, whether the record holds it or it is computed.
    const int length = std::max(0, int{shared.field_length[static_cast<std::size_t>(n)]});
    if (v.type == 'C' && static_cast<int>(v.text.size()) != length) __builtin_trap();
    if (n >= 1 && n <= e.field_count() && !e.raw_field(n).empty() &&
        static_cast<int>(e.raw_field(n).size()) != shared.field_length[static_cast<std::size_t>(n)])
      __builtin_trap();
    (void)kv::value_text(v, 12, v.decimals, shared.date_separator);
  }
}

// What the checker found for a code: its type (0 when not checked) and its decimals.
struct Checked {
  int type = 0;
  int decimals = 0;
};

void evaluate_on(kv::Evaluator& e, std::string_view record, std::uint32_t number,
                 std::string_view code, Checked checked, const std::string& date_separator) {
  // A heap copy of exactly the record's bytes, so that any read past its end is caught.
  const std::string bytes(record);
  e.set_record(bytes, number);
  kv::Value v;
  const int error = e.evaluate(code, v);
  if (error != 0 && v.type != 0) __builtin_trap();
  if (checked.type != 0 && (error != 0 || v.type != checked.type)) __builtin_trap();
  if (checked.type == 'N' && v.decimals != checked.decimals) __builtin_trap();
  (void)kv::value_text(v, 20, v.decimals, date_separator);
  read_every_field(e);
  // The same code again on the same record gives the same value (the computed fields' cache).
  kv::Value again;
  if (e.evaluate(code, again) != error || again.type != v.type || again.text != v.text) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const kv::SharedBlock defaults = make_shared_block();
  const std::vector<std::string_view> parts =
      split(std::string_view(reinterpret_cast<const char*>(data), size));
  if (parts.size() < 3) return 0;
  const std::string_view header = parts[0];
  const unsigned flags = byte_at(header, 0);
  const bool compile = (flags & 1) != 0;
  static const char* const separators[] = {"/", ".", "-", ""};

  kv::SharedBlock shared = defaults;
  shared.date_separator = separators[(flags >> 1) & 3];
  shared.field_count = static_cast<std::int16_t>(std::min<unsigned>((flags >> 3) & 15, 12));
  std::vector<std::string_view> sources(parts.begin() + 2, parts.end());
  if ((flags & 0x80) != 0 && !compile && sources.size() > 1) {
    shared.function_classes.assign(sources.back());
    sources.pop_back();
  }
  const std::string_view main_source = sources.back();
  sources.pop_back();
  const int computed_count = std::min<int>(static_cast<int>(sources.size()), kv::max_computed_fields);

  const std::uint32_t number = byte_at(header, 1) | byte_at(header, 2) << 8 |
                               byte_at(header, 3) << 16 | static_cast<std::uint32_t>(byte_at(header, 4)) << 24;
  kv::EvaluationSettings settings;
  settings.today = kv::Date{1900 + byte_at(header, 5) % 200, 1 + byte_at(header, 6) % 12,
                            1 + byte_at(header, 7) % 28};
  settings.record_count = number % 7 == 0 ? number : number + 3;
  settings.random_seed = number;

  std::vector<kv::ComputedField> computed(kv::max_computed_fields + 1);
  kv::ExpressionContext context{shared, 0, settings.today};
  bool all_checked = compile;
  for (int i = 1; i <= computed_count; ++i) {
    const std::string_view source = sources[static_cast<std::size_t>(i - 1)];
    const auto n = static_cast<std::size_t>(shared.field_count + i);
    shared.field_name[n] = "CF" + std::to_string(i);
    kv::ComputedField& f = computed[static_cast<std::size_t>(i)];
    f.equation.assign(source);
    if (compile) {
      // As the designers define them: each compiles against the fields before it.
      context.computed_count = i - 1;
      kv::CompiledEquation c = kv::compile_equation(context, source);
      kv::EquationCheck k = c.parse_error == 0 ? kv::check_equation(context, c.code) : kv::EquationCheck{1};
      f.code = c.code;
      if (k.check_error == 0) {
        shared.field_type[n] = static_cast<std::int16_t>(k.type);
        shared.field_length[n] = static_cast<std::int16_t>(k.width);
        shared.field_decimals[n] = static_cast<std::int16_t>(k.decimals);
      } else {
        all_checked = false;
        shared.field_type[n] = 'C';
        shared.field_length[n] = 10;
      }
    } else {
      // A damaged definition: any code, type, length and decimals.
      f.code.assign(source);
      const std::size_t at = 8 + 3 * static_cast<std::size_t>(i - 1);
      shared.field_type[n] = static_cast<std::int16_t>(byte_at(header, at, 'C'));
      shared.field_length[n] = static_cast<std::int16_t>(static_cast<std::int8_t>(byte_at(header, at + 1, 5)) * 2);
      shared.field_decimals[n] = static_cast<std::int16_t>(static_cast<std::int8_t>(byte_at(header, at + 2)));
    }
  }
  context.computed_count = computed_count;

  std::string code;
  Checked checked;
  if (compile) {
    kv::CompiledEquation c = kv::compile_equation(context, main_source);
    code = c.code;
    if (c.parse_error == 0) {
      kv::EquationCheck k = kv::check_equation(context, code);
      if (all_checked && k.check_error == 0) checked = Checked{k.type, k.decimals};
    }
  } else {
    code.assign(main_source);
  }

  kv::Evaluator e(shared, computed, computed_count, settings);
  evaluate_on(e, parts[1], number, code, checked, shared.date_separator);
  // The same on a record cut short, then on a blank one of the full length.
  evaluate_on(e, parts[1].substr(0, parts[1].size() / 2), number + 1, code, checked,
              shared.date_separator);
  evaluate_on(e, std::string(72, ' '), 0, code, checked, shared.date_separator);
  return 0;
}
