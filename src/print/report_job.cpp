// Preparing a report print: the report file, then its equations and files through PrintDatabase.
#include "print/report_job.hpp"

#include "dbservice/db_error.hpp"
#include "report/report_file.hpp"

namespace kv {
namespace {
// Readies a report in the constructor and lays it out in run. The constructor reads the
// definition, compiles its equations into the caller's field table and opens the data files last,
// so a faulty definition is reported before a missing file. run then passes the definition, the
// open files and the request's limits to print_report. Both width limits are themselves allowed.
constexpr int min_report_width = 40, max_report_width = 240;  // columns
}  // namespace

ReportJob::ReportJob(DosNamespace& dos, SharedBlock& shared, const ReportRequest& request,
                     const Date& today, std::string time)
    : shared_(shared), request_(request), report_(std::make_unique<ReportDefinition>()) {
  if (shared.db_name.empty()) throw PrintError{"no database is open"};
  const std::string& letter = request.letter;
  // Exactly one capital: "a" and "AB" are both refused.
  if (letter.size() != 1 || letter[0] < 'A' || letter[0] > 'Z')
    throw PrintError{"a report is named by a letter from A to Z"};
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

  // The designer writes widths of 40 to 240 only: any other is a damaged file.
  if (report_->width < min_report_width || report_->width > max_report_width)
    throw PrintError{"report " + letter + " is damaged (" + report_file_name(shared, letter) + ")"};

  // Equations are compiled again: the database may have changed since the report was saved.
  db_.compile_computed(shared, report_->computed, report_->computed_count, today);
  // Must follow compile_computed, which sets the types of the computed fields that the condition
  // may name.
  db_.compile_condition(shared, request.where, report_->computed_count, today);
  db_.open(dos, shared, request.code_page, today, std::move(time));
}

ReportJob::~ReportJob() = default;

ReportOutcome ReportJob::run(PageSink& sink, std::function<void(std::uint32_t, std::uint32_t)> progress) {
  ReportSource source{shared_, *report_, db_.table(), db_.memo(), db_.code_page(), db_.settings(),
                      db_.broken(), db_.warnings()};
  ReportRun run;
  // The compiled code picks the records; the text goes along only so that a warning can quote it.
  run.where_code = db_.condition_code();
  run.where = request_.where;
  run.first_record = request_.first_record;
  run.last_record = request_.last_record;
  run.order = request_.order;
  run.page_length = request_.page_length;
  run.plain_lines_as_bytes = request_.plain_lines_as_bytes;
  run.progress = std::move(progress);
  try {
    // Records are read while pages go out, so a read failure can come after the sink has already
    // taken pages, and the sink's finish is then not called. A PrintError thrown by the sink
    // passes through unchanged.
    return print_report(source, run, sink);
  } catch (const db::DbError& e) {
    throw PrintError{shared_.db_name + ".DBF: " + database_failure_text(e.result, e.detail)};
  }
}

}  // namespace kv
