// dBASE III data file (.DBF) layout: header and field descriptors parsed and serialised as bytes.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime.hpp"

namespace kv::dbf {

inline constexpr std::uint8_t version_plain = 0x03;  // no memo fields
inline constexpr std::uint8_t version_memo = 0x83;   // at least one memo field (.DBT beside it)
inline constexpr std::size_t header_size = 32;
inline constexpr std::size_t descriptor_size = 32;
inline constexpr std::uint8_t header_terminator = 0x0D;
inline constexpr std::uint8_t end_of_file = 0x1A;
inline constexpr char record_live = ' ';
inline constexpr char record_deleted = '*';
inline constexpr int max_fields = 128;
inline constexpr int max_record_chars = 4000;  // sum of field lengths, deletion byte not counted
inline constexpr int max_name_length = 10;

// Offsets in the 32-byte file header. Bytes 12-31 are reserved: we write zeros (dBASE III
// leaves them zero; dBASE IV put flags and a language byte there) and ignore them on reading.
namespace header_offset {
inline constexpr std::size_t version = 0;
inline constexpr std::size_t year = 1;  // year - 1900
inline constexpr std::size_t month = 2;
inline constexpr std::size_t day = 3;
inline constexpr std::size_t record_count = 4;    // 32-bit little-endian
inline constexpr std::size_t header_length = 8;   // 16-bit: 32 + 32 * fields + 1
inline constexpr std::size_t record_length = 10;  // 16-bit: 1 + sum of field lengths
}  // namespace header_offset

// Offsets in a 32-byte field descriptor. Bytes 12-15 (data address), 18-31 (multi-user,
// work area, SET FIELDS) are reserved: zeros written, anything accepted.
namespace field_offset {
inline constexpr std::size_t name = 0;  // 11 bytes, NUL-padded
inline constexpr std::size_t type = 11;
inline constexpr std::size_t length = 16;
inline constexpr std::size_t decimals = 17;
}  // namespace field_offset

struct Field {
  std::string name;  // upper case, 1 to 10 characters
  char type = 'C';   // C N D L M
  int length = 0;
  int decimals = 0;
  int offset = 0;  // in the record, counting the deletion byte at 0 (set by the layout)
  friend bool operator==(const Field&, const Field&) = default;
};

struct Header {
  std::uint8_t version = version_plain;
  Date last_update;
  std::uint32_t record_count = 0;
  std::uint16_t header_length = 0;
  std::uint16_t record_length = 0;
};

// The header block of a file: 32-byte header, descriptors, terminator.
struct Layout {
  Header header;
  std::vector<Field> fields;
};

// Year byte to a year: below 80 means 20xx (writers that store year mod 100), else 1900 + byte.
int year_from_byte(std::uint8_t byte);

// Throws DbError(bad_format, ...) on a wrong version byte or impossible lengths.
Header parse_header(std::span<const std::uint8_t> first_32);
std::array<std::uint8_t, header_size> serialise_header(const Header& header);

// One descriptor; the name is upper-cased. Throws on an impossible type or length.
Field parse_field_descriptor(std::span<const std::uint8_t> descriptor);
std::array<std::uint8_t, descriptor_size> serialise_field_descriptor(const Field& field);

// The whole header block (at least header.header_length bytes): fields up to the 0x0D
// terminator, offsets filled in, record length checked. Duplicate names are kept by position.
Layout parse_layout(std::span<const std::uint8_t> header_block);
// Header, descriptors and terminator for new files; sets version, lengths and offsets.
std::vector<std::uint8_t> serialise_layout(Layout& layout);

// Rules for a field list that we create: 1 to 128 fields, names A-Z then A-Z 0-9 _, no
// duplicates, C 1-254, N 1-19 with the decimals the field list editor allows, D 8, L 1, M 10, at most 4000
// characters. Upper-cases names and sets offsets. Throws DbError.
void validate_new_fields(std::vector<Field>& fields);

// Offsets from 1 upward; returns the record length including the deletion byte.
int assign_offsets(std::vector<Field>& fields);
bool has_memo(const std::vector<Field>& fields);

// Expected file size for a record count: header + records (the 0x1A after them is optional).
std::uint64_t data_size(const Header& header);

// Little-endian helpers.
std::uint16_t get_u16(std::span<const std::uint8_t> bytes, std::size_t offset);
std::uint32_t get_u32(std::span<const std::uint8_t> bytes, std::size_t offset);
void put_u16(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value);
void put_u32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value);

}  // namespace kv::dbf
