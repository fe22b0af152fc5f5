// The resident database service's numbered operations as a thin facade over the
// DbfTable / MemoFile engine, with result codes, detail codes, location words and faults.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "dbservice/db_error.hpp"
#include "dbservice/dbf_file.hpp"
#include "dbservice/dbt_file.hpp"

namespace kv {
class MemoryBlocks;
class DosNamespace;
class Clock;
}  // namespace kv

namespace kv::db {

// Operation numbers used by KVDBMAKE.
namespace op {
inline constexpr int set_record_block = 1;
inline constexpr int open_data_file = 2;
inline constexpr int detail_code = 3;
inline constexpr int close_data_file = 4;
inline constexpr int read_record = 7;
inline constexpr int close_index = 12;
inline constexpr int append_record = 24;
inline constexpr int append_record_2 = 26;
inline constexpr int create_data_file = 29;
inline constexpr int failed_operation = 34;
inline constexpr int location_word = 35;
inline constexpr int open_memo_file = 37;
inline constexpr int close_memo_file = 38;
inline constexpr int read_memo = 39;
inline constexpr int write_memo = 40;
inline constexpr int create_memo_file = 41;
inline constexpr int set_memo_block = 42;
}  // namespace op

// Location word (op 35): bits 0-3 database number, 4-7 file number, 8-15 file kind.
//   database number = slot + 1 for data files, memo selector + 1 for memo files, 1 for index
//   files; file number: 1 the data file, 2 its memo file, 3 + n index file n;
//   kind: 1 data file, 2 index file, 3 memo file (the error prompt then shows label and name only).
//   Op 41 (create memo, no selector) is reported against the database of the last op 29.
namespace location {
inline constexpr int kind_data = 1;
inline constexpr int kind_index = 2;
inline constexpr int kind_memo = 3;
inline constexpr int file_data = 1;
inline constexpr int file_memo = 2;
inline constexpr int file_first_index = 3;
constexpr int word(int database, int file, int kind) {
  return (database & 0xF) | ((file & 0xF) << 4) | ((kind & 0xFF) << 8);
}
}  // namespace location

inline constexpr int max_slots = 5;

// An operand of call(): a 16-bit value, a string, or an output variable.
using Operand = std::variant<int, std::string, int*, std::string*>;

class DatabaseService {
 public:
  DatabaseService(MemoryBlocks& memory, const DosNamespace& dos, const Clock& clock);
  ~DatabaseService();

  // The interrupt-style entry: `operands` as the interrupt entry counts them, the result variable
  // (int*) first except for ops 3, 34 and 35, whose one operand receives the value. Returns
  // the result code (or the value for 3, 34, 35). Unknown ops and wrong operand counts fail
  // with result 4, detail 2040.
  int call(int operation, std::span<Operand> operands);

  // One function per operation; each returns the result code (0 or 8 success).
  int set_record_block(int slot, std::uint16_t segment);    // 1
  int open_data_file(int slot, std::string_view dos_name);  // 2
  int detail_code() const { return last_detail_; }          // 3
  int close_data_file(int slot);                            // 4: a free slot is fine
  // 7: the record's data bytes (no deletion byte) into the slot's record block; 8 when the
  // record is marked deleted (it is read all the same). The interrupt entry passes 16-bit
  // record numbers; this entry takes the engine's 32-bit ones, so no record is out of reach.
  int read_record(int slot, std::uint32_t record_number);
  int close_index(int index);  // 12: no-op success
  // 24 / 26: the record block appended as a new record, live unless `deleted` (a copied record
  // keeps its deletion mark); `record_number` is not used.
  int append_record(int slot, std::uint16_t record_number, int operation = op::append_record,
                    bool deleted = false);
  // 29: a new data file from a block of 14-byte descriptors; the file is not left open and
  // the slot must be free. An existing file is replaced (atomically).
  int create_data_file(int slot, std::string_view dos_name, std::uint16_t descriptor_segment,
                       int field_count);
  int failed_operation() const { return last_failed_op_; }      // 34
  int location_word() const { return last_location_; }          // 35
  int open_memo_file(int selector, std::string_view dos_name);  // 37
  int close_memo_file(int selector);                            // 38
  // 39: the memo text followed by the end mark 0x1A 0x1A into the memo block; memo_too_long if
  // it does not fit. A blank reference gives an empty text.
  int read_memo(int selector, std::string_view reference);
  // 40: the block's bytes up to the end mark 0x1A 0x1A stored as a new memo (so a text from op
  // 39 is copied whole); a block without one up to its first 0x1A or 0x00 (or its end).
  int write_memo(int selector, std::string& reference_out);
  int create_memo_file(std::string_view dos_name);          // 41
  int set_memo_block(int selector, std::uint16_t segment);  // 42

  // The next `count` calls of `operation` fail with these codes and do nothing (count <= 0
  // removes the fault).
  void inject_fault(int operation, int result, int detail, int location, int count = 1);
  void clear_faults() { faults_.clear(); }

  // Engine access (KVMENU, tests): the open table of a slot, or null.
  DbfTable* table(int slot);
  MemoFile* memo(int selector);
  // Opens a host path directly (KVMENU opens the current database this way at start).
  int open_data_file_at(int slot, const std::filesystem::path& host_path);
  int open_memo_file_at(int selector, const std::filesystem::path& host_path);
  // Closing a table that holds the database to itself (DbfTable::try_lock_exclusive) keeps
  // its descriptor, and so the lock, until this is called or the service ends: nobody opens
  // the old file between its close and the rename of the new one over it.
  void release_kept_locks() { kept_locks_.clear(); }

 private:
  struct Slot {
    std::optional<DbfTable> table;
    std::uint16_t record_block = 0;
  };
  struct Memo {
    std::optional<MemoFile> file;
    std::uint16_t block = 0;
  };
  struct Fault {
    int result, detail, location, count;
  };
  template <class Body>
  int run(int operation, int location_word, Body&& body);
  bool faulted(int operation, int& result);
  std::filesystem::path host_path(std::string_view dos_name) const;

  MemoryBlocks& memory_;
  const DosNamespace& dos_;
  const Clock& clock_;
  std::array<Slot, max_slots> slots_;
  std::array<Memo, max_slots> memos_;
  std::map<int, Fault> faults_;
  std::vector<FileHandle> kept_locks_;
  int last_detail_ = 0;
  int last_location_ = 0;
  int last_failed_op_ = 0;
  int last_created_database_ = 1;
};

}  // namespace kv::db
