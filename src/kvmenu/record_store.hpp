// The current database's records as the record screens use them: read by number, written in
// place, appended, and memo texts read and stored; every failure as a run-time number.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "dbservice/db_error.hpp"
#include "dbservice/dbf_file.hpp"
#include "dbservice/dbt_file.hpp"
#include "eval/index_key.hpp"
#include "platform/app/app.hpp"

namespace kv {

// A failure of the data or memo file, as the general error handler numbers it (61 disk full,
// 70 write-protected, 62 a damaged file, ...).
struct StoreError {
  int code;
};
// The code of a StoreError when another session holds the lock needed (no run-time number).
inline constexpr int store_in_use = db::detail::in_use;
inline constexpr const char* record_in_use_text = "This record is in use in another session";
inline constexpr const char* database_in_use_text = "This database is in use in another session";
inline constexpr const char* record_changed_text =
    "This value was changed in another session: type it again";
int runtime_code_of(const db::DbError& e);

class RecordStore {
 public:
  // Opens db_name.DBF (and .DBT when a field is a memo) for reading and writing. A file that
  // is shorter than its header's count is opened for reading what it holds (see damaged()).
  // Throws StoreError.
  static RecordStore open(Platform& p);

  // The header's count as it is now: records another session appended are counted.
  std::uint32_t count() { return table_->refresh_count(); }
  // The header's count when the file holds fewer records; 0 for a sound file.
  std::uint32_t damaged() const;
  bool writable() const { return table_->writable(); }
  const std::vector<dbf::Field>& fields() const { return table_->fields(); }
  int record_length() const { return table_->record_length(); }

  // Record `number` with its deletion byte first.
  std::string read(std::uint32_t number);
  // Writes a record (deletion byte first) in place / appends it and writes the header's count
  // at once, so that a record entered is in the file before the next is typed.
  void write(std::uint32_t number, std::string_view record);
  std::uint32_t append(std::string_view record);

  // The record's lock while it is changed: false when another session is changing it.
  bool lock(std::uint32_t number);
  void unlock(std::uint32_t number);
  // Record `number` as the file holds it now (read again after the lock is taken).
  std::string read_fresh(std::uint32_t number);
  // False on a file system without locks (one session only).
  bool locks_available() const { return table_->locks_available(); }

  // The memo text behind a memo field's 10 characters; nullopt when the reference is not one
  // or points past the end of the memo file (or there is no memo file).
  std::optional<std::string> memo(std::string_view reference);
  // Stores a new memo at the end of the memo file (the header's next free block after it) and
  // returns the field's 10 characters; an empty text is the blank field. A memo file that went
  // missing is begun again past every block a record points at.
  std::string store_memo(std::string_view text);

  void close();

  // The indexes of the shared block's index table, kept true by write() and append() (null
  // when none is open); what kept the others closed; once, after the first change, a warning
  // that index files beside the database do not follow (none being open) or failed to.
  IndexSet* indexes() { return indexes_ && !indexes_->empty() ? indexes_.get() : nullptr; }
  const std::vector<std::string>& index_problems() const { return index_problems_; }
  std::string take_index_warning();

 private:
  std::optional<db::DbError> prepare_indexes();
  void drop_indexes();
  void follow_indexes(std::uint32_t number, const std::string& old_record);
  RecordStore() = default;
  std::unique_ptr<db::DbfTable> table_;
  std::unique_ptr<db::MemoFile> memo_;
  std::filesystem::path memo_path_;
  dbf::MemoKind memo_kind_ = dbf::MemoKind::dbase3;  // FoxPro and dBASE IV memo files are read
  const Clock* clock_ = nullptr;
  SharedBlock* shared_ = nullptr;  // the platform's: its index table
  std::unique_ptr<IndexSet> indexes_;
  std::vector<std::string> index_problems_;
  bool unfollowed_ = false;  // .NDX files beside the database and none open
  std::string index_warning_;
};

}  // namespace kv
