// Pages as PDF through cairo: one report page a PDF page, in DejaVu Sans Mono (which has every
// CP437 glyph), on Letter or A4, landscape for reports wider than 80 columns.
#pragma once

#include <memory>
#include <string>

#include "print/output_file.hpp"
#include "print/page_sink.hpp"

namespace kv {

enum class Paper { letter, a4 };

class PdfWriter : public PageSink {
 public:
  PdfWriter(OutputFile& out, Paper paper);
  ~PdfWriter() override;
  void begin(const PageSetup& setup) override;
  void page(const PrintedPage& page) override;
  void finish() override;  // throws PrintError when cairo could not write the file

 private:
  struct Cairo;
  OutputFile& out_;
  Paper paper_;
  std::unique_ptr<Cairo> cairo_;
  std::string write_error_;
};

}  // namespace kv
