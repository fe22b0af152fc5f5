// Records appended from a CSV file, all or none.
#include "kvmenu/csv_import.hpp"
#include "dbservice/dbf_file.hpp"
#include "eval/index_key.hpp"
#include "kvmenu/index_table.hpp"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "dbservice/batch_append.hpp"
#include "dbservice/csv_reader.hpp"
#include "dbservice/db_error.hpp"
#include "dbservice/dbt_format.hpp"
#include "dbservice/field_values.hpp"
#include "platform/cp437.hpp"
#include "print/code_page.hpp"
#include "print/print_database.hpp"

namespace kv {
namespace {

// Only ASCII a to z change; the bytes of other UTF-8 characters pass through, so case is ignored
// for plain letters alone. match_header compares the result exactly with the field names.
std::string upper(std::string t) {
  for (char& c : t)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return t;
}

// A text of blanks only, or an empty one, gives "". The early return is needed because substr
// throws when its start is npos; past it, the second search is sure to find a character.
std::string trimmed(const std::string& t) {
  const std::size_t b = t.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  return t.substr(b, t.find_last_not_of(" \t") - b + 1);
}

// A value as it may be shown in a message: at most 40 characters of it.
std::string shown(const std::string& v) {
  std::string s = v.substr(0, 40);
  // A quoted value may hold line breaks; as blanks they keep the message on one line.
  for (char& c : s)
    if (c == '\r' || c == '\n') c = ' ';
  return v.size() > 40 ? s + "..." : s;
}

// unique_ptr calls its deleter only for a pointer that is not null, so a failed fopen never
// reaches fclose.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// The CSV file's rows; a file that cannot be opened is refused by name.
struct CsvFile {
  // Must stay declared before reader: members are built in this order and destroyed in reverse, so
  // the file is open before the reader exists and closed after it is gone.
  std::unique_ptr<std::FILE, FileCloser> file;
  db::CsvReader reader;
  // The reader's callback keeps `this`, so a CsvFile has to stay where it was built: keep it a
  // local and pass it by reference.
  explicit CsvFile(const std::filesystem::path& path)
      : file(std::fopen(path.c_str(), "rb")),
        reader([this](char* b, std::size_t n) { return std::fread(b, 1, n, file.get()); }) {
    std::error_code ec;
    // On POSIX systems fopen can open a directory for reading and only the reads fail, hence the
    // separate test. With `ec` a path that does not exist gives false here, not an exception, and
    // the null file below reports it.
    if (std::filesystem::is_directory(path, ec))
      throw ImportError{path.string() + " is a directory"};
    if (!file) throw ImportError{path.string() + ": cannot be read"};
  }
};

// What the import knows of the database and the header.
struct Plan {
  std::vector<dbf::Field> fields;
  std::vector<int> field_of_column;  // by column from 0: index into fields, -1 ignored
  int data_length = 0;
  // Set when at least one column maps to a memo field; only then does the second pass look for the
  // .DBT file.
  bool memo_columns = false;
  int current_year = 0;
};

// Both passes of import_csv build one from the same plan and code page, so a row judged good in
// the first is converted the same way in the second. The plan is held by reference and must
// outlive the converter.
class RowConverter {
 public:
  RowConverter(const Plan& plan, const CodePage& page) : plan_(plan), encoder_(page) {}

  // The row as record data bytes and its memo texts (by field index); false with the
  // problems reported when it does not fit.
  bool convert(const db::CsvRow& row, std::string& record,
               std::vector<std::pair<int, std::string>>& memos,
               const std::function<void(const CsvProblem&)>& problem) {
    // Cleared before the early returns, so a refused row cannot hand on the memos of the row
    // before. `record` has no such care: its content counts only when convert returns true.
    memos.clear();
    if (!row.fault.empty()) {
      problem(CsvProblem{row.line, 0, "", row.fault});
      return false;
    }
    const std::size_t want = plan_.field_of_column.size();
    if (row.values.size() != want) {
      problem(CsvProblem{row.line, 0, "",
                         std::to_string(row.values.size()) +
                             (row.values.size() == 1 ? " value" : " values") + ", the header has " +
                             std::to_string(want)});
      return false;
    }
    // Starting from blanks leaves each field without a column blank, and a memo field too until
    // its reference is written in.
    record.assign(static_cast<std::size_t>(plan_.data_length), ' ');
    bool ok = true;
    for (std::size_t k = 0; k < want; ++k) {
      const int fi = plan_.field_of_column[k];
      if (fi < 0) continue;
      const dbf::Field& f = plan_.fields[static_cast<std::size_t>(fi)];
      std::string reason;
      // A bad value does not end the loop: a row with faults in columns 2 and 5 reports both, and
      // one fault is enough to refuse the row.
      if (!one_value(row.values[k], f, record, memos, fi, reason)) {
        problem(CsvProblem{row.line, static_cast<int>(k) + 1, f.name,
                           reason + ": " + shown(row.values[k])});
        ok = false;
      }
    }
    return ok;
  }

 private:
  bool one_value(const std::string& text, const dbf::Field& f, std::string& record,
                 std::vector<std::pair<int, std::string>>& memos, int fi, std::string& reason) {
    const std::string* utf8 = &text;
    if (f.type == 'M') {
      // Every line break of a memo is stored as dBASE keeps it: CR LF.
      lines_.clear();
      // CR LF, a lone CR and a lone LF each become one CR LF: "a\nb\r\nc" is stored as
      // "a\r\nb\r\nc". Skipping the LF after a CR keeps a pair from turning into two breaks.
      for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
          lines_ += "\r\n";
          if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
          lines_ += text[i];
        }
      }
      utf8 = &lines_;
    }
    bytes_.clear();
    char32_t missing = 0;
    if (!encoder_.encode(*utf8, bytes_, missing)) {
      // The encoder leaves `missing` at 0 when the text itself is malformed; otherwise it holds
      // the character the code page lacks, shown with at least four hex digits, as in U+00E9.
      if (missing == 0) {
        reason = "not UTF-8 text";
      } else {
        std::string ch;
        append_utf8(ch, missing);
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(missing));
        reason = "the character " + ch + " (" + code + ") is not in the code page";
      }
      return false;
    }
    if (f.type == 'M') {
      if (bytes_.find_first_not_of(' ') == std::string::npos) return true;  // no memo
      // Measured after encoding and after the line breaks were widened, so it is the length as
      // stored that counts, not the length in the CSV file.
      if (bytes_.size() > dbt::max_memo_length) {
        reason = "too long for a memo (over 1 MiB)";
        return false;
      }
      // The mark ends a memo in the file, so text behind it would be lost to whoever reads the
      // memo back.
      if (dbt::find_terminator(bytes_) != std::string::npos) {
        reason = "holds the memo end mark (two characters 26)";
        return false;
      }
      // The text is only set aside: the first pass must write nothing, and the reference for the
      // record is not known until the second pass calls append_memo.
      memos.emplace_back(fi, bytes_);
      return true;
    }
    value_.clear();
    if (!db::append_imported(value_, bytes_, f, plan_.current_year, reason)) return false;
    // Field offsets count from 1 here while `record` holds data bytes from 0: a field at offset 11
    // starts at byte 10. Replacing as many bytes as the value has keeps the record's length.
    record.replace(static_cast<std::size_t>(f.offset - 1), value_.size(), value_);
    return true;
  }

  const Plan& plan_;
  CodePageEncoder encoder_;
  // Work buffers kept between values so that their memory is reused; one_value clears each before
  // filling it.
  std::string lines_, bytes_, value_;
};

std::string db_message(const std::string& name, const db::DbError& e) {
  if (e.detail == db::detail::read_only) return name + ": cannot be written";
  return name + ": " + database_failure_text(e.result, e.detail);
}

// The header row matched to the fields: each column to the first field of its name (any
// case) not yet taken, so that a file with a name twice maps both.
void match_header(const db::CsvRow& header, const std::string& db_name, Plan& plan,
                  const ImportReport& report) {
  // With two fields called NAME, the first NAME column takes the first field, the second column
  // the other, and a third is refused as naming it again.
  std::vector<bool> taken(plan.fields.size(), false);
  bool any = false;
  for (std::size_t k = 0; k < header.values.size(); ++k) {
    const std::string name = upper(trimmed(header.values[k]));
    int found = -1;
    bool again = false;
    for (std::size_t i = 0; i < plan.fields.size(); ++i) {
      if (plan.fields[i].name != name) continue;
      if (!taken[i]) {
        found = static_cast<int>(i);
        break;
      }
      again = true;
    }
    if (found < 0 && again)
      throw ImportError{"column " + std::to_string(k + 1) + " names " + name + " again"};
    // Pushed for ignored columns too, as -1: convert finds the field by column position and
    // compares the row's value count with this vector's size.
    plan.field_of_column.push_back(found);
    if (found < 0) {
      if (report.note)
        report.note("column " + std::to_string(k + 1) + " (" + shown(header.values[k]) +
                    ") is not a field of " + db_name + ": ignored");
      continue;
    }
    taken[static_cast<std::size_t>(found)] = true;
    any = true;
    plan.memo_columns =
        plan.memo_columns || plan.fields[static_cast<std::size_t>(found)].type == 'M';
  }
  if (!any) {
    std::string hint;
    // A header such as "NAME;CITY" arrives as a single value because it holds no comma, which is
    // what the hint explains.
    if (header.values.size() == 1 && header.values[0].find(';') != std::string::npos)
      hint = " (its values are separated by semicolons: commas are needed)";
    throw ImportError{"the header row names no field of " + db_name + hint};
  }
}

// Reads the header of a fresh pass over the file.
db::CsvRow read_header(CsvFile& csv, const std::string& name) {
  // Also moves the reader past the header, so the next call to next gives the first data row. Both
  // passes depend on that.
  db::CsvRow header;
  if (!csv.reader.next(header))
    throw ImportError{name + " is empty: the first row must name the fields"};
  if (!header.fault.empty())
    throw ImportError{name + ", line " + std::to_string(header.line) + ": " + header.fault};
  return header;
}

}  // namespace

std::string describe(const CsvProblem& p) {
  std::string s = "line " + std::to_string(p.line);
  if (p.column > 0) s += ", column " + std::to_string(p.column) + " (" + p.field + ")";
  return s + ": " + p.reason;
}

// Reads the CSV file twice: once to check and count, once to append. Bad rows come back as counts
// in the outcome, while whatever refuses the file as a whole is thrown as ImportError.
ImportOutcome import_csv(DosNamespace& dos, const SharedBlock& shared, const ImportRequest& request,
                         const Clock& clock, const ImportReport& report) {
  // Calling an empty std::function throws, so the optional callback is wrapped once here.
  const auto problem = [&report](const CsvProblem& p) {
    if (report.problem) report.problem(p);
  };
  if (shared.db_name.empty()) throw ImportError{"no database is open"};
  const std::string stem = shared.db_drive + shared.db_path + shared.db_name;
  const std::string csv_name = request.csv.string();
  std::filesystem::path dbf;
  try {
    dbf = dos.resolve(stem + ".DBF");
  } catch (const RuntimeError& e) {
    throw ImportError{stem + ".DBF: " + database_failure_text(db::result::file_error, e.code)};
  }
  ImportOutcome out;
  Plan plan;
  plan.current_year = clock.today().year;
  try {
    // The table lives only in this block, so it is gone before BatchAppend works on the same file.
    db::DbfTable t = db::DbfTable::open(dbf);
    if (t.dialect() != dbf::Dialect::dbase3)
      throw ImportError{stem + ".DBF is a " + std::string(dbf::dialect_name(t.dialect())) +
                        " file: records are appended to dBASE III files only"};
    plan.fields = t.fields();
    plan.data_length = t.data_length();
    // Set already here, so that a return without appending still reports the present number of
    // records.
    out.record_count = t.record_count();
  } catch (const db::DbError& e) {
    throw ImportError{db_message(stem + ".DBF", e)};
  }
  const int named = language_driver_code_page(dbf);
  // The request wins, then the data file's language driver, then 437: a request of 0 with a driver
  // of 1252 gives 1252, and 0 for both gives 437.
  const int number = request.code_page != 0 ? request.code_page : named != 0 ? named : 437;
  const std::optional<CodePage> page = code_page(number);
  if (!page)
    throw ImportError{"code page " + std::to_string(number) +
                      " is not one of 437, 850, 852, 866, 1250, 1251, 1252"};

  // First pass: every row checked, nothing written.
  std::string record;
  std::vector<std::pair<int, std::string>> memos;
  {
    CsvFile csv(request.csv);
    match_header(read_header(csv, csv_name), shared.db_name, plan, report);
    RowConverter convert(plan, *page);
    db::CsvRow row;
    while (csv.reader.next(row)) {
      ++out.rows;
      if (!convert.convert(row, record, memos, problem)) ++out.bad_rows;
      if (report.progress && out.rows % 1024 == 0) report.progress(out.rows, false);
      // Once the reader has stopped, the rows behind the fault were never seen. Even skip_bad
      // cannot leave them out knowingly, so the whole file is refused.
      if (csv.reader.stopped() && !row.fault.empty())
        throw ImportError{csv_name + ", line " + std::to_string(row.line) + ": " + row.fault +
                          ": nothing appended"};
    }
    // The loop ends alike at the end of the file and on a read error; without this test a file cut
    // short by an error would pass as complete.
    if (std::ferror(csv.file.get())) throw ImportError{csv_name + ": cannot be read"};
  }
  // Of 10 rows with 3 bad, the import goes on only with skip_bad. With 10 bad, or with no rows at
  // all, it ends here, since nothing is left to append.
  if ((out.bad_rows > 0 && !request.skip_bad) || out.rows == out.bad_rows) return out;

  // Second pass: the rows that fit appended, as one change. BatchAppend is the one place where
  // they meet the database: the header lock and the open indexes are its business.
  std::optional<std::filesystem::path> memo_path;
  if (plan.memo_columns) {
    try {
      memo_path = dos.resolve(stem + ".DBT");
    } catch (const RuntimeError& e) {
      throw ImportError{stem + ".DBT: " + database_failure_text(db::result::file_error, e.code)};
    }
  }
  try {
    db::BatchAppend batch(dbf, memo_path, &clock);
    CsvFile csv(request.csv);
    read_header(csv, csv_name);
    RowConverter convert(plan, *page);
    db::CsvRow row;
    std::uint64_t bad = 0;
    // The first pass has reported these problems; a second report would double them.
    auto ignore = [](const CsvProblem&) {};
    while (csv.reader.next(row)) {
      if (!convert.convert(row, record, memos, ignore)) {
        ++bad;
        continue;
      }
      for (const auto& [fi, text] : memos) {
        // The memo goes first because its reference must stand in the record before the record is
        // appended.
        const std::string ref = batch.append_memo(text);
        record.replace(
            static_cast<std::size_t>(plan.fields[static_cast<std::size_t>(fi)].offset - 1),
            ref.size(), ref);
      }
      batch.append(record);
      if (++out.appended % 1024 == 0 && report.progress) report.progress(out.appended, true);
    }
    // The second pass must find what the first counted: 10 rows with 2 bad means 8 appended and 2
    // bad again. The test has to stay before commit, while the batch can still be given up.
    if (std::ferror(csv.file.get()) || bad != out.bad_rows || out.appended + bad != out.rows)
      throw ImportError{csv_name + " changed while it was read: nothing appended"};
    out.record_count = batch.record_count();
    batch.commit();
  } catch (const db::DbError& e) {
    throw ImportError{
        db_message(e.result == db::result::memo_error ? stem + ".DBT" : stem + ".DBF", e) +
        ": nothing appended"};
  }
  return out;
}

std::string follow_appended(Platform& p, const ImportOutcome& o,
                            const std::vector<std::filesystem::path>& paths) {
  if (paths.empty() || o.appended == 0) return "";
  try {
    const SharedBlock& s = p.shared;
    db::DbfTable table = db::DbfTable::open(p.dos.resolve(s.db_drive + s.db_path + s.db_name + ".DBF"));
    IndexSet indexes;
    const std::vector<std::string> problems = indexes.open(paths, table.fields());
    const std::uint32_t last = o.record_count;
    // The new records are the last ones of the file: a count of 120 after 20 appended gives 101 to
    // 120.
    for (std::uint32_t n = last - static_cast<std::uint32_t>(o.appended) + 1; n <= last; ++n) {
      indexes.prepare();
      indexes.record_written(n, "", table.read(n));
    }
    indexes.close();
    if (!problems.empty()) return problems.front();  // the others took the records
  } catch (const db::DbError&) {
    // Indexes that took only part of the records no longer match the file, so the table is emptied
    // and none of them stays in use.
    set_index_table(p.shared, {});
    return "The indexes could not take the new records and were closed: rebuild them (Records, Indexes)";
  } catch (const RuntimeError&) {
    return "";
  }
  return "";
}


}  // namespace kv
