// Rows of a CSV file (RFC 4180) read from a stream of bytes: values separated by commas,
// quoted values with doubled quotes and line breaks inside, rows ending in CR LF, LF or CR,
// a UTF-8 byte-order mark at the start passed over. Pure: the bytes come from a source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kv::db {

struct CsvRow {
  std::uint64_t line = 0;  // the line the row starts on, from 1
  std::vector<std::string> values;
  // Why the row breaks the quoting rules (its values are then what could be read); empty for
  // a sound row.
  std::string fault;
};

class CsvReader {
 public:
  // Fills the buffer with up to `size` bytes and returns how many; 0 at the end.
  using Source = std::function<std::size_t(char* buffer, std::size_t size)>;
  // Longest row read: a quote left open cannot take the rest of memory with it.
  static constexpr std::size_t max_row_bytes = 8u << 20;

  explicit CsvReader(Source source);

  // The next row; false at the end of the input. Empty lines between rows are passed over. A
  // row with text after a closing quote has a fault and the reading goes on with the next
  // line; a quote never closed, a row longer than max_row_bytes or a file in UTF-16 give a
  // row with a fault, and that row is the last (stopped() tells).
  bool next(CsvRow& row);
  bool stopped() const { return stopped_; }

 private:
  int get();
  int peek();
  bool fill();

  Source source_;
  std::vector<char> buffer_;
  std::size_t at_ = 0, end_ = 0;
  bool eof_ = false;
  bool filled_ = false;
  bool started_ = false;
  bool stopped_ = false;
  std::uint64_t line_ = 1;
};

}  // namespace kv::db
