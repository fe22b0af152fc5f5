// An owned POSIX file descriptor with whole reads and writes at offsets; host errors become
// DbError(file_error, run-time number).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace kv::db {

class FileHandle {
 public:
  FileHandle() = default;
  ~FileHandle();
  FileHandle(FileHandle&& other) noexcept;
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  // Read-write when possible; `writable()` tells whether it fell back to read-only.
  static FileHandle open_existing(const std::filesystem::path& path, bool want_write);

  bool is_open() const { return fd_ >= 0; }
  bool writable() const { return writable_; }
  std::uint64_t size() const;
  // Bytes read (fewer only at the end of the file).
  std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> out) const;
  void write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes);
  // Cuts the file back to `length` bytes (taking back what a failed write left).
  void truncate(std::uint64_t length);
  // What this handle wrote, on disk; a handle that wrote nothing has nothing to wait for (a file
  // only read, such as the old database of a reconfiguration, costs no journal commit).
  void sync();
  void close();  // reports a failing close
  int fd() const { return fd_; }

 private:
  friend void copy_whole_file(const std::filesystem::path& from, const std::filesystem::path& to);
  int fd_ = -1;
  bool writable_ = false;
  bool written_ = false;        // write_at() or truncate() was called
  std::uint64_t unsynced_ = 0;  // bytes written since the disk was last asked to start
};

// `from` copied to `to` (created or emptied) and synced. Host failures are DbError(file_error,
// run-time number): a full disk is 61 however the write fell short, never a device error.
void copy_whole_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Writes `bytes` to a temporary file beside `target`, syncs it and renames it over the target,
// so that a failure leaves the old file (or no file) as it was.
void write_new_file(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);

// errno to a run-time number (53 missing, 70 denied, 61 full, 76 path, 57 otherwise).
[[noreturn]] void fail_from_errno(int host_errno, bool creating = false);

}  // namespace kv::db
