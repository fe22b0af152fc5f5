// Exact bytes of the DBF and DBT layouts, and the checks on impossible headers.
#include "dbservice/dbf_format.hpp"

#include <gtest/gtest.h>

#include "dbservice/db_error.hpp"
#include "dbservice/dbt_format.hpp"

namespace kv {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks the DBF and DBT layouts in memory, without opening a file. Most header cases start from
// the 97 bytes built here for NAME and AGE: the fixed header, descriptors at 32 and 64, and the
// terminator at 96. Tests compare single bytes, parse the layout back, or damage one byte and
// expect a particular detail code. Only the date and the fields are set, so the counts and lengths
// in the output come from serialise_layout. The rules for new fields and the memo block format are
// tested separately.
Bytes name_age_layout() {
  dbf::Layout layout;
  layout.header.last_update = {2024, 7, 9};
  layout.fields = {{"NAME", 'C', 20, 0}, {"AGE", 'N', 3, 0}};
  return dbf::serialise_layout(layout);
}

TEST(DbfFormat, HeaderBytesForNameAndAge) {
  Bytes b = name_age_layout();
  ASSERT_EQ(b.size(), 32u + 2 * 32 + 1);
  EXPECT_EQ(b[0], 0x03);
  EXPECT_EQ(b[1], 124);  // 2024 - 1900
  EXPECT_EQ(b[2], 7);
  EXPECT_EQ(b[3], 9);
  EXPECT_EQ(dbf::get_u32(b, 4), 0u);
  // The header length includes the terminator: 32 + 64 + 1.
  EXPECT_EQ(dbf::get_u16(b, 8), 97);
  EXPECT_EQ(dbf::get_u16(b, 10), 24);  // 1 + 20 + 3
  for (int i = 12; i < 32; ++i) EXPECT_EQ(b[i], 0) << "reserved header byte " << i;
  // The name fills 11 bytes with NUL padding, the type is at 11, four zero bytes follow, and
  // length and decimals are at 16 and 17.
  const Bytes name_desc = {'N', 'A', 'M', 'E', 0, 0, 0, 0, 0, 0, 0, 'C', 0, 0, 0, 0, 20, 0};
  EXPECT_TRUE(std::equal(name_desc.begin(), name_desc.end(), b.begin() + 32));
  for (int i = 32 + 18; i < 64; ++i) EXPECT_EQ(b[i], 0) << "reserved descriptor byte " << i;
  EXPECT_EQ(b[64 + 11], 'N');
  EXPECT_EQ(b[64 + 16], 3);
  EXPECT_EQ(b[96], 0x0D);
}

TEST(DbfFormat, MemoFieldSetsVersion83) {
  dbf::Layout layout;
  layout.fields = {{"NOTE", 'M', 10, 0}};
  // The memo field alone turns 0x03 into 0x83; the test does not set a version.
  EXPECT_EQ(dbf::serialise_layout(layout)[0], 0x83);
}

TEST(DbfFormat, RoundTripOfLayout) {
  Bytes b = name_age_layout();
  auto layout = dbf::parse_layout(b);
  EXPECT_EQ(layout.header.last_update.year, 2024);
  ASSERT_EQ(layout.fields.size(), 2u);
  // The last number is the offset inside the record, worked out while parsing. The flag takes byte
  // 0, so NAME starts at 1 and AGE at 1 + 20 = 21.
  EXPECT_EQ(layout.fields[0], (dbf::Field{"NAME", 'C', 20, 0, 1}));
  EXPECT_EQ(layout.fields[1], (dbf::Field{"AGE", 'N', 3, 0, 21}));
}

TEST(DbfFormat, YearByte) {
  // Low values count from 2000 and higher ones from 1900: 18 gives 2018, while 103 gives 2003.
  EXPECT_EQ(dbf::year_from_byte(18), 2018);
  EXPECT_EQ(dbf::year_from_byte(85), 1985);
  EXPECT_EQ(dbf::year_from_byte(103), 2003);
  EXPECT_EQ(dbf::year_from_byte(124), 2024);
}

TEST(DbfFormat, NamesUpperCasedReservedIgnored) {
  Bytes b = name_age_layout();
  b[32] = 'n';
  b[32 + 12] = 0xDA;  // data address junk, as test.dbf has
  b[32 + 20] = 1;     // work area id
  EXPECT_EQ(dbf::parse_layout(b).fields[0].name, "NAME");
}

// One damaged header: the byte at offset is replaced by value, and parsing must fail with detail.
struct BadCase {
  const char* what;
  std::size_t offset;
  std::uint8_t value;
  int detail;
};

TEST(DbfFormat, ImpossibleHeadersFail) {
  // A wrong length also breaks the record length sum, yet bad_field is expected, so each field is
  // checked before the sum. A lower-case letter is reported as its capital. A header length of 40
  // leaves no room for a descriptor, since one field needs 65.
  const BadCase cases[] = {
      {"version byte", 0, 0x71, db::detail::not_dbase3},
      {"dBASE 7", 0, 0x04, db::detail::other_dialect},
      {"FoxBASE", 0, 0x02, db::detail::other_dialect},
      {"type letter", 32 + 11, 'T', db::detail::unknown_field_type_of('T')},
      {"lower-case type letter", 32 + 11, 'y', db::detail::unknown_field_type_of('Y')},
      {"C length 0", 32 + 16, 0, db::detail::bad_field},
      {"C length 255", 32 + 16, 255, db::detail::bad_field},
      {"N length 40", 64 + 16, 40, db::detail::bad_field},
      {"N decimals = length", 64 + 17, 3, db::detail::bad_field},
      {"record length", 10, 25, db::detail::record_length_mismatch},
      {"no terminator", 96, 0x00, db::detail::no_terminator},
      {"empty name", 32, 0, db::detail::bad_field_name},
      {"header length short", 8, 40, db::detail::no_fields},
  };
  for (const auto& c : cases) {
    Bytes b = name_age_layout();
    // For two-byte numbers this changes the low byte only. The high byte is already 0, so the
    // values 25 and 40 are read as they stand.
    b[c.offset] = c.value;
    try {
      dbf::parse_layout(b);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const db::DbError& e) {
      EXPECT_EQ(e.result, db::result::bad_format) << c.what;
      EXPECT_EQ(e.detail, c.detail) << c.what;
    }
  }
}

TEST(DbfFormat, TruncatedHeaderFails) {
  Bytes b = name_age_layout();
  // The cuts fall inside the fixed header, right after it, inside a descriptor, and just before
  // the terminator.
  for (std::size_t n : {0u, 10u, 31u, 32u, 60u, 96u}) {
    Bytes cut(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_THROW(dbf::parse_layout(cut), db::DbError) << n << " bytes";
  }
}

TEST(DbfFormat, NewFieldRules) {
  struct Case {
    const char* what;
    std::vector<dbf::Field> fields;
    int detail;  // 0 = accepted
  };
  // Decimals need room for the point and a digit before it: 5 with 3 fits, 2 with 1 does not.
  // Names that differ only in case count as duplicates.
  const Case cases[] = {
      {"plain", {{"NAME", 'C', 20, 0}, {"AGE", 'N', 3, 0}}, 0},
      {"lower case accepted", {{"name", 'c', 20, 0}}, 0},
      {"ten characters", {{"ABCDEFGHIJ", 'C', 1, 0}}, 0},
      {"eleven characters", {{"ABCDEFGHIJK", 'C', 1, 0}}, db::detail::bad_field_name},
      {"digit first", {{"1A", 'C', 1, 0}}, db::detail::bad_field_name},
      {"hyphen", {{"A-B", 'C', 1, 0}}, db::detail::bad_field_name},
      {"duplicate", {{"A", 'C', 1, 0}, {"a", 'N', 2, 0}}, db::detail::duplicate_field},
      {"C 254", {{"A", 'C', 254, 0}}, 0},
      {"C 255", {{"A", 'C', 255, 0}}, db::detail::bad_field},
      {"N 19", {{"A", 'N', 19, 14}}, 0},
      {"N 20", {{"A", 'N', 20, 0}}, db::detail::bad_field},
      {"N 2 dec 1", {{"A", 'N', 2, 1}}, db::detail::bad_field},
      {"N 5 dec 3", {{"A", 'N', 5, 3}}, 0},
      {"D 8", {{"A", 'D', 8, 0}}, 0},
      {"D 6", {{"A", 'D', 6, 0}}, db::detail::bad_field},
      {"L 1", {{"A", 'L', 1, 0}}, 0},
      {"M 10", {{"A", 'M', 10, 0}}, 0},
      {"F type", {{"A", 'F', 10, 0}}, db::detail::bad_field},
      {"none", {}, db::detail::no_fields},
  };
  for (const auto& c : cases) {
    auto fields = c.fields;
    // Stays 0 when nothing is thrown, which matches the 0 that marks an accepted list.
    int got = 0;
    try {
      dbf::validate_new_fields(fields);
    } catch (const db::DbError& e) {
      got = e.detail;
    }
    EXPECT_EQ(got, c.detail) << c.what;
  }
  // The names become F0 to F128, so the list is refused for its 129 fields and not for duplicates.
  // Dropping one reaches the limit of 128.
  std::vector<dbf::Field> many(129, dbf::Field{"F", 'C', 1, 0});
  for (std::size_t i = 0; i < many.size(); ++i)
    many[i].name = std::string(1, 'F').append(std::to_string(i));
  EXPECT_THROW(dbf::validate_new_fields(many), db::DbError);
  many.resize(128);
  EXPECT_NO_THROW(dbf::validate_new_fields(many));
  // 16 fields of 250 make 4000 bytes, not counting the deletion flag. One more byte is too many.
  std::vector<dbf::Field> wide;
  for (int i = 0; i < 16; ++i)
    wide.push_back({std::string(1, 'W').append(std::to_string(i)), 'C', 250, 0});
  EXPECT_NO_THROW(dbf::validate_new_fields(wide));  // exactly 4000
  wide.push_back({"X", 'C', 1, 0});
  EXPECT_THROW(dbf::validate_new_fields(wide), db::DbError);
}

TEST(DbtFormat, HeaderAndMemoBlocks) {
  // The two bytes differ, so the checks show that the low byte is stored first.
  auto h = dbt::serialise_header(0x0102);
  EXPECT_EQ(h.size(), 512u);
  EXPECT_EQ(h[0], 0x02);
  EXPECT_EQ(h[1], 0x01);
  EXPECT_TRUE(std::all_of(h.begin() + 4, h.end(), [](auto b) { return b == 0; }));
  EXPECT_EQ(dbt::parse_next_free(h), 0x0102u);

  auto m = dbt::encode_memo("abc");
  ASSERT_EQ(m.size(), 512u);
  EXPECT_EQ(m[3], 0x1A);
  EXPECT_EQ(m[4], 0x1A);
  EXPECT_EQ(m[5], 0);
  // The two end marks count towards the block: 510 + 2 fills 512 exactly, while 511 + 2 needs a
  // second block.
  EXPECT_EQ(dbt::encode_memo(std::string(510, 'x')).size(), 512u);
  EXPECT_EQ(dbt::encode_memo(std::string(511, 'x')).size(), 1024u);
}

TEST(DbtFormat, References) {
  EXPECT_EQ(dbt::format_reference(1), "         1");
  EXPECT_EQ(dbt::format_reference(1234567890), "1234567890");
  EXPECT_EQ(dbt::parse_reference("         7"), 7u);
  EXPECT_EQ(dbt::parse_reference("0000000012"), 12u);
  EXPECT_EQ(dbt::parse_reference("          "), std::nullopt);
  EXPECT_EQ(dbt::parse_reference(std::string(10, '\0')), std::nullopt);
  // Block 0 is the header, so a zero reference means no memo, as blanks and NULs do.
  EXPECT_EQ(dbt::parse_reference("0000000000"), std::nullopt);
  EXPECT_THROW(dbt::parse_reference("    12a   "), db::DbError);
  // Ten digits fit the field, but this number is larger than 32 bits can hold (4294967295). It
  // throws and is not taken for "no memo".
  EXPECT_THROW(dbt::parse_reference("9999999999"), db::DbError);
}

}  // namespace
}  // namespace kv
