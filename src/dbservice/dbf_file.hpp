// An open dBASE III data file: records read by number and appended one at a time (streaming:
// memory stays at one read window and one write buffer whatever the record count).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "dbservice/db_locks.hpp"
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
  dbf::Dialect dialect = dbf::Dialect::dbase3;
};
// Opens read-only, checks the file and closes it again. Throws DbError. With `short_file_too`
// a file shorter than its header's count is described with the whole records it holds.
TableInfo describe_table(const std::filesystem::path& dbf_path, bool short_file_too = false);

class DbfTable {
 public:
  enum class Access { read_only, read_append };

  // A new file with these fields and no records, written whole through a temporary file and a
  // rename (an existing file is replaced). Validates the fields (dbf::validate_new_fields).
  static void create(const std::filesystem::path& path, std::vector<dbf::Field> fields,
                     const Date& today);
  // Checks the header, the descriptors and that the file holds its record count. With
  // read_append and no write access the file is opened read-only and append() fails. A file of
  // another dialect is read in dBASE III terms (fields and records as dbf::Layout shows them)
  // and never written.
  // `clock` (may be null) dates the header when records are appended or written.
  // The open holds the shared open lock (fails with DbError(file_error, in_use) while another
  // session has the database to itself); an open that may write cuts off records an append
  // left past the count when it was killed (unless a live session is appending).
  static DbfTable open(const std::filesystem::path& path, Access access = Access::read_only,
                       const Clock* clock = nullptr);
  // As open(), but a file shorter than its header's count is opened too: record_count() is
  // then the whole records the file holds, claimed_count() the header's number, and every
  // write is refused (read_only), so that nothing is written over what is missing.
  static DbfTable open_salvaging(const std::filesystem::path& path,
                                 Access access = Access::read_only, const Clock* clock = nullptr);

  DbfTable(DbfTable&& other) noexcept { *this = std::move(other); }
  DbfTable& operator=(DbfTable&&) noexcept;
  ~DbfTable();  // abandons a batch not committed: call close() to keep it

  const dbf::Header& header() const { return layout_.header; }
  const std::vector<dbf::Field>& fields() const { return layout_.fields; }
  dbf::Dialect dialect() const { return layout_.dialect; }
  std::uint32_t record_count() const { return layout_.header.record_count; }
  // The record as read() returns it, deletion byte included (the stored record may differ).
  int record_length() const { return shown_length_; }
  int data_length() const { return shown_length_ - 1; }
  bool writable() const {
    return file_.writable() && !short_ && layout_.dialect == dbf::Dialect::dbase3;
  }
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
  // is padded with blanks). Returns the new record number. Outside a batch the append takes
  // the header lock, reads the record count again (another session may have appended), writes
  // the record and the end byte, then the count, and lets the lock go: a failure takes back
  // every byte written. Within a batch the record is buffered (`write_through` writes the
  // buffer out, still without the count).
  std::uint32_t append(std::string_view data, bool deleted = false, bool write_through = false);

  // A batch of appends under one hold of the header lock (an all-or-nothing import): the
  // count is read when it begins and written once by commit_appends(); until then the new
  // records are past the header's count, where no reader sees them, and a kill leaves them
  // to be cut off at the next open. abandon_appends() takes back every byte of the batch.
  // begin fails with DbError(file_error, in_use) when another session keeps the lock longer
  // than a few seconds. A commit that fails leaves the batch open, to be committed again (a
  // close retried once there is room) or abandoned. close() commits an open batch; the
  // destructor abandons it.
  void begin_appends();
  void commit_appends();
  void abandon_appends();
  bool in_batch() const { return holding_header_; }

  // Writes record `number` (1 to record_count) in place from its data bytes, as append()
  // takes them: one write of the whole record, so a failure leaves the old record or the new
  // one, never a mix. The header's date follows (bytes 1-3 only). Refused with
  // DbError(file_error, in_use) while another session holds the record's lock. Throws DbError.
  void write(std::uint32_t number, std::string_view data, bool deleted = false);

  // --- Sharing the database with other sessions (see db_locks.hpp) ---
  // False on a file system without locks: the table then works as the only session.
  bool locks_available() const { return locking_; }
  // The record lock, held until unlock_record() or close; busy when another session has it.
  // Read-only tables are refused (DbError read_only).
  LockResult lock_record(std::uint32_t number);
  void unlock_record(std::uint32_t number);
  // The header's record count read again (records another session appended become readable).
  std::uint32_t refresh_count();
  // Record `number` read from the file, not from the read window (after a lock is taken).
  std::string_view read_fresh(std::uint32_t number);
  // The database to itself: true when no other session has it open (the open lock becomes
  // exclusive, so nobody opens it meanwhile); release_exclusive() shares it again. A read-only
  // table can only tell that nobody else has it open at this moment.
  bool try_lock_exclusive();
  void release_exclusive();
  bool holds_exclusive() const { return exclusive_; }
  // As close(), but the descriptor that holds the exclusive lock is handed over, so that the
  // caller keeps others out until the new files are renamed into place.
  FileHandle close_keeping_lock();

  // Writes the records buffered in a batch (not the count).
  void flush();
  void close();

 private:
  DbfTable() = default;
  void open_file(const std::filesystem::path& path, bool want_write);
  void read_layout();
  void load_window(std::uint32_t number);
  std::uint32_t count_on_disk();
  void cut_unfinished_appends();
  void append_buffered(std::string_view data, bool deleted);
  void write_pending();
  void write_count();

  FileHandle file_;
  dbf::Layout layout_;
  const Clock* clock_ = nullptr;
  std::uint32_t flushed_count_ = 0;    // records on disk
  std::vector<std::uint8_t> pending_;  // appended records not yet written
  std::vector<std::uint8_t> window_;   // read cache: whole records from window_first_
  std::uint32_t window_first_ = 0;     // 0 = empty
  std::uint32_t window_count_ = 0;
  int shown_length_ = 0;
  std::string shown_;  // the last record read, when it is not the stored one
  bool short_ = false;  // opened by open_salvaging() on a file shorter than its count
  std::uint32_t claimed_count_ = 0;
  bool locking_ = false;         // the open lock is held (false: no locks on this file system)
  bool exclusive_ = false;       // the open lock is exclusive
  bool holding_header_ = false;  // a batch of appends is under way
  std::uint64_t batch_size_ = 0;   // the file's size when the batch began
  std::uint32_t batch_count_ = 0;  // and its record count
  std::vector<std::uint32_t> locked_records_;
};

}  // namespace kv::db
