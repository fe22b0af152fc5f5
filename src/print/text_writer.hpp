// Pages as a text file: lines ending in a line feed, pages separated by form feeds, in UTF-8
// or in CP437.
#pragma once

#include "print/output_file.hpp"
#include "print/page_sink.hpp"

namespace kv {

class TextWriter : public PageSink {
 public:
  TextWriter(OutputFile& out, bool cp437) : out_(out), cp437_(cp437) {}
  void begin(const PageSetup& setup) override {
    paginated_ = setup.paginated;
    buffer_.reserve(block_bytes + (1 << 16));
  }
  void page(const PrintedPage& page) override;
  void finish() override;

 private:
  void flush_full();  // writes the buffer once it holds a block

  // Written in blocks of this much: few writes (measured: larger blocks gain nothing more).
  static constexpr std::size_t block_bytes = 256 * 1024;
  OutputFile& out_;
  bool cp437_;
  bool first_ = true;
  bool paginated_ = true;
  std::string buffer_;
};

}  // namespace kv
