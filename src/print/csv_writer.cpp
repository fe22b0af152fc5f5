// The records of a database as a CSV file.
#include "print/csv_writer.hpp"

#include <algorithm>
#include <array>

#include "dbservice/db_error.hpp"
#include "eval/evaluator.hpp"
#include "platform/cp437.hpp"

namespace kv {
namespace {

// Exports the records of a database as CSV text, handed to the caller's `write` in chunks.
// write_csv() opens the database, compiles the condition, settles the columns and puts out a
// header row; then it reads record by record, drops the deleted and unselected ones and appends
// each field by its type. Rows collect in one shared buffer, which the helpers only append to, and
// it goes out between rows once it reaches the step size.
constexpr std::size_t write_step = 64 * 1024;

std::string upper(std::string_view t) {
  std::string u(t);
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return u;
}

// The fields written, by index into the table's fields.
std::vector<std::size_t> chosen_fields(const std::vector<dbf::Field>& fields,
                                       const std::vector<std::string>& names,
                                       const std::string& db) {
  std::vector<std::size_t> out;
  if (names.empty()) {
    for (std::size_t i = 0; i < fields.size(); ++i) out.push_back(i);
    return out;
  }
  // Columns come out in the order asked for, and a name given twice gives two columns. Only the
  // requested name is put in upper case; the table's names are compared as they stand.
  for (const std::string& name : names) {
    const std::string want = upper(name);
    auto it = std::find_if(fields.begin(), fields.end(),
                           [&](const dbf::Field& f) { return f.name == want; });
    if (it == fields.end())
      throw PrintError{(name.empty() ? "an empty name" : name) + " is not a field of " + db};
    out.push_back(static_cast<std::size_t>(it - fields.begin()));
  }
  return out;
}

}  // namespace

void append_csv_value(std::string& row, std::string_view utf8, bool first) {
  if (!first) row += ',';
  // Quotes are added only where a separator, quote or line break needs them; inner quotes are
  // doubled, so a"b becomes "a""b".
  if (utf8.find_first_of(",\"\r\n") == std::string_view::npos) {
    row.append(utf8);
    return;
  }
  row += '"';
  for (char c : utf8) {
    if (c == '"') row += '"';
    row += c;
  }
  row += '"';
}

void end_csv_row(std::string& row, std::size_t columns) {
  // An empty value in a one-column file would leave a blank line, which readers may skip, so it is
  // written as "". The buffer may already hold earlier rows: a line feed at its end means this row
  // is still empty, since a value containing one ends in a quote.
  if (columns == 1 && (row.empty() || row.back() == '\n')) row += "\"\"";
  row += "\r\n";
}

namespace {

// The bytes decoded as UTF-8, as append_decoded() decodes them, printable ASCII copied in runs;
// true when the text holds a comma or a quote (control bytes decode to PC glyphs).
bool append_text(std::string& out, std::string_view bytes, const CodePage& page) {
  // 0 printable ASCII, 1 a comma or a quote, 2 a byte to decode.
  static constexpr std::array<std::uint8_t, 256> kind = [] {
    std::array<std::uint8_t, 256> k{};
    for (int b = 0; b < 256; ++b)
      k[static_cast<std::size_t>(b)] = b < 32 || b >= 127 ? 2 : b == ',' || b == '"' ? 1 : 0;
    return k;
  }();
  bool special = false;
  std::size_t run = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    const std::uint8_t k = kind[b];
    if (k == 0) continue;
    if (k == 1) {
      // The comma or quote stays in the run and is copied with it; only the caller's quoting
      // depends on the flag.
      special = true;
      continue;
    }
    // The pending run must go out before the decoded character to keep the order of the text.
    out.append(bytes.data() + run, i - run);
    run = i + 1;
    if (b == 0)
      out += ' ';
    else
      append_utf8(out, page.unicode[b]);
  }
  out.append(bytes.data() + run, bytes.size() - run);
  return special;
}

std::string_view without_blanks(std::string_view t) {
  const std::size_t b = t.find_first_not_of(' ');
  // An all-blank text has no first character to cut from; without this return substr() would
  // throw.
  if (b == std::string_view::npos) return {};
  return t.substr(b, t.find_last_not_of(' ') - b + 1);
}

}  // namespace

// Appends the value unquoted and returns true when the caller still has to quote it.
bool append_field_text(std::string& out, std::string_view bytes, const dbf::Field& field,
                       const CodePage& page) {
  switch (field.type) {
    case 'N':
      return append_text(out, without_blanks(bytes), page);
    case 'D': {
      const std::string_view d = without_blanks(bytes);
      // Only the shape is checked, not the calendar: 19991231 becomes 1999-12-31, while anything
      // other than eight digits is written as it stands.
      if (d.size() == 8 &&
          std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        out.append(d.substr(0, 4));
        out += '-';
        out.append(d.substr(4, 2));
        out += '-';
        out.append(d.substr(6, 2));
        return false;
      }
      return append_text(out, d, page);
    }
    case 'L': {
      const char c = bytes.empty() ? ' ' : bytes[0];
      if (c == 'T' || c == 't' || c == 'Y' || c == 'y')
        out += 'T';
      else if (c == 'F' || c == 'f' || c == 'N' || c == 'n')
        out += 'F';
      // Any other byte, such as a blank or '?', leaves the value empty.
      return false;
    }
    default: {
      // Trailing padding goes, but leading blanks are kept as part of the text.
      std::size_t end = bytes.size();
      while (end > 0 && (bytes[end - 1] == ' ' || bytes[end - 1] == '\0')) --end;
      return append_text(out, bytes.substr(0, end), page);
    }
  }
}

void append_memo_text(std::string& out, std::string_view text, const CodePage& page) {
  std::size_t run = 0;  // start of the bytes not yet decoded
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    // Line breaks and tabs are handled here because append_decoded() would turn them into PC
    // glyphs.
    if (b != '\r' && b != '\n' && b != '\t' && b != 0x8D) continue;
    append_decoded(out, text.substr(run, i - run), page);
    run = i + 1;
    if (b != 0x8D) {
      out += static_cast<char>(b);
    } else if (i + 1 < text.size() && text[i + 1] == '\n') {
      out += ' ';
      // Steps over the line feed too, so 0x8D and the line feed after it become one blank: "ab",
      // 8D, 0A, "cd" gives "ab cd".
      run = ++i + 1;
    } else {
      run = i;  // a plain character of the code page
    }
  }
  append_decoded(out, text.substr(run), page);
}

CsvOutcome write_csv(DosNamespace& dos, const SharedBlock& shared, const CsvRequest& request,
                     const Date& today, const std::string& time,
                     const std::function<void(std::string_view)>& write,
                     const std::function<void(std::uint32_t, std::uint32_t)>& progress) {
  PrintDatabase db(dos, shared, request.records.code_page, today, time);
  db.compile_condition(shared, request.records.where, 0, today);
  db::DbfTable& table = db.table();
  const std::string stem = shared.db_drive + shared.db_path + shared.db_name;
  // An unknown field name throws here, before anything has been passed to `write`.
  const std::vector<std::size_t> columns =
      chosen_fields(table.fields(), request.fields, shared.db_name);
  CsvOutcome outcome;
  // Indexed by table field, so each unreadable memo field is reported once, not once per record.
  std::vector<bool> memo_warned(table.fields().size(), false);
  bool memo_file_warned = false;

  std::string buffer;
  // The size is checked only after a whole row, so the buffer runs past the step; the extra room
  // spares most regrowth.
  buffer.reserve(write_step + 8192);
  const CodePage& page = db.code_page();
  std::string value;
  for (std::size_t k = 0; k < columns.size(); ++k) {
    value.clear();
    append_decoded(value, table.fields()[columns[k]].name, page);
    append_csv_value(buffer, value, k == 0);
  }
  end_csv_row(buffer, columns.size());

  const std::vector<ComputedField> no_computed(1);
  Evaluator eval(shared, std::span<const ComputedField>(no_computed.data(), no_computed.size()), 0,
                 db.settings());
  // Serves only as the total for `progress`; RecordSequence gets the requested bounds themselves.
  const std::uint32_t last = std::min(table.record_count(), request.records.last_record);
  std::uint32_t read = 0;
  try {
    // In record-number order, or the key order of an index (--index).
    RecordSequence records(request.records.order, request.records.first_record,
                           request.records.last_record, table.record_count());
    for (std::uint32_t n = 0; records.next(n);) {
      const std::string_view record = table.read(n);
      // Counts records read, including deleted and unselected ones, and reports at every 1024th.
      if (++read % 1024 == 0 && progress) progress(read, last);
      if (table.deleted(record)) continue;
      if (!db.condition_code().empty()) {
        // The evaluator must hold this record before selected() tests the condition on it.
        eval.set_record(record, n);
        if (!db.selected(eval, n, outcome.warnings)) continue;
      }
      for (std::size_t k = 0; k < columns.size(); ++k) {
        const dbf::Field& f = table.fields()[columns[k]];
        const std::string_view bytes = db::DbfTable::field(record, f);
        if (f.type != 'M') {
          // Straight into the row; quoted afterwards in the rare case that needs it.
          const std::size_t start = buffer.size();
          if (k > 0) buffer += ',';
          const std::size_t text = buffer.size();
          if (append_field_text(buffer, bytes, f, page)) {
            // The text is saved before the row is cut back to `start`, ahead of the comma, because
            // append_csv_value() writes the comma again: 1,a,b is cut to 1 and becomes 1,"a,b".
            value.assign(buffer, text);
            buffer.resize(start);
            append_csv_value(buffer, value, k == 0);
          }
          continue;
        }
        value.clear();
        if (db.memo()) {
          try {
            // A failed read throws before anything is appended, so `value` stays empty; catching
            // it here lets the export go on, where the outer handler ends it.
            append_memo_text(value, db.memo()->read_reference(bytes), page);
          } catch (const db::DbError&) {
            if (!memo_warned[columns[k]])
              outcome.warnings.push_back(
                  f.name + ": the memo of record " + std::to_string(n) +
                  " (and perhaps others) cannot be read: it is written empty");
            memo_warned[columns[k]] = true;
          }
        } else if (!memo_file_warned &&
                   bytes.find_first_not_of(std::string_view(" 0\0", 3)) != std::string_view::npos) {
          // A reference of only blanks, zeros or NULs means no memo, so a missing memo file is
          // reported only when a record read here points into it.
          outcome.warnings.push_back(stem + ".DBT cannot be read: memo fields are written empty");
          memo_file_warned = true;
        }
        append_csv_value(buffer, value, k == 0);
      }
      end_csv_row(buffer, columns.size());
      ++outcome.records_written;
      // Flushing only between rows means each chunk holds whole rows.
      if (buffer.size() >= write_step) {
        write(buffer);
        buffer.clear();
      }
    }
  } catch (const db::DbError& e) {
    // Chunks already passed to `write` stay with the caller when a read fails midway.
    throw PrintError{stem + ".DBF: " + database_failure_text(e.result, e.detail)};
  }
  if (progress) progress(read, last);
  // Sends the rows below the step size; with no records selected this is just the header.
  write(buffer);
  return outcome;
}

}  // namespace kv
