// dBASE III data file (.DBF) layout: header and field descriptors parsed and serialised as bytes;
// the data files of the other dBASE dialects parsed into the same terms (see Dialect).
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
// Read, never written: the other dialects' version bytes.
inline constexpr std::uint8_t version_dbase4_memo = 0x8B;  // dBASE IV memo file (.DBT)
inline constexpr std::uint8_t version_foxpro_memo = 0xF5;  // FoxPro 2 memo file (.FPT)
inline constexpr std::uint8_t version_visual_foxpro = 0x30;
inline constexpr std::uint8_t version_visual_foxpro_autoinc = 0x31;
inline constexpr std::uint8_t version_visual_foxpro_varchar = 0x32;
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

// Who wrote a file, as far as its bytes tell. dBASE IV, FoxPro and Clipper write 0x03 too: such
// a file counts as dBASE III unless it holds what dBASE III cannot (an F field, a Character
// field longer than 255 in Clipper's form).
enum class Dialect { dbase3, dbase4, foxpro, visual_foxpro, clipper };
// "dBASE III", "dBASE IV", "FoxPro", "Visual FoxPro", "Clipper".
const char* dialect_name(Dialect d);

// How the memo file beside a data file is laid out, and its extension (".DBT", ".FPT").
enum class MemoKind { dbase3, dbase4, foxpro };
MemoKind memo_kind(Dialect d);
const char* memo_extension(Dialect d);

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

// A field as the file stores it, when that is not what `fields` shows: a Visual FoxPro memo
// field holds its block number in 4 binary bytes, a hidden system field holds null flags.
struct StoredField {
  char type = 'C';
  int length = 0;
  int offset = 0;     // in the stored record, counting the deletion byte
  int shown = -1;     // index in Layout::fields, -1 for a hidden system field
  int null_bit = -1;  // Visual FoxPro: the bit of _NullFlags set when the value is null
};

// The header block of a file: 32-byte header, descriptors, terminator.
struct Layout {
  Header header;
  std::vector<Field> fields;  // as dBASE III fields: C N D L M, F shown as N, memos 10 wide
  Dialect dialect = Dialect::dbase3;
  // Set when the stored record differs from the record of `fields` (Visual FoxPro memo or
  // null fields); the header's record length is then the stored one.
  std::vector<StoredField> stored;
  int null_flags_offset = 0, null_flags_length = 0;
};

// Year byte to a year: below 80 means 20xx (writers that store year mod 100), else 1900 + byte.
int year_from_byte(std::uint8_t byte);

// Throws DbError(bad_format, ...) on a version byte of no dialect read or impossible lengths.
Header parse_header(std::span<const std::uint8_t> first_32);
// The dialect a version byte announces (0x03 and 0x83 give dbase3; parse_layout refines it).
Dialect dialect_of_version(std::uint8_t version);
std::array<std::uint8_t, header_size> serialise_header(const Header& header);

// One dBASE III descriptor; the name is upper-cased. Throws on an impossible type or length,
// naming the field.
Field parse_field_descriptor(std::span<const std::uint8_t> descriptor);
std::array<std::uint8_t, descriptor_size> serialise_field_descriptor(const Field& field);

// The whole header block (at least header.header_length bytes): fields up to the 0x0D
// terminator, offsets filled in, record length checked. Duplicate names are kept by position.
// Files of the other dialects come out in dBASE III terms: only C N D L M and F (as N) are
// taken, any other type is refused with detail unknown_field_type_of(type) and the field name.
Layout parse_layout(std::span<const std::uint8_t> header_block);
// The record of `fields` from a stored record (deletion byte first) of a layout with `stored`.
void shown_record(const Layout& layout, std::string_view stored_record, std::string& out);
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
