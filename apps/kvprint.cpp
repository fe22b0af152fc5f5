// kvprint: prints a report of a database to a text file or PDF, or writes its records as CSV,
// without the screen.
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "dbservice/dbf_file.hpp"
#include "eval/index_key.hpp"
#include "expr/function_table.hpp"
#include "kvmenu/index_table.hpp"
#include "platform/cp437.hpp"
#include "kvmenu/open_database.hpp"
#include "kvmenu/record_selection.hpp"
#include "platform/app/app.hpp"
#include "print/output_file.hpp"
#include "print/pdf_writer.hpp"
#include "print/csv_writer.hpp"
#include "print/protected_files.hpp"
#include "print/form_printer.hpp"
#include "print/label_job.hpp"
#include "print/letter_printer.hpp"
#include "print/report_job.hpp"
#include "print/text_writer.hpp"

namespace {

// Prints a report, labels, a form or a merged letter as text or PDF, or writes records as CSV.
// parse() checks the options one by one and then against each other; main opens the database,
// checks the record range and works out the record order. For the page formats it stores the
// chosen job in a function, creates the output file only afterwards and then runs the job into a
// text or PDF writer. CSV has no pages and takes a shorter path of its own. The output is
// committed only after the writing has succeeded; errors give status 1, bad usage 2.
constexpr const char* usage_line =
    "usage: kvprint --db FILE.DBF --report LETTER|--labels LETTER|--form LETTER|--letter FILE "
    "[--where EQUATION] [--records N-M] [--index NAME.NDX] [--codepage N] [--format text|pdf] [--output FILE|-]\n"
    "       kvprint --db FILE.DBF --format csv [--fields A,B,...] [--where EQUATION] [--records N-M] "
    "[--index NAME.NDX] [--codepage N] [--output FILE|-]";

struct UsageError {
  std::string message;
};

void print_help() {
  std::cout << usage_line << "\n\n"
            << "Lays out a report, labels or a form of the database on its records (in the order\n"
            << "of the data file, deleted records left out) and writes the pages as text,\n"
            << "separated by form feeds, or as PDF; or writes the records as CSV (--format csv).\n"
            << "The output appears under its name only when it is complete.\n\n"
            << "  --db FILE.DBF       the database\n"
            << "  --report LETTER     the report, A to Z (FILE.RP + LETTER beside the database)\n"
            << "  --labels LETTER     the mail labels, A to Z (FILE.LB + LETTER)\n"
            << "  --form LETTER       the records through the form, A to Z (FILE.IF + LETTER)\n"
            << "  --letter FILE       the form letter merged with each record (FILE.LTR)\n"
            << "  --answer TEXT=VALUE letters: the answer to the prompted field TEXT (repeatable)\n"
            << "  --start-at N        labels: the first label position used on the first sheet\n"
            << "  --test-pattern      labels: one sheet of the layout with X for the fields\n"
            << "  --where EQUATION    only the records for which the equation is true\n"
            << "  --records N-M       only the records numbered N to M (N- and -M too)\n"
            << "  --index NAME.NDX    in the key order of this index beside the database\n"
            << "  --codepage N        the data's code page: 437, 850, 852, 866, 1250, 1251, 1252\n"
            << "                      (default: the data file's language byte, else 437)\n"
            << "  --format text|pdf|csv  default text; csv: a header row of field names, then one\n"
            << "                      row a record (RFC 4180, UTF-8, dates YYYY-MM-DD, logicals\n"
            << "                      T or F, memos as their text)\n"
            << "  --fields A,B,...    csv: the fields written, in this order (default all)\n"
            << "  --encoding utf8|cp437  the text file's characters (default utf8)\n"
            << "  --paper letter|a4   the PDF's paper (default letter; wide reports landscape)\n"
            << "  --page-length N     lines a page (default 66)\n"
            << "  --output FILE|-     default - (standard output)\n"
            << "  --help, --version\n\n"
            << "Exit status: 0 done, 1 an error (one line on stderr), 2 bad usage.\n";
}

std::uint32_t parse_number(std::string_view text, std::string_view what) {
  // Nine digits reach at most 999999999, which fits in 32 bits, so the sum below cannot overflow.
  // An empty text is refused here; callers that allow an open end test for it first.
  if (text.empty() || text.size() > 9) throw UsageError{"bad " + std::string(what) + ": " + std::string(text)};
  std::uint32_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') throw UsageError{"bad " + std::string(what) + ": " + std::string(text)};
    v = v * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return v;
}

// The range as typed ("N-M", "N-", "-M" or "N"): its ends as texts for the check against the
// database (empty for an open end), and as numbers in `r`.
void parse_records(std::string_view text, kv::ReportRequest& r, std::string& first, std::string& last) {
  // Only the first dash divides the range. "5" sets both ends to 5, "5-" leaves the last record at
  // its default, and "1-2-3" fails because "2-3" is not a number.
  const std::size_t dash = text.find('-');
  if (dash == std::string_view::npos) {
    r.first_record = r.last_record = parse_number(text, "--records");
    first = last = std::string(text);
  } else {
    first = std::string(text.substr(0, dash));
    last = std::string(text.substr(dash + 1));
    if (!first.empty()) r.first_record = parse_number(first, "--records");
    if (!last.empty()) r.last_record = parse_number(last, "--records");
  }
  // Refuses record 0 and a reversed range such as "7-3". Whether the records exist is tested in
  // main, once the database is open.
  if (r.first_record == 0 || r.first_record > r.last_record) throw UsageError{"bad --records: " + std::string(text)};
}

std::string time_now() {
  if (std::getenv("KV_TODAY")) return "00:00:00";  // a fixed day has a fixed time
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buffer[16];
  std::strftime(buffer, sizeof buffer, "%H:%M:%S", &tm);
  return buffer;
}

// The letter file as named, else in another case, with ".LTR" when the name has no extension.
std::filesystem::path find_letter(std::filesystem::path file) {
  // The error_code forms keep a missing file or an unreadable directory from throwing here; the
  // search then finds nothing and the name is returned as it stands. The caller passes an absolute
  // path, so that parent_path() names a real directory to search.
  std::error_code ec;
  if (std::filesystem::is_regular_file(file, ec)) return file;
  // Added only after the exact name has been tried, so an existing file without an extension is
  // used as it is.
  if (file.extension().empty()) file += ".LTR";
  auto upper = [](std::string t) {
    for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return t;
  };
  const std::string want = upper(file.filename().string());
  for (const auto& e : std::filesystem::directory_iterator(file.parent_path(), ec))
    if (upper(e.path().filename().string()) == want) return e.path();
  return file;
}

// The records in the key order of an index beside the database.
kv::KeyOrder key_order(kv::Platform& p, const std::string& name) {
  // A name that has no CP437 form is looked up as typed, and then ends in the message below if no
  // file matches.
  auto f = kv::find_index_beside(p, kv::utf8_to_cp437(name).value_or(name));
  if (!f) throw kv::PrintError{"index " + name + ": there is no such file beside the database"};
  // The table is opened here for its field definitions, which open_index needs.
  auto table = kv::db::DbfTable::open(p.dos.resolve(p.shared.db_drive + p.shared.db_path +
                                                    p.shared.db_name + ".DBF"));
  try {
    kv::OpenIndex index = kv::open_index(f->host, kv::shared_for_fields(table.fields()), false);
    // The record numbers are held by a shared pointer to a constant list, so passing the order
    // from one request to the next does not copy the list.
    return std::make_shared<const std::vector<std::uint32_t>>(kv::record_order(index));
  } catch (const kv::IndexError& e) {
    throw kv::PrintError{kv::cp437_to_utf8(e.message)};
  }
}

struct Options {
  std::string db, output = "-", format = "text", encoding = "utf8", paper = "letter";
  // Empty until one of these options is met, which is how parse() notices a second one. With
  // --format csv it is set to "csv" after the loop.
  std::string kind;  // "report", "labels", "form" or "letter"
  std::string index;
  std::string letter_file;
  std::map<std::string, std::string> answers;
  std::vector<std::string> fields;
  kv::ReportRequest request;
  std::string first_record, last_record;  // --records as typed; empty: that end is open
  int start_at = 1;
  bool test_pattern = false;
};

std::string definition_letter(const std::string& option, const std::string& l) {
  // The cast to unsigned char matters: std::isalpha and std::toupper are undefined for negative
  // values, which a char above 127 can have.
  if (l.size() != 1 || !std::isalpha(static_cast<unsigned char>(l[0]))) throw UsageError{"bad " + option + ": " + l};
  return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(l[0]))));
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw UsageError{"option " + a + " needs a value"};
      return argv[++i];
    };
    if (a == "--db") o.db = value();
    else if (a == "--index") o.index = value();
    else if (a == "--report" || a == "--labels" || a == "--form") {
      if (!o.kind.empty()) throw UsageError{"name one of --report, --labels, --form and --letter"};
      o.request.letter = definition_letter(a, value());
      // Dropping the two dashes gives the kind, so "--labels" becomes "labels", the word main
      // compares with.
      o.kind = a.substr(2);
    } else if (a == "--letter") {
      if (!o.kind.empty()) throw UsageError{"name one of --report, --labels, --form and --letter"};
      o.letter_file = value();
      o.kind = "letter";
    } else if (a == "--answer") {
      const std::string v = value();
      // Split at the first '=', so the answer may hold more of them: "Rate=a=b" answers "Rate"
      // with "a=b". An empty answer is allowed, an empty prompt is not, and a repeated prompt
      // keeps its last answer.
      const std::size_t eq = v.find('=');
      if (eq == std::string::npos || eq == 0) throw UsageError{"--answer is PROMPT=VALUE"};
      o.answers[v.substr(0, eq)] = v.substr(eq + 1);
    } else if (a == "--start-at") {
      std::uint32_t n = parse_number(value(), "--start-at");
      if (n < 1 || n > 999) throw UsageError{"--start-at is 1 to 999"};
      o.start_at = static_cast<int>(n);
    } else if (a == "--test-pattern") o.test_pattern = true;
    else if (a == "--where") o.request.where = value();
    else if (a == "--records") parse_records(value(), o.request, o.first_record, o.last_record);
    else if (a == "--codepage") {
      std::string v = value();
      o.request.code_page = static_cast<int>(parse_number(v, "--codepage"));
      if (!kv::code_page(o.request.code_page)) throw UsageError{"unknown code page: " + v};
    } else if (a == "--format") {
      o.format = value();
      if (o.format != "text" && o.format != "pdf" && o.format != "csv")
        throw UsageError{"--format is text, pdf or csv"};
    } else if (a == "--fields") {
      const std::string v = value();
      // A second --fields replaces the first list instead of adding to it.
      o.fields.clear();
      for (std::size_t from = 0;;) {
        const std::size_t comma = v.find(',', from);
        // After the last comma the count is huge, and substr cuts it to the rest of the text. For
        // "A,B" the first turn takes "A" from 0 and the second "B" from 2. An empty name, as in
        // "A,,B" or after a trailing comma, is refused.
        o.fields.push_back(v.substr(from, comma - from));
        if (o.fields.back().empty()) throw UsageError{"bad --fields: " + v};
        if (comma == std::string::npos) break;
        from = comma + 1;
      }
    } else if (a == "--encoding") {
      o.encoding = value();
      if (o.encoding != "utf8" && o.encoding != "cp437") throw UsageError{"--encoding is utf8 or cp437"};
    } else if (a == "--paper") {
      o.paper = value();
      if (o.paper != "letter" && o.paper != "a4") throw UsageError{"--paper is letter or a4"};
    } else if (a == "--page-length") {
      std::uint32_t n = parse_number(value(), "--page-length");
      if (n < 1 || n > 1000) throw UsageError{"--page-length is 1 to 1000"};
      o.request.page_length = static_cast<int>(n);
    } else if (a == "--output") o.output = value();
    else throw UsageError{"unknown option " + a};
  }
  if (o.db.empty()) throw UsageError{"--db is needed"};
  // These checks wait until the loop is done, so --fields may come before --format csv. CSV claims
  // the empty kind here, ahead of the test that would otherwise demand a report, labels, a form or
  // a letter.
  if (o.format == "csv") {
    if (!o.kind.empty()) throw UsageError{"--format csv writes the records: it takes no --report, --labels, --form or --letter"};
    o.kind = "csv";
  } else if (!o.fields.empty()) {
    throw UsageError{"--fields is for --format csv"};
  }
  if (o.kind.empty()) throw UsageError{"--report, --labels, --form or --letter is needed"};
  if (!o.answers.empty() && o.kind != "letter") throw UsageError{"--answer is for --letter"};
  if ((o.start_at != 1 || o.test_pattern) && o.kind != "labels")
    throw UsageError{"--start-at and --test-pattern are for --labels"};
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  if (kv::help_or_version(argc, argv, "kvprint", print_help)) return 0;
  Options o;
  try {
    o = parse(argc, argv);
  } catch (const UsageError& e) {
    std::cerr << "kvprint: " << e.message << "\n" << usage_line << "\n";
    return 2;
  }
  try {
    kv::Platform p = kv::tool_platform();
    kv::apply_expression_defaults(p.shared);
    kv::open_database(p, o.db);
    // Record numbers the data file does not hold are refused as the Record Selection screen
    // refuses them.
    int bad = 0;
    // Takes the ends as typed, because an open end is an empty text there and could not be told
    // from a default number. It needs the record count that is in p.shared after open_database.
    const std::string range = kv::range_error(o.first_record, o.last_record,
                                              static_cast<std::uint32_t>(p.shared.record_count_32), bad);
    if (!range.empty()) throw kv::PrintError{range};
    if (!o.index.empty()) o.request.order = key_order(p, o.index);
    const kv::Date today = p.clock->today();
    const std::string now = time_now();
    // Copies the order along with the selection, so the index has to be read before this line.
    const kv::RecordChoice records{o.request.where, o.request.first_record, o.request.last_record,
                                   o.request.code_page, o.request.order};
    // Prepared before the output file is made, so that a refusal leaves no file at all.
    std::function<std::vector<std::string>(kv::PageSink&)> print;
    // Declared outside the branches because the report's lambda uses it by reference after its
    // branch has ended.
    std::unique_ptr<kv::ReportJob> job;
    std::vector<std::filesystem::path> read;  // files the print reads, never written over
    if (o.kind == "csv") {
      // "-" is standard output, so there is no file that could be overwritten and nothing to test.
      if (o.output != "-") {
        const std::string why = kv::output_refusal(p.dos, p.shared, std::filesystem::absolute(o.output), read);
        if (!why.empty()) throw kv::PrintError{o.output + " " + why + ": print output never replaces it"};
      }
      const kv::CsvRequest r{records, o.fields};
      kv::OutputFile out(o.output);
      const kv::CsvOutcome outcome = kv::write_csv(p.dos, p.shared, r, today, now,
                                                   [&out](std::string_view bytes) { out.write(bytes); });
      // An exception from write_csv skips this call, so an incomplete file does not appear under
      // the output name.
      out.commit();
      for (const std::string& w : outcome.warnings) std::cerr << "kvprint: warning: " << w << "\n";
      return 0;
    }
    if (o.kind == "report") {
      // Built now and not inside the lambda, so an error from the constructor comes before the
      // output file is made.
      job = std::make_unique<kv::ReportJob>(p.dos, p.shared, o.request, today, now);
      print = [&](kv::PageSink& sink) { return job->run(sink).warnings; };
    } else if (o.kind == "labels") {
      kv::LabelRequest r{o.request.letter, records, o.start_at, o.test_pattern};
      // The request is captured by value because r ends with this branch while print is called
      // further down. The platform may be held by reference, as it lives to the end of the try
      // block. The letter and form branches do the same.
      print = [&p, r, today, now](kv::PageSink& sink) {
        return kv::run_label_print(p.dos, p.shared, r, today, now, sink).warnings;
      };
    } else if (o.kind == "letter") {
      kv::LetterRequest r{std::filesystem::absolute(o.letter_file), records, {}};
      // Its directory is not even searched when no drive holds it.
      if (!p.dos.dos_path_of(std::filesystem::weakly_canonical(r.file.parent_path())))
        throw kv::PrintError{o.letter_file + ": not on any drive (set KV_DRIVE_C and friends)"};
      // Replaces the typed name by the one found on disk, so the line below protects the actual
      // file, whatever case or extension was typed.
      r.file = find_letter(r.file);
      read.push_back(r.file);
      const auto answers = o.answers;
      // Nobody can be asked during a run without a screen, so a prompt without an answer ends the
      // print, and the message names the option that would supply it.
      r.ask = [answers](const std::string& prompt) -> std::string {
        auto it = answers.find(prompt);
        if (it == answers.end())
          throw kv::PrintError{"the letter asks \"" + prompt + "\": answer it with --answer \"" + prompt + "=...\""};
        return it->second;
      };
      print = [&p, r, today, now](kv::PageSink& sink) {
        return kv::run_letter_print(p.dos, p.shared, r, today, now, sink).warnings;
      };
    } else {
      kv::FormRequest r{o.request.letter, records, o.request.page_length};
      print = [&p, r, today, now](kv::PageSink& sink) {
        return kv::run_form_print(p.dos, p.shared, r, today, now, sink).warnings;
      };
    }
    if (o.output != "-") {
      // For a letter, read holds its file by now, so an --output that names the letter itself can
      // be recognised. This has to come before OutputFile is created.
      const std::string why = kv::output_refusal(p.dos, p.shared, std::filesystem::absolute(o.output), read);
      if (!why.empty()) throw kv::PrintError{o.output + " " + why + ": print output never replaces it"};
    }
    kv::OutputFile out(o.output);
    std::vector<std::string> warnings;
    // The two formats share the print function and differ only in the sink they give it. --paper
    // has an effect only on PDF, --encoding only on text.
    if (o.format == "pdf") {
      kv::PdfWriter writer(out, o.paper == "a4" ? kv::Paper::a4 : kv::Paper::letter);
      warnings = print(writer);
    } else {
      kv::TextWriter writer(out, o.encoding == "cp437");
      warnings = print(writer);
    }
    // Reached only when print has returned normally; an exception goes straight to the handlers
    // below and leaves the output uncommitted. Warnings do not count as errors: they follow on
    // stderr and the status stays 0.
    out.commit();
    for (const std::string& w : warnings) std::cerr << "kvprint: warning: " << w << "\n";
  } catch (const kv::PrintError& e) {
    std::cerr << "kvprint: " << e.message << "\n";
    return 1;
  } catch (const kv::OpenDatabaseError& e) {
    std::cerr << "kvprint: " << e.what() << "\n";
    return 1;
  } catch (const kv::RuntimeError& e) {
    std::cerr << "kvprint: run-time error " << e.code << " at " << e.location << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "kvprint: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
