// Whole files read up to a limit: the read stops one byte past it, so an endless device ends.
#include "platform/bounded_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kv {

// Picks the largest unit that divides the value exactly, so the text never rounds: 1536 KiB stays
// "1536 KiB" instead of becoming 1.5 MiB, and 1000 or 0 comes out in bytes.
std::string size_text(std::size_t bytes) {
  if (bytes >= (std::size_t{1} << 30) && bytes % (std::size_t{1} << 30) == 0)
    return std::to_string(bytes >> 30) + " GiB";
  if (bytes >= (std::size_t{1} << 20) && bytes % (std::size_t{1} << 20) == 0)
    return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= (std::size_t{1} << 10) && bytes % (std::size_t{1} << 10) == 0)
    return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

BoundedRead read_bounded(const std::filesystem::path& path, std::size_t limit, bool regular_only) {
  BoundedRead r;
  const bool from_stdin = path == "-";
  int fd = STDIN_FILENO;
  if (!from_stdin) {
    // O_NONBLOCK: opening a FIFO with no writer would wait for one.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | (regular_only ? O_NONBLOCK : 0));
    if (fd < 0) {
      r.status = BoundedRead::failed;
      r.error = errno;
      return r;
    }
  }
  // Each exit after the open goes through here, so the descriptor is closed once and standard
  // input stays open. The errno argument is evaluated before close can change it.
  auto done = [&](BoundedRead::Status s, int e = 0) {
    if (!from_stdin) ::close(fd);
    r.status = s;
    r.error = e;
    return r;
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) return done(BoundedRead::failed, errno);
  if (S_ISDIR(st.st_mode) || (regular_only && !S_ISREG(st.st_mode)))
    return done(BoundedRead::not_regular);
  // Refuses a large file without reading it. The loop still checks, since a file can grow after
  // fstat and pipes have no useful size.
  if (S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) > limit)
    return done(BoundedRead::too_large);
  char buf[65536];
  for (;;) {
    // At least 1, because the loop goes on only while the size is within the limit; a zero-length
    // read would look like end of file.
    const std::size_t want = std::min(sizeof buf, limit + 1 - r.bytes.size());
    const ssize_t n = ::read(fd, buf, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return done(BoundedRead::failed, errno);
    }
    if (n == 0) break;
    r.bytes.append(buf, static_cast<std::size_t>(n));
    if (r.bytes.size() > limit) return done(BoundedRead::too_large);
  }
  return done(BoundedRead::ok);
}

}  // namespace kv
