// libFuzzer target: arbitrary bytes as a CSV file through the reader (fed in pieces whose size
// the first byte chooses), each value through the import's field rules and the code page
// encoder, and each sound row written out again and read back unchanged.
// Input: 1 byte piece size (0 means whole), then the file.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "dbservice/csv_reader.hpp"
#include "dbservice/field_values.hpp"
#include "print/code_page.hpp"
#include "print/csv_writer.hpp"

namespace {

std::vector<kv::db::CsvRow> read_rows(const std::string& input, std::size_t piece) {
  std::size_t at = 0;
  kv::db::CsvReader reader([&](char* b, std::size_t n) {
    const std::size_t k = std::min({n, piece, input.size() - at});
    std::copy_n(input.data() + at, k, b);
    at += k;
    return k;
  });
  std::vector<kv::db::CsvRow> rows;
  kv::db::CsvRow row;
  std::uint64_t last_line = 0;
  while (reader.next(row)) {
    if (row.line <= last_line && !rows.empty()) std::abort();  // lines only go forward
    last_line = row.line;
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t piece = data[0] == 0 ? size : data[0];
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::vector<kv::db::CsvRow> rows = read_rows(input, piece);

  static const kv::CodePage page = *kv::code_page(1252);
  static const kv::CodePageEncoder encoder(page);
  static const kv::dbf::Field fields[] = {
      {"C", 'C', 10, 0, 1}, {"N", 'N', 8, 2, 11}, {"D", 'D', 8, 0, 19}, {"L", 'L', 1, 0, 27}};
  for (const kv::db::CsvRow& row : rows) {
    for (const std::string& v : row.values) {
      std::string bytes;
      char32_t missing = 0;
      if (!encoder.encode(v, bytes, missing)) continue;
      for (const kv::dbf::Field& f : fields) {
        std::string record = "x", reason;
        const bool ok = kv::db::append_imported(record, bytes, f, 2000, reason);
        // A value that fits fills its field exactly; one that does not adds nothing and says why.
        if (ok ? record.size() != 1 + static_cast<std::size_t>(f.length)
               : record.size() != 1 || reason.empty())
          std::abort();
      }
    }
    if (!row.fault.empty()) continue;
    std::string again = "first\r\n";  // the row is not at the start, where a mark would count
    for (std::size_t k = 0; k < row.values.size(); ++k)
      kv::append_csv_value(again, row.values[k], k == 0);
    kv::end_csv_row(again, row.values.size());
    const std::vector<kv::db::CsvRow> back = read_rows(again, again.size() + 1);
    if (back.size() != 2 || back[1].values != row.values || !back[1].fault.empty()) std::abort();
  }
  return 0;
}
