// Pages as PDF, written directly: one printed page a PDF page, in DejaVu Sans Mono (which has
// every CP437 glyph) embedded as a subset, on Letter or A4, landscape for reports wider than 80
// columns. Pages are streamed as they come; only the font and the page list wait for the end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "print/output_file.hpp"
#include "print/page_sink.hpp"

namespace kv {

enum class Paper { letter, a4 };

class TrueTypeFont;

// The font file the PDF embeds: $KV_PDF_FONT, else DejaVu Sans Mono where Debian and other
// systems install it. "" when none is there.
std::string pdf_font_file();

class PdfWriter : public PageSink {
 public:
  PdfWriter(OutputFile& out, Paper paper);
  ~PdfWriter() override;
  void begin(const PageSetup& setup) override;  // throws PrintError without a usable font
  void page(const PrintedPage& page) override;
  void finish() override;  // throws PrintError when the file could not be written

 private:
  void emit(std::string_view bytes);
  int begin_object();
  void stream_object(const std::string& dictionary, const std::string& data, bool compress);

  OutputFile& out_;
  Paper paper_;
  std::shared_ptr<const TrueTypeFont> font_;
  double width_ = 0, height_ = 0, font_size_ = 10, first_baseline_ = 0;
  std::uint64_t written_ = 0;
  std::vector<std::uint64_t> offsets_;  // of objects 1.., 0 until written
  std::vector<int> page_objects_;
  std::vector<char32_t> used_;  // the character of each glyph used, 0 when unused
  std::string content_, compressed_;  // reused from page to page
};

}  // namespace kv
