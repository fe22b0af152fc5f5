// Open-file-description locks: they belong to one open of the file, so a second open in the
// same process is a session of its own, and they go with the process that held them.
#include "dbservice/db_locks.hpp"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace kv::db {

namespace {

struct flock one_byte(std::uint64_t at, short type) {
  struct flock f {};
  f.l_type = type;
  f.l_whence = SEEK_SET;
  f.l_start = static_cast<off_t>(at);
  f.l_len = 1;
  f.l_pid = 0;  // required for open-file-description locks
  return f;
}

LockResult set(int fd, std::uint64_t at, short type) {
  struct flock f = one_byte(at, type);
  for (;;) {
    if (::fcntl(fd, F_OFD_SETLK, &f) == 0) return LockResult::held;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) return LockResult::busy;
    return LockResult::unsupported;
  }
}

short type_of(LockKind kind) { return kind == LockKind::shared ? F_RDLCK : F_WRLCK; }

}  // namespace

LockResult try_lock(int fd, std::uint64_t at, LockKind kind) { return set(fd, at, type_of(kind)); }

LockResult wait_lock(int fd, std::uint64_t at, LockKind kind, std::chrono::milliseconds patience) {
  const auto until = std::chrono::steady_clock::now() + patience;
  auto pause = std::chrono::microseconds(50);
  for (;;) {
    const LockResult r = try_lock(fd, at, kind);
    if (r != LockResult::busy || std::chrono::steady_clock::now() >= until) return r;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(10000));
  }
}

void unlock(int fd, std::uint64_t at) { set(fd, at, F_UNLCK); }

LockResult test_lock(int fd, std::uint64_t at, LockKind kind) {
  struct flock f = one_byte(at, type_of(kind));
  if (::fcntl(fd, F_OFD_GETLK, &f) != 0) return LockResult::unsupported;
  return f.l_type == F_UNLCK ? LockResult::held : LockResult::busy;
}

}  // namespace kv::db
