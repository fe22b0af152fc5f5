// TrueType tables read by named offsets (big-endian), and a subset written with the tables a
// PDF reader uses.
#include "print/truetype_font.hpp"

#include <algorithm>
#include <cstring>

namespace kv {
namespace {

// Reads a TrueType font from memory and writes a smaller one holding chosen glyphs. parse() checks
// the table directory and fills the metrics and the character maps, which glyph() and advance()
// then answer from. Outlines stay in bytes_ and are found through loca() and glyph_data() on each
// request. subset() gathers the wanted glyphs with their components, rebuilds glyf and loca,
// copies other tables from bytes_, and puts a new directory and checksums around them. The private
// accessors rely on parse() having refused fonts without loca or glyf.
std::uint32_t tag_of(const char* t) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(t[0])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(t[1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(t[2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(t[3]));
}

// Reads past the end give 0: a damaged font gives empty glyphs, never a read outside the file.
struct Bytes {
  std::string_view s;
  std::uint32_t u8(std::size_t at) const { return at < s.size() ? static_cast<unsigned char>(s[at]) : 0; }
  std::uint32_t u16(std::size_t at) const { return (u8(at) << 8) | u8(at + 1); }
  std::int32_t s16(std::size_t at) const { return static_cast<std::int16_t>(u16(at)); }
  std::uint32_t u32(std::size_t at) const { return (u16(at) << 16) | u16(at + 2); }
};

void put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>((v >> 8) & 0xFF);
  out += static_cast<char>(v & 0xFF);
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, v >> 16);
  put16(out, v & 0xFFFF);
}
// A write that would not fit is dropped and the string never grows, so a head table cut short
// stays as it is.
void set16(std::string& s, std::size_t at, std::uint32_t v) {
  if (at + 2 > s.size()) return;
  s[at] = static_cast<char>((v >> 8) & 0xFF);
  s[at + 1] = static_cast<char>(v & 0xFF);
}
void set32(std::string& s, std::size_t at, std::uint32_t v) {
  set16(s, at, v >> 16);
  set16(s, at + 2, v & 0xFFFF);
}

// Sums big-endian 32-bit words, wrapping on overflow. A last partial word counts as if padded with
// zeros, because Bytes reads 0 past the end: 5 bytes make two words.
std::uint32_t checksum(std::string_view data) {
  std::uint32_t sum = 0;
  Bytes b{data};
  for (std::size_t i = 0; i < data.size(); i += 4) sum += b.u32(i);
  return sum;
}

}  // namespace

const TrueTypeFont::Table* TrueTypeFont::table(const char* tag) const {
  const std::uint32_t t = tag_of(tag);
  for (const Table& e : tables_)
    if (e.tag == t) return &e;
  return nullptr;
}

std::optional<TrueTypeFont> TrueTypeFont::parse(std::string bytes) {
  TrueTypeFont f;
  f.bytes_ = std::move(bytes);
  Bytes b{f.bytes_};
  const std::uint32_t version = b.u32(0);
  if (version != 0x00010000 && version != tag_of("true")) return std::nullopt;
  const std::uint32_t count = b.u16(4);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t at = 12 + 16 * i;
    Table t{b.u32(at), b.u32(at + 8), b.u32(at + 12)};
    // The offset is tested first so that the subtraction cannot wrap below zero.
    if (t.offset > f.bytes_.size() || t.length > f.bytes_.size() - t.offset) return std::nullopt;
    f.tables_.push_back(t);
  }
  // Looked up only after the loop, since push_back may move the entries these pointers refer to.
  const Table* head = f.table("head");
  const Table* hhea = f.table("hhea");
  const Table* maxp = f.table("maxp");
  const Table* hmtx = f.table("hmtx");
  const Table* cmap = f.table("cmap");
  if (!head || !hhea || !maxp || !hmtx || !f.table("loca") || !f.table("glyf")) return std::nullopt;
  f.units_per_em_ = static_cast<int>(std::max<std::uint32_t>(16, b.u16(head->offset + 18)));
  for (int i = 0; i < 4; ++i) f.bbox_[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(b.s16(head->offset + 36 + 2 * static_cast<std::size_t>(i)));
  f.long_loca_ = b.s16(head->offset + 50) == 1;
  f.ascent_ = b.s16(hhea->offset + 4);
  f.descent_ = b.s16(hhea->offset + 6);
  f.glyph_count_ = static_cast<int>(b.u16(maxp->offset + 4));
  // At least 1, so that metrics - 1 below cannot wrap.
  const std::uint32_t metrics = std::max<std::uint32_t>(1, b.u16(hhea->offset + 34));
  f.advances_.resize(static_cast<std::size_t>(f.glyph_count_));
  // Glyphs past the last full metrics entry share its advance: with 3 entries, glyph 7 reads entry
  // 2, at byte 8.
  for (std::uint32_t g = 0; g < f.advances_.size(); ++g)
    f.advances_[g] = static_cast<std::uint16_t>(b.u16(hmtx->offset + 4 * std::min(g, metrics - 1)));

  // The Unicode cmap: format 12 (all planes) where there is one, else format 4 (the BMP).
  f.bmp_.assign(0x10000, 0);
  // bmp_ is already full of zeros here, so glyph() still works and answers 0.
  if (!cmap) return f;
  std::size_t best4 = 0, best12 = 0;
  for (std::uint32_t i = 0, n = b.u16(cmap->offset + 2); i < n; ++i) {
    const std::size_t rec = cmap->offset + 4 + 8 * i;
    const std::uint32_t platform = b.u16(rec), encoding = b.u16(rec + 2);
    const std::size_t sub = cmap->offset + b.u32(rec + 4);
    const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
    if (!unicode) continue;
    if (b.u16(sub) == 4 && !best4) best4 = sub;
    if (b.u16(sub) == 12 && !best12) best12 = sub;
  }
  if (best12) {
    for (std::uint32_t i = 0, groups = b.u32(best12 + 12); i < groups && i < 0x10000; ++i) {
      const std::size_t g = best12 + 16 + 12 * i;
      // Capping the end at the last Unicode code point also keeps ++c from wrapping, so the loop
      // below ends.
      const std::uint32_t first = b.u32(g), last = std::min<std::uint32_t>(b.u32(g + 4), 0x10FFFF);
      if (last < first || last - first > 0x20000) continue;  // no sane font has a range this wide
      for (std::uint32_t c = first, gid = b.u32(g + 8); c <= last; ++c, ++gid) {
        // Glyph numbers the font does not have are skipped, leaving the character at glyph 0.
        if (gid >= static_cast<std::uint32_t>(f.glyph_count_)) continue;
        if (c < 0x10000) f.bmp_[c] = static_cast<std::uint16_t>(gid);
        else f.astral_.emplace_back(c, static_cast<std::uint16_t>(gid));
      }
    }
  } else if (best4) {
    // The table stores twice the segment count.
    const std::uint32_t segs = b.u16(best4 + 6) / 2;
    // Four parallel arrays of 16-bit values, with one padding word after the ends. For 3 segments
    // they begin at bytes 14, 22, 28 and 34 of the subtable.
    const std::size_t ends = best4 + 14, starts = ends + 2 * segs + 2, deltas = starts + 2 * segs,
                      ranges = deltas + 2 * segs;
    for (std::uint32_t s = 0; s < segs; ++s) {
      const std::uint32_t end = b.u16(ends + 2 * s), start = b.u16(starts + 2 * s);
      const std::uint32_t delta = b.u16(deltas + 2 * s), range = b.u16(ranges + 2 * s);
      for (std::uint32_t c = start; c <= end && c < 0xFFFF; ++c) {
        std::uint32_t gid;
        if (range == 0) {
          // The delta works modulo 65536: character 0x41 with delta 0xFFE3 gives 0x10024, cut to
          // glyph 0x24.
          gid = (c + delta) & 0xFFFF;
        } else {
          // The range value is a byte distance from its own place in the array. For segment 1,
          // range 4 and the third character, the read is at ranges + 2 + 4 + 4.
          gid = b.u16(ranges + 2 * s + range + 2 * (c - start));
          // 0 means no glyph and must stay 0, so the delta is not added to it.
          if (gid) gid = (gid + delta) & 0xFFFF;
        }
        if (gid < static_cast<std::uint32_t>(f.glyph_count_)) f.bmp_[c] = static_cast<std::uint16_t>(gid);
      }
    }
  }
  // glyph() searches this list by halving, which needs it sorted.
  std::sort(f.astral_.begin(), f.astral_.end());
  return f;
}

std::uint16_t TrueTypeFont::glyph(char32_t c) const {
  if (c < 0x10000) return bmp_[c];
  // Paired with glyph 0, the lowest possible, the search lands on the first entry for c.
  auto it = std::lower_bound(astral_.begin(), astral_.end(), std::pair<char32_t, std::uint16_t>{c, 0});
  return it != astral_.end() && it->first == c ? it->second : 0;
}

int TrueTypeFont::advance(std::uint16_t glyph) const {
  return glyph < advances_.size() ? advances_[glyph] : (advances_.empty() ? 0 : advances_.back());
}

std::uint32_t TrueTypeFont::loca(std::uint32_t index) const {
  Bytes b{bytes_};
  const Table* t = table("loca");
  // The short form stores half the byte offset: 50 means byte 100. An index equal to the glyph
  // count is valid, as the end of the last glyph.
  return long_loca_ ? b.u32(t->offset + 4 * index) : 2 * b.u16(t->offset + 2 * index);
}

std::string_view TrueTypeFont::glyph_data(std::uint16_t glyph) const {
  if (glyph >= glyph_count_) return {};
  const Table* glyf = table("glyf");
  const std::uint32_t from = loca(glyph), to = loca(glyph + 1u);
  // Equal offsets mark an empty glyph; reversed or overlong ones are treated the same way.
  if (to <= from || to > glyf->length) return {};
  return std::string_view(bytes_).substr(glyf->offset + from, to - from);
}

std::string TrueTypeFont::subset(const std::vector<bool>& used_in) const {
  std::vector<bool> keep(static_cast<std::size_t>(glyph_count_), false);
  std::vector<std::uint16_t> todo;
  // Marks a glyph before queueing it, so each is queued once and components that refer to each
  // other cannot loop forever.
  auto want = [&](std::uint32_t g) {
    if (g < keep.size() && !keep[g]) {
      keep[g] = true;
      todo.push_back(static_cast<std::uint16_t>(g));
    }
  };
  want(0);  // .notdef
  for (std::size_t g = 0; g < used_in.size(); ++g)
    if (used_in[g]) want(static_cast<std::uint32_t>(g));
  // The components of composite glyphs.
  while (!todo.empty()) {
    const std::string_view data = glyph_data(todo.back());
    todo.pop_back();
    Bytes b{data};
    // A negative contour count marks a composite glyph; its component records follow the 10-byte
    // header.
    if (data.size() < 10 || b.s16(0) >= 0) continue;
    std::size_t at = 10;
    for (int guard = 0; guard < 64 && at + 4 <= data.size(); ++guard) {
      const std::uint32_t flags = b.u16(at);
      want(b.u16(at + 2));
      // Flags and glyph number take 4 bytes, the two arguments 4 or 2, and an optional scale 2, 4
      // or 8. Flags 0x0029 give a 10-byte record with another after it.
      at += 4 + ((flags & 0x0001) ? 4 : 2);
      if (flags & 0x0008) at += 2;
      else if (flags & 0x0040) at += 4;
      else if (flags & 0x0080) at += 8;
      if (!(flags & 0x0020)) break;  // no more components
    }
  }

  std::string glyf, loca_table;
  for (std::size_t g = 0; g < keep.size(); ++g) {
    // Written for dropped glyphs too: their start equals the next start, which makes them empty
    // and keeps the numbering.
    put32(loca_table, static_cast<std::uint32_t>(glyf.size()));
    if (!keep[g]) continue;
    glyf += glyph_data(static_cast<std::uint16_t>(g));
    while (glyf.size() % 4) glyf += '\0';
  }
  put32(loca_table, static_cast<std::uint32_t>(glyf.size()));

  struct Out {
    const char* tag;
    std::string data;
  };
  // Tables are added in ascending tag order, capitals first, as the font directory requires.
  std::vector<Out> out;
  auto copy = [&](const char* tag) {
    if (const Table* t = table(tag)) out.push_back({tag, bytes_.substr(t->offset, t->length)});
  };
  copy("OS/2");
  copy("cvt ");
  copy("fpgm");
  out.push_back({"glyf", std::move(glyf)});
  copy("head");
  copy("hhea");
  copy("hmtx");
  out.push_back({"loca", std::move(loca_table)});
  copy("maxp");
  // post format 3: the metrics without the glyph names.
  if (const Table* t = table("post"); t && t->length >= 32) {
    std::string post = bytes_.substr(t->offset, 32);
    set32(post, 0, 0x00030000);
    out.push_back({"post", post});
  }
  copy("prep");
  // Must run before the directory is written, because head's checksum is taken with this field at
  // zero. The rebuilt loca has 32-bit entries whatever the source font used.
  for (Out& o : out) {
    if (std::strcmp(o.tag, "head") == 0) {
      set32(o.data, 8, 0);   // checkSumAdjustment, set below
      set16(o.data, 50, 1);  // long loca offsets
    }
  }

  std::string font;
  const std::uint32_t n = static_cast<std::uint32_t>(out.size());
  std::uint32_t power = 1, log2 = 0;
  while (power * 2 <= n) power *= 2, ++log2;
  put32(font, 0x00010000);
  put16(font, n);
  put16(font, power * 16);
  put16(font, log2);
  // For 11 tables, power is 8 and log2 is 3, so the three search values are 128, 3 and 48.
  put16(font, n * 16 - power * 16);
  std::uint32_t offset = 12 + 16 * n;
  std::size_t head_at = 0;
  for (const Out& o : out) {
    put32(font, tag_of(o.tag));
    put32(font, checksum(o.data));
    put32(font, offset);
    put32(font, static_cast<std::uint32_t>(o.data.size()));
    if (std::strcmp(o.tag, "head") == 0) head_at = offset;
    // The directory holds the true length while offsets advance by the padded one: 13 bytes take
    // 16. The loop below must pad alike.
    offset += static_cast<std::uint32_t>((o.data.size() + 3) / 4 * 4);
  }
  for (const Out& o : out) {
    font += o.data;
    while (font.size() % 4) font += '\0';
  }
  // Summed while the field is still zero, so that the finished file's words total 0xB1B0AFBA.
  set32(font, head_at + 8, 0xB1B0AFBA - checksum(font));
  return font;
}

}  // namespace kv
