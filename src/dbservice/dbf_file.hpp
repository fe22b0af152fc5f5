// An open dBASE III data file: records read by number and appended one at a time (streaming:
// memory stays at one read window and one write buffer whatever the record count).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "dbservice/dbf_format.hpp"
#include "dbservice/file_handle.hpp"
#include "platform/runtime.hpp"

namespace kv::db {

// What KVMENU needs to fill the shared block.
struct TableInfo {
  std::vector<dbf::Field> fields;  // names upper case, duplicates kept by position
  std::uint32_t record_count = 0;
  int record_length = 0;  // including the deletion byte
  std::uint8_t version = 0;
  Date last_update;
};
// Opens read-only, checks the file and closes it again. Throws DbError.
TableInfo describe_table(const std::filesystem::path& dbf_path);

class DbfTable {
 public:
  enum class Access { read_only, read_append };

  // A new file with these fields and no records, written whole through a temporary file and a
  // rename (an existing file is replaced). Validates the fields (dbf::validate_new_fields).
  static void create(const std::filesystem::path& path, std::vector<dbf::Field> fields,
                     const Date& today);
  // Checks the header, the descriptors and that the file holds its record count. With
  // read_append and no write access the file is opened read-only and append() fails.
  // `clock` (may be null) dates the header when records are appended or written.
  static DbfTable open(const std::filesystem::path& path, Access access = Access::read_only,
                       const Clock* clock = nullptr);
  // As open(), but a file shorter than its header's count is opened too: record_count() is
  // then the whole records the file holds, claimed_count() the header's number, and every
  // write is refused (read_only), so that nothing is written over what is missing.
  static DbfTable open_salvaging(const std::filesystem::path& path,
                                 Access access = Access::read_only, const Clock* clock = nullptr);

  DbfTable(DbfTable&&) noexcept = default;
  DbfTable& operator=(DbfTable&&) noexcept;
  ~DbfTable();  // flushes, swallowing errors: call close() to see them

  const dbf::Header& header() const { return layout_.header; }
  const std::vector<dbf::Field>& fields() const { return layout_.fields; }
  std::uint32_t record_count() const { return layout_.header.record_count; }
  int record_length() const { return layout_.header.record_length; }
  int data_length() const { return layout_.header.record_length - 1; }
  bool writable() const { return file_.writable() && !short_; }
  // The header's record count; above record_count() only for a short file (open_salvaging).
  std::uint32_t claimed_count() const { return short_ ? claimed_count_ : record_count(); }

  // Record `number` (1 to record_count) with its deletion byte first; the view stays valid
  // until the next call on the table. Throws DbError(bad_record) out of range.
  std::string_view read(std::uint32_t number);
  bool deleted(std::string_view record) const {
    return !record.empty() && record[0] == dbf::record_deleted;
  }
  // A field's bytes out of a record returned by read().
  static std::string_view field(std::string_view record, const dbf::Field& f) {
    return record.substr(static_cast<std::size_t>(f.offset), static_cast<std::size_t>(f.length));
  }

  // Appends a live (or deleted) record from its data bytes (record length - 1 bytes; shorter
  // is padded with blanks). Returns the new record number. `write_through` writes it and the
  // header's count at once; an append that fails is taken back either way.
  std::uint32_t append(std::string_view data, bool deleted = false, bool write_through = false);

  // Writes record `number` (1 to record_count) in place from its data bytes, as append()
  // takes them: one write of the whole record, so a failure leaves the old record or the new
  // one, never a mix. The header's date follows (bytes 1-3 only). Throws DbError.
  void write(std::uint32_t number, std::string_view data, bool deleted = false);

  // Writes pending records, the 0x1A end byte and the header (count and date).
  void flush();
  void close();

 private:
  DbfTable() = default;
  void load_window(std::uint32_t number);

  FileHandle file_;
  dbf::Layout layout_;
  const Clock* clock_ = nullptr;
  std::uint32_t flushed_count_ = 0;    // records on disk
  std::vector<std::uint8_t> pending_;  // appended records not yet written
  std::vector<std::uint8_t> window_;   // read cache: whole records from window_first_
  std::uint32_t window_first_ = 0;     // 0 = empty
  std::uint32_t window_count_ = 0;
  bool dirty_ = false;
  bool short_ = false;  // opened by open_salvaging() on a file shorter than its count
  std::uint32_t claimed_count_ = 0;
};

}  // namespace kv::db
