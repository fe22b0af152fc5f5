// A batch of appends that is kept whole or not at all.
#include "dbservice/batch_append.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "dbservice/db_error.hpp"
#include "dbservice/dbt_format.hpp"

namespace kv::db {
namespace {
// Bytes a foreign writer left after the records are put back too, up to this much.
constexpr std::uint64_t max_tail = 16u << 20;
}  // namespace

BatchAppend::Saved BatchAppend::save(const std::filesystem::path& path, std::size_t head_bytes,
                                     std::uint64_t tail_at) {
  Saved s;
  s.path = path;
  FileHandle f = FileHandle::open_existing(path, false);
  s.size = f.size();
  s.head.resize(std::min<std::uint64_t>(head_bytes, s.size));
  f.read_at(0, s.head);
  s.tail_at = std::min(tail_at, s.size);
  if (s.size - s.tail_at > max_tail) fail(result::file_error, detail::read_only);
  s.tail.resize(static_cast<std::size_t>(s.size - s.tail_at));
  f.read_at(s.tail_at, s.tail);
  return s;
}

void BatchAppend::restore(const Saved& s) {
  const int fd = ::open(s.path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) fail_from_errno(errno);
  auto put = [fd](std::uint64_t at, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(at + done));
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  };
  // Shrinking first frees the room the tail and the header need on a full disk.
  const bool ok = ::ftruncate(fd, static_cast<off_t>(s.size)) == 0 && put(s.tail_at, s.tail) &&
                  put(0, s.head) && ::fsync(fd) == 0;
  const int e = errno;
  ::close(fd);
  if (!ok) fail_from_errno(e);
}

BatchAppend::BatchAppend(const std::filesystem::path& dbf,
                         const std::optional<std::filesystem::path>& memo, const Clock* clock) {
  // The header lock for the whole batch belongs here, taken before anything is read.
  table_.emplace(DbfTable::open(dbf, DbfTable::Access::read_append, clock));
  if (!table_->writable()) fail(result::file_error, detail::read_only);
  dbf_saved_ = save(dbf, dbf::header_size, dbf::data_size(table_->header()));
  if (memo) {
    memo_.emplace(MemoFile::open(*memo, true));
    memo_saved_ = save(*memo, dbt::block_size, ~std::uint64_t{0});
    has_memo_ = true;
  }
}

BatchAppend::~BatchAppend() {
  if (!done_) roll_back();
}

std::string BatchAppend::append_memo(std::string_view text) {
  if (!memo_) fail(result::memo_error, detail::memo_not_open);
  return memo_->append_reference(text);
}

std::uint32_t BatchAppend::append(std::string_view data) {
  // Every open index of the database takes the new record here, in the same step.
  return table_->append(data);
}

void BatchAppend::commit() {
  try {
    // The memos first: a record never names a memo that is not on the disk.
    if (memo_) memo_->close();
    table_->close();
  } catch (...) {
    roll_back();
    throw;
  }
  done_ = true;
}

void BatchAppend::roll_back() noexcept {
  if (done_) return;
  done_ = true;
  // The files are closed first (what they still hold goes out, to be cut off below).
  table_.reset();
  memo_.reset();
  try {
    restore(dbf_saved_);
  } catch (...) {
  }
  if (has_memo_) {
    try {
      restore(memo_saved_);
    } catch (...) {
    }
  }
}

}  // namespace kv::db
