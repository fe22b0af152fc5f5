// Printing a report of 65,535 records of about 200 bytes, one grouping level with subtotals, to a
// text file (against cp of the data file, and the peak memory of a print in a child process),
// and the same report to PDF in pages a second.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "dbservice/dbf_file.hpp"
#include "expr/function_table.hpp"
#include "kvmenu/open_database.hpp"
#include "platform/app/app.hpp"
#include "print/output_file.hpp"
#include "print/pdf_writer.hpp"
#include "print/report_job.hpp"
#include "print/text_writer.hpp"
#include "report/report_file.hpp"
#include "bench_table.hpp"

namespace {

namespace fs = std::filesystem;
using kv::bench::record_count;
using kv::bench::work_dir;
constexpr std::uint32_t group_size = kv::bench::group_size;

// Keeps one open database and one saved report for the three benchmarks. The constructor makes
// whatever is needed once, and print() then runs the saved report as often as asked.
struct Bench {
  kv::Platform p{kv::Screen{}, nullptr, kv::DosNamespace(kv::DosNamespace::DriveMap{{'C', work_dir()}}),
                 kv::MemoryBlocks::from_environment(), std::make_unique<kv::FixedClock>(kv::Date{1990, 6, 15}),
                 kv::default_shared_block(), "", "", {}};
  Bench() {
    const fs::path dbf = work_dir() / "BENCH.DBF";
    // An existing table is used again, so a change to the generated data has no effect until the
    // old file is gone.
    if (!fs::exists(dbf)) kv::bench::write_table(dbf);
    kv::apply_expression_defaults(p.shared);
    kv::open_database(p, dbf.string());
    // Must come after the database is open: field() looks names up in the shared block's field
    // list.
    save_report();
  }

  // Field numbers start at 1, so 0 means that no field has this name.
  int field(const char* name) const {
    for (int i = 1; i <= p.shared.field_count; ++i)
      if (p.shared.field_name[static_cast<std::size_t>(i)] == name) return i;
    return 0;
  }

  // Page header and titles, a group on REGION with a header and a footer (subtotal and count),
  // a detail line of four fields, a page footer with the page number, a summary with the total.
  void save_report() {
    kv::ReportDefinition r = kv::new_report(100);
    // The stored count is one more than the text lines asked for: set(s, 1) stores 2.
    auto set = [&](int s, int lines) { r.sections[static_cast<std::size_t>(s)] = kv::SectionEntry{0, 2, lines + 1}; };
    set(kv::section::page_header, 1);
    set(kv::section::titles, 1);
    set(kv::section::group_header(1), 1);
    set(kv::section::detail, 1);
    set(kv::section::group_footer(1), 1);
    set(kv::section::page_footer, 1);
    set(kv::section::summary, 1);
    // Needs all section sizes set first, and must run before line() reads any start_line.
    kv::build_layout_lines(r);
    // The text goes one row below the section's start_line, which is why the count above has the
    // extra line.
    auto line = [&](int s) { return r.sections[static_cast<std::size_t>(s)].start_line + 1; };
    r.layout_lines[static_cast<std::size_t>(line(kv::section::page_header))] = "Bench report            !Date1";
    r.layout_lines[static_cast<std::size_t>(line(kv::section::titles))] = "ID       NAME                       CITY             AMOUNT";
    r.layout_lines[static_cast<std::size_t>(line(kv::section::group_header(1)))] = "Region ";
    r.layout_lines[static_cast<std::size_t>(line(kv::section::group_footer(1)))] = "  Subtotal";
    r.layout_lines[static_cast<std::size_t>(line(kv::section::page_footer))] = "Page !Page";
    r.layout_lines[static_cast<std::size_t>(line(kv::section::summary))] = "Total";
    // The counter is raised before it is used as an index, so the first field lands in slot 1.
    // Columns are chosen to line up: the detail and subtotal AMOUNT cover 54 to 65, and the wider
    // total starts at 52 with length 14, so it also ends at 65.
    auto place = [&](const char* name, int s, int col, int len, int just, int dec, const char* fmt, const char* sum) {
      kv::ReportField& f = r.fields[static_cast<std::size_t>(++r.field_count_in_report)];
      f = kv::ReportField{field(name), line(s), col, len, len, just, dec, s, fmt, sum};
    };
    r.level_count = 1;
    r.levels[1] = kv::GroupLevel{field("REGION"), 0, 0, 0};
    place("REGION", kv::section::group_header(1), 8, 10, 0, 0, "N", "V");
    place("ID", kv::section::detail, 1, 8, 2, 0, "N", "V");
    place("NAME", kv::section::detail, 10, 25, 0, 0, "N", "V");
    place("CITY", kv::section::detail, 37, 16, 0, 0, "N", "V");
    place("AMOUNT", kv::section::detail, 54, 12, 2, 2, ",", "V");
    place("AMOUNT", kv::section::group_footer(1), 54, 12, 2, 2, ",", "T");
    place("ID", kv::section::group_footer(1), 70, 5, 2, 0, "N", "C");
    place("AMOUNT", kv::section::summary, 52, 14, 2, 2, ",", "T");
    kv::write_report_file(p.dos, p.shared, r, "A");
  }

  kv::ReportOutcome print(bool pdf) {
    // The job gets its own copy, so each print starts from the same shared block whatever the job
    // before did to it.
    kv::SharedBlock shared = p.shared;
    kv::ReportRequest request;
    request.letter = "A";
    // A fixed date and time keep the printed text the same from run to run.
    kv::ReportJob job(p.dos, shared, request, kv::Date{1990, 6, 15}, "12:00:00");
    kv::OutputFile out((work_dir() / (pdf ? "out.pdf" : "out.txt")).string());
    kv::ReportOutcome o;
    if (pdf) {
      kv::PdfWriter w(out, kv::Paper::letter);
      o = job.run(w);
    } else {
      kv::TextWriter w(out, false);
      o = job.run(w);
    }
    // Commit comes after the inner scope has destroyed the writer, so nothing the writer still
    // does at its end can come later.
    out.commit();
    return o;
  }
};

// Built on the first call, which each benchmark makes before its loop, so the set-up stays out of
// the measured time.
Bench& bench() {
  static Bench b;
  return b;
}

double seconds_of(const std::string& command) {
  auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ReportToText(benchmark::State& state) {
  Bench& b = bench();
  kv::ReportOutcome o;
  for (auto _ : state) o = b.print(false);
  // The rate multiplies one run's records by the iterations and divides by the time: 65,535
  // records, 10 iterations and 2 seconds give 327,675 a second.
  state.counters["records_per_s"] = benchmark::Counter(static_cast<double>(o.records_printed),
                                                       benchmark::Counter::kIsIterationInvariantRate);
  state.counters["pages"] = o.pages;
  // cp of the data file, the yardstick.
  const std::string dbf = (work_dir() / "BENCH.DBF").string(), copy = (work_dir() / "COPY.DBF").string();
  // Runs after the measured loop, so the copies don't add to the report's time. The fastest of
  // five is the one least disturbed by other load.
  double best = 1e9;
  for (int i = 0; i < 5; ++i) best = std::min(best, seconds_of("cp '" + dbf + "' '" + copy + "'"));
  state.counters["cp_ms"] = best * 1000;
}
BENCHMARK(BM_ReportToText)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_ReportToPdf(benchmark::State& state) {
  Bench& b = bench();
  kv::ReportOutcome o;
  for (auto _ : state) o = b.print(true);
  state.counters["pages_per_s"] = benchmark::Counter(static_cast<double>(o.pages),
                                                     benchmark::Counter::kIsIterationInvariantRate);
  state.counters["file_MB"] = static_cast<double>(fs::file_size(work_dir() / "out.pdf")) / (1 << 20);
}
BENCHMARK(BM_ReportToPdf)->Unit(benchmark::kMillisecond)->MinTime(2);

// The peak memory of one text print, in a child process of its own.
void BM_ReportPeakMemory(benchmark::State& state) {
  // Called before the fork so that the table and report exist already, and the child does only the
  // print.
  Bench& b = bench();
  long peak_kb = 0;
  for (auto _ : state) {
    pid_t child = ::fork();
    if (child == 0) {
      b.print(false);
      // Leaves without running destructors of statics or exit handlers, which belong to the
      // parent, and without flushing stdio buffers inherited from it.
      std::_Exit(0);
    }
    int status = 0;
    // wait4 fills this with the usage of that one child, whereas RUSAGE_CHILDREN would also take
    // in earlier children such as the cp runs.
    rusage u{};
    ::wait4(child, &status, 0, &u);
    peak_kb = u.ru_maxrss;
  }
  // Linux gives ru_maxrss in kilobytes, so 20,480 becomes 20 MB.
  state.counters["child_peak_MB"] = static_cast<double>(peak_kb) / 1024;
}
BENCHMARK(BM_ReportPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
