// Many records (and their memos) appended to a data file as one change: unless commit()
// succeeds, the data file and the memo file are left exactly as they were, byte for byte.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbservice/dbf_file.hpp"
#include "dbservice/dbt_file.hpp"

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

  const DbfTable& table() const { return *table_; }
  // Stores a memo text and returns its 10-character reference.
  std::string append_memo(std::string_view text);
  // Appends a live record from its data bytes (as DbfTable::append takes them).
  std::uint32_t append(std::string_view data);
  // Writes everything out and closes the files; after a failure the files are put back.
  void commit();
  // Puts the files back as they were now (also done by the destructor).
  void roll_back() noexcept;

 private:
  struct Saved {
    std::filesystem::path path;
    std::uint64_t size = 0;
    std::vector<std::uint8_t> head;  // the bytes an append rewrites at the start
    std::uint64_t tail_at = 0;       // the bytes from here to the end are overwritten by appends
    std::vector<std::uint8_t> tail;
  };
  static Saved save(const std::filesystem::path& path, std::size_t head_bytes, std::uint64_t tail_at);
  static void restore(const Saved& s);

  std::optional<DbfTable> table_;
  std::optional<MemoFile> memo_;
  Saved dbf_saved_, memo_saved_;
  bool has_memo_ = false;
  bool done_ = false;
};

}  // namespace kv::db
