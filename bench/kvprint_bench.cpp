// kvprint as a whole process against its peers, best of five runs each: a two-field report of
// 65,535 records of about 200 bytes (13 MB) and of 1,000,000 records of 53 bytes (53 MB) to
// text against `cp` of the data file, and the 65,535 records to PDF in pages a second against
// the office suite's PDF export of the same table (when soffice is installed).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_table.hpp"
#include "dbservice/dbf_file.hpp"
#include "expr/function_table.hpp"
#include "kvmenu/open_database.hpp"
#include "platform/app/app.hpp"
#include "report/report_file.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using kv::bench::work_dir;

constexpr std::uint32_t big_count = 1000000;

// ID:N8 NAME:C30 CITY:C14 = 52 bytes + the deletion byte.
void write_big_table(const fs::path& dbf) {
  kv::FixedClock clock({1990, 3, 15});
  kv::db::DbfTable::create(dbf, {{"ID", 'N', 8, 0}, {"NAME", 'C', 30, 0}, {"CITY", 'C', 14, 0}},
                           clock.today());
  auto t = kv::db::DbfTable::open(dbf, kv::db::DbfTable::Access::read_append, &clock);
  char buf[64];
  for (std::uint32_t i = 1; i <= big_count; ++i) {
    std::snprintf(buf, sizeof buf, "%8u%-30s%-14s", i, ("Name " + std::to_string(i)).c_str(),
                  i % 3 ? "Springfield" : "Shelbyville");
    t.append(std::string_view(buf, 52));
  }
  t.close();
}

// Report A of a database: the detail line NAME and CITY, nothing else.
void write_two_field_report(const fs::path& dbf) {
  kv::Platform p{kv::Screen{}, nullptr, kv::DosNamespace(kv::DosNamespace::DriveMap{{'C', work_dir()}}),
                 kv::MemoryBlocks::from_environment(), std::make_unique<kv::FixedClock>(kv::Date{1990, 6, 15}),
                 kv::default_shared_block(), "", "", {}};
  kv::apply_expression_defaults(p.shared);
  kv::open_database(p, dbf.string());
  auto field = [&](const char* name) {
    for (int i = 1; i <= p.shared.field_count; ++i)
      if (p.shared.field_name[static_cast<std::size_t>(i)] == name) return i;
    return 0;
  };
  kv::ReportDefinition r = kv::new_report(80);
  r.sections[static_cast<std::size_t>(kv::section::detail)] = kv::SectionEntry{0, 2, 2};
  kv::build_layout_lines(r);
  const int line = r.sections[static_cast<std::size_t>(kv::section::detail)].start_line + 1;
  auto place = [&](const char* name, int col, int len) {
    kv::ReportField& f = r.fields[static_cast<std::size_t>(++r.field_count_in_report)];
    f = kv::ReportField{field(name), line, col, len, len, 0, 0, kv::section::detail, "N", "V"};
  };
  place("NAME", 1, 30);
  place("CITY", 33, 14);
  kv::write_report_file(p.dos, p.shared, r, "A");
}

struct Files {
  fs::path small = work_dir() / "BENCH.DBF";
  fs::path big = work_dir() / "BIG.DBF";
  Files() {
    fs::create_directories(work_dir());
    kv::bench::write_table(small);
    write_two_field_report(small);
    write_big_table(big);
    write_two_field_report(big);
  }
};

const Files& files() {
  static Files f;
  return f;
}

// Runs a command (no shell) and returns its wall time in seconds, -1 when it failed.
double run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const std::string drive = "KV_DRIVE_C=" + work_dir().string();
  std::vector<char*> env = {const_cast<char*>(drive.c_str()), const_cast<char*>("KV_TODAY=1990-06-15"),
                            const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), env.data()) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double best_of_five(const std::vector<std::string>& args) {
  double best = 1e9;
  for (int i = 0; i < 5; ++i) {
    const double t = run(args);
    if (t < 0) return -1;
    best = std::min(best, t);
  }
  return best;
}

const std::string kvprint = (fs::path(KV_BINARY_DIR) / "kvprint").string();

void text_against_cp(benchmark::State& state, const fs::path& dbf) {
  const fs::path out = work_dir() / "out.txt", copy = work_dir() / "COPY.DBF";
  double ours = 0, cp = 0;
  for (auto _ : state) {
    ours = best_of_five({kvprint, "--db", dbf.string(), "--report", "A", "--output", out.string()});
    cp = best_of_five({"cp", dbf.string(), copy.string()});
    if (ours < 0 || cp < 0) state.SkipWithError("a command failed");
  }
  state.counters["kvprint_ms"] = ours * 1000;
  state.counters["cp_ms"] = cp * 1000;
  state.counters["x_cp"] = ours / cp;
}

void BM_KvprintText65535(benchmark::State& state) { text_against_cp(state, files().small); }
BENCHMARK(BM_KvprintText65535)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_KvprintText1000000(benchmark::State& state) { text_against_cp(state, files().big); }
BENCHMARK(BM_KvprintText1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_KvprintPdf65535(benchmark::State& state) {
  const fs::path out = work_dir() / "out.pdf";
  double ours = 0;
  for (auto _ : state)
    ours = best_of_five({kvprint, "--db", files().small.string(), "--report", "A", "--format", "pdf",
                         "--output", out.string()});
  // The pages: the form feeds of the same report printed as text, and one.
  const fs::path text = work_dir() / "pages.txt";
  run({kvprint, "--db", files().small.string(), "--report", "A", "--output", text.string()});
  std::FILE* f = std::fopen(text.c_str(), "rb");
  long pages = 1;
  for (int c; f && (c = std::fgetc(f)) != EOF;) pages += c == '\f';
  if (f) std::fclose(f);
  const std::uintmax_t bytes = fs::exists(out) ? fs::file_size(out) : 0;
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["pages_per_s"] = static_cast<double>(pages) / ours;
  state.counters["kvprint_ms"] = ours * 1000;
  state.counters["file_MB"] = static_cast<double>(bytes) / (1 << 20);
}
BENCHMARK(BM_KvprintPdf65535)->Unit(benchmark::kMillisecond)->Iterations(1);

// The office suite's headless PDF export of the same two fields as a spreadsheet, when it is
// installed (soffice): the tool a user would pick instead.
void BM_OfficeSuitePdf65535(benchmark::State& state) {
  if (std::system("command -v soffice >/dev/null 2>&1") != 0) {
    state.SkipWithError("no office suite (soffice) on this machine");
    for (auto _ : state) {
    }
    return;
  }
  const fs::path csv = work_dir() / "TABLE.CSV";
  {
    kv::db::DbfTable t = kv::db::DbfTable::open(files().small);
    std::FILE* f = std::fopen(csv.c_str(), "wb");
    for (std::uint32_t n = 1; n <= t.record_count(); ++n) {
      const std::string_view r = t.read(n);
      std::fprintf(f, "%.*s,%.*s\n", 40, r.data() + 19, 30, r.data() + 119);  // NAME, CITY
    }
    std::fclose(f);
  }
  double theirs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const std::string cmd = "cd '" + work_dir().string() +
                            "' && soffice --headless --convert-to pdf TABLE.CSV >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("soffice failed");
    theirs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["soffice_ms"] = theirs * 1000;
}
BENCHMARK(BM_OfficeSuitePdf65535)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
