// dBASE III data file I/O over the pure layout code.
#include "dbservice/dbf_file.hpp"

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

TableInfo describe_table(const std::filesystem::path& path) {
  auto t = DbfTable::open(path, DbfTable::Access::read_only);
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

DbfTable DbfTable::open_salvaging(const std::filesystem::path& path, Access access,
                                  const Clock* clock) {
  try {
    return open(path, access, clock);
  } catch (const DbError& e) {
    if (e.detail != detail::size_mismatch) throw;
  }
  DbfTable t;
  t.file_ = FileHandle::open_existing(path, false);
  t.clock_ = clock;
  std::uint8_t first[dbf::header_size];
  if (t.file_.read_at(0, first) < dbf::header_size)
    fail(result::bad_format, detail::truncated_header);
  dbf::Header h = dbf::parse_header(first);
  std::vector<std::uint8_t> block(h.header_length);
  if (t.file_.read_at(0, block) < block.size()) fail(result::bad_format, detail::truncated_header);
  t.layout_ = dbf::parse_layout(block);
  t.shown_length_ = dbf::assign_offsets(t.layout_.fields);
  t.short_ = true;
  t.claimed_count_ = t.layout_.header.record_count;
  t.layout_.header.record_count = records_held(t.layout_.header, t.file_.size());
  t.flushed_count_ = t.layout_.header.record_count;
  return t;
}

DbfTable DbfTable::open(const std::filesystem::path& path, Access access, const Clock* clock) {
  DbfTable t;
  t.file_ = FileHandle::open_existing(path, access == Access::read_append);
  t.clock_ = clock;
  std::uint8_t first[dbf::header_size];
  if (t.file_.read_at(0, first) < dbf::header_size)
    fail(result::bad_format, detail::truncated_header);
  dbf::Header h = dbf::parse_header(first);
  std::vector<std::uint8_t> block(h.header_length);
  if (t.file_.read_at(0, block) < block.size()) fail(result::bad_format, detail::truncated_header);
  t.layout_ = dbf::parse_layout(block);
  t.shown_length_ = dbf::assign_offsets(t.layout_.fields);
  // Extra bytes after the records (the 0x1A, junk) are allowed; missing records are not.
  if (t.file_.size() < dbf::data_size(t.layout_.header))
    fail(result::bad_format, detail::size_mismatch);
  t.flushed_count_ = t.layout_.header.record_count;
  return t;
}

DbfTable& DbfTable::operator=(DbfTable&& o) noexcept {
  if (this != &o) {
    try {
      flush();
    } catch (const DbError&) {
    }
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
    dirty_ = o.dirty_;
    short_ = o.short_;
    claimed_count_ = o.claimed_count_;
    o.dirty_ = false;
    o.pending_.clear();
  }
  return *this;
}

DbfTable::~DbfTable() {
  try {
    flush();
  } catch (const DbError&) {
  }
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

std::uint32_t DbfTable::append(std::string_view data, bool deleted, bool write_through) {
  if (!writable()) fail(result::file_error, detail::read_only);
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
  dirty_ = true;
  if (write_through || pending_.size() >= pending_limit) {
    try {
      flush();
    } catch (...) {
      // A failed append must not be stored later either: the caller retries it. Its bytes may
      // already be on disk past the header's count, where the next append overwrites them.
      if (flushed_count_ == layout_.header.record_count)
        --flushed_count_;
      else
        pending_.resize(pending_.size() - n - 1);
      --layout_.header.record_count;
      throw;
    }
  }
  return layout_.header.record_count;
}

void DbfTable::flush() {
  if (!dirty_ || !file_.is_open()) return;
  auto& h = layout_.header;
  std::uint64_t end = dbf::data_size(h);
  std::uint64_t at = end - pending_.size();
  pending_.push_back(dbf::end_of_file);
  try {
    file_.write_at(at, pending_);
  } catch (const DbError&) {
    pending_.pop_back();
    throw;
  }
  pending_.clear();
  // The records are on disk from here, whether or not the header write below succeeds.
  flushed_count_ = h.record_count;
  // Bytes that a foreign writer left after the records are overwritten as far as we write and
  // never cut off: the file does not shrink.
  if (clock_) h.last_update = clock_->today();
  auto head = dbf::serialise_header(h);
  // Only bytes 0-11 are ours; the reserved bytes of a foreign file stay as they were.
  file_.write_at(0, std::span<const std::uint8_t>(head.data(), 12));
  dirty_ = false;
}

void DbfTable::close() {
  flush();
  // On disk before anyone renames the file into place.
  if (file_.writable()) file_.sync();
  file_.close();
}

}  // namespace kv::db
