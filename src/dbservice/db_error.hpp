// Failures of the database engine: a result code (what kind of failure) and a detail code.
#pragma once

#include <exception>
#include <string>

namespace kv::db {

// Result codes of the numbered operations. 0 and 8 are success; 9 and 11 are never used because
// the database builder's error check treats them as harmless.
namespace result {
inline constexpr int ok = 0;
inline constexpr int ok_deleted = 8;   // op 7: the record read is marked deleted
inline constexpr int file_error = 1;   // the host refused (detail = run-time error number)
inline constexpr int bad_format = 2;   // not a valid dBASE III data or memo file
inline constexpr int bad_record = 3;   // record number out of range
inline constexpr int bad_operand = 4;  // slot, selector, block, field list or operand count
inline constexpr int memo_error = 5;   // bad memo reference or memo does not fit
}  // namespace result

// Detail codes. Host failures carry the run-time number (53, 61, 70, 76, ...); the engine's own
// are 2001 and up, clear of the numbers 390, 1402 and 1590 that the caller ignores.
namespace detail {
inline constexpr int not_dbase3 = 2001;  // version byte of no dBASE-family data file at all
inline constexpr int truncated_header = 2002;        // file shorter than its header
inline constexpr int bad_field = 2003;               // impossible field type, length or decimals
inline constexpr int record_length_mismatch = 2004;  // record length != 1 + sum of field lengths
inline constexpr int size_mismatch = 2005;           // file too short for its record count
inline constexpr int too_many_fields = 2006;         // more than 128 fields
inline constexpr int no_terminator = 2007;           // no 0x0D within the header length
inline constexpr int bad_field_name = 2008;     // empty name, or (creating) not A-Z then A-Z 0-9 _
inline constexpr int duplicate_field = 2009;    // creating: two fields with the same name
inline constexpr int record_too_long = 2010;    // creating: more than 4000 characters a record
inline constexpr int no_fields = 2011;          // no field descriptors
inline constexpr int other_dialect = 2012;      // a dBASE-family file of a kind not read (dBASE 7 ...)
inline constexpr int encrypted = 2013;          // a dBASE IV file stored encrypted
// A field type the system cannot show: 2100 + the type's byte (2184 is type "T").
inline constexpr int unknown_field_type = 2100;
constexpr int unknown_field_type_of(unsigned char type) { return unknown_field_type + type; }
constexpr bool is_unknown_field_type(int detail) {
  return detail >= unknown_field_type && detail < unknown_field_type + 256;
}
inline constexpr int bad_record_number = 2020;  // record number 0 or past the last record
inline constexpr int no_record_block = 2021;    // no record block, or it is too small
inline constexpr int slot_not_open = 2022;
inline constexpr int slot_in_use = 2023;         // create or open into an occupied slot
inline constexpr int bad_slot = 2024;            // slot or selector outside 0 to 4
inline constexpr int read_only = 2025;           // append to a file opened without write access
inline constexpr int in_use = 2026;              // another session holds the lock needed
inline constexpr int not_memo_file = 2030;       // memo file shorter than its 4-byte header
inline constexpr int bad_memo_reference = 2031;  // reference is not a number
inline constexpr int memo_past_end = 2032;       // reference points past the end of the file
inline constexpr int memo_too_long = 2033;       // memo text does not fit the memo block / limit
inline constexpr int memo_not_open = 2034;
inline constexpr int no_memo_block = 2035;
inline constexpr int memo_has_terminator = 2036;  // text to store contains 0x1A 0x1A
inline constexpr int bad_operands = 2040;         // unknown operation or wrong operand count
// Index files (.NDX).
inline constexpr int index_truncated = 2050;     // shorter than its header or its page count
inline constexpr int index_key_length = 2051;    // key length 0 or over 100, or sizes disagree
inline constexpr int index_bad_page = 2052;      // page number out of range, or a page overfull
inline constexpr int index_loop = 2053;          // a page reached twice, or leaves at two depths
inline constexpr int index_key_type = 2054;      // key type other than 0 and 1, or not the key's
inline constexpr int index_expression = 2055;    // key expression empty or not for this database
inline constexpr int index_read_only = 2056;     // a change to an index opened for reading
}  // namespace detail

struct DbError : std::exception {
  DbError(int result_code, int detail_code, std::string field_name = {})
      : result(result_code), detail(detail_code), field(std::move(field_name)) {}
  const char* what() const noexcept override { return "database service failure"; }
  int result;
  int detail;
  std::string field;  // the field a refusal is about, when there is one
};

[[noreturn]] inline void fail(int result_code, int detail_code, std::string field_name = {}) {
  throw DbError(result_code, detail_code, std::move(field_name));
}

}  // namespace kv::db
