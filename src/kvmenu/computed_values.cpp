// The form's computed fields on the current record, and finding a record by an equation.
#include <algorithm>
#include <cmath>

#include "common/screen_kit.hpp"
#include "eval/value.hpp"
#include "expr/day_numbers.hpp"
#include "expr/equation_parser.hpp"
#include "kvmenu/records.hpp"

namespace kv {

// Gives the record screens their computed values and the search by equation. bind_fields must run
// first: it fills r.table with the data fields followed by the form's computed fields and builds
// the evaluator over them. With 5 data fields, computed field 2 is therefore field 7 of the table.
// computed_value and find_record share that one evaluator, and each calls set_record before
// evaluating, so neither may count on the record set by the other. Computed fields that would pass
// max_table_fields are left out.
void bind_fields(RecordScreens& r) {
  SharedBlock& t = r.table;
  t = r.m.shared();
  const auto& fields = r.file.fields();
  const int n = std::min(static_cast<int>(fields.size()), max_table_fields);
  for (int i = 1; i <= max_table_fields; ++i) {
    const auto k = static_cast<std::size_t>(i);
    t.field_name[k].clear();
    t.field_type[k] = t.field_length[k] = t.field_decimals[k] = 0;
    if (i <= n) {
      const dbf::Field& f = fields[k - 1];
      t.field_name[k] = f.name;
      t.field_type[k] = static_cast<std::int16_t>(f.type);
      t.field_length[k] = static_cast<std::int16_t>(f.length);
      t.field_decimals[k] = static_cast<std::int16_t>(f.decimals);
    }
  }
  t.field_count = static_cast<std::int16_t>(n);
  const int c = std::min(static_cast<int>(r.form.computed.size()), max_table_fields - n);
  r.computed_code.assign(static_cast<std::size_t>(c + 1), ComputedField{});
  for (int j = 1; j <= c; ++j) {
    const FormComputedField& cf = r.form.computed[static_cast<std::size_t>(j - 1)];
    const auto k = static_cast<std::size_t>(n + j);
    t.field_name[k] = cf.name;
    t.field_type[k] = static_cast<std::int16_t>(cf.type);
    t.field_length[k] = static_cast<std::int16_t>(cf.length);
    t.field_decimals[k] = static_cast<std::int16_t>(cf.decimals);
    r.computed_code[static_cast<std::size_t>(j)] = ComputedField{cf.equation, cf.code};
  }
  EvaluationSettings settings;
  settings.today = r.m.platform.clock->today();
  settings.record_count = r.file.count();
  r.evaluator = std::make_unique<Evaluator>(r.table, r.computed_code, c, settings);
}

std::optional<std::string> computed_text(RecordScreens& r, int j) {
  return computed_value(r, r.record, r.number, j);
}

std::optional<std::string> computed_value(RecordScreens& r, const std::string& record,
                                          std::uint32_t number, int j) {
  // Computed fields count from 1; a number out of range, or no evaluator yet, gives no value
  // instead of an error.
  if (!r.evaluator || j < 1 || j > r.evaluator->computed_count()) return std::nullopt;
  r.evaluator->set_record(record, number);
  Value v;
  // Computed fields stand after the data fields in the table, hence the offset. A result other
  // than 0 is a failed evaluation, which the browse table shows as question marks.
  if (r.evaluator->field_value(r.table.field_count + j, v) != 0) return std::nullopt;
  switch (v.type) {
    case 'C': return v.text;
    case 'N': {
      if (!std::isfinite(v.number)) return std::nullopt;
      // Formatted 40 wide with 0 to 15 decimals, then stripped of its leading blanks; the caller
      // justifies the text to its own width.
      const std::string t = format_number(v.number, 40, std::clamp(v.decimals, 0, 15));
      return t.substr(t.find_first_not_of(' ') == std::string::npos ? 0 : t.find_first_not_of(' '));
    }
    // Day number 0 stands for an empty date and gives eight blanks.
    case 'D': return v.number == 0 ? std::string(8, ' ') : day_number_to_date(static_cast<long>(v.number));
    case 'L': return std::string(v.number != 0 ? "T" : "F");
    default: return std::nullopt;
  }
}

void find_record(RecordScreens& r) {
  Module& m = r.m;
  at(m, 25, 1);
  set_colours(m, Role::menu_text);
  blank_line(m);
  const std::string prompt = "Find the next record where : ";
  say_at(m, 25, 1, Role::menu_text, prompt);
  // In the database's characters, so that a text in the equation compares with the data.
  ValueEdit ve;
  ve.row = 25;
  ve.col = static_cast<int>(prompt.size()) + 1;
  ve.length = ve.width = 50;
  // The last equation is offered again, so Enter alone looks for the next match.
  ve.initial = r.find_equation;
  ve.prompt = true;
  const InputResult in = edit_value(r, ve);
  if (in.key == key_esc || trim_right(in.text).empty()) return;
  r.find_equation = trim_right(in.text);
  // Built on the same table as the evaluator, so the equation can name computed fields as well as
  // data fields.
  const ExpressionContext context{r.table, r.evaluator ? r.evaluator->computed_count() : 0,
                                  m.platform.clock->today()};
  const CompiledEquation c = compile_equation(context, r.find_equation);
  if (c.parse_error != 0 || c.code.empty()) {
    beep(m);
    r.message = "Error : " + parse_error_message(c.parse_error);
    return;
  }
  if (c.result_type != 'L') {
    beep(m);
    r.message = "The equation must be true or false (a logical result)";
    return;
  }
  // The current record's changes first: the search reads the records as they are in the file.
  if (!leave_record(r)) return;
  // Goes by record number even when the screens follow another order, and does not start over at
  // the top: from record 4 of 10 it tests 5 to 10.
  for (std::uint32_t n = r.number + 1; n <= r.file.count(); ++n) {
    std::string rec;
    try {
      rec = r.file.read(n);
    } catch (const StoreError& e) {
      show_file_error(r, e.code);
      // A read failure ends the search, and the current record stays where it was.
      return;
    }
    if (r.hide_deleted && !rec.empty() && rec[0] == '*') continue;
    r.evaluator->set_record(rec, n);
    Value v;
    // A record on which the equation fails to evaluate counts as no match, and the search goes on.
    if (r.evaluator->evaluate(c.code, v) == 0 && v.type == 'L' && v.number != 0) {
      move_to(r, n);
      return;
    }
  }
  beep(m);
  r.message = "No record after this one where " + r.find_equation;
}

}  // namespace kv
