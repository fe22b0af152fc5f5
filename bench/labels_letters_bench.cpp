// Printing 65,535 records of about 200 bytes as 3-across labels and as one-page letters with
// two conditions, to a text file: records (labels) and letters a second.
#include <benchmark/benchmark.h>

#include <fstream>

#include "bench_table.hpp"
#include "expr/function_table.hpp"
#include "kvmenu/open_database.hpp"
#include "label/label_file.hpp"
#include "platform/app/app.hpp"
#include "print/label_job.hpp"
#include "print/letter_printer.hpp"
#include "print/output_file.hpp"
#include "print/text_writer.hpp"

namespace {

namespace fs = std::filesystem;

// Prints an open table to text files, once through the label job and once through the letter job.
// A single shared object makes or reuses the table, opens it and saves the label and letter files,
// all before any timing starts. Each iteration then builds a new request, output file and writer,
// runs the job and commits the file. The record count in the job's outcome becomes the reported
// rate.
struct Bench {
  kv::Platform p{kv::Screen{}, nullptr, kv::DosNamespace(kv::DosNamespace::DriveMap{{'C', kv::bench::work_dir()}}),
                 kv::MemoryBlocks::from_environment(), std::make_unique<kv::FixedClock>(kv::Date{1990, 6, 15}),
                 kv::default_shared_block(), "", "", {}};
  // The order matters: the table must exist before it is opened, and save_label looks up field
  // numbers by name in the shared block, so it follows open_database. A table already in the work
  // directory is reused as it stands.
  Bench() {
    const fs::path dbf = kv::bench::work_dir() / "BENCH.DBF";
    if (!fs::exists(dbf)) kv::bench::write_table(dbf);
    kv::apply_expression_defaults(p.shared);
    kv::open_database(p, dbf.string());
    save_label();
    save_letter();
  }

  // Field numbers start at 1, so 0 can stand for a name that is not in the table.
  int field(const char* name) const {
    for (int i = 1; i <= p.shared.field_count; ++i)
      if (p.shared.field_name[static_cast<std::size_t>(i)] == name) return i;
    return 0;
  }

  // Three across: name, address, city and amount; 30 columns by 5 lines.
  void save_label() {
    kv::LabelDefinition d;
    d.width = 30;
    d.height = 5;
    // A row of labels spans 3 * 30 + 2 * 2 = 94 columns.
    d.across = 3;
    d.columns_between = 2;
    auto item = [&](int row, int col, const char* name, int width, int just) {
      kv::LabelItem& it = d.items[static_cast<std::size_t>(++d.item_count)];
      it.row = row;
      it.column = col;
      it.field_number = field(name);
      it.print_width = width;
      it.justification = just;
    };
    item(1, 1, "NAME", 30, kv::label_just::suppress);
    item(2, 1, "ADDRESS", 30, kv::label_just::suppress);
    item(3, 1, "CITY", 20, kv::label_just::suppress);
    item(4, 9, "AMOUNT", 12, kv::label_just::left);
    // CITY occupies columns 1 to 20 of this line, so the 20 blanks and one more put USA in columns
    // 22 to 24, clear of the field.
    d.lines[3] = std::string(20, ' ') + " USA";
    d.lines[4] = "Amount:";
    kv::name_label_fields(d, p.shared);
    kv::write_label_file(p.dos, p.shared, d, "A");
  }

  void save_letter() {
    std::ofstream out(kv::bench::work_dir() / "BENCH.LTR", std::ios::binary);
    out << "<NAME>\r\n<ADDRESS>\r\n<CITY>\r\n\r\n\r\n\r\nDear <NAME>,\r\n\r\n"
           "<.IF AMOUNT > 500>\r\n\r\nYour balance of <AMOUNT.R:12.2> is overdue; please pay it within\r\n"
           "thirty days of <WHEN.LX:20>.\r\n\r\n<.ELSE>\r\n\r\nThank you for your custom.\r\n\r\n<.ENDIF>\r\n\r\n"
           "<.IF OK>\r\n\r\nYour account is in good standing.\r\n\r\n<.ENDIF>\r\n\r\nYours faithfully,\r\n\r\n";
  }
};

Bench& bench() {
  static Bench b;
  return b;
}

void BM_LabelsToText(benchmark::State& state) {
  Bench& b = bench();
  kv::LabelOutcome o;
  for (auto _ : state) {
    kv::LabelRequest r;
    r.letter = "A";
    kv::OutputFile out((kv::bench::work_dir() / "labels.txt").string());
    kv::TextWriter w(out, false);
    o = kv::run_label_print(b.p.dos, b.p.shared, r, kv::Date{1990, 6, 15}, "12:00:00", w);
    out.commit();
  }
  // The outcome is that of the last iteration; the flag multiplies it by the iteration count
  // before dividing by the time, so 65,535 records at half a second each pass show as 131,070.
  state.counters["records_per_s"] =
      benchmark::Counter(static_cast<double>(o.records_printed), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LabelsToText)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_LettersToText(benchmark::State& state) {
  Bench& b = bench();
  kv::LetterOutcome o;
  for (auto _ : state) {
    kv::LetterRequest r;
    r.file = kv::bench::work_dir() / "BENCH.LTR";
    kv::OutputFile out((kv::bench::work_dir() / "letters.txt").string());
    kv::TextWriter w(out, false);
    o = kv::run_letter_print(b.p.dos, b.p.shared, r, kv::Date{1990, 6, 15}, "12:00:00", w);
    out.commit();
  }
  state.counters["letters_per_s"] =
      benchmark::Counter(static_cast<double>(o.records_printed), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LettersToText)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
