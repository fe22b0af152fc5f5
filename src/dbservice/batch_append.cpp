// A batch of appends that is kept whole or not at all.
#include "dbservice/batch_append.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dbservice/db_error.hpp"
#include "dbservice/dbt_format.hpp"

namespace kv::db {
namespace {
// Bytes a foreign writer left after the records are put back too, up to this much.
constexpr std::uint64_t max_tail = 16u << 20;
constexpr std::size_t pending_limit = 64 * 1024;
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
      const ssize_t n =
          ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(at + done));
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
                         const std::optional<std::filesystem::path>& memo, const Clock* clock)
    : clock_(clock) {
  // The checks of the engine (a dBASE III file that holds its count and can be written), and
  // the header lock for the whole batch, taken before anything is read: another session's
  // appends wait, and the count read here stays the count until the commit.
  lock_.emplace(DbfTable::open(dbf, DbfTable::Access::read_append, clock));
  if (!lock_->writable()) fail(result::file_error, detail::read_only);
  lock_->begin_appends();
  header_ = lock_->header();
  data_ = FileHandle::open_existing(dbf, true);
  if (!data_.writable()) fail(result::file_error, detail::read_only);
  dbf_saved_ = save(dbf, dbf::header_size, dbf::data_size(header_));
  if (memo) {
    memo_.emplace(MemoFile::open(*memo, true));
    memo_saved_ = save(*memo, dbt::block_size, ~std::uint64_t{0});
    has_memo_ = true;
  }
}

BatchAppend::~BatchAppend() {
  if (!done_) roll_back();
  release_lock();
}

// The header lock goes; the table appended nothing itself, so this writes nothing.
void BatchAppend::release_lock() noexcept {
  if (!lock_) return;
  try {
    lock_->commit_appends();
    lock_->close();
  } catch (const DbError&) {
  }
  lock_.reset();
}

std::string BatchAppend::append_memo(std::string_view text) {
  if (!memo_) fail(result::memo_error, detail::memo_not_open);
  return memo_->append_reference(text);
}

std::uint32_t BatchAppend::append(std::string_view data) {
  if (done_) fail(result::file_error, detail::read_only);
  if (record_count() == 0xFFFFFFFFu) fail(result::bad_record, detail::bad_record_number);
  const std::size_t n = header_.record_length - 1u;
  const std::size_t at = pending_.size();
  pending_.resize(at + n + 1);
  pending_[at] = static_cast<std::uint8_t>(dbf::record_live);
  const std::size_t take = std::min(n, data.size());
  if (take) std::memcpy(pending_.data() + at + 1, data.data(), take);
  if (n > take) std::memset(pending_.data() + at + 1 + take, ' ', n - take);
  ++appended_;
  if (pending_.size() >= pending_limit) write_pending();
  // Every open index of the database takes the new record here, in the same step.
  return record_count();
}

void BatchAppend::write_pending() {
  data_.write_at(dbf::data_size(header_) + written_, pending_);
  written_ += pending_.size();
  pending_.clear();
}

void BatchAppend::commit() {
  try {
    // The memos first: a record never names a memo that is not on the disk. Then the records
    // and their end mark, and last the count that makes them part of the file.
    if (memo_) memo_->close();
    pending_.push_back(dbf::end_of_file);
    write_pending();
    data_.sync();
    dbf::Header h = header_;
    h.record_count = record_count();
    if (clock_) h.last_update = clock_->today();
    const auto head = dbf::serialise_header(h);
    // Only bytes 0-11 are ours; the reserved bytes of a foreign file stay as they were.
    data_.write_at(0, std::span<const std::uint8_t>(head.data(), 12));
    data_.sync();
    data_.close();
  } catch (...) {
    roll_back();
    throw;
  }
  header_.record_count = record_count();
  appended_ = 0;
  done_ = true;
  release_lock();
}

void BatchAppend::roll_back() noexcept {
  if (done_) return;
  done_ = true;
  // The files are closed first (what the memo file still holds goes out, to be cut off below).
  memo_.reset();
  try {
    data_.close();
  } catch (...) {
  }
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
