// Opening the database for a print and compiling what the definition computes on it.
#include "print/print_database.hpp"

#include <fstream>

#include "dbservice/db_error.hpp"
#include "expr/equation_checker.hpp"
#include "expr/equation_parser.hpp"

namespace kv {

// Opens the files of the current database and compiles the equations a print runs over it.
// compile_computed and compile_condition work from the shared field table alone, so they may run
// before open. Computed fields go first, since the condition is checked against the types and
// widths they write into that table. Both go through equation_error. What cannot be used ends as a
// PrintError or, where the print can go on, as a line in warnings_. Afterwards selected applies
// where_code_ to one record at a time.
int language_driver_code_page(const std::filesystem::path& dbf) {
  constexpr std::size_t language_driver_offset = 29;
  std::ifstream in(dbf, std::ios::binary);
  char header[32] = {};
  if (!in.read(header, sizeof header)) return 0;
  // Where char is signed, a byte such as 0xC9 is -55 until the cast makes it 201.
  return code_page_of_language_driver(static_cast<std::uint8_t>(header[language_driver_offset]));
}

std::string equation_error(const ExpressionContext& ctx, const std::string& text, std::string& code,
                           EquationCheck& check) {
  CompiledEquation c = compile_equation(ctx, text);
  // Codes 0 and 1 both count as success, here and for the check below.
  if (c.parse_error > 1) return "Error : " + parse_error_message(c.parse_error);
  check = check_equation(ctx, c.code);
  if (check.check_error > 1) return "Error : " + check_error_message(check.check_error);
  // Set only once both steps have passed: on an error the caller's code is untouched, though check
  // may already hold the failed result.
  code = c.code;
  return {};
}

std::string non_finite_condition_warning(const std::string& where, std::uint32_t record) {
  return "The condition " + where + " divides by zero or overflows on record " + std::to_string(record) +
         " (and perhaps others): such records are left out";
}

std::string database_failure_text(int result, int detail) {
  // Database details and runtime error codes share this switch, so their values must stay
  // distinct: equal case labels would not compile. The result shows only in the default text.
  switch (detail) {
    case db::detail::size_mismatch:
    case db::detail::truncated_header: return "the data file is shorter than its header says";
    case db::detail::record_length_mismatch: return "the data file's record length does not match its fields";
    case db::detail::not_dbase3:
    case db::detail::bad_field:
    case db::detail::no_terminator:
    case db::detail::no_fields:
    case db::detail::too_many_fields:
    case db::detail::bad_field_name: return "not a dBASE III data file";
    case db::detail::not_memo_file: return "the memo file is damaged";
    case db::detail::in_use: return "This database is in use in another session";
    case err::file_not_found: return "file not found";
    case err::path_not_found: return "path not found";
    case err::permission_denied:
    case err::path_access: return "access refused";
    default:
      return "the database cannot be read (result " + std::to_string(result) + ", detail " +
             std::to_string(detail) + ")";
  }
}

PrintDatabase::PrintDatabase(DosNamespace& dos, const SharedBlock& shared, int code_page_request,
                             const Date& today, std::string time) {
  open(dos, shared, code_page_request, today, std::move(time));
}

void PrintDatabase::open(DosNamespace& dos, const SharedBlock& shared, int code_page_request,
                         const Date& today, std::string time) {
  if (shared.db_name.empty()) throw PrintError{"no database is open"};
  const std::string stem = shared.db_drive + shared.db_path + shared.db_name;
  std::filesystem::path dbf;
  try {
    dbf = dos.resolve(stem + ".DBF");
  } catch (const RuntimeError& e) {
    // The runtime code goes in as the detail, which is how it reaches the err:: cases.
    throw PrintError{stem + ".DBF: " + database_failure_text(db::result::file_error, e.code)};
  }
  try {
    table_.emplace(db::DbfTable::open(dbf));
  } catch (const db::DbError& e) {
    throw PrintError{stem + ".DBF: " + database_failure_text(e.result, e.detail)};
  }
  bool has_memo = false;
  for (const auto& f : table_->fields()) has_memo = has_memo || f.type == 'M';
  if (has_memo) {
    try {
      // resolve fails with RuntimeError and open with DbError. Either way memo_ stays empty,
      // memo() returns null and the print goes on with a warning.
      memo_.emplace(db::MemoFile::open(dos.resolve(stem + ".DBT")));
    } catch (const db::DbError&) {
      warnings_.push_back(stem + ".DBT cannot be read: memo fields print as <memo missing>");
    } catch (const RuntimeError&) {
      warnings_.push_back(stem + ".DBT cannot be read: memo fields print as <memo missing>");
    }
  }
  named_code_page_ = language_driver_code_page(dbf);
  // A request wins over the header: 850 asked for on a file that names 1252 gives 850. With
  // neither, 0 becomes 437 below.
  const int number = code_page_request != 0 ? code_page_request : named_code_page_;
  auto page = kv::code_page(number == 0 ? 437 : number);
  if (!page)
    throw PrintError{"code page " + std::to_string(number) +
                     " is not one of 437, 850, 852, 866, 1250, 1251, 1252"};
  code_page_ = *page;
  settings_.today = today;
  settings_.time = std::move(time);
  settings_.record_count = table_->record_count();
}

void PrintDatabase::compile_computed(SharedBlock& shared, std::span<ComputedField> computed,
                                     int count, const Date& today) {
  // Numbering starts at 1 and element 0 is not touched, so a span of 11 serves fields 1 to 10 even
  // when count is larger.
  for (int i = 1; i <= count && static_cast<std::size_t>(i) < computed.size(); ++i) {
    // Field i sees only the i - 1 computed fields before it, whose table entries are already set.
    // The loop must therefore run upwards.
    ExpressionContext ctx{shared, i - 1, today};
    // Computed fields follow the data file's own: with 12 of those, computed field 2 is entry 14.
    const auto n = static_cast<std::size_t>(shared.field_count + i);
    std::string code;
    EquationCheck check;
    std::string error = equation_error(ctx, computed[static_cast<std::size_t>(i)].equation, code, check);
    if (!error.empty()) {
      // Holds the field table number, not i, because the report printer compares it with its
      // fields' table numbers.
      broken_.push_back(static_cast<int>(n));
      warnings_.push_back("Computed field " + shared.field_name[n] + " no longer compiles (" + error +
                          "): it prints as ?");
      // Its old code is not run: a truncated field reference gives no value wherever it is
      // used, so a condition that names it leaves the record out.
      computed[static_cast<std::size_t>(i)].code = std::string(1, static_cast<char>(op::field_reference));
      continue;
    }
    computed[static_cast<std::size_t>(i)].code = code;
    // With no code the table entry keeps the type, length and decimals it had.
    if (!code.empty()) {
      shared.field_type[n] = static_cast<std::int16_t>(check.type);
      shared.field_length[n] = static_cast<std::int16_t>(std::max(1, check.width));
      shared.field_decimals[n] = static_cast<std::int16_t>(check.decimals);
    }
  }
}

void PrintDatabase::compile_condition(const SharedBlock& shared, const std::string& where,
                                      int computed_count, const Date& today) {
  // Drops any earlier condition first; empty code is what makes selected take every record.
  where_code_.clear();
  where_ = where;
  if (where.empty()) return;
  ExpressionContext ctx{shared, computed_count, today};
  EquationCheck check;
  std::string error = equation_error(ctx, where, where_code_, check);
  if (!error.empty()) throw PrintError{"the condition does not compile: " + error};
  if (check.type != 'L')
    throw PrintError{"the condition must be a logical equation (it gives " +
                     std::string(1, static_cast<char>(check.type)) + ")"};
}

bool PrintDatabase::selected(Evaluator& eval, std::uint32_t record,
                             std::vector<std::string>& warnings) const {
  if (where_code_.empty()) return true;
  Value v;
  // A failed evaluation and a result that is not logical are treated alike: the record is left
  // out.
  if (eval.evaluate(where_code_, v) != 0 || v.type != 'L') {
    const std::string w = "The condition cannot be evaluated on record " + std::to_string(record) +
                          " (and perhaps others): such records are left out";
    if (!condition_warned_) warnings.push_back(w);
    // Mutable, so this const method warns once per PrintDatabase: if records 3 and 8 both fail,
    // only 3 is named.
    condition_warned_ = true;
    return false;
  }
  // Asked after evaluate because it concerns that evaluation. The record is left out even if the
  // condition came out true.
  if (eval.compared_non_finite()) {
    if (!overflow_warned_) warnings.push_back(non_finite_condition_warning(where_, record));
    overflow_warned_ = true;
    return false;
  }
  // A logical value is carried in number, nonzero meaning true.
  return v.number != 0;
}

}  // namespace kv
