// Many records (and their memos) appended to a data file as one change. The records go after
// the last one while the header keeps its old count, which commit() writes last: a process
// killed on the way leaves the database as it was (the bytes after its records and the memo
// blocks past the end are unused), and without commit() the data file and the memo file are
// put back exactly as they were, byte for byte. The data file's header lock is held from the
// start to the end, so other sessions' appends wait for it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbservice/dbf_file.hpp"
#include "dbservice/dbt_file.hpp"
#include "dbservice/file_handle.hpp"

namespace kv::db {

class BatchAppend {
 public:
  // Opens the data file for appending and, when `memo` is given, the memo file; notes what
  // must be put back after a failure. Throws DbError (read_only when either cannot be
  // written, or the data file is of another dialect).
  BatchAppend(const std::filesystem::path& dbf, const std::optional<std::filesystem::path>& memo,
              const Clock* clock);
  BatchAppend(const BatchAppend&) = delete;
  BatchAppend& operator=(const BatchAppend&) = delete;
  ~BatchAppend();  // rolls back unless committed

  // The header as it is and the records appended so far.
  const dbf::Header& header() const { return header_; }
  std::uint32_t record_count() const { return header_.record_count + appended_; }
  // Stores a memo text and returns its 10-character reference.
  std::string append_memo(std::string_view text);
  // Appends a live record from its data bytes (record length - 1; shorter is padded with
  // blanks); returns its number.
  std::uint32_t append(std::string_view data);
  // Writes the rest out: the memo file whole and synced, then the records, then the header's
  // count and date. After a failure the files are put back.
  void commit();
  // Puts the files back as they were (also done by the destructor).
  void roll_back() noexcept;

 private:
  struct Saved {
    std::filesystem::path path;
    std::uint64_t size = 0;
    std::vector<std::uint8_t> head;  // the bytes at the start that a commit rewrites
    std::uint64_t tail_at = 0;       // the bytes from here to the end are overwritten by appends
    std::vector<std::uint8_t> tail;
  };
  static Saved save(const std::filesystem::path& path, std::size_t head_bytes,
                    std::uint64_t tail_at);
  static void restore(const Saved& s);
  void write_pending();

  void release_lock() noexcept;

  std::optional<DbfTable> lock_;  // holds the open and header locks from start to end
  FileHandle data_;
  dbf::Header header_;
  const Clock* clock_ = nullptr;
  std::uint32_t appended_ = 0;
  std::uint64_t written_ = 0;  // bytes of appended records on the disk
  std::vector<std::uint8_t> pending_;
  std::optional<MemoFile> memo_;
  Saved dbf_saved_, memo_saved_;
  bool has_memo_ = false;
  bool done_ = false;
};

}  // namespace kv::db
