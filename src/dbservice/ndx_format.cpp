// Index file header and pages as bytes.
#include "dbservice/ndx_format.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "dbservice/db_error.hpp"

namespace kv::ndx {
namespace {

// Reads the low byte first whatever the host's byte order, so bytes 02 01 give 0x0102, or 258.
// Neither reader checks its offset; the parse functions test the size of the span before calling
// them.
std::uint16_t get_u16(std::span<const std::uint8_t> b, std::size_t o) {
  return static_cast<std::uint16_t>(b[o] | (b[o + 1] << 8));
}
std::uint32_t get_u32(std::span<const std::uint8_t> b, std::size_t o) {
  // Each byte is widened to unsigned before the shift; as a plain int, a top byte of 0x80 or more
  // would be shifted into the sign bit.
  return static_cast<std::uint32_t>(b[o]) | (static_cast<std::uint32_t>(b[o + 1]) << 8) |
         (static_cast<std::uint32_t>(b[o + 2]) << 16) |
         (static_cast<std::uint32_t>(b[o + 3]) << 24);
}
void put_u16(std::span<std::uint8_t> b, std::size_t o, std::uint16_t v) {
  b[o] = static_cast<std::uint8_t>(v);
  b[o + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put_u32(std::span<std::uint8_t> b, std::size_t o, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b[o + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Must not return: the parsers carry on after a call as if the tested condition held, and use the
// value as an offset or a size.
void bad(int detail) { db::fail(db::result::bad_format, detail); }

}  // namespace

// Leaves root and page_count at the defaults of Header. The sizes follow from the key length: 10
// gives entries of (10 + 11) / 4 * 4 = 20 bytes, and 508 / 20 = 25 of them to a page. The
// arguments are not checked here.
Header new_header(KeyType type, int key_length, bool unique, std::string expression) {
  Header h;
  h.type = type;
  h.key_length = key_length;
  h.entry_size = entry_size_for(key_length);
  h.keys_per_page = keys_per_page_for(h.entry_size);
  h.unique = unique;
  h.expression = std::move(expression);
  return h;
}

Header parse_header(std::span<const std::uint8_t> b) {
  if (b.size() < page_size) bad(db::detail::index_truncated);
  Header h;
  h.root = get_u32(b, header_offset::root);
  h.page_count = get_u32(b, header_offset::page_count);
  h.key_length = get_u16(b, header_offset::key_length);
  h.keys_per_page = get_u16(b, header_offset::keys_per_page);
  int type = get_u16(b, header_offset::key_type);
  h.entry_size = get_u16(b, header_offset::entry_size);
  h.unique = b[header_offset::unique] != 0;
  // parse_page computes its offsets from these sizes without testing them again, so they are
  // settled here: once they pass, every entry below keys_per_page lies wholly inside a page. The
  // root and page count are only read, not judged.
  if (h.key_length < 1 || h.key_length > max_key_length) bad(db::detail::index_key_length);
  // Other writers round the entry differently; what matters is that the key fits the entry
  // and that the page holds its stated entries (with the extra child of an interior page).
  if (h.entry_size < h.key_length + 8 || h.entry_size > 4 * (h.key_length + 8) ||
      h.keys_per_page < 2 ||
      page_offset::entries +
              static_cast<std::size_t>(h.keys_per_page) * static_cast<std::size_t>(h.entry_size) >
          page_size)
    bad(db::detail::index_key_length);
  // Tested before the cast, so that KeyType holds one of its two named values.
  if (type != 0 && type != 1) bad(db::detail::index_key_type);
  h.type = static_cast<KeyType>(type);
  if (h.type == KeyType::numeric && h.key_length != numeric_key_length)
    bad(db::detail::index_key_type);
  // Without a NUL the scan stops at the end of the page, giving up to 488 bytes, which the length
  // test below then rejects. Trailing blanks go first and do not count towards that length.
  std::size_t end = header_offset::expression;
  while (end < page_size && b[end] != 0) ++end;
  h.expression.assign(reinterpret_cast<const char*>(b.data()) + header_offset::expression,
                      end - header_offset::expression);
  while (!h.expression.empty() && h.expression.back() == ' ') h.expression.pop_back();
  if (h.expression.empty() || h.expression.size() > max_expression_length)
    bad(db::detail::index_expression);
  return h;
}

std::array<std::uint8_t, page_size> serialise_header(const Header& h) {
  // Starting from zeros also ends the expression: its last possible byte is at 24 + 220 - 1 = 243,
  // so a NUL always follows it.
  std::array<std::uint8_t, page_size> b{};
  put_u32(b, header_offset::root, h.root);
  put_u32(b, header_offset::page_count, h.page_count);
  put_u16(b, header_offset::key_length, static_cast<std::uint16_t>(h.key_length));
  put_u16(b, header_offset::keys_per_page, static_cast<std::uint16_t>(h.keys_per_page));
  put_u16(b, header_offset::key_type, static_cast<std::uint16_t>(h.type));
  put_u16(b, header_offset::entry_size, static_cast<std::uint16_t>(h.entry_size));
  b[header_offset::unique] = h.unique ? 1 : 0;
  std::size_t n = std::min(h.expression.size(), max_expression_length);
  std::memcpy(b.data() + header_offset::expression, h.expression.data(), n);
  return b;
}

Page parse_page(std::span<const std::uint8_t> b, const Header& h) {
  if (b.size() < page_size) bad(db::detail::index_truncated);
  std::uint32_t count = get_u32(b, page_offset::count);
  // Keeps the offsets of the counted entries within the page, and count + 1 below from wrapping
  // round.
  if (count > static_cast<std::uint32_t>(h.keys_per_page)) bad(db::detail::index_bad_page);
  Page p;
  auto entry_at = [&](std::uint32_t i) {
    std::size_t o = page_offset::entries + i * static_cast<std::size_t>(h.entry_size);
    Entry e;
    // The child is read before the size test because it may be all that fits. With 20-byte entries
    // and 25 to a page, the extra entry starts at 4 + 25 * 20 = 504: its child ends at 508, but
    // its key would start at 512. Such an entry comes back with record 0 and an empty key.
    e.child = get_u32(b, o + page_offset::child);
    // A full interior page's extra child entry may stop short of its record and key.
    if (o + page_offset::key + static_cast<std::size_t>(h.key_length) > page_size) return e;
    e.record = get_u32(b, o + page_offset::record);
    e.key.assign(reinterpret_cast<const char*>(b.data()) + o + page_offset::key,
                 static_cast<std::size_t>(h.key_length));
    return e;
  };
  // The first entry's child tells an interior page (its extra child entry lies after the
  // count, even when the count is 0).
  Entry first = entry_at(0);
  p.leaf = first.child == 0;
  std::uint32_t n = p.leaf ? count : count + 1;
  // Only the extra child can pass the end, when the counted entries fill the page: four of 127
  // bytes end at 512.
  if (!p.leaf &&
      page_offset::entries + count * static_cast<std::size_t>(h.entry_size) + 4 > page_size)
    bad(db::detail::index_bad_page);
  p.entries.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    Entry e = i == 0 ? first : entry_at(i);
    // A page must be all leaf or all interior, so a zero extra child is rejected too.
    if ((e.child == 0) != p.leaf) bad(db::detail::index_bad_page);
    p.entries.push_back(std::move(e));
  }
  return p;
}

std::array<std::uint8_t, page_size> serialise_page(const Page& p, const Header& h) {
  std::array<std::uint8_t, page_size> b{};
  std::size_t n = p.entries.size();
  // The test for an empty page keeps n - 1 from wrapping round.
  put_u32(b, page_offset::count, static_cast<std::uint32_t>(p.leaf || n == 0 ? n : n - 1));
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t o = page_offset::entries + i * static_cast<std::size_t>(h.entry_size);
    const Entry& e = p.entries[i];
    if (o + page_offset::record > page_size) break;  // no room left for an entry
    put_u32(b, o + page_offset::child, p.leaf ? 0 : e.child);
    if (o + page_offset::key + static_cast<std::size_t>(h.key_length) > page_size) continue;
    put_u32(b, o + page_offset::record, p.leaf ? e.record : 0);
    // A shorter key leaves zero bytes behind it, not blanks; character_key does the padding.
    std::size_t k = std::min(e.key.size(), static_cast<std::size_t>(h.key_length));
    std::memcpy(b.data() + o + page_offset::key, e.key.data(), k);
  }
  return b;
}

std::string character_key(std::string_view text, int key_length) {
  std::string k(text.substr(0, static_cast<std::size_t>(key_length)));
  k.resize(static_cast<std::size_t>(key_length), ' ');
  return k;
}

std::string numeric_key(double value) {
  // Negative zero also equals 0 and is replaced, so two keys that compare equal do not differ in
  // their sign bit.
  if (value == 0) value = 0;  // one zero
  auto bits = std::bit_cast<std::uint64_t>(value);
  std::string k(8, '\0');
  for (int i = 0; i < 8; ++i) k[static_cast<std::size_t>(i)] = static_cast<char>(bits >> (8 * i));
  return k;
}

double numeric_value(std::string_view key) {
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < 8 && i < key.size(); ++i)
    bits |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(key[i])) << (8 * i);
  return std::bit_cast<double>(bits);
}

int compare_keys(KeyType type, std::string_view a, std::string_view b) {
  if (type == KeyType::numeric) {
    double x = numeric_value(a), y = numeric_value(b);
    bool nx = std::isnan(x), ny = std::isnan(y);
    // Every < and > with a NaN is false, so without this a NaN would seem equal to all numbers and
    // the order would break.
    if (nx || ny) return nx == ny ? 0 : (nx ? 1 : -1);
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  std::size_t n = std::min(a.size(), b.size());
  // memcmp compares unsigned bytes, so those from 0x80 up sort after ASCII. It is skipped for an
  // empty key, whose data pointer may be null.
  int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
  if (c != 0) return c < 0 ? -1 : 1;
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

std::string key_text(KeyType type, std::string_view key) {
  if (type == KeyType::character) return std::string(key);
  char buf[64];
  // Gives the shortest digits that read back as the same double, 12.5 for 12.50; these need at
  // most 24 characters.
  auto r = std::to_chars(buf, buf + sizeof buf, numeric_value(key));
  return std::string(buf, r.ptr);
}

const char* failure_text(int detail) {
  switch (detail) {
    case db::detail::index_truncated:
      return "the file is shorter than its pages";
    case db::detail::index_key_length:
      return "the key length is impossible";
    case db::detail::index_bad_page:
      return "a page number is out of range or a page is overfull";
    case db::detail::index_loop:
      return "its pages point in a loop";
    case db::detail::index_key_type:
      return "its key type does not match its key";
    case db::detail::index_expression:
      return "its key expression is not one for this database";
    case db::detail::index_read_only:
      return "it cannot be written";
    default:
      return "it is not a dBASE III index file";
  }
}

}  // namespace kv::ndx
