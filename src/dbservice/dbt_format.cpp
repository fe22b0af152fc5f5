// dBASE III memo file layout: header block, memo references, memo blocks.
#include "dbservice/dbt_format.hpp"

#include "dbservice/db_error.hpp"

namespace kv::dbt {

// Converts memo texts and block numbers to and from their stored bytes; it holds no state and
// leaves the file I/O to MemoFile. On writing, encode_memo yields whole blocks and
// format_reference the text for the record's memo field. On reading, parse_reference gives the
// block number and find_terminator the end of the text.
std::array<std::uint8_t, block_size> serialise_header(std::uint32_t next_free) {
  std::array<std::uint8_t, block_size> h{};
  for (int i = 0; i < 4; ++i)
    h[next_free_offset + i] = static_cast<std::uint8_t>(next_free >> (8 * i));
  return h;
}

std::uint32_t parse_next_free(std::span<const std::uint8_t> h) {
  if (h.size() < 4) db::fail(db::result::bad_format, db::detail::not_memo_file);
  return static_cast<std::uint32_t>(h[0]) | (static_cast<std::uint32_t>(h[1]) << 8) |
         (static_cast<std::uint32_t>(h[2]) << 16) | (static_cast<std::uint32_t>(h[3]) << 24);
}

std::optional<std::uint32_t> parse_reference(std::string_view field) {
  std::size_t b = 0, e = field.size();
  auto blank = [](char c) { return c == ' ' || c == '\0'; };
  while (b < e && blank(field[b])) ++b;
  while (e > b && blank(field[e - 1])) --e;
  if (b == e) return std::nullopt;
  std::uint64_t value = 0;
  for (std::size_t i = b; i < e; ++i) {
    char c = field[i];
    // Checked before multiplying, so a long digit string cannot wrap the 64-bit value. 4294967296
    // still passes here, since its first nine digits give 429496729, and is refused after the
    // loop.
    if (c < '0' || c > '9' || value > 0xFFFFFFFFull / 10)
      db::fail(db::result::memo_error, db::detail::bad_memo_reference);
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > 0xFFFFFFFFull) db::fail(db::result::memo_error, db::detail::bad_memo_reference);
  if (value == 0) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

std::string format_reference(std::uint32_t block) {
  std::string digits = std::to_string(block);
  // A 32-bit number has at most 10 digits, so the subtraction cannot go below zero.
  return std::string(reference_width - digits.size(), ' ') + digits;
}

std::vector<std::uint8_t> encode_memo(std::string_view text) {
  std::size_t used = text.size() + 2;
  // Rounds up: 510 characters plus the pair fill one block, 511 take two.
  std::size_t blocks = (used + block_size - 1) / block_size;
  std::vector<std::uint8_t> out(blocks * block_size, 0);
  std::copy(text.begin(), text.end(), out.begin());
  out[text.size()] = terminator;
  out[text.size() + 1] = terminator;
  return out;
}

std::size_t find_terminator(std::string_view bytes, std::size_t from) {
  static constexpr char pair[] = {static_cast<char>(terminator), static_cast<char>(terminator)};
  return bytes.find(std::string_view(pair, 2), from);
}

}  // namespace kv::dbt
