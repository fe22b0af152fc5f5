// Rows of a CSV file read from a stream of bytes.
#include "dbservice/csv_reader.hpp"

namespace kv::db {
namespace {
constexpr std::size_t chunk = 64 * 1024;
}

CsvReader::CsvReader(Source source) : source_(std::move(source)), buffer_(chunk) {}

bool CsvReader::fill() {
  if (eof_) return false;
  at_ = 0;
  end_ = 0;
  // The first fill takes 3 bytes when the file has them, so that a byte-order mark is seen whole.
  const std::size_t want = filled_ ? 1 : 3;
  filled_ = true;
  while (end_ < want) {
    const std::size_t n = source_(buffer_.data() + end_, buffer_.size() - end_);
    if (n == 0) break;
    end_ += n;
  }
  if (end_ == 0) eof_ = true;
  return end_ > 0;
}

int CsvReader::peek() {
  if (at_ == end_ && !fill()) return -1;
  return static_cast<unsigned char>(buffer_[at_]);
}

int CsvReader::get() {
  const int c = peek();
  if (c >= 0) ++at_;
  return c;
}

bool CsvReader::next(CsvRow& row) {
  row.values.clear();
  row.fault.clear();
  if (stopped_) return false;
  if (!started_) {
    started_ = true;
    const int first = peek();
    if (first == 0xEF) {
      // The byte-order mark EF BB BF (the first fill holds 3 bytes unless the file is shorter).
      if (end_ - at_ >= 3 && static_cast<unsigned char>(buffer_[at_ + 1]) == 0xBB &&
          static_cast<unsigned char>(buffer_[at_ + 2]) == 0xBF)
        at_ += 3;
    } else if ((first == 0xFF || first == 0xFE) && end_ - at_ >= 2 &&
               static_cast<unsigned char>(buffer_[at_ + 1]) == (first == 0xFF ? 0xFE : 0xFF)) {
      row.line = 1;
      row.fault = "the file is in UTF-16: save it as UTF-8";
      stopped_ = true;
      return true;
    }
  }
  // Empty lines between rows.
  for (;;) {
    const int c = peek();
    if (c < 0) {
      stopped_ = true;
      return false;
    }
    if (c != '\n' && c != '\r') break;
    get();
    if (c == '\r' && peek() == '\n') get();
    ++line_;
  }
  row.line = line_;
  std::string value;
  std::size_t size = 0;
  bool quoted = false;      // inside a quoted value
  bool was_quoted = false;  // the value began with a quote (and it closed)
  auto end_line = [&](int c) {
    if (c == '\r' && peek() == '\n') get();
    ++line_;
  };
  for (;;) {
    const int c = get();
    if (++size > max_row_bytes) {
      row.values.push_back(std::move(value));
      row.fault =
          "a row longer than " + std::to_string(max_row_bytes >> 20) + " MiB (is a quote missing?)";
      stopped_ = true;
      return true;
    }
    if (quoted) {
      if (c < 0) {
        row.values.push_back(std::move(value));
        row.fault = "a quoted value is never closed";
        stopped_ = true;
        return true;
      }
      if (c == '"') {
        if (peek() == '"') {
          get();
          value += '"';
        } else {
          quoted = false;
          was_quoted = true;
        }
        continue;
      }
      if (c == '\n' || (c == '\r' && peek() != '\n')) ++line_;
      value += static_cast<char>(c);
      continue;
    }
    if (c < 0 || c == '\n' || c == '\r' || c == ',') {
      row.values.push_back(std::move(value));
      value.clear();
      was_quoted = false;
      if (c == ',') continue;
      if (c >= 0) end_line(c);
      return true;
    }
    if (was_quoted) {
      // Text after the closing quote: the rest of the line is not read as values.
      row.values.push_back(std::move(value));
      row.fault = "text after the closing quote of value " + std::to_string(row.values.size());
      int d = c;
      while (d >= 0 && d != '\n' && d != '\r') d = get();
      if (d >= 0) end_line(d);
      return true;
    }
    if (c == '"' && value.empty()) {
      quoted = true;
      continue;
    }
    value += static_cast<char>(c);
  }
}

}  // namespace kv::db
