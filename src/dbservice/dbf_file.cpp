// dBASE III data file I/O over the pure layout code.
#include "dbservice/dbf_file.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "dbservice/db_error.hpp"

namespace kv::db {

namespace {
// A read window starts small (a look at one record reads little) and grows while the reads run
// on through the file. Measured: past 256 KB the page faults of a larger buffer cost more than
// the fewer reads save.
constexpr std::size_t window_bytes = 64 * 1024;
constexpr std::size_t window_bytes_max = 256 * 1024;
constexpr std::size_t pending_limit = 64 * 1024;
}  // namespace

TableInfo describe_table(const std::filesystem::path& path, bool short_file_too) {
  auto t = short_file_too ? DbfTable::open_salvaging(path, DbfTable::Access::read_only)
                          : DbfTable::open(path, DbfTable::Access::read_only);
  TableInfo info{t.fields(),           t.record_count(), t.record_length(), t.header().version,
                 t.header().last_update, t.dialect()};
  t.close();
  return info;
}

void DbfTable::create(const std::filesystem::path& path, std::vector<dbf::Field> fields,
                      const Date& today) {
  dbf::validate_new_fields(fields);
  dbf::Layout layout;
  layout.fields = std::move(fields);
  layout.header.last_update = today;
  auto bytes = dbf::serialise_layout(layout);
  bytes.push_back(dbf::end_of_file);
  write_new_file(path, bytes);
}

namespace {

// The whole records a file of `size` bytes holds after its header block.
std::uint32_t records_held(const dbf::Header& h, std::uint64_t size) {
  if (size <= h.header_length || h.record_length == 0) return 0;
  return static_cast<std::uint32_t>((size - h.header_length) / h.record_length);
}

}  // namespace

namespace {

bool same_file(const FileHandle& h, const std::filesystem::path& path) {
  struct stat open_one {}, named {};
  if (::fstat(h.fd(), &open_one) != 0 || ::stat(path.c_str(), &named) != 0) return true;
  return open_one.st_dev == named.st_dev && open_one.st_ino == named.st_ino;
}


}  // namespace

// The file with the shared open lock. A file renamed into place meanwhile (a database rebuilt
// by another session) is opened again, so that nobody works on the old one.
void DbfTable::open_file(const std::filesystem::path& path, bool want_write) {
  for (int tries = 0;; ++tries) {
    file_ = FileHandle::open_existing(path, want_write);
    const LockResult r = try_lock(file_.fd(), lock_at::open, LockKind::shared);
    if (r == LockResult::busy) fail(result::file_error, detail::in_use);
    locking_ = r == LockResult::held;
    if (tries >= 3 || same_file(file_, path)) return;
  }
}

void DbfTable::read_layout() {
  // An appender writes the count under the header lock; read it whole.
  StepLock step(file_.fd(), lock_at::header,
                locking_ ? try_lock(file_.fd(), lock_at::header, LockKind::shared)
                         : LockResult::unsupported);
  std::uint8_t first[dbf::header_size];
  if (file_.read_at(0, first) < dbf::header_size)
    fail(result::bad_format, detail::truncated_header);
  dbf::Header h = dbf::parse_header(first);
  std::vector<std::uint8_t> block(h.header_length);
  if (file_.read_at(0, block) < block.size()) fail(result::bad_format, detail::truncated_header);
  layout_ = dbf::parse_layout(block);
  shown_length_ = dbf::assign_offsets(layout_.fields);
}

DbfTable DbfTable::open_salvaging(const std::filesystem::path& path, Access access,
                                  const Clock* clock) {
  try {
    return open(path, access, clock);
  } catch (const DbError& e) {
    if (e.detail != detail::size_mismatch) throw;
  }
  DbfTable t;
  t.open_file(path, false);
  t.clock_ = clock;
  t.read_layout();
  t.short_ = true;
  t.claimed_count_ = t.layout_.header.record_count;
  t.layout_.header.record_count = records_held(t.layout_.header, t.file_.size());
  t.flushed_count_ = t.layout_.header.record_count;
  return t;
}

DbfTable DbfTable::open(const std::filesystem::path& path, Access access, const Clock* clock) {
  DbfTable t;
  t.open_file(path, access == Access::read_append);
  t.clock_ = clock;
  t.read_layout();
  // Extra bytes after the records (the 0x1A, junk) are allowed; missing records are not.
  if (t.file_.size() < dbf::data_size(t.layout_.header))
    fail(result::bad_format, detail::size_mismatch);
  t.flushed_count_ = t.layout_.header.record_count;
  if (t.writable()) {
    StepLock step(t.file_.fd(), lock_at::header,
                  t.locking_ ? try_lock(t.file_.fd(), lock_at::header, LockKind::exclusive)
                             : LockResult::unsupported);
    // Busy: a live session is appending and finishes its own records.
    if (step.held || !t.locking_) {
      t.layout_.header.record_count = t.flushed_count_ = t.count_on_disk();
      t.cut_unfinished_appends();
    }
  }
  return t;
}

DbfTable& DbfTable::operator=(DbfTable&& o) noexcept {
  if (this != &o) {
    if (holding_header_) abandon_appends();
    file_ = std::move(o.file_);
    layout_ = std::move(o.layout_);
    clock_ = o.clock_;
    flushed_count_ = o.flushed_count_;
    pending_ = std::move(o.pending_);
    window_ = std::move(o.window_);
    window_first_ = o.window_first_;
    window_count_ = o.window_count_;
    shown_length_ = o.shown_length_;
    shown_ = std::move(o.shown_);
    short_ = o.short_;
    claimed_count_ = o.claimed_count_;
    locking_ = o.locking_;
    exclusive_ = o.exclusive_;
    holding_header_ = o.holding_header_;
    batch_size_ = o.batch_size_;
    batch_count_ = o.batch_count_;
    locked_records_ = std::move(o.locked_records_);
    o.holding_header_ = o.exclusive_ = false;
    o.pending_.clear();
  }
  return *this;
}

DbfTable::~DbfTable() {
  if (holding_header_) abandon_appends();
}

void DbfTable::load_window(std::uint32_t number) {
  const std::size_t len = layout_.header.record_length;
  const bool runs_on = window_first_ != 0 && number == window_first_ + window_count_;
  if (runs_on) window_.reserve(window_bytes_max);  // once, not in steps
  std::uint32_t count = static_cast<std::uint32_t>(
      std::max<std::size_t>(1, (runs_on ? window_bytes_max : window_bytes) / len));
  count = std::min(count, flushed_count_ - number + 1);
  window_.resize(static_cast<std::size_t>(count) * len);
  std::uint64_t offset =
      layout_.header.header_length + static_cast<std::uint64_t>(number - 1) * len;
  // The size check at open makes a short read a file changed under us.
  if (file_.read_at(offset, window_) < window_.size())
    fail(result::bad_format, detail::size_mismatch);
  window_first_ = number;
  window_count_ = count;
}

std::string_view DbfTable::read(std::uint32_t number) {
  if (number == 0 || number > record_count()) fail(result::bad_record, detail::bad_record_number);
  const std::size_t len = layout_.header.record_length;
  if (number > flushed_count_) {
    std::size_t at = static_cast<std::size_t>(number - flushed_count_ - 1) * len;
    return {reinterpret_cast<const char*>(pending_.data()) + at, len};
  }
  if (window_first_ == 0 || number < window_first_ || number >= window_first_ + window_count_)
    load_window(number);
  std::size_t at = static_cast<std::size_t>(number - window_first_) * len;
  std::string_view stored(reinterpret_cast<const char*>(window_.data()) + at, len);
  if (layout_.stored.empty()) return stored;
  dbf::shown_record(layout_, stored, shown_);
  return shown_;
}

std::string_view DbfTable::read_fresh(std::uint32_t number) {
  refresh_count();
  window_first_ = 0;
  return read(number);
}

std::uint32_t DbfTable::count_on_disk() {
  std::uint8_t head[8];
  if (file_.read_at(0, head) < sizeof head) fail(result::bad_format, detail::truncated_header);
  return dbf::get_u32(head, 4);
}

std::uint32_t DbfTable::refresh_count() {
  if (short_ || holding_header_ || !pending_.empty() || !file_.is_open()) return record_count();
  StepLock step(file_.fd(), lock_at::header,
                locking_ ? try_lock(file_.fd(), lock_at::header, LockKind::shared)
                         : LockResult::unsupported);
  const std::uint32_t n = count_on_disk();
  // Only a count the file holds: anything else is a file damaged under us, read as it was.
  if (n != flushed_count_ &&
      file_.size() >= layout_.header.header_length +
                          static_cast<std::uint64_t>(n) * layout_.header.record_length) {
    layout_.header.record_count = flushed_count_ = n;
    window_first_ = 0;
  }
  return record_count();
}

// Whole records and an end byte past the count are appends a kill cut short before the count
// was written: no reader counts them, so they are cut off and every reader sees the same file.
// Called under the header lock.
void DbfTable::cut_unfinished_appends() {
  const std::uint64_t end = dbf::data_size(layout_.header);
  const std::uint64_t size = file_.size();
  const std::size_t len = layout_.header.record_length;
  if (size <= end + 1 || (size - end - 1) % len != 0) return;
  std::uint8_t first = 0, last = 0;
  file_.read_at(end, std::span<std::uint8_t>(&first, 1));
  file_.read_at(size - 1, std::span<std::uint8_t>(&last, 1));
  if ((first != dbf::record_live && first != dbf::record_deleted) || last != dbf::end_of_file)
    return;
  const std::uint8_t marker = dbf::end_of_file;
  file_.write_at(end, std::span<const std::uint8_t>(&marker, 1));
  file_.truncate(end + 1);
}

LockResult DbfTable::lock_record(std::uint32_t number) {
  if (!writable()) fail(result::file_error, detail::read_only);
  if (!locking_) return LockResult::held;
  if (std::find(locked_records_.begin(), locked_records_.end(), number) != locked_records_.end())
    return LockResult::held;
  const LockResult r = try_lock(file_.fd(), lock_at::record(number), LockKind::exclusive);
  if (r == LockResult::held) locked_records_.push_back(number);
  return r == LockResult::busy ? r : LockResult::held;
}

void DbfTable::unlock_record(std::uint32_t number) {
  auto it = std::find(locked_records_.begin(), locked_records_.end(), number);
  if (it == locked_records_.end()) return;
  locked_records_.erase(it);
  unlock(file_.fd(), lock_at::record(number));
}

bool DbfTable::try_lock_exclusive() {
  if (!locking_ || exclusive_) return true;
  if (!file_.writable())
    return test_lock(file_.fd(), lock_at::open, LockKind::exclusive) != LockResult::busy;
  const LockResult r = try_lock(file_.fd(), lock_at::open, LockKind::exclusive);
  exclusive_ = r == LockResult::held;
  return r != LockResult::busy;
}

void DbfTable::release_exclusive() {
  if (!exclusive_) return;
  try_lock(file_.fd(), lock_at::open, LockKind::shared);  // a conversion never waits for others
  exclusive_ = false;
}

void DbfTable::write(std::uint32_t number, std::string_view data, bool deleted) {
  if (!writable()) fail(result::file_error, detail::read_only);
  if (number == 0 || number > record_count()) fail(result::bad_record, detail::bad_record_number);
  const std::size_t len = layout_.header.record_length;  // writable(): a dBASE III file
  std::vector<std::uint8_t> rec(len, ' ');
  rec[0] = static_cast<std::uint8_t>(deleted ? dbf::record_deleted : dbf::record_live);
  const std::size_t take = std::min(len - 1, data.size());
  if (take) std::memcpy(rec.data() + 1, data.data(), take);
  if (number > flushed_count_) {
    // Still in the write buffer: it goes out with the next flush.
    std::size_t at = static_cast<std::size_t>(number - flushed_count_ - 1) * len;
    std::memcpy(pending_.data() + at, rec.data(), len);
    return;
  }
  // A writer that did not take the record's lock still waits for one that did.
  const bool ours = !locking_ || std::find(locked_records_.begin(), locked_records_.end(),
                                           number) != locked_records_.end();
  const LockResult taken = ours ? LockResult::unsupported
                                : try_lock(file_.fd(), lock_at::record(number), LockKind::exclusive);
  if (taken == LockResult::busy) fail(result::file_error, detail::in_use);
  StepLock step(file_.fd(), lock_at::record(number), taken);
  file_.write_at(layout_.header.header_length + static_cast<std::uint64_t>(number - 1) * len, rec);
  if (window_first_ != 0 && number >= window_first_ && number < window_first_ + window_count_)
    std::memcpy(window_.data() + static_cast<std::size_t>(number - window_first_) * len,
                rec.data(), len);
  if (clock_) {
    // The date of the last change, as dBASE III keeps it; the count and lengths stay.
    layout_.header.last_update = clock_->today();
    auto head = dbf::serialise_header(layout_.header);
    file_.write_at(1, std::span<const std::uint8_t>(head.data() + 1, 3));
  }
}

void DbfTable::begin_appends() {
  if (!writable()) fail(result::file_error, detail::read_only);
  if (holding_header_) return;
  if (locking_ && wait_lock(file_.fd(), lock_at::header, LockKind::exclusive) == LockResult::busy)
    fail(result::file_error, detail::in_use);
  holding_header_ = true;
  try {
    layout_.header.record_count = flushed_count_ = count_on_disk();
    cut_unfinished_appends();
    batch_size_ = file_.size();
  } catch (...) {
    holding_header_ = false;
    if (locking_) unlock(file_.fd(), lock_at::header);
    throw;
  }
  batch_count_ = flushed_count_;
  window_first_ = 0;
}

void DbfTable::append_buffered(std::string_view data, bool deleted) {
  if (record_count() == 0xFFFFFFFFu) fail(result::bad_record, detail::bad_record_number);
  const std::size_t n = static_cast<std::size_t>(data_length());
  // One resize and block copies: inserting the chars one by one converted each to a byte.
  const std::size_t at = pending_.size();
  pending_.resize(at + n + 1);
  std::uint8_t* out = pending_.data() + at;
  out[0] = static_cast<std::uint8_t>(deleted ? dbf::record_deleted : dbf::record_live);
  const std::size_t take = std::min(n, data.size());
  if (take) std::memcpy(out + 1, data.data(), take);
  if (n > take) std::memset(out + 1 + take, ' ', n - take);
  ++layout_.header.record_count;
}

std::uint32_t DbfTable::append(std::string_view data, bool deleted, bool write_through) {
  if (!writable()) fail(result::file_error, detail::read_only);
  if (!holding_header_) {
    begin_appends();
    try {
      append_buffered(data, deleted);
      commit_appends();
    } catch (...) {
      abandon_appends();
      throw;
    }
    return record_count();
  }
  append_buffered(data, deleted);
  if (write_through || pending_.size() >= pending_limit) {
    try {
      write_pending();
    } catch (...) {
      // This record is not stored later either: the caller retries it.
      pending_.resize(pending_.size() - static_cast<std::size_t>(data_length()) - 1);
      --layout_.header.record_count;
      throw;
    }
  }
  return record_count();
}

// The buffered records and the end byte, past the header's count; a failure takes back what
// it wrote, so that nothing follows the end byte.
void DbfTable::write_pending() {
  if (pending_.empty()) return;
  const std::uint64_t at = dbf::data_size(layout_.header) - pending_.size();
  const std::uint64_t size_before = std::max(file_.size(), batch_size_);
  pending_.push_back(dbf::end_of_file);
  try {
    file_.write_at(at, pending_);
  } catch (const DbError&) {
    pending_.pop_back();
    try {
      file_.truncate(std::max(size_before, at + 1));
      const std::uint8_t marker = dbf::end_of_file;
      file_.write_at(at, std::span<const std::uint8_t>(&marker, 1));
    } catch (const DbError&) {
    }
    throw;
  }
  pending_.clear();
  flushed_count_ = layout_.header.record_count;
}

void DbfTable::write_count() {
  auto& h = layout_.header;
  if (clock_) h.last_update = clock_->today();
  auto head = dbf::serialise_header(h);
  // Only bytes 0-11 are ours; the reserved bytes of a foreign file stay as they were.
  file_.write_at(0, std::span<const std::uint8_t>(head.data(), 12));
}

// A failure leaves the batch open, the file as the last good write left it: the commit can be
// tried again (a builder's close once there is room) or the batch abandoned.
void DbfTable::commit_appends() {
  if (!holding_header_) return;
  write_pending();
  if (flushed_count_ != batch_count_) write_count();
  holding_header_ = false;
  if (locking_) unlock(file_.fd(), lock_at::header);
}

void DbfTable::abandon_appends() {
  if (!holding_header_) return;
  pending_.clear();
  layout_.header.record_count = flushed_count_ = batch_count_;
  window_first_ = 0;
  try {
    // The count on disk was never changed; the records past it and the end byte go back.
    if (file_.size() > batch_size_) file_.truncate(batch_size_);
    const std::uint64_t end = dbf::data_size(layout_.header);
    const std::uint8_t marker = dbf::end_of_file;
    if (batch_size_ > end) file_.write_at(end, std::span<const std::uint8_t>(&marker, 1));
  } catch (const DbError&) {
  }
  holding_header_ = false;
  if (locking_) unlock(file_.fd(), lock_at::header);
}

void DbfTable::flush() {
  if (holding_header_ && file_.is_open()) write_pending();
}

void DbfTable::close() {
  commit_appends();
  // On disk before anyone renames the file into place.
  if (file_.writable()) file_.sync();
  file_.close();
}

FileHandle DbfTable::close_keeping_lock() {
  commit_appends();
  if (file_.writable()) file_.sync();
  exclusive_ = false;
  return std::move(file_);
}

}  // namespace kv::db
