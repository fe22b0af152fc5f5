// PDF output with cairo: page size, the monospace font fitted to the report, one page a page.
#include "print/pdf_writer.hpp"

#include "print/printer_codes.hpp"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>

#include "print/report_job.hpp"

namespace kv {
namespace {

constexpr double points_per_inch = 72;
constexpr double margin = 0.5 * points_per_inch;
constexpr double letter_w = 8.5 * points_per_inch, letter_h = 11 * points_per_inch;
constexpr double a4_w = 595.28, a4_h = 841.89;
constexpr double advance_per_em = 0.6021;  // DejaVu Sans Mono's glyph advance
constexpr double line_per_em = 1.0;        // lines set solid, as a printer's 6 lines an inch
constexpr int portrait_columns = 80;
constexpr const char* font_family = "DejaVu Sans Mono";

}  // namespace

struct PdfWriter::Cairo {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  double font_size = 10, line_height = 12, ascent = 8;
  ~Cairo() {
    if (cr) cairo_destroy(cr);
    if (surface) cairo_surface_destroy(surface);
  }
};

PdfWriter::PdfWriter(OutputFile& out, Paper paper) : out_(out), paper_(paper) {}
PdfWriter::~PdfWriter() = default;

void PdfWriter::begin(const PageSetup& setup) {
  double w = paper_ == Paper::a4 ? a4_w : letter_w;
  double h = paper_ == Paper::a4 ? a4_h : letter_h;
  if (setup.width > portrait_columns) std::swap(w, h);
  cairo_ = std::make_unique<Cairo>();
  auto write = [](void* closure, const unsigned char* data, unsigned int length) -> cairo_status_t {
    auto* self = static_cast<PdfWriter*>(closure);
    if (!self->write_error_.empty()) return CAIRO_STATUS_WRITE_ERROR;
    try {
      self->out_.write(std::string_view(reinterpret_cast<const char*>(data), length));
    } catch (const PrintError& e) {
      self->write_error_ = e.message;  // nothing may leave through cairo's C frames
      return CAIRO_STATUS_WRITE_ERROR;
    }
    return CAIRO_STATUS_SUCCESS;
  };
  cairo_->surface = cairo_pdf_surface_create_for_stream(write, this, w, h);
  cairo_->cr = cairo_create(cairo_->surface);
  cairo_t* cr = cairo_->cr;
  cairo_select_font_face(cr, font_family, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  // The largest size at which the report's width and a full page fit inside the margins.
  const int columns = std::max(1, setup.width);
  const int rows = std::max(1, setup.page_length);
  const double by_width = (w - 2 * margin) / (columns * advance_per_em);
  const double by_height = (h - 2 * margin) / (rows * line_per_em);
  cairo_->font_size = std::min({by_width, by_height, 12.0});
  cairo_set_font_size(cr, cairo_->font_size);
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  cairo_->ascent = fe.ascent;
  cairo_->line_height = cairo_->font_size * line_per_em;
  cairo_set_source_rgb(cr, 0, 0, 0);
}

void PdfWriter::page(const PrintedPage& page) {
  cairo_t* cr = cairo_->cr;
  double y = margin + cairo_->ascent;
  for (const std::string& line : page.lines) {
    if (!line.empty()) {
      cairo_move_to(cr, margin, y);
      // A letter's printer codes are for a printer: the PDF shows the text alone.
      cairo_show_text(cr, has_printer_codes(line) ? without_printer_codes(line).c_str() : line.c_str());
    }
    y += cairo_->line_height;
  }
  cairo_show_page(cr);
}

void PdfWriter::finish() {
  cairo_surface_finish(cairo_->surface);
  const cairo_status_t status = cairo_surface_status(cairo_->surface);
  if (!write_error_.empty()) throw PrintError{write_error_};
  if (status != CAIRO_STATUS_SUCCESS) throw PrintError{std::string("PDF: ") + cairo_status_to_string(status)};
}

}  // namespace kv
