// kvprint: prints a report of a database to a text file or PDF, without the screen.
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "expr/function_table.hpp"
#include "kvmenu/open_database.hpp"
#include "platform/app/app.hpp"
#include "print/output_file.hpp"
#include "print/pdf_writer.hpp"
#include "print/protected_files.hpp"
#include "print/form_printer.hpp"
#include "print/label_job.hpp"
#include "print/letter_printer.hpp"
#include "print/report_job.hpp"
#include "print/text_writer.hpp"

namespace {

constexpr const char* usage_line =
    "usage: kvprint --db FILE.DBF --report LETTER|--labels LETTER|--form LETTER|--letter FILE "
    "[--where EQUATION] [--records N-M] [--codepage N] [--format text|pdf] [--output FILE|-]";

struct UsageError {
  std::string message;
};

void print_help() {
  std::cout << usage_line << "\n\n"
            << "Lays out a report, labels or a form of the database on its records (in the order\n"
            << "of the data file, deleted records left out) and writes the pages as text,\n"
            << "separated by form feeds, or as PDF. The output appears under its name only when\n"
            << "it is complete.\n\n"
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
            << "  --codepage N        the data's code page: 437, 850, 852, 866, 1250, 1251, 1252\n"
            << "                      (default: the data file's language byte, else 437)\n"
            << "  --format text|pdf   default text\n"
            << "  --encoding utf8|cp437  the text file's characters (default utf8)\n"
            << "  --paper letter|a4   the PDF's paper (default letter; wide reports landscape)\n"
            << "  --page-length N     lines a page (default 66)\n"
            << "  --output FILE|-     default - (standard output)\n"
            << "  --help, --version\n\n"
            << "Exit status: 0 done, 1 an error (one line on stderr), 2 bad usage.\n";
}

std::uint32_t parse_number(std::string_view text, std::string_view what) {
  if (text.empty() || text.size() > 9) throw UsageError{"bad " + std::string(what) + ": " + std::string(text)};
  std::uint32_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') throw UsageError{"bad " + std::string(what) + ": " + std::string(text)};
    v = v * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return v;
}

void parse_records(std::string_view text, kv::ReportRequest& r) {
  const std::size_t dash = text.find('-');
  if (dash == std::string_view::npos) {
    r.first_record = r.last_record = parse_number(text, "--records");
  } else {
    if (dash > 0) r.first_record = parse_number(text.substr(0, dash), "--records");
    if (dash + 1 < text.size()) r.last_record = parse_number(text.substr(dash + 1), "--records");
  }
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
  std::error_code ec;
  if (std::filesystem::is_regular_file(file, ec)) return file;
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

struct Options {
  std::string db, output = "-", format = "text", encoding = "utf8", paper = "letter";
  std::string kind;  // "report", "labels", "form" or "letter"
  std::string letter_file;
  std::map<std::string, std::string> answers;
  kv::ReportRequest request;
  int start_at = 1;
  bool test_pattern = false;
};

std::string definition_letter(const std::string& option, const std::string& l) {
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
    else if (a == "--report" || a == "--labels" || a == "--form") {
      if (!o.kind.empty()) throw UsageError{"name one of --report, --labels, --form and --letter"};
      o.request.letter = definition_letter(a, value());
      o.kind = a.substr(2);
    } else if (a == "--letter") {
      if (!o.kind.empty()) throw UsageError{"name one of --report, --labels, --form and --letter"};
      o.letter_file = value();
      o.kind = "letter";
    } else if (a == "--answer") {
      const std::string v = value();
      const std::size_t eq = v.find('=');
      if (eq == std::string::npos || eq == 0) throw UsageError{"--answer is PROMPT=VALUE"};
      o.answers[v.substr(0, eq)] = v.substr(eq + 1);
    } else if (a == "--start-at") {
      std::uint32_t n = parse_number(value(), "--start-at");
      if (n < 1 || n > 999) throw UsageError{"--start-at is 1 to 999"};
      o.start_at = static_cast<int>(n);
    } else if (a == "--test-pattern") o.test_pattern = true;
    else if (a == "--where") o.request.where = value();
    else if (a == "--records") parse_records(value(), o.request);
    else if (a == "--codepage") {
      std::string v = value();
      o.request.code_page = static_cast<int>(parse_number(v, "--codepage"));
      if (!kv::code_page(o.request.code_page)) throw UsageError{"unknown code page: " + v};
    } else if (a == "--format") {
      o.format = value();
      if (o.format != "text" && o.format != "pdf") throw UsageError{"--format is text or pdf"};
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
  if (o.kind.empty()) throw UsageError{"--report, --labels, --form or --letter is needed"};
  if (!o.answers.empty() && o.kind != "letter") throw UsageError{"--answer is for --letter"};
  if ((o.start_at != 1 || o.test_pattern) && o.kind != "labels")
    throw UsageError{"--start-at and --test-pattern are for --labels"};
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--help") {
      print_help();
      return 0;
    }
    if (a == "--version") {
      std::cout << "kvprint " << KV_VERSION << "\n";
      return 0;
    }
  }
  Options o;
  try {
    o = parse(argc, argv);
  } catch (const UsageError& e) {
    std::cerr << "kvprint: " << e.message << "\n" << usage_line << "\n";
    return 2;
  }
  try {
    kv::Platform p{kv::Screen{}, nullptr, kv::DosNamespace::from_environment(),
                   kv::MemoryBlocks::from_environment(), kv::clock_from_environment(),
                   kv::default_shared_block(), "", "", {}};
    kv::apply_expression_defaults(p.shared);
    kv::open_database(p, o.db);
    const kv::Date today = p.clock->today();
    const std::string now = time_now();
    const kv::RecordChoice records{o.request.where, o.request.first_record, o.request.last_record,
                                   o.request.code_page};
    // Prepared before the output file is made, so that a refusal leaves no file at all.
    std::function<std::vector<std::string>(kv::PageSink&)> print;
    std::unique_ptr<kv::ReportJob> job;
    std::vector<std::filesystem::path> read;  // files the print reads, never written over
    if (o.kind == "report") {
      job = std::make_unique<kv::ReportJob>(p.dos, p.shared, o.request, today, now);
      print = [&](kv::PageSink& sink) { return job->run(sink).warnings; };
    } else if (o.kind == "labels") {
      kv::LabelRequest r{o.request.letter, records, o.start_at, o.test_pattern};
      print = [&p, r, today, now](kv::PageSink& sink) {
        return kv::run_label_print(p.dos, p.shared, r, today, now, sink).warnings;
      };
    } else if (o.kind == "letter") {
      kv::LetterRequest r{std::filesystem::absolute(o.letter_file), records, {}};
      // Its directory is not even searched when no drive holds it.
      if (!p.dos.dos_path_of(std::filesystem::weakly_canonical(r.file.parent_path())))
        throw kv::PrintError{o.letter_file + ": not on any drive (set KV_DRIVE_C and friends)"};
      r.file = find_letter(r.file);
      read.push_back(r.file);
      const auto answers = o.answers;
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
      kv::FormRequest r{o.request.letter, records};
      print = [&p, r, today, now](kv::PageSink& sink) {
        return kv::run_form_print(p.dos, p.shared, r, today, now, sink).warnings;
      };
    }
    if (o.output != "-") {
      const std::string why = kv::output_refusal(p.dos, p.shared, std::filesystem::absolute(o.output), read);
      if (!why.empty()) throw kv::PrintError{o.output + " " + why + ": print output never replaces it"};
    }
    kv::OutputFile out(o.output);
    std::vector<std::string> warnings;
    if (o.format == "pdf") {
      kv::PdfWriter writer(out, o.paper == "a4" ? kv::Paper::a4 : kv::Paper::letter);
      warnings = print(writer);
    } else {
      kv::TextWriter writer(out, o.encoding == "cp437");
      warnings = print(writer);
    }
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
