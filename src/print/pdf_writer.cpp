// PDF output: page size, the monospace font fitted to the page, one content stream a page of
// glyph numbers (Identity-H), the used glyphs embedded as a TrueType subset with a ToUnicode
// map so that the text can be searched and copied.
#include "print/pdf_writer.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/cp437.hpp"
#include "print/printer_codes.hpp"
#include "print/report_job.hpp"
#include "print/truetype_font.hpp"

namespace kv {
namespace {

constexpr double points_per_inch = 72;
// 36 points on each side, which leaves 540 by 720 points for text on a portrait letter page.
constexpr double margin = 0.5 * points_per_inch;
constexpr double letter_w = 8.5 * points_per_inch, letter_h = 11 * points_per_inch;
constexpr double a4_w = 595.28, a4_h = 841.89;
constexpr double line_per_em = 1.0;  // lines set solid, as a printer's 6 lines an inch
// The widest report still printed upright; at 81 columns begin() turns the page to landscape.
constexpr int portrait_columns = 80;
// Measured on the 1,130-page benchmark report: level 1 gives a file 13 % larger than level 6
// (1.19 MB against 1.05 MB) in two thirds of the time.
constexpr int compression_level = 1;

// Trailing zeros go first, then a bare point: 12.0 becomes "12.000", then "12." and "12". The
// point stops the stripping, so 100 keeps its zeros. A tiny negative such as -0.0001 rounds to
// "-0.000" and comes out as "0".
std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

// An unreadable file and an empty one both come back as an empty string; the caller cannot tell
// them apart.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Highest digit first, padded to four: 0x41 gives "0041". Bits above the low 16 are dropped, so
// larger characters must be split beforehand.
void append_hex4(std::string& out, unsigned v) {
  static constexpr char digits[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) out += digits[(v >> shift) & 15];
}

// A glyph number as the two bytes of a literal string, escaped where PDF needs it (a CR would
// be read as a line end).
void append_glyph(std::string& out, std::uint16_t g) {
  // High byte first, the order in which Identity-H reads its two-byte codes. Either byte can
  // collide with a delimiter: glyph 0x0128 is written as 01, a backslash, then 28.
  for (unsigned char c : {static_cast<unsigned char>(g >> 8), static_cast<unsigned char>(g & 0xFF)}) {
    if (c == '(' || c == ')' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += static_cast<char>(c);
    }
  }
}

}  // namespace

std::string pdf_font_file() {
  // The override is returned without a probe, so a wrong path is not silently replaced by an
  // installed font. An empty value counts as unset.
  if (const char* env = std::getenv("KV_PDF_FONT"); env && *env) return env;
  for (const char* path : {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
                           "/usr/share/fonts/TTF/DejaVuSansMono.ttf",
                           "/usr/share/fonts/dejavu/DejaVuSansMono.ttf",
                           "/usr/local/share/fonts/DejaVuSansMono.ttf"}) {
    std::ifstream probe(path);
    if (probe) return path;
  }
  return {};
}

// An OutputFile cannot be copied: the writer works on the caller's, which must outlive it.
PdfWriter::PdfWriter(OutputFile& out, Paper paper) : out_(out), paper_(paper) {}
PdfWriter::~PdfWriter() = default;

// All output has to pass through here: written_ is the file offset from which the cross-reference
// table is built, and bytes written past it would shift every later entry.
void PdfWriter::emit(std::string_view bytes) {
  out_.write(bytes);
  written_ += bytes.size();
}

// The offset is recorded before the header goes out, because the table must point at the object
// number itself. Numbers count from 1, so the new size of offsets_ is the number.
int PdfWriter::begin_object() {
  offsets_.push_back(written_);
  const int n = static_cast<int>(offsets_.size());
  emit(std::to_string(n) + " 0 obj\n");
  return n;
}

// Expects the "N 0 obj" header to be written already, and closes the object itself. /Length counts
// the body as stored, after compression and without the line end before "endstream".
void PdfWriter::stream_object(const std::string& dictionary, const std::string& data, bool compress) {
  std::string extra;
  std::string_view body = data;
  if (compress) {
    // compressBound gives the worst case, so the buffer is large enough even for data that does
    // not shrink. compress2 then replaces size with the length really used.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    compressed_.resize(size);
    if (compress2(reinterpret_cast<Bytef*>(compressed_.data()), &size,
                  reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()),
                  compression_level) != Z_OK)
      throw PrintError{"PDF: the page could not be compressed"};
    body = std::string_view(compressed_.data(), size);
    extra = " /Filter /FlateDecode";
  }
  emit("<< " + dictionary + extra + " /Length " + std::to_string(body.size()) + " >>\nstream\n");
  emit(body);
  emit("\nendstream\nendobj\n");
}

void PdfWriter::begin(const PageSetup& setup) {
  const std::string path = pdf_font_file();
  std::optional<TrueTypeFont> font = path.empty() ? std::nullopt : TrueTypeFont::parse(read_file(path));
  if (!font)
    throw PrintError{path.empty() ? std::string("PDF: the font DejaVu Sans Mono is not installed (fonts-dejavu-core)")
                                  : "PDF: the font " + path + " cannot be used"};
  font_ = std::make_shared<const TrueTypeFont>(std::move(*font));
  // One slot per glyph, holding the character it was printed for; 0 means not used. page() fills
  // it, and finish() derives both the ToUnicode map and the font subset from it.
  used_.assign(static_cast<std::size_t>(font_->glyph_count()), 0);

  width_ = paper_ == Paper::a4 ? a4_w : letter_w;
  height_ = paper_ == Paper::a4 ? a4_h : letter_h;
  if (setup.width > portrait_columns) std::swap(width_, height_);
  // The largest size at which the report's width and a full page fit inside the margins.
  const double advance_per_em = static_cast<double>(font_->advance(font_->glyph(U'0'))) / font_->units_per_em();
  // A width or page length of zero would divide by zero below.
  const int columns = std::max(1, setup.width);
  const int rows = std::max(1, setup.page_length);
  const double by_width = (width_ - 2 * margin) / (columns * advance_per_em);
  const double by_height = (height_ - 2 * margin) / (rows * line_per_em);
  // On portrait letter with 80 columns, 66 lines and an advance of 0.6 em, the width allows 11.25
  // points and the height 10.909, so the height decides. Short, narrow pages stop at 12 points.
  font_size_ = std::min({by_width, by_height, 12.0});
  // PDF measures upwards from the bottom edge; lowering the baseline by the ascent puts the top of
  // the first line at the margin.
  first_baseline_ = height_ - margin - font_size_ * font_->ascent() / font_->units_per_em();

  // Objects 1 to 7 (catalog, page tree, font) are written at the end; pages follow them.
  emit("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
  // With seven slots reserved, begin_object() hands out 8 first. written_ and page_objects_ are
  // not reset here, so a writer serves one document.
  offsets_.assign(7, 0);
}

void PdfWriter::page(const PrintedPage& page) {
  content_.clear();
  const std::string size = number(font_size_);
  content_ += "BT\n/F1 " + size + " Tf\n" + number(font_size_ * line_per_em) + " TL\n" + number(margin) +
              " " + number(first_baseline_) + " Td\n";
  bool first = true;
  std::string plain;
  for (const std::string& line : page.lines) {
    // Td has already placed the first line. An empty line still moves down but shows no string.
    if (!first) content_ += "T*\n";
    first = false;
    if (line.empty()) continue;
    // A letter's printer codes are for a printer: the PDF shows the text alone.
    const std::string* text = &line;
    if (has_printer_codes(line)) {
      plain = without_printer_codes(line);
      text = &plain;
    }
    content_ += '(';
    for (char32_t c : utf8_to_unicode(*text)) {
      const std::uint16_t g = font_->glyph(c);
      // The first character to use a glyph keeps it; another one sharing that glyph is copied from
      // the PDF as the first.
      if (g < used_.size() && used_[g] == 0) used_[g] = c;
      append_glyph(content_, g);
    }
    content_ += ") Tj\n";
  }
  content_ += "ET\n";
  // Must be computed before begin_object() adds a slot: on the first page offsets_ holds 7, the
  // page becomes object 8 and its contents object 9.
  const int contents = static_cast<int>(offsets_.size()) + 2;  // after the page object itself
  const int page_object = begin_object();
  page_objects_.push_back(page_object);
  emit("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + number(width_) + " " + number(height_) +
       "] /Resources << /Font << /F1 3 0 R >> >> /Contents " + std::to_string(contents) +
       " 0 R >>\nendobj\n");
  begin_object();
  stream_object("", content_, true);
}

void PdfWriter::finish() {
  const TrueTypeFont& f = *font_;
  const double scale = 1000.0 / f.units_per_em();
  const std::string name = "/KVAAAA+DejaVuSansMono";
  // Fills a reserved slot with the present offset. Objects may stand in the file in any order,
  // since readers find them through the table.
  auto set_object = [&](int n) {
    offsets_[static_cast<std::size_t>(n - 1)] = written_;
    emit(std::to_string(n) + " 0 obj\n");
  };
  set_object(3);
  emit("<< /Type /Font /Subtype /Type0 /BaseFont " + name +
       " /Encoding /Identity-H /DescendantFonts [4 0 R] /ToUnicode 5 0 R >>\nendobj\n");
  set_object(4);
  emit("<< /Type /Font /Subtype /CIDFontType2 /BaseFont " + name +
       " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
       " /FontDescriptor 6 0 R /DW " +
       // An integer: readers take a real here as no width at all.
       std::to_string(static_cast<int>(f.advance(f.glyph(U'0')) * scale + 0.5)) +
       " /CIDToGIDMap /Identity >>\nendobj\n");

  // ToUnicode: each glyph used back to its character, in blocks of at most 100.
  std::string cmap =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  std::vector<std::uint16_t> glyphs;
  // Starts at 1 because glyph 0 is the font's missing-character glyph, which cannot be traced back
  // to one character.
  for (std::size_t g = 1; g < used_.size(); ++g)
    if (used_[g]) glyphs.push_back(static_cast<std::uint16_t>(g));
  for (std::size_t i = 0; i < glyphs.size(); i += 100) {
    const std::size_t n = std::min<std::size_t>(100, glyphs.size() - i);
    cmap += std::to_string(n) + " beginbfchar\n";
    for (std::size_t k = i; k < i + n; ++k) {
      cmap += '<';
      append_hex4(cmap, glyphs[k]);
      cmap += "> <";
      char32_t c = used_[glyphs[k]];
      // Characters beyond 16 bits become a UTF-16 surrogate pair: U+1F600 leaves 0xF600 after the
      // subtraction, giving D83D and DE00.
      if (c >= 0x10000) {
        c -= 0x10000;
        append_hex4(cmap, static_cast<unsigned>(0xD800 + (c >> 10)));
        append_hex4(cmap, static_cast<unsigned>(0xDC00 + (c & 0x3FF)));
      } else {
        append_hex4(cmap, static_cast<unsigned>(c));
      }
      cmap += ">\n";
    }
    cmap += "endbfchar\n";
  }
  cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  set_object(5);
  stream_object("", cmap, true);

  set_object(6);
  const auto& bb = f.bbox();
  emit("<< /Type /FontDescriptor /FontName " + name + " /Flags 33 /FontBBox [" +
       number(bb[0] * scale) + " " + number(bb[1] * scale) + " " + number(bb[2] * scale) + " " +
       number(bb[3] * scale) + "] /ItalicAngle 0 /Ascent " + number(f.ascent() * scale) +
       " /Descent " + number(f.descent() * scale) + " /CapHeight " + number(f.ascent() * scale) +
       " /StemV 80 /FontFile2 7 0 R >>\nendobj\n");
  std::vector<bool> used(used_.size());
  for (std::size_t g = 0; g < used_.size(); ++g) used[g] = used_[g] != 0;
  // The page streams already carry glyph numbers and /CIDToGIDMap is Identity, so the subset must
  // keep the original numbering.
  const std::string subset = f.subset(used);
  set_object(7);
  // /Length1 is the font's size before compression, unlike the /Length added by stream_object().
  stream_object("/Length1 " + std::to_string(subset.size()), subset, true);

  // The page tree has to wait until now, when the number of each page object is known; /Kids keeps
  // the printing order.
  set_object(2);
  std::string kids;
  for (int p : page_objects_) kids += std::to_string(p) + " 0 R ";
  emit("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(page_objects_.size()) +
       " >>\nendobj\n");
  set_object(1);
  emit("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");

  // Taken before the table is emitted, as startxref must give the offset of the word "xref".
  const std::uint64_t xref = written_;
  std::string table = "xref\n0 " + std::to_string(offsets_.size() + 1) + "\n0000000000 65535 f \n";
  char entry[24];
  for (std::uint64_t at : offsets_) {
    // Each entry must be exactly 20 bytes, including the blank before the line end, because
    // readers compute an entry's place from its object number.
    std::snprintf(entry, sizeof entry, "%010llu 00000 n \n", static_cast<unsigned long long>(at));
    table += entry;
  }
  table += "trailer\n<< /Size " + std::to_string(offsets_.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  // The output is not committed here; a regular target file appears under its final name only
  // after OutputFile::commit().
  emit(table);
}

}  // namespace kv
