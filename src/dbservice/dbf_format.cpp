// dBASE III data file layout: parse and serialise header and field descriptors.
#include "dbservice/dbf_format.hpp"

#include <algorithm>
#include <set>

#include "dbservice/db_error.hpp"

namespace kv::dbf {

using db::detail::bad_field;
using db::result::bad_format;

std::uint16_t get_u16(std::span<const std::uint8_t> b, std::size_t o) {
  return static_cast<std::uint16_t>(b[o] | (b[o + 1] << 8));
}
std::uint32_t get_u32(std::span<const std::uint8_t> b, std::size_t o) {
  return static_cast<std::uint32_t>(b[o]) | (static_cast<std::uint32_t>(b[o + 1]) << 8) |
         (static_cast<std::uint32_t>(b[o + 2]) << 16) |
         (static_cast<std::uint32_t>(b[o + 3]) << 24);
}
void put_u16(std::span<std::uint8_t> b, std::size_t o, std::uint16_t v) {
  b[o] = static_cast<std::uint8_t>(v);
  b[o + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put_u32(std::span<std::uint8_t> b, std::size_t o, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[o + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

int year_from_byte(std::uint8_t byte) { return byte < 80 ? 2000 + byte : 1900 + byte; }

Header parse_header(std::span<const std::uint8_t> h) {
  if (h.size() < header_size) db::fail(bad_format, db::detail::truncated_header);
  Header header;
  header.version = h[header_offset::version];
  if (header.version != version_plain && header.version != version_memo)
    db::fail(bad_format, db::detail::not_dbase3);
  header.last_update = {year_from_byte(h[header_offset::year]), h[header_offset::month],
                        h[header_offset::day]};
  header.record_count = get_u32(h, header_offset::record_count);
  header.header_length = get_u16(h, header_offset::header_length);
  header.record_length = get_u16(h, header_offset::record_length);
  // At least one descriptor and the terminator; a record holds at least one byte of data.
  if (header.header_length < header_size + descriptor_size + 1)
    db::fail(bad_format, db::detail::no_fields);
  if (header.record_length < 2) db::fail(bad_format, db::detail::record_length_mismatch);
  return header;
}

std::array<std::uint8_t, header_size> serialise_header(const Header& header) {
  std::array<std::uint8_t, header_size> h{};
  h[header_offset::version] = header.version;
  h[header_offset::year] =
      static_cast<std::uint8_t>(std::clamp(header.last_update.year - 1900, 0, 255));
  h[header_offset::month] = static_cast<std::uint8_t>(header.last_update.month);
  h[header_offset::day] = static_cast<std::uint8_t>(header.last_update.day);
  put_u32(h, header_offset::record_count, header.record_count);
  put_u16(h, header_offset::header_length, header.header_length);
  put_u16(h, header_offset::record_length, header.record_length);
  return h;
}

namespace {

// Lengths any dBASE III reader can take. Decimals on C, D, L and M are ignored (some writers
// put junk there); N allows up to 20 because other writers use it.
void check_read_field(const Field& f) {
  switch (f.type) {
    case 'C':
      if (f.length < 1 || f.length > 254) db::fail(bad_format, bad_field);
      break;
    case 'N':
      if (f.length < 1 || f.length > 20 || f.decimals > 15 ||
          (f.decimals > 0 && f.decimals >= f.length))
        db::fail(bad_format, bad_field);
      break;
    case 'D':
      if (f.length != 8) db::fail(bad_format, bad_field);
      break;
    case 'L':
      if (f.length != 1) db::fail(bad_format, bad_field);
      break;
    case 'M':
      if (f.length != 10) db::fail(bad_format, bad_field);
      break;
    default:
      db::fail(bad_format, bad_field);
  }
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

Field parse_field_descriptor(std::span<const std::uint8_t> d) {
  if (d.size() < descriptor_size) db::fail(bad_format, db::detail::truncated_header);
  Field f;
  for (std::size_t i = 0; i < 11 && d[field_offset::name + i] != 0; ++i)
    f.name.push_back(upper(static_cast<char>(d[field_offset::name + i])));
  // A name of blanks only is as empty as no name.
  if (f.name.find_first_not_of(' ') == std::string::npos)
    db::fail(bad_format, db::detail::bad_field_name);
  f.type = upper(static_cast<char>(d[field_offset::type]));
  f.length = d[field_offset::length];
  f.decimals = f.type == 'N' ? d[field_offset::decimals] : 0;
  check_read_field(f);
  return f;
}

std::array<std::uint8_t, descriptor_size> serialise_field_descriptor(const Field& f) {
  std::array<std::uint8_t, descriptor_size> d{};
  for (std::size_t i = 0; i < f.name.size() && i < 10; ++i)
    d[field_offset::name + i] = static_cast<std::uint8_t>(f.name[i]);
  d[field_offset::type] = static_cast<std::uint8_t>(f.type);
  d[field_offset::length] = static_cast<std::uint8_t>(f.length);
  d[field_offset::decimals] = static_cast<std::uint8_t>(f.decimals);
  return d;
}

int assign_offsets(std::vector<Field>& fields) {
  int offset = 1;
  for (auto& f : fields) {
    f.offset = offset;
    offset += f.length;
  }
  return offset;
}

bool has_memo(const std::vector<Field>& fields) {
  return std::any_of(fields.begin(), fields.end(), [](const Field& f) { return f.type == 'M'; });
}

Layout parse_layout(std::span<const std::uint8_t> block) {
  Layout layout;
  layout.header = parse_header(block);
  const std::size_t header_length = layout.header.header_length;
  if (block.size() < header_length) db::fail(bad_format, db::detail::truncated_header);
  std::size_t pos = header_size;
  // Invariant: every descriptor read lies wholly inside the header length.
  while (true) {
    if (pos >= header_length) db::fail(bad_format, db::detail::no_terminator);
    if (block[pos] == header_terminator) break;
    if (pos + descriptor_size > header_length) db::fail(bad_format, db::detail::no_terminator);
    if (layout.fields.size() == static_cast<std::size_t>(max_fields))
      db::fail(bad_format, db::detail::too_many_fields);
    layout.fields.push_back(parse_field_descriptor(block.subspan(pos, descriptor_size)));
    pos += descriptor_size;
  }
  if (layout.fields.empty()) db::fail(bad_format, db::detail::no_fields);
  if (assign_offsets(layout.fields) != layout.header.record_length)
    db::fail(bad_format, db::detail::record_length_mismatch);
  return layout;
}

std::vector<std::uint8_t> serialise_layout(Layout& layout) {
  auto& h = layout.header;
  h.version = has_memo(layout.fields) ? version_memo : version_plain;
  h.header_length =
      static_cast<std::uint16_t>(header_size + descriptor_size * layout.fields.size() + 1);
  h.record_length = static_cast<std::uint16_t>(assign_offsets(layout.fields));
  std::vector<std::uint8_t> out(h.header_length, 0);
  auto head = serialise_header(h);
  std::copy(head.begin(), head.end(), out.data());
  std::size_t pos = header_size;
  for (const auto& f : layout.fields) {
    auto d = serialise_field_descriptor(f);
    std::copy(d.begin(), d.end(), out.data() + pos);
    pos += descriptor_size;
  }
  out[pos] = header_terminator;
  return out;
}

void validate_new_fields(std::vector<Field>& fields) {
  using db::result::bad_operand;
  if (fields.empty()) db::fail(bad_operand, db::detail::no_fields);
  if (fields.size() > static_cast<std::size_t>(max_fields))
    db::fail(bad_operand, db::detail::too_many_fields);
  std::set<std::string> names;
  int total = 0;
  for (auto& f : fields) {
    for (auto& c : f.name) c = upper(c);
    f.type = upper(f.type);
    if (f.name.empty() || f.name.size() > static_cast<std::size_t>(max_name_length) ||
        f.name[0] < 'A' || f.name[0] > 'Z')
      db::fail(bad_operand, db::detail::bad_field_name);
    for (char c : f.name)
      if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
        db::fail(bad_operand, db::detail::bad_field_name);
    if (!names.insert(f.name).second) db::fail(bad_operand, db::detail::duplicate_field);
    bool ok = false;
    switch (f.type) {
      case 'C':
        ok = f.length >= 1 && f.length <= 254 && f.decimals == 0;
        break;
      case 'N': {
        int max_decimals = f.length < 16 ? std::max(0, f.length - 2) : 14;
        ok = f.length >= 1 && f.length <= 19 && f.decimals >= 0 && f.decimals <= max_decimals;
        break;
      }
      case 'D':
        ok = f.length == 8 && f.decimals == 0;
        break;
      case 'L':
        ok = f.length == 1 && f.decimals == 0;
        break;
      case 'M':
        ok = f.length == 10 && f.decimals == 0;
        break;
      default:
        ok = false;
    }
    if (!ok) db::fail(bad_operand, bad_field);
    total += f.length;
  }
  if (total > max_record_chars) db::fail(bad_operand, db::detail::record_too_long);
  assign_offsets(fields);
}

std::uint64_t data_size(const Header& h) {
  return static_cast<std::uint64_t>(h.header_length) +
         static_cast<std::uint64_t>(h.record_count) * h.record_length;
}

}  // namespace kv::dbf
