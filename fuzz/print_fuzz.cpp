// Fuzz target: arbitrary bytes as a report file, a form file or a letter, printed on the first
// records of the sample database at a page length the input picks. A definition the printers
// cannot print is refused with a PrintError; nothing else may leave them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "expr/function_table.hpp"
#include "kvmenu/open_database.hpp"
#include "platform/app/app.hpp"
#include "print/form_printer.hpp"
#include "print/letter_printer.hpp"
#include "print/report_job.hpp"

namespace {

// The sample database in a directory of its own, opened once for every run.
struct Setup {
  std::filesystem::path dir;
  kv::Platform p;

  // libFuzzer may end the process without running exit handlers: the directories of runs that
  // no longer live are removed by the next one.
  static std::filesystem::path make_dir() {
    const std::filesystem::path tmp = std::filesystem::temp_directory_path();
    const std::string stem = "kv_print_fuzz.";
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(tmp, ec)) {
      const std::string name = e.path().filename().string();
      if (name.rfind(stem, 0) != 0) continue;
      const long pid = std::strtol(name.c_str() + stem.size(), nullptr, 10);
      if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) std::filesystem::remove_all(e.path(), ec);
    }
    std::filesystem::path d = tmp / (stem + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    for (const char* f : {"CUSTOMER.DBF", "CUSTOMER.DBT"})
      std::filesystem::copy_file(std::filesystem::path(KV_SOURCE_DIR) / "samples" / f, d / f,
                                 std::filesystem::copy_options::overwrite_existing);
    return d;
  }

  Setup()
      : dir(make_dir()),
        p{kv::Screen{}, nullptr, kv::DosNamespace(kv::DosNamespace::DriveMap{{'C', dir}}),
          kv::MemoryBlocks::from_environment(), std::make_unique<kv::FixedClock>(kv::Date{1990, 6, 15}),
          kv::default_shared_block(), "", "", {}} {
    kv::apply_expression_defaults(p.shared);
    kv::open_database(p, (dir / "CUSTOMER.DBF").string());
    std::atexit([] { std::filesystem::remove_all(instance().dir); });
  }

  static Setup& instance() {
    static Setup s;
    return s;
  }
};

void write(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  Setup& s = Setup::instance();
  const int kind = data[0] % 3;
  const int page_length = 1 + data[1] % 90;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
  const kv::Date today{1990, 6, 15};
  kv::PageCollector pages;
  try {
    if (kind == 0) {
      write(s.dir / "CUSTOMER.RPA", bytes);
      kv::SharedBlock shared = s.p.shared;
      kv::ReportRequest r;
      r.letter = "A";
      r.last_record = 4;
      r.page_length = page_length;
      kv::ReportJob job(s.p.dos, shared, r, today, "12:00:00");
      job.run(pages);
    } else if (kind == 1) {
      write(s.dir / "CUSTOMER.IFA", bytes);
      kv::FormRequest r;
      r.letter = "A";
      r.records.last_record = 4;
      r.page_length = page_length;
      kv::run_form_print(s.p.dos, s.p.shared, r, today, "12:00:00", pages);
    } else {
      write(s.dir / "FUZZ.LTR", bytes);
      kv::LetterRequest r;
      r.file = s.dir / "FUZZ.LTR";
      r.records.last_record = 2;
      r.ask = [](const std::string&) { return std::string("answer"); };
      kv::run_letter_print(s.p.dos, s.p.shared, r, today, "12:00:00", pages);
    }
  } catch (const kv::PrintError&) {
    return 0;
  }
  if (!pages.finished) __builtin_trap();
  // A paginated print never hands over a page longer than it said.
  for (const kv::PrintedPage& page : pages.pages)
    if (static_cast<int>(page.lines.size()) > pages.setup.page_length) __builtin_trap();
  return 0;
}
