// An open memo file: memos read by block number and appended as new blocks (dBASE III); the
// memo files of dBASE IV (.DBT) and FoxPro (.FPT) are read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "dbservice/dbf_format.hpp"
#include "dbservice/dbt_format.hpp"
#include "dbservice/file_handle.hpp"

namespace kv::db {

class DbfTable;

class MemoFile {
 public:
  // An empty memo file: the header block alone, next free block 1 (replaces an existing file).
  static void create(const std::filesystem::path& path);
  // A memo file begun again for a data file whose memo file went missing: every block a record
  // points at holds an empty memo and new memos go past the highest, so that no record ever
  // shows a memo stored for another. A memo file that is there (another session made it
  // meanwhile) is left as it is. Refused (memo_error, memo_past_end) for a reference past
  // 2 GiB, which no memo file of this kind reaches.
  static void recreate(const std::filesystem::path& path, DbfTable& table);
  static MemoFile open(const std::filesystem::path& path, bool want_write = false,
                       dbf::MemoKind kind = dbf::MemoKind::dbase3);
  // The kind a memo file's name tells: ".FPT" (any case) is FoxPro's, anything else dBASE III.
  static dbf::MemoKind kind_of_name(const std::filesystem::path& path);

  MemoFile(MemoFile&&) noexcept = default;
  MemoFile& operator=(MemoFile&&) noexcept;
  ~MemoFile();

  // The text of the memo starting at `block`, up to its 0x1A 0x1A (or the end of the file).
  // Throws DbError(memo_error, memo_past_end) for a block at or past the end of the file.
  std::string read(std::uint32_t block);
  // As read(), from a memo field's 10 characters; "" when the field holds no reference.
  std::string read_reference(std::string_view field);

  // Stores the text at the end of the file and returns its first block (dBASE III files
  // only). Under the memo file's header lock: new memos go after the last block of the file as
  // it is now (another session may have stored one; junk headers cannot make us overwrite a
  // memo), then the header's next free block is set to the new end. A failure cuts the file
  // back, so that no block lies past the next free block.
  std::uint32_t append(std::string_view text);
  std::string append_reference(std::string_view text) {
    return dbt::format_reference(append(text));
  }

  void flush();
  void close();

 private:
  MemoFile() = default;
  std::string read_dbase3(std::uint64_t start);
  std::string read_counted(std::uint64_t at, std::uint64_t length);

  FileHandle file_;
  dbf::MemoKind kind_ = dbf::MemoKind::dbase3;
  std::uint64_t block_size_ = dbt::block_size;
  std::uint64_t size_ = 0;
  std::uint32_t next_free_ = 1;
};

}  // namespace kv::db
