// Pack: the live records copied into a new data file, which then takes the old one's name.
#include "kvmenu/pack_records.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "dbservice/db_error.hpp"
#include "dbservice/dbf_file.hpp"
#include "dbservice/file_handle.hpp"

namespace kv {
namespace {

constexpr std::size_t chunk_bytes = 1 << 20;

void put_u32(std::uint8_t* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The new file's descriptor; closed and removed unless released.
struct NewFile {
  std::filesystem::path path;
  int fd = -1;
  bool keep = false;
  ~NewFile() {
    if (fd >= 0) ::close(fd);
    if (!keep) ::unlink(path.c_str());
  }
  void write(const std::uint8_t* data, std::size_t n) {
    while (n > 0) {
      const ssize_t w = ::write(fd, data, n);
      if (w < 0) {
        if (errno == EINTR) continue;
        db::fail_from_errno(errno);
      }
      data += w;
      n -= static_cast<std::size_t>(w);
    }
  }
};

void sync_directory(const std::filesystem::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Reads the whole records of the data area in chunks and hands each to `f`.
template <class F>
void each_record(const db::FileHandle& in, const dbf::Header& h, F&& f) {
  const std::size_t length = h.record_length;
  const std::size_t per_chunk = std::max<std::size_t>(1, chunk_bytes / length);
  std::vector<std::uint8_t> buffer(per_chunk * length);
  for (std::uint32_t first = 0; first < h.record_count;) {
    const std::uint32_t n =
        static_cast<std::uint32_t>(std::min<std::size_t>(per_chunk, h.record_count - first));
    const std::size_t want = n * length;
    const std::size_t got = in.read_at(h.header_length + static_cast<std::uint64_t>(first) * length,
                                       std::span<std::uint8_t>(buffer.data(), want));
    if (got < want) db::fail(db::result::file_error, err::input_past_end);
    for (std::uint32_t k = 0; k < n; ++k) f(buffer.data() + k * length);
    first += n;
  }
}

// The database held to itself (no other session has it open, and none opens it until the
// table is closed) as it can be packed: a sound dBASE III file, every record there, writable.
db::DbfTable held_alone(const std::filesystem::path& dbf) {
  db::DbfTable t = db::DbfTable::open(dbf, db::DbfTable::Access::read_append);
  if (!t.writable()) db::fail(db::result::file_error, err::permission_denied);
  if (!t.try_lock_exclusive()) db::fail(db::result::file_error, db::detail::in_use);
  return t;
}

}  // namespace

std::filesystem::path pack_temporary(const std::filesystem::path& dbf) {
  return dbf.parent_path() / (".kvpack-" + dbf.filename().string());
}

std::uint32_t count_deleted_records(const std::filesystem::path& dbf) {
  db::DbfTable t = db::DbfTable::open(dbf);
  const dbf::Header h = t.header();
  t.close();
  const db::FileHandle in = db::FileHandle::open_existing(dbf, false);
  std::uint32_t deleted = 0;
  each_record(in, h, [&](const std::uint8_t* r) { deleted += r[0] == dbf::record_deleted; });
  return deleted;
}

std::uint32_t pack_data_file(const std::filesystem::path& dbf, const Date& today) {
  db::DbfTable alone = held_alone(dbf);  // until the new file is in place
  const dbf::Header h = alone.header();
  const db::FileHandle in = db::FileHandle::open_existing(dbf, false);
  std::vector<std::uint8_t> header(h.header_length);
  if (in.read_at(0, header) < header.size()) db::fail(db::result::file_error, err::input_past_end);

  NewFile out;
  out.path = pack_temporary(dbf);
  ::unlink(out.path.c_str());  // left by a Pack that was cut off
  out.fd = ::open(out.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out.fd < 0) db::fail_from_errno(errno, true);

  // The header goes last, once the count is known; the records after its place.
  if (::lseek(out.fd, h.header_length, SEEK_SET) < 0) db::fail_from_errno(errno);
  std::vector<std::uint8_t> pending;
  pending.reserve(chunk_bytes + h.record_length);
  std::uint32_t kept = 0;
  each_record(in, h, [&](const std::uint8_t* r) {
    if (r[0] == dbf::record_deleted) return;
    pending.insert(pending.end(), r, r + h.record_length);
    ++kept;
    if (pending.size() >= chunk_bytes) {
      out.write(pending.data(), pending.size());
      pending.clear();
    }
  });
  pending.push_back(0x1A);
  out.write(pending.data(), pending.size());
  header[1] = static_cast<std::uint8_t>(today.year - 1900);
  header[2] = static_cast<std::uint8_t>(today.month);
  header[3] = static_cast<std::uint8_t>(today.day);
  put_u32(&header[4], kept);
  if (::pwrite(out.fd, header.data(), header.size(), 0) != static_cast<ssize_t>(header.size()))
    db::fail_from_errno(errno == 0 ? ENOSPC : errno);

  struct stat old {};
  if (::stat(dbf.c_str(), &old) == 0) {
    if (::fchown(out.fd, old.st_uid, old.st_gid) != 0) {
      [[maybe_unused]] const int ignored = ::fchown(out.fd, static_cast<uid_t>(-1), old.st_gid);
    }
    ::fchmod(out.fd, old.st_mode & 07777);
  }
  if (::fsync(out.fd) != 0 && errno != EINVAL) db::fail_from_errno(errno);
  const int fd = out.fd;
  out.fd = -1;
  if (::close(fd) != 0 && errno != EINTR) db::fail_from_errno(errno);
  // The moment the new data file is there.
  if (::rename(out.path.c_str(), dbf.c_str()) != 0) db::fail_from_errno(errno);
  out.keep = true;
  sync_directory(dbf.parent_path());
  return h.record_count - kept;
}

bool database_free(const std::filesystem::path& dbf) {
  db::DbfTable t = db::DbfTable::open(dbf);
  const bool alone = t.try_lock_exclusive();
  t.close();
  return alone;
}


}  // namespace kv
