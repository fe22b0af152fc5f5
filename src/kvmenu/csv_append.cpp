// Records appended from a CSV file in the main program.
#include "kvmenu/csv_append.hpp"

#include "common/screen_kit.hpp"
#include "kvmenu/csv_import.hpp"
#include "kvmenu/index_table.hpp"
#include "platform/cp437.hpp"

namespace kv {
namespace {

// Asks for a CSV file, runs the import on it and reports the result on a notice screen. If some
// rows do not fit, the first problems are listed and the user decides whether import_csv is called
// a second time with those rows left out. Once records are appended, the shared record counts are
// updated and the indexes are made to follow.
constexpr std::size_t problems_shown = 15;  // rows 4 to 18

void clear_row(Module& m, int row, Role role) {
  at(m, row, 1);
  set_colours(m, role);
  // blank_cells takes the number of cells from m.count, so the whole row is cleared.
  m.count = 80;
  blank_cells(m);
}

void notice(Module& m, const std::string& text, const std::string& more = "") {
  new_screen(m, "N o t i c e");
  // Cut after the conversion from UTF-8, so that the limit of 79 counts characters and cannot
  // split one.
  say_unicode_at(m, 6, 1, Role::menu_text, utf8_to_unicode(text).substr(0, 79));
  if (!more.empty()) say_unicode_at(m, 7, 1, Role::menu_text, utf8_to_unicode(more).substr(0, 79));
  at(m, 9, 1);
  press_enter(m);
}

std::string rows(std::uint64_t n) { return std::to_string(n) + (n == 1 ? " row" : " rows"); }

// The rows that do not fit, as many as the screen holds; true when the user wants the others
// appended.
bool append_the_others(Module& m, const std::vector<CsvProblem>& shown, const ImportOutcome& o,
                       std::uint64_t problem_count) {
  new_screen(m, "R o w s   T h a t   D o   N o t   F i t");
  say_at(m, 3, 1, Role::hot,
         rows(o.bad_rows) + " of " + std::to_string(o.rows) + (o.bad_rows == 1 ? " does" : " do") +
             " not fit:");
  for (std::size_t i = 0; i < shown.size(); ++i)
    say_unicode_at(m, 4 + static_cast<int>(i), 1, Role::menu_text,
                   utf8_to_unicode(describe(shown[i])).substr(0, 79));
  // Counts problems, not rows: with 40 problems and 15 listed, the line says 25 more.
  if (problem_count > shown.size())
    say_at(m, 20, 1, Role::menu_text,
           "... and " + std::to_string(problem_count - shown.size()) + " more");
  const std::uint64_t good = o.rows - o.bad_rows;
  // With no row left to append there is nothing to ask, only Enter to wait for.
  if (good == 0) {
    at(m, 22, 1);
    press_enter(m);
    return false;
  }
  clear_row(m, 25, Role::menu_text);
  const std::string question = "Append the " + rows(good) + " that fit and leave these out? ";
  say_at(m, 25, 1, Role::hot, question);
  at(m, 25, static_cast<int>(question.size()) + 1);
  return ask_yes_no(m, "N") == "Y";
}

}  // namespace

void append_from_csv(Module& m) {
  SharedBlock& s = m.shared();
  clear_row(m, 24, Role::prompt);
  say_at(m, 24, 1, Role::prompt, "CSV file : ");
  set_colours(m, Role::menu_text);
  // Suggests a file named after the database, in the database's own directory.
  const InputResult r = input_text_confirmed(m, 60, s.db_drive + s.db_path + s.db_name + ".CSV");
  const std::string name = trim_right(trim_left(r.text));
  if (r.key == key_esc || name.empty()) return;
  ImportRequest request;
  try {
    request.csv = m.platform.dos.resolve(name);
  } catch (const RuntimeError& e) {
    notice(m, name + ": no such file (error " + std::to_string(e.code) + ")");
    return;
  }
  std::vector<CsvProblem> shown;
  std::uint64_t problem_count = 0;
  ImportReport report;
  report.problem = [&](const CsvProblem& p) {
    // Keeps only what the screen can list but counts every problem, so memory stays small on a
    // file with many bad rows.
    if (shown.size() < problems_shown) shown.push_back(p);
    ++problem_count;
  };
  report.progress = [&m](std::uint64_t rows, bool appending) {
    clear_row(m, 24, Role::wait);
    say_at(m, 24, 1, Role::wait,
           std::string(appending ? " Wait  Rows appended: " : " Wait  Rows checked: ") +
               std::to_string(rows) + " ");
    // Without this the row count would not appear during the import, as no key is read to bring
    // the screen up to date.
    m.platform.console->present(m.platform.screen);
  };
  try {
    ImportOutcome o = import_csv(m.platform.dos, s, request, *m.platform.clock, report);
    if (o.bad_rows > 0) {
      // Any answer but Y ends here, with the counts and indexes untouched.
      if (!append_the_others(m, shown, o, problem_count)) return;
      request.skip_bad = true;
      // The problems have been listed already, so the second run does not report them again.
      report.problem = {};
      o = import_csv(m.platform.dos, s, request, *m.platform.clock, report);
    }
    s.record_count_32 =
        static_cast<std::int32_t>(std::min<std::uint32_t>(o.record_count, 0x7FFFFFFF));
    // The 16-bit count stops at 65535 and is held in a signed field, where 40000 reads as -25536;
    // record_count_32 holds the larger counts.
    s.record_count = static_cast<std::int16_t>(std::min<std::uint32_t>(o.record_count, 65535));
    const std::string indexes = follow_appended(m.platform, o, index_table_paths(m.platform));
    // Text returned by follow_appended takes the place of the line with the record count.
    notice(m,
           std::to_string(o.appended) + (o.appended == 1 ? " record" : " records") +
               " appended from " + name,
           indexes.empty() ? "The database has " + std::to_string(o.record_count) + " records." : indexes);
  } catch (const ImportError& e) {
    notice(m, "Nothing appended:", e.message);
  }
}

}  // namespace kv
