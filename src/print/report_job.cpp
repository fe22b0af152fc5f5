// Preparing a report print: files, computed fields, the condition and the code page.
#include "print/report_job.hpp"

#include <fstream>

#include "dbservice/db_error.hpp"
#include "expr/equation_checker.hpp"
#include "expr/equation_parser.hpp"
#include "report/report_file.hpp"

namespace kv {

int language_driver_code_page(const std::filesystem::path& dbf) {
  constexpr std::size_t language_driver_offset = 29;
  std::ifstream in(dbf, std::ios::binary);
  char header[32] = {};
  if (!in.read(header, sizeof header)) return 0;
  return code_page_of_language_driver(static_cast<std::uint8_t>(header[language_driver_offset]));
}

std::string equation_error(const ExpressionContext& ctx, const std::string& text, std::string& code,
                           EquationCheck& check) {
  CompiledEquation c = compile_equation(ctx, text);
  if (c.parse_error > 1) return "Error : " + parse_error_message(c.parse_error);
  check = check_equation(ctx, c.code);
  if (check.check_error > 1) return "Error : " + check_error_message(check.check_error);
  code = c.code;
  return {};
}

std::string database_failure_text(int result, int detail) {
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
    case err::file_not_found: return "file not found";
    case err::path_not_found: return "path not found";
    case err::permission_denied:
    case err::path_access: return "access refused";
    default:
      return "the database cannot be read (result " + std::to_string(result) + ", detail " +
             std::to_string(detail) + ")";
  }
}

ReportJob::ReportJob(DosNamespace& dos, SharedBlock& shared, const ReportRequest& request,
                     const Date& today, std::string time)
    : shared_(shared), request_(request), report_(std::make_unique<ReportDefinition>()) {
  if (shared.db_name.empty()) throw PrintError{"no database is open"};
  const std::string& letter = request.letter;
  if (letter.size() != 1 || letter[0] < 'A' || letter[0] > 'Z')
    throw PrintError{"a report is named by a letter from A to Z"};
  const std::string stem = shared.db_drive + shared.db_path + shared.db_name;
  try {
    std::string bytes = read_report_bytes(dos, shared, letter);
    *report_ = parse_report(bytes, shared);
  } catch (const RuntimeError& e) {
    if (e.code == err::file_not_found || e.code == err::path_not_found)
      throw PrintError{"report " + letter + " does not exist (" + report_file_name(shared, letter) + ")"};
    if (e.code == err::input_past_end)
      throw PrintError{"report " + letter + " is damaged (" + report_file_name(shared, letter) + ")"};
    throw PrintError{"report " + letter + " cannot be read (error " + std::to_string(e.code) + ")"};
  }

  // Equations are compiled again: the database may have changed since the report was saved.
  const ReportDefinition& r = *report_;
  for (int i = 1; i <= r.computed_count; ++i) {
    ExpressionContext ctx{shared, i - 1, today};
    const auto n = static_cast<std::size_t>(shared.field_count + i);
    std::string code;
    EquationCheck check;
    const std::string& text = r.computed[static_cast<std::size_t>(i)].equation;
    std::string error = equation_error(ctx, text, code, check);
    if (!error.empty()) {
      broken_.push_back(static_cast<int>(n));
      warnings_.push_back("Computed field " + shared.field_name[n] + " no longer compiles (" + error +
                          "): it prints as ?");
      continue;
    }
    report_->computed[static_cast<std::size_t>(i)].code = code;
    if (!code.empty()) {
      shared.field_type[n] = static_cast<std::int16_t>(check.type);
      shared.field_length[n] = static_cast<std::int16_t>(std::max(1, check.width));
      shared.field_decimals[n] = static_cast<std::int16_t>(check.decimals);
    }
  }
  if (!request.where.empty()) {
    ExpressionContext ctx{shared, r.computed_count, today};
    EquationCheck check;
    std::string error = equation_error(ctx, request.where, where_code_, check);
    if (!error.empty()) throw PrintError{"the condition does not compile: " + error};
    if (check.type != 'L') throw PrintError{"the condition must be a logical equation (it gives " +
                                            std::string(1, static_cast<char>(check.type)) + ")"};
  }

  std::filesystem::path dbf;
  try {
    dbf = dos.resolve(stem + ".DBF");
  } catch (const RuntimeError& e) {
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
      memo_.emplace(db::MemoFile::open(dos.resolve(stem + ".DBT")));
    } catch (const db::DbError&) {
      warnings_.push_back(stem + ".DBT cannot be read: memo fields print as <memo missing>");
    } catch (const RuntimeError&) {
      warnings_.push_back(stem + ".DBT cannot be read: memo fields print as <memo missing>");
    }
  }

  int number = request.code_page != 0 ? request.code_page : language_driver_code_page(dbf);
  auto page = code_page(number == 0 ? 437 : number);
  if (!page) throw PrintError{"code page " + std::to_string(number) + " is not one of 437, 850, 852, 866, 1250, 1251, 1252"};
  code_page_ = *page;

  settings_.today = today;
  settings_.time = std::move(time);
  settings_.record_count = table_->record_count();
}

ReportJob::~ReportJob() = default;

std::uint32_t ReportJob::record_count() const { return table_ ? table_->record_count() : 0; }

ReportOutcome ReportJob::run(PageSink& sink, std::function<void(std::uint32_t, std::uint32_t)> progress) {
  ReportSource source{shared_, *report_, *table_, memo_ ? &*memo_ : nullptr, code_page_, settings_,
                      broken_, warnings_};
  ReportRun run;
  run.where_code = where_code_;
  run.first_record = request_.first_record;
  run.last_record = request_.last_record;
  run.page_length = request_.page_length;
  run.progress = std::move(progress);
  try {
    return print_report(source, run, sink);
  } catch (const db::DbError& e) {
    throw PrintError{shared_.db_name + ".DBF: " + database_failure_text(e.result, e.detail)};
  }
}

}  // namespace kv
