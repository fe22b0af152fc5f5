// dBASE III memo file (.DBT) layout: 512-byte blocks, block 0 the header, texts ended by 0x1A 0x1A.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kv::dbt {

inline constexpr std::size_t block_size = 512;
inline constexpr std::uint8_t terminator = 0x1A;  // a memo ends with two of them
inline constexpr std::size_t reference_width = 10;
// Header block 0: bytes 0-3 the next free block number (little-endian); the other 508 bytes
// are written as zeros (dBASE III leaves them unused) and ignored on reading.
inline constexpr std::size_t next_free_offset = 0;
// Longest memo we read back; a missing terminator in a huge file stops here.
inline constexpr std::size_t max_memo_length = 1 << 20;

std::array<std::uint8_t, block_size> serialise_header(std::uint32_t next_free_block);
// Needs at least 4 bytes.
std::uint32_t parse_next_free(std::span<const std::uint8_t> header);

// The 10-character reference in a memo field: right-justified digits, blank- or zero-padded.
// nullopt when there is no memo (all blanks, NULs or the number 0). Throws DbError
// (memo_error, bad_memo_reference) on anything else.
std::optional<std::uint32_t> parse_reference(std::string_view field);
// Right-justified, blank-padded, as dBASE III writes it ("         1").
std::string format_reference(std::uint32_t block);

// Text + 0x1A 0x1A, padded with zeros to whole blocks.
std::vector<std::uint8_t> encode_memo(std::string_view text);
// Position of the 0x1A 0x1A that ends a memo in `bytes`, or npos.
std::size_t find_terminator(std::string_view bytes, std::size_t from = 0);

}  // namespace kv::dbt
