// dBASE III data file layout: parse and serialise header and field descriptors.
#include "dbservice/dbf_format.hpp"

#include <algorithm>
#include <set>

#include "dbservice/db_error.hpp"
#include "dbservice/dbt_format.hpp"

namespace kv::dbf {

using db::detail::bad_field;
using db::result::bad_format;

// Both readers are little-endian and check no bounds, so the caller must know that the bytes from
// `o` on exist. Bytes 0x81 0x00 give 129.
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

// A pivot for two-digit years that also takes bytes counted from 1900: 24 and 124 both give 2024,
// 79 gives 2079 and 80 gives 1980. serialise_header writes year - 1900, so years from 1980 to 2155
// survive a round trip.
int year_from_byte(std::uint8_t byte) { return byte < 80 ? 2000 + byte : 1900 + byte; }

const char* dialect_name(Dialect d) {
  switch (d) {
    case Dialect::dbase3: return "dBASE III";
    case Dialect::dbase4: return "dBASE IV";
    case Dialect::foxpro: return "FoxPro";
    case Dialect::visual_foxpro: return "Visual FoxPro";
    case Dialect::clipper: return "Clipper";
  }
  return "dBASE III";
}

// Clipper falls under the default and shares the dBASE III kind. The argument should be the
// dialect parse_layout settled on, since that can differ from the one the version byte suggests.
MemoKind memo_kind(Dialect d) {
  switch (d) {
    case Dialect::dbase4: return MemoKind::dbase4;
    case Dialect::foxpro:
    case Dialect::visual_foxpro: return MemoKind::foxpro;
    default: return MemoKind::dbase3;
  }
}

const char* memo_extension(Dialect d) { return memo_kind(d) == MemoKind::foxpro ? ".FPT" : ".DBT"; }

// Only a first answer: parse_layout moves a dBASE III result on to dBASE IV when it meets an F
// field, or to Clipper when long Character fields explain the record length. No version byte
// yields Clipper here.
Dialect dialect_of_version(std::uint8_t version) {
  switch (version) {
    case version_dbase4_memo: return Dialect::dbase4;
    case version_foxpro_memo: return Dialect::foxpro;
    case version_visual_foxpro:
    case version_visual_foxpro_autoinc:
    case version_visual_foxpro_varchar: return Dialect::visual_foxpro;
    default: return Dialect::dbase3;
  }
}

namespace {

// The gate for parse_header. A version added here also needs a case in dialect_of_version, or it
// is treated as dBASE III.
bool version_read(std::uint8_t v) {
  return v == version_plain || v == version_memo || v == version_dbase4_memo ||
         v == version_foxpro_memo || v == version_visual_foxpro ||
         v == version_visual_foxpro_autoinc || v == version_visual_foxpro_varchar;
}

// Version bytes of dBASE-family files that are laid out otherwise: FoxBASE, dBASE 7 (48-byte
// descriptors), dBASE IV SQL tables, HiPer-Six.
bool version_of_other_dialect(std::uint8_t v) {
  switch (v) {
    case 0x02: case 0x04: case 0x05: case 0x43: case 0x63: case 0x7B: case 0x8C:
    case 0xCB: case 0xE5: case 0xFB: return true;
    default: return false;
  }
}

}  // namespace

// Needs only the fixed header bytes, so a table can be opened by parsing these first, sizing a
// buffer from header_length and then calling parse_layout, which runs this again on the full
// block.
Header parse_header(std::span<const std::uint8_t> h) {
  if (h.size() < header_size) db::fail(bad_format, db::detail::truncated_header);
  Header header;
  header.version = h[header_offset::version];
  // Either way the file is refused with bad_format; the list of other dialects only selects the
  // detail code, so that a related but unread format can be told from a file that is no table at
  // all.
  if (!version_read(header.version))
    db::fail(bad_format, version_of_other_dialect(header.version) ? db::detail::other_dialect
                                                                 : db::detail::not_dbase3);
  // dBASE IV marks an encrypted file in byte 15: its records cannot be read.
  if (header.version == version_dbase4_memo && h[15] == 1) db::fail(bad_format, db::detail::encrypted);
  // Month and day are taken as stored, with no range check, so an odd date never stops a file from
  // opening.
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

// Bytes not set here come out as zero. DbfTable therefore writes only the first 12 bytes of this
// over an existing file, or bytes 1-3 for a date change, and the zeros reach the disk only in a
// new file.
std::array<std::uint8_t, header_size> serialise_header(const Header& header) {
  std::array<std::uint8_t, header_size> h{};
  h[header_offset::version] = header.version;
  // 2024 is stored as 124. The clamp keeps a year outside 1900 to 2155 from wrapping round in the
  // single byte.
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
      // Looser than the rule for new files: length 5 with 4 decimals is read, while
      // validate_new_fields stops at 3. Decimals equal to the length are refused in both.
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
      // The type's byte travels in the detail code and the field's name in the error, so the
      // caller can report which field was refused and why.
      db::fail(bad_format, db::detail::unknown_field_type_of(static_cast<unsigned char>(f.type)),
               f.name);
  }
}

// Plain ASCII, independent of the locale: accented or code-page bytes in a name pass through
// unchanged.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

namespace {

// Decodes without judging type or length, because dialect_field has to see hidden and foreign
// fields before check_read_field would refuse them.
Field raw_field(std::span<const std::uint8_t> d) {
  if (d.size() < descriptor_size) db::fail(bad_format, db::detail::truncated_header);
  Field f;
  // The name ends at the first zero byte or after 11 bytes, so a name that fills the whole area
  // without a terminator is still read.
  for (std::size_t i = 0; i < 11 && d[field_offset::name + i] != 0; ++i)
    f.name.push_back(upper(static_cast<char>(d[field_offset::name + i])));
  // A name of blanks only is as empty as no name.
  if (f.name.find_first_not_of(' ') == std::string::npos)
    db::fail(bad_format, db::detail::bad_field_name);
  f.type = upper(static_cast<char>(d[field_offset::type]));
  f.length = d[field_offset::length];
  f.decimals = d[field_offset::decimals];
  return f;
}

}  // namespace

// The strict dBASE III reading of one descriptor: F is refused as an unknown type, and a Character
// field loses its decimals, so a Clipper length is not recognised. parse_layout goes through
// dialect_field instead.
Field parse_field_descriptor(std::span<const std::uint8_t> d) {
  Field f = raw_field(d);
  if (f.type != 'N') f.decimals = 0;
  check_read_field(f);
  return f;
}

std::array<std::uint8_t, descriptor_size> serialise_field_descriptor(const Field& f) {
  std::array<std::uint8_t, descriptor_size> d{};
  // At most 10 characters are copied, which leaves the eleventh name byte zero as the terminator.
  for (std::size_t i = 0; i < f.name.size() && i < 10; ++i)
    d[field_offset::name + i] = static_cast<std::uint8_t>(f.name[i]);
  d[field_offset::type] = static_cast<std::uint8_t>(f.type);
  d[field_offset::length] = static_cast<std::uint8_t>(f.length);
  d[field_offset::decimals] = static_cast<std::uint8_t>(f.decimals);
  return d;
}

// Offsets start at 1 because byte 0 of a record is the deletion mark. The sum returned is thus the
// full record length: lengths 10, 5 and 8 get offsets 1, 11 and 16, and 24 is returned.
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

namespace {

// Visual FoxPro descriptor byte 18: bit 0 a hidden system field, bit 1 a field that may be null.
constexpr std::size_t vfp_flags_offset = 18;
constexpr std::uint8_t vfp_system = 0x01, vfp_nullable = 0x02;

// A dialect's descriptor in dBASE III terms; `stored` gets what the file holds.
Field dialect_field(std::span<const std::uint8_t> d, Layout& layout, StoredField& stored,
                    int& next_null_bit) {
  Field f = raw_field(d);
  // Taken before the changes below, so `stored` keeps the file's own type and width even where the
  // shown field becomes N or gets a wider memo reference.
  stored.type = f.type;
  stored.length = f.length;
  const bool vfp = layout.dialect == Dialect::visual_foxpro;
  // Returns before check_read_field, which would refuse the type of a hidden field and with it the
  // whole table.
  if (vfp && (d[vfp_flags_offset] & vfp_system)) return f;  // _NullFlags: not shown
  // Bits are handed out in descriptor order to nullable fields alone; a field that cannot be null
  // uses up no number and keeps a negative null_bit.
  if (vfp && (d[vfp_flags_offset] & vfp_nullable)) stored.null_bit = next_null_bit++;
  switch (f.type) {
    case 'F':  // a number in the same characters as N
      f.type = 'N';
      // An F field under a plain dBASE III version byte marks the file as dBASE IV, which also
      // changes the memo kind that memo_kind gives for it.
      if (layout.dialect == Dialect::dbase3) layout.dialect = Dialect::dbase4;
      break;
    case 'M':
      // Visual FoxPro keeps the memo's block number in 4 binary bytes; shown as a reference.
      if (vfp && f.length == 4) f.length = static_cast<int>(dbt::reference_width);
      break;
    case 'C':
      // Clipper's longer Character fields keep the high byte of the length in the decimals;
      // parse_layout decides from the record length.
      break;
    default:
      break;
  }
  // N keeps its decimals as real ones, and C keeps them for now because they may be the high byte
  // of its length.
  if (f.type != 'N' && f.type != 'C') f.decimals = 0;
  // A Character field with decimals may be one of Clipper's: checked once that is settled.
  if (f.type != 'C' || f.decimals == 0) check_read_field(f);
  return f;
}

}  // namespace

// Works in passes whose order matters: read the descriptors, settle the stored lengths against the
// header's record length, check the Character fields, then assign the shown offsets. `block` must
// start at the file's first byte and cover the whole header; bytes between the terminator and the
// header length are ignored.
Layout parse_layout(std::span<const std::uint8_t> block) {
  Layout layout;
  layout.header = parse_header(block);
  layout.dialect = dialect_of_version(layout.header.version);
  const std::size_t header_length = layout.header.header_length;
  if (block.size() < header_length) db::fail(bad_format, db::detail::truncated_header);
  std::size_t pos = header_size;
  int next_null_bit = 0;
  std::vector<StoredField> stored;
  // Invariant: every descriptor read lies wholly inside the header length.
  while (true) {
    if (pos >= header_length) db::fail(bad_format, db::detail::no_terminator);
    if (block[pos] == header_terminator) break;
    if (pos + descriptor_size > header_length) db::fail(bad_format, db::detail::no_terminator);
    // One descriptor more than max_fields is let through to leave room for a hidden field; the
    // shown fields have their own limit below.
    if (stored.size() == static_cast<std::size_t>(max_fields) + 1)
      db::fail(bad_format, db::detail::too_many_fields);
    StoredField sf;
    Field f = dialect_field(block.subspan(pos, descriptor_size), layout, sf, next_null_bit);
    // The flag byte has this meaning in Visual FoxPro only, so the dialect is tested first and
    // other files may hold anything there.
    if (layout.dialect == Dialect::visual_foxpro &&
        (block[pos + vfp_flags_offset] & vfp_system) != 0) {
      if (f.type == '0') layout.null_flags_length = sf.length;  // its offset follows below
      sf.shown = -1;
      sf.type = f.type;
    } else {
      if (layout.fields.size() == static_cast<std::size_t>(max_fields))
        db::fail(bad_format, db::detail::too_many_fields);
      // The index is taken before the push, so it is the position the field is about to get.
      sf.shown = static_cast<int>(layout.fields.size());
      layout.fields.push_back(std::move(f));
    }
    stored.push_back(sf);
    pos += descriptor_size;
  }
  if (layout.fields.empty()) db::fail(bad_format, db::detail::no_fields);

  // The stored record: 1 + the stored lengths, or, failing that, Clipper's longer Character
  // fields (length + 256 x decimals) when those make it add up.
  auto stored_length = [&](bool clipper) {
    // Each call rewrites the offsets, and with `clipper` the lengths too, so the last call made
    // decides what `stored` holds. A C field with length byte 44 and decimals 1 counts as 44 in
    // the first try and as 44 + 256 = 300 in the second.
    int offset = 1;
    for (auto& sf : stored) {
      if (clipper && sf.shown >= 0 && sf.type == 'C')
        sf.length = layout.fields[static_cast<std::size_t>(sf.shown)].length +
                    256 * layout.fields[static_cast<std::size_t>(sf.shown)].decimals;
      sf.offset = offset;
      offset += sf.length;
    }
    return offset;
  };
  const bool may_be_clipper = layout.header.version == version_plain ||
                              layout.header.version == version_memo;
  // The plain sum has priority: a C field of length 10 with stray decimals 5 in an 11-byte record
  // adds up at once, and the decimals are dropped later. The second sum can match only if some C
  // field has decimals, as otherwise both sums are equal.
  if (stored_length(false) != layout.header.record_length) {
    if (!may_be_clipper || stored_length(true) != layout.header.record_length)
      db::fail(bad_format, db::detail::record_length_mismatch);
    for (const auto& sf : stored)
      if (sf.type == 'C' && sf.length > 255) layout.dialect = Dialect::clipper;
    for (const auto& sf : stored)
      if (sf.shown >= 0 && sf.type == 'C')
        layout.fields[static_cast<std::size_t>(sf.shown)].length = sf.length;
  }
  // Stays true only if each stored field is shown, cannot be null and has its shown width. Then a
  // raw record already has the shown form and `stored` is left empty.
  bool same_record = true;
  for (const auto& sf : stored) {
    if (sf.shown < 0 && sf.type == '0') layout.null_flags_offset = sf.offset;
    // The conditional gives a temporary copy, or an empty Field for a hidden one, which the
    // reference keeps alive for this pass of the loop.
    const Field& shown = sf.shown >= 0 ? layout.fields[static_cast<std::size_t>(sf.shown)] : Field{};
    if (sf.shown < 0 || sf.null_bit >= 0 || shown.length != sf.length) same_record = false;
  }
  for (auto& f : layout.fields) {
    // Makes up for the check that dialect_field put off for C fields with decimals. Length byte 0
    // with decimals 1 is valid as a Clipper field of 256, but in any other file a length of 0 is
    // refused here.
    if (f.type != 'C') continue;
    f.decimals = 0;
    if (f.length < 1 || (f.length > 254 && layout.dialect != Dialect::clipper))
      db::fail(bad_format, bad_field);
  }
  // These offsets index the shown record, while those in `stored` index the file's. They part
  // after a 4-byte memo field shown 10 wide: each later field sits 6 bytes further on.
  // header.record_length stays the stored length.
  assign_offsets(layout.fields);
  if (!same_record) layout.stored = std::move(stored);
  return layout;
}

// Rebuilds a file record in the shown layout, so that the offsets in layout.fields fit it. Meant
// for layouts with a filled `stored`; with an empty one only the deletion byte would come out.
// `rec` must be a whole stored record, since substr throws for an offset past its end, and must
// not view `out`, which is overwritten first.
void shown_record(const Layout& layout, std::string_view rec, std::string& out) {
  out.assign(1, rec.empty() ? ' ' : rec[0]);
  auto null_bit_set = [&](int bit) {
    if (bit < 0 || layout.null_flags_length == 0) return false;
    // Bit 10, for example, is bit 2 of the second flag byte. Without a null flags field no value
    // counts as null.
    const std::size_t at = static_cast<std::size_t>(layout.null_flags_offset) +
                           static_cast<std::size_t>(bit / 8);
    return at < rec.size() && (static_cast<unsigned char>(rec[at]) >> (bit % 8)) & 1;
  };
  for (const auto& sf : layout.stored) {
    if (sf.shown < 0) continue;
    const Field& f = layout.fields[static_cast<std::size_t>(sf.shown)];
    std::string_view bytes = rec.substr(static_cast<std::size_t>(sf.offset),
                                        static_cast<std::size_t>(sf.length));
    if (null_bit_set(sf.null_bit)) {
      // Blanks in the shown width, not the stored one, so that the fields after it keep their
      // offsets.
      out.append(static_cast<std::size_t>(f.length), ' ');
    } else if (f.type == 'M' && sf.length == 4) {
      const auto block = get_u32(std::span<const std::uint8_t>(
                                     reinterpret_cast<const std::uint8_t*>(bytes.data()), 4),
                                 0);
      // Block 0 means the record has no memo and becomes a blank reference, which read_memo
      // answers with an empty text.
      out += block == 0 ? std::string(dbt::reference_width, ' ') : dbt::format_reference(block);
    } else {
      out += bytes;
    }
  }
}

// Derives version, header length, record length and field offsets from the fields and writes them
// back into the caller's layout; values set there before are lost. The end-of-file byte is not
// included, so DbfTable::create adds it.
std::vector<std::uint8_t> serialise_layout(Layout& layout) {
  auto& h = layout.header;
  h.version = has_memo(layout.fields) ? version_memo : version_plain;
  // Three fields give 32 + 3 x 32 + 1 = 129. The narrowing here and below relies on the field
  // count and record size already limited by validate_new_fields.
  h.header_length =
      static_cast<std::uint16_t>(header_size + descriptor_size * layout.fields.size() + 1);
  // Has to come before serialise_header, which copies the record length into the bytes.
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

// Stricter than the checks for reading, and failing with bad_operand because the caller's list is
// at fault, not a file. It also edits the list: names and types become upper case and the offsets
// are filled in, so after a throw the list may be partly changed.
void validate_new_fields(std::vector<Field>& fields) {
  using db::result::bad_operand;
  if (fields.empty()) db::fail(bad_operand, db::detail::no_fields);
  if (fields.size() > static_cast<std::size_t>(max_fields))
    db::fail(bad_operand, db::detail::too_many_fields);
  std::set<std::string> names;
  int total = 0;
  for (auto& f : fields) {
    // Done before the set lookup below, so names that differ only in case count as duplicates.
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
        // Room is kept for a digit and the decimal point: length 5 allows 3 decimals, lengths 1
        // and 2 allow none, and from 16 on the limit stays at 14.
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
  // The total leaves out the deletion byte, so the record length in the header may be one more
  // than this limit.
  if (total > max_record_chars) db::fail(bad_operand, db::detail::record_too_long);
  assign_offsets(fields);
}

// The offset just past the last record, without the end-of-file byte: a 129-byte header and 10
// records of 24 give 369. open() takes it as the least size a file may have, and flush() counts
// back from it to place pending records. The widening comes before the multiplication, as large
// tables would overflow 32 bits.
std::uint64_t data_size(const Header& h) {
  return static_cast<std::uint64_t>(h.header_length) +
         static_cast<std::uint64_t>(h.record_count) * h.record_length;
}

}  // namespace kv::dbf
