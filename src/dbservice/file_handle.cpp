// RAII file descriptor and the write-to-temporary-then-rename of new files.
#include "dbservice/file_handle.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "dbservice/db_error.hpp"
#include "platform/runtime.hpp"
#include "platform/temporary_names.hpp"

namespace kv::db {

namespace {
constexpr std::uint64_t writeback_step = 1 << 20;
}  // namespace

// Wraps a POSIX descriptor in a move-only owner and turns failed system calls into DbError through
// this function. Reads and writes carry their own offset, so a handle has no file position to keep
// in step. Existing files are changed in place through write_at, while write_new_file builds a
// temporary file and renames it over the target. Callers that must learn of a failed close call
// close() themselves, because the destructor drops that error.
void fail_from_errno(int host_errno, bool creating) {
  fail(result::file_error, runtime_error_from_errno(host_errno, creating));
}

FileHandle::~FileHandle() {
  if (fd_ >= 0) ::close(fd_);
}

FileHandle::FileHandle(FileHandle&& o) noexcept
    : fd_(o.fd_), writable_(o.writable_), written_(o.written_), unsynced_(o.unsynced_) {
  o.fd_ = -1;
}

FileHandle& FileHandle::operator=(FileHandle&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.fd_;
    writable_ = o.writable_;
    written_ = o.written_;
    unsynced_ = o.unsynced_;
    o.fd_ = -1;
  }
  return *this;
}

FileHandle FileHandle::open_existing(const std::filesystem::path& path, bool want_write) {
  FileHandle h;
  if (want_write) {
    h.fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    h.writable_ = h.fd_ >= 0;
    // Only a refusal of write access falls through to the read-only open; writable_ then stays
    // false and write_at refuses. Other errors, such as a missing file, are thrown here.
    if (h.fd_ < 0 && errno != EACCES && errno != EROFS && errno != EPERM) fail_from_errno(errno);
  }
  if (h.fd_ < 0) {
    h.fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (h.fd_ < 0) fail_from_errno(errno);
  }
  struct stat st {};
  if (::fstat(h.fd_, &st) != 0) fail_from_errno(errno);
  // O_NONBLOCK keeps a FIFO from hanging the open; only regular files are data files.
  if (!S_ISREG(st.st_mode)) fail(result::file_error, err::file_not_found);
  return h;
}

std::uint64_t FileHandle::size() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) fail_from_errno(errno);
  return static_cast<std::uint64_t>(st.st_size);
}

// Repeats short reads, so a count below out.size() means the end of the file was reached; MemoFile
// relies on this to detect truncated data.
std::size_t FileHandle::read_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
  std::size_t done = 0;
  while (done < out.size()) {
    ssize_t n =
        ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail_from_errno(errno);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

void FileHandle::write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  if (!writable_) fail(result::file_error, err::permission_denied);
  written_ = true;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n =
        ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail_from_errno(errno);
    }
    if (n == 0) fail_from_errno(ENOSPC);  // nothing taken: no room left
    done += static_cast<std::size_t>(n);
  }
  // A long run of writes (a copy, a reconfiguration) has the disk start on them while it goes
  // on, so that the sync at the end has little left to wait for. Only a hint: errors are moot.
  unsynced_ += bytes.size();
  if (unsynced_ >= writeback_step) {
    ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
    unsynced_ = 0;
  }
}

void copy_whole_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  FileHandle in = FileHandle::open_existing(from, false);
  FileHandle out;
  out.fd_ = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out.fd_ < 0) fail_from_errno(errno, true);
  out.writable_ = true;
  // Chunk by chunk through write_at: a full disk is a full disk, however short the last write.
  std::vector<std::uint8_t> chunk(1 << 16);
  for (std::uint64_t at = 0;;) {
    const std::size_t n = in.read_at(at, chunk);
    if (n == 0) break;
    out.write_at(at, std::span<const std::uint8_t>(chunk.data(), n));
    at += n;
  }
  out.sync();  // whoever opens the copy next may only read it
  out.close();
}

void FileHandle::truncate(std::uint64_t length) {
  written_ = true;  // a change like a write: the sync waits for it
  while (::ftruncate(fd_, static_cast<off_t>(length)) != 0)
    if (errno != EINTR) fail_from_errno(errno);
}

void FileHandle::sync() {
  if (!written_) return;
  unsynced_ = 0;
  if (::fsync(fd_) != 0 && errno != EINVAL) fail_from_errno(errno);
}

void FileHandle::close() {
  if (fd_ < 0) return;
  int fd = fd_;
  // Cleared before the call, so the destructor cannot close the same number again if this throws.
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) fail_from_errno(errno);
}

void write_new_file(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
  std::filesystem::path tmp;
  int fd = create_temporary_beside(target, 0600, tmp);
  if (fd < 0) fail_from_errno(errno, true);
  auto give_up = [&](int e) {
    ::close(fd);
    ::unlink(tmp.c_str());
    fail_from_errno(e, true);
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      give_up(errno);
    }
    if (n == 0) give_up(ENOSPC);
    done += static_cast<std::size_t>(n);
  }
  if (::fchmod(fd, 0644) != 0) give_up(errno);
  if (::fsync(fd) != 0 && errno != EINVAL) give_up(errno);
  if (::close(fd) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    fail_from_errno(e, true);
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    fail_from_errno(e, true);
  }
}

}  // namespace kv::db
