// Builds the sample database (CUSTOMER.DBF + CUSTOMER.DBT) from samples/customer.txt with our
// engine. Usage: make_sample SOURCE.txt OUTPUT_DIR. The header date comes from the source, so
// the output is the same bytes every time.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "dbservice/db_error.hpp"
#include "dbservice/dbf_file.hpp"
#include "dbservice/dbt_file.hpp"

using namespace kv;

namespace {

// Starts with one empty part, so the result has at least one element even for an empty line, and
// `row[0]` in the error message of `main` exists. Empty values are kept: "A||B" gives three parts,
// and a trailing separator gives an empty last one.
std::vector<std::string> split(const std::string& line, char sep) {
  std::vector<std::string> out(1);
  for (char c : line) {
    if (c == sep)
      out.emplace_back();
    else
      out.back().push_back(c);
  }
  return out;
}

// Returns exactly `width` characters. The cut must come before the padding is computed, since the
// unsigned subtraction would wrap for a longer text. "12.50" at width 8, right-aligned, gets three
// leading spaces.
std::string fit(std::string text, int width, bool right) {
  if (static_cast<int>(text.size()) > width) text.resize(static_cast<std::size_t>(width));
  std::string pad(static_cast<std::size_t>(width) - text.size(), ' ');
  return right ? pad + text : text + pad;
}

std::string memo_text(const std::string& escaped) {
  std::string out;
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    // Only a backslash followed by `n` is an escape. Any other backslash, including one at the end
    // of the text, is copied as it stands.
    if (escaped[i] == '\\' && i + 1 < escaped.size() && escaped[i + 1] == 'n') {
      out += "\r\n";
      ++i;
    } else {
      out.push_back(escaped[i]);
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_sample SOURCE.txt OUTPUT_DIR\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "make_sample: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::filesystem::path dir = argv[2];
  Date date;
  std::vector<dbf::Field> fields;
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(in, line)) {
    // The carriage return goes first, so that a line holding nothing else counts as blank below.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line.rfind("@date ", 0) == 0) {
      // The offset 6 skips "@date ". `%d` reads a month such as 08 as decimal despite the leading
      // zero.
      std::sscanf(line.c_str() + 6, "%d-%d-%d", &date.year, &date.month, &date.day);
    } else if (line.rfind("@field ", 0) == 0) {
      std::istringstream s(line.substr(7));
      dbf::Field f;
      // The values are separated by white space, in the order name, type, length, decimals. The
      // order of the @field lines becomes the column order.
      s >> f.name >> f.type >> f.length >> f.decimals;
      fields.push_back(f);
    } else {
      rows.push_back(split(line, '|'));
    }
  }
  // Nothing is created until the whole source is read, because the table needs all the fields and
  // the date first.
  try {
    const auto dbf_path = dir / "CUSTOMER.DBF";
    const auto dbt_path = dir / "CUSTOMER.DBT";
    db::DbfTable::create(dbf_path, fields, date);
    db::MemoFile::create(dbt_path);
    // A fixed clock: appending dates the header, and it must stay the source's date.
    struct FixedClock : Clock {
      Date d;
      Date today() const override { return d; }
    } clock;
    // The clock is set before its address goes to `open`, and it is declared before `table`, so it
    // outlives the table that was given it.
    clock.d = date;
    auto table = db::DbfTable::open(dbf_path, db::DbfTable::Access::read_append, &clock);
    auto memo = db::MemoFile::open(dbt_path, true);
    for (const auto& row : rows) {
      if (row.size() != table.fields().size()) {
        std::cerr << "make_sample: wrong number of values: " << row[0] << "\n";
        return 1;
      }
      std::string data;
      for (std::size_t i = 0; i < row.size(); ++i) {
        const auto& f = table.fields()[i];
        const std::string& v = row[i];
        switch (f.type) {
          case 'N': {
            char buf[64];
            // The field's own decimals set the format: "12.5" with 2 decimals becomes "12.50"
            // before it is right-aligned.
            std::snprintf(buf, sizeof buf, "%.*f", f.decimals, std::stod(v));
            data += fit(buf, f.length, true);
            break;
          }
          case 'D': {
            std::string d;
            // Dates are stored without dashes, so 1990-06-15 becomes 19900615. An empty date
            // becomes eight blanks.
            for (char c : v)
              if (c != '-') d.push_back(c);
            data += fit(d, 8, false);
            break;
          }
          case 'M':
            // An empty memo takes ten blanks in the record and adds nothing to the memo file.
            data += v.empty() ? std::string(10, ' ') : memo.append_reference(memo_text(v));
            break;
          default:
            data += fit(v, f.length, false);
        }
      }
      // The record is its values joined without separators, so each part must have exactly its
      // field's width or every later field would shift.
      table.append(data);
    }
    // Both files are closed inside the `try`, so a `DbError` raised while closing is reported too.
    table.close();
    memo.close();
  } catch (const db::DbError& e) {
    std::cerr << "make_sample: failure " << e.result << ", detail " << e.detail << "\n";
    return 1;
  }
  return 0;
}
