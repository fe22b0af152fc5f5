// A TrueType font file as the PDF writer needs it: the glyph of a character, the metrics, and
// a subset that holds only the glyphs a document used (glyph numbers kept).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

class TrueTypeFont {
 public:
  // nullopt when the bytes are not a TrueType font with glyf outlines. Without a Unicode cmap
  // (a subset has none) every character is glyph 0.
  static std::optional<TrueTypeFont> parse(std::string bytes);

  // The glyph of a character; 0 (.notdef) when the font has none.
  std::uint16_t glyph(char32_t c) const;
  int units_per_em() const { return units_per_em_; }
  int ascent() const { return ascent_; }    // hhea, font units
  int descent() const { return descent_; }  // negative
  int advance(std::uint16_t glyph) const;
  const std::array<std::int16_t, 4>& bbox() const { return bbox_; }
  int glyph_count() const { return glyph_count_; }
  // Bytes of a glyph's outline; 0 for an empty glyph (a blank, or one a subset left out).
  std::size_t outline_size(std::uint16_t glyph) const { return glyph_data(glyph).size(); }

  // A font file with the same glyph numbers whose outlines are those of `used` (and the glyphs
  // they are composed of); every other glyph is empty.
  std::string subset(const std::vector<bool>& used) const;

 private:
  struct Table {
    std::uint32_t tag = 0, offset = 0, length = 0;
  };
  const Table* table(const char* tag) const;
  std::string_view glyph_data(std::uint16_t glyph) const;
  std::uint32_t loca(std::uint32_t index) const;

  std::string bytes_;
  std::vector<Table> tables_;
  std::vector<std::uint16_t> bmp_;                 // glyph of each BMP character
  std::vector<std::pair<char32_t, std::uint16_t>> astral_;  // sorted, above U+FFFF
  std::vector<std::uint16_t> advances_;
  int units_per_em_ = 1000, ascent_ = 0, descent_ = 0, glyph_count_ = 0;
  bool long_loca_ = false;
  std::array<std::int16_t, 4> bbox_{};
};

}  // namespace kv
