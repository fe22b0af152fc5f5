// Text output of printed pages.
#include "print/text_writer.hpp"

#include "print/code_page.hpp"
#include "print/printer_codes.hpp"

namespace kv {

void TextWriter::page(const PrintedPage& page) {
  if (!first_ && paginated_) buffer_ += '\f';
  first_ = false;
  const std::size_t start = buffer_.size();
  if (!cp437_) {
    // UTF-8 as it stands, unless the page holds a printer code: one look over the whole page.
    for (const std::string& line : page.lines) {
      buffer_ += line;
      buffer_ += '\n';
    }
    if (!has_printer_codes(std::string_view(buffer_).substr(start))) return flush_full();
    buffer_.resize(start);
  }
  for (const std::string& line : page.lines) {
    if (has_printer_codes(line)) {
      buffer_ += cp437_ ? printer_codes_as_bytes(line, utf8_to_cp437_lossy) : printer_codes_as_bytes(line);
    } else if (cp437_) {
      buffer_ += utf8_to_cp437_lossy(line);
    } else {
      buffer_ += line;
    }
    buffer_ += '\n';
  }
  flush_full();
}

void TextWriter::flush_full() {
  if (buffer_.size() >= block_bytes) {
    out_.write(buffer_);
    buffer_.clear();
  }
}

void TextWriter::finish() {
  out_.write(buffer_);
  buffer_.clear();
}

}  // namespace kv
