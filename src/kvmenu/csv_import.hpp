// Records appended from a CSV file: the header row matched to the field names, every row
// checked against its fields first, then all of them appended or none.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos.hpp"
#include "platform/runtime.hpp"
#include "platform/app/app.hpp"
#include "platform/shared_block.hpp"

namespace kv {

// A row that does not fit: its line, and the column (from 1) and field of the value at fault;
// column 0 for the row as a whole.
struct CsvProblem {
  std::uint64_t line = 0;
  int column = 0;
  std::string field;
  std::string reason;
};
// "line 7, column 3 (SINCE): not a date (YYYY-MM-DD or MM/DD/YYYY): 13/45/2020"
std::string describe(const CsvProblem& p);

struct ImportRequest {
  std::filesystem::path csv;  // host path
  bool skip_bad = false;      // append the rows that fit, leave the others out
  int code_page = 0;          // the data's code page; 0: the data file's language driver, else 437
};

struct ImportOutcome {
  std::uint64_t rows = 0;  // below the header
  std::uint64_t bad_rows = 0;
  std::uint32_t appended = 0;      // 0 whenever a row does not fit and skip_bad is off
  std::uint32_t record_count = 0;  // of the data file afterwards
};

// A refusal of the whole file (nothing appended): the CSV file or the database cannot be read
// or written, no header, a header naming no field or a field twice, a row that stops the
// reading (a quote never closed), a failure while appending (the files are put back).
struct ImportError {
  std::string message;
};

// What the import tells while it runs; each may be empty.
struct ImportReport {
  std::function<void(const std::string&)> note;    // a column that names no field, ignored
  std::function<void(const CsvProblem&)> problem;  // every value at fault, before any write
  std::function<void(std::uint64_t rows, bool appending)> progress;  // rows checked, then appended
};

// Appends the rows of the CSV file to the database `shared` describes.
ImportOutcome import_csv(DosNamespace& dos, const SharedBlock& shared, const ImportRequest& request,
                         const Clock& clock, const ImportReport& report);

// The indexes at `paths` take the records an import appended (the last `o.appended` of the
// file); "" when they did (or there are none), else what happened to them: one that cannot be
// opened is named, and after a failure on the way the index table is emptied.
std::string follow_appended(Platform& p, const ImportOutcome& o,
                            const std::vector<std::filesystem::path>& paths);

}  // namespace kv
