// dBASE III index file (.NDX) layout: the header page and the B-tree pages parsed and
// serialised as bytes, and the order of keys.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kv::ndx {

inline constexpr std::size_t page_size = 512;
inline constexpr int max_key_length = 100;
inline constexpr std::size_t max_expression_length = 220;
inline constexpr int numeric_key_length = 8;  // an IEEE double, little-endian

// Offsets in page 0. Bytes 8-11 and 20-22 are reserved (zeros written); the bytes after the
// expression's NUL are junk in files of other programs and are ignored.
namespace header_offset {
inline constexpr std::size_t root = 0;            // 32-bit page number of the root
inline constexpr std::size_t page_count = 4;      // 32-bit: pages in use, page 0 counted
inline constexpr std::size_t key_length = 12;     // 16-bit
inline constexpr std::size_t keys_per_page = 14;  // 16-bit: (512 - 4) / entry size
inline constexpr std::size_t key_type = 16;       // 16-bit: 0 character, 1 numeric or date
inline constexpr std::size_t entry_size = 18;     // 16-bit: 8 + key length, rounded up to 4
inline constexpr std::size_t unique = 23;         // 1 = one entry per key value
inline constexpr std::size_t expression = 24;     // NUL-terminated
}  // namespace header_offset

// A B-tree page: a 32-bit entry count, then entries of entry-size bytes: 32-bit child page,
// 32-bit record number, the key. A leaf's entries have child 0; an interior page holds count
// keyed entries (record 0) and one more entry for its last child.
namespace page_offset {
inline constexpr std::size_t count = 0;
inline constexpr std::size_t entries = 4;
inline constexpr std::size_t child = 0;   // within an entry
inline constexpr std::size_t record = 4;  // within an entry
inline constexpr std::size_t key = 8;     // within an entry
}  // namespace page_offset

enum class KeyType : std::uint16_t { character = 0, numeric = 1 };

struct Header {
  std::uint32_t root = 1;
  std::uint32_t page_count = 2;
  int key_length = 0;
  int keys_per_page = 0;
  KeyType type = KeyType::character;
  int entry_size = 0;
  bool unique = false;
  std::string expression;
};

constexpr int entry_size_for(int key_length) { return (key_length + 8 + 3) / 4 * 4; }
constexpr int keys_per_page_for(int entry_size) {
  return static_cast<int>((page_size - page_offset::entries) /
                          static_cast<std::size_t>(entry_size));
}

// The header of a new, empty index (root page 1, two pages).
Header new_header(KeyType type, int key_length, bool unique, std::string expression);
// Throws DbError(bad_format, index_key_length / index_key_type / index_expression).
Header parse_header(std::span<const std::uint8_t> page0);
std::array<std::uint8_t, page_size> serialise_header(const Header& h);

struct Entry {
  std::uint32_t child = 0;
  std::uint32_t record = 0;
  std::string key;  // key_length bytes
};
// Leaf: entries in order. Interior: one entry per child, the last one's key is the
// subtree's largest key too (written so, though the count leaves it out).
struct Page {
  bool leaf = true;
  std::vector<Entry> entries;
};
// Throws DbError(bad_format, index_bad_page) when the count is over the page's capacity.
Page parse_page(std::span<const std::uint8_t> bytes, const Header& h);
std::array<std::uint8_t, page_size> serialise_page(const Page& p, const Header& h);
// Most entries in a leaf / most children of an interior page (all of whose entries fit whole).
inline int leaf_capacity(const Header& h) { return h.keys_per_page; }
inline int interior_capacity(const Header& h) { return h.keys_per_page; }

// Keys as stored: character keys as their bytes blank-padded to the key length (longer cut),
// numeric and date keys as doubles (dates as Julian day numbers).
std::string character_key(std::string_view text, int key_length);
std::string numeric_key(double value);
double numeric_value(std::string_view key);

// <0, 0, >0 as a sorts before, with, after b. Character keys compare byte by byte, a shorter
// key (a seek prefix) before any key it begins; numeric keys as numbers (NaN last).
int compare_keys(KeyType type, std::string_view a, std::string_view b);
// A key shown as text: character keys as they are, numbers without trailing zeros.
std::string key_text(KeyType type, std::string_view key);

// What a failure detail means for an index file, for messages.
const char* failure_text(int detail);

}  // namespace kv::ndx
