// kvimport: appends the rows of a CSV file to a database as new records, all or none.
#include <iostream>
#include <string>
#include <string_view>

#include "expr/function_table.hpp"
#include "kvmenu/csv_import.hpp"
#include "kvmenu/index_table.hpp"
#include "kvmenu/open_database.hpp"
#include "platform/app/app.hpp"
#include "print/code_page.hpp"

namespace {

// Appends the rows of a CSV file to a database and then brings the indexes beside it up to date.
// parse() turns the command line into Options, and main opens the database, hands the rows to
// import_csv and reports through two callbacks while the import runs. When rows do not fit and
// --skip-bad is absent, main stops with status 1 before it touches an index. Usage errors are
// settled in a try block of their own, before a file is opened, and give status 2.
constexpr const char* usage_line =
    "usage: kvimport --db FILE.DBF --csv FILE.CSV [--skip-bad] [--codepage N]";

struct UsageError {
  std::string message;
};

void print_help() {
  std::cout << usage_line << "\n\n"
            << "Appends the rows of a CSV file (RFC 4180, UTF-8) to the database as new records.\n"
            << "The first row names the fields (in any case, in any order); columns that name no\n"
            << "field are ignored, fields that no column names are left blank. Every row is\n"
            << "checked first: a row that does not fit its fields is listed with its line and\n"
            << "column, and then nothing is appended unless --skip-bad is given. The records are\n"
            << "appended as one change: after a failure the files are as they were.\n\n"
            << "Values: numbers as 1234.5 or -0.25 (rounded to the field's decimals); dates as\n"
            << "YYYY-MM-DD, YYYYMMDD or MM/DD/YYYY; logicals T, F, Y, N, true, false; memos with\n"
            << "their line breaks; an empty value leaves the field blank.\n\n"
            << "  --db FILE.DBF   the database\n"
            << "  --csv FILE.CSV  the rows to append\n"
            << "  --skip-bad      append the rows that fit and leave the others out\n"
            << "  --codepage N    the data's code page: 437, 850, 852, 866, 1250, 1251, 1252\n"
            << "                  (default: the data file's language byte, else 437)\n"
            << "  --help, --version\n\n"
            << "Exit status: 0 done, 1 an error or rows that do not fit (nothing appended),\n"
            << "2 bad usage.\n";
}

struct Options {
  std::string db, csv;
  bool skip_bad = false;
  // Stays 0 when --codepage is not given; import_csv receives that 0 in the request.
  int code_page = 0;
};

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Steps the loop's own index through the reference capture, so the loop does not see the value
    // again as an option. The next argument is taken whatever it looks like, even when it starts
    // with "--".
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw UsageError{"option " + a + " needs a value"};
      return argv[++i];
    };
    if (a == "--db")
      o.db = value();
    else if (a == "--csv")
      o.csv = value();
    else if (a == "--skip-bad")
      o.skip_bad = true;
    else if (a == "--codepage") {
      const std::string v = value();
      // The length and digit tests come before std::stoi, which would otherwise throw on a text or
      // on a number too large for int. The || below relies on this: stoi runs only when digits is
      // true.
      const bool digits =
          !v.empty() && v.size() <= 4 && v.find_first_not_of("0123456789") == std::string::npos;
      if (!digits || !kv::code_page(std::stoi(v))) throw UsageError{"unknown code page: " + v};
      o.code_page = std::stoi(v);
    } else
      throw UsageError{"unknown option " + a};
  }
  if (o.db.empty()) throw UsageError{"--db is needed"};
  if (o.csv.empty()) throw UsageError{"--csv is needed"};
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  if (kv::help_or_version(argc, argv, "kvimport", print_help)) return 0;
  Options o;
  try {
    o = parse(argc, argv);
  } catch (const UsageError& e) {
    std::cerr << "kvimport: " << e.message << "\n" << usage_line << "\n";
    return 2;
  }
  try {
    kv::Platform p = kv::tool_platform();
    kv::apply_expression_defaults(p.shared);
    kv::open_database(p, o.db);
    const kv::ImportRequest request{o.csv, o.skip_bad, o.code_page};
    kv::ImportReport report;
    report.note = [](const std::string& note) { std::cerr << "kvimport: note: " << note << "\n"; };
    report.problem = [](const kv::CsvProblem& problem) {
      std::cerr << "kvimport: " << kv::describe(problem) << "\n";
    };
    const kv::ImportOutcome outcome = kv::import_csv(p.dos, p.shared, request, *p.clock, report);
    const auto rows = [](std::uint64_t n) {
      return std::to_string(n) + (n == 1 ? " row" : " rows");
    };
    // Leaving here skips the index step as well, which has nothing to follow when no record was
    // added. With --skip-bad the run goes on, and the rows left out are counted in the last line.
    if (outcome.bad_rows > 0 && !o.skip_bad) {
      std::cerr << "kvimport: " << rows(outcome.bad_rows) << " of " << outcome.rows
                << (outcome.bad_rows == 1 ? " does" : " do")
                << " not fit: nothing appended (--skip-bad appends the others)\n";
      return 1;
    }
    // Every index beside the database that serves it takes the new records.
    std::vector<std::filesystem::path> indexes;
    for (const kv::IndexFileName& f : kv::indexes_beside(p)) indexes.push_back(f.host);
    // By now the records are in the database, so trouble with an index is only a warning and the
    // status stays 0. An empty text means there is nothing to report.
    if (const std::string word = kv::follow_appended(p, outcome, indexes); !word.empty())
      std::cerr << "kvimport: warning: " << word << "\n";
    std::cout << outcome.appended << (outcome.appended == 1 ? " record" : " records")
              << " appended";
    if (outcome.bad_rows > 0) std::cout << ", " << rows(outcome.bad_rows) << " left out";
    std::cout << "; the database has " << outcome.record_count << "\n";
  } catch (const kv::ImportError& e) {
    std::cerr << "kvimport: " << e.message << "\n";
    return 1;
  } catch (const kv::OpenDatabaseError& e) {
    std::cerr << "kvimport: " << e.what() << "\n";
    return 1;
  } catch (const kv::RuntimeError& e) {
    std::cerr << "kvimport: run-time error " << e.code << " at " << e.location << "\n";
    return 1;
  } catch (const std::exception& e) {
    // Handlers are tried from top to bottom, so this general one has to stay last; placed higher,
    // it would catch whichever of the others derive from std::exception and lose their own
    // messages.
    std::cerr << "kvimport: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
