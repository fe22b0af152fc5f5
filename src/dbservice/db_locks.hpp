// Advisory locks that let sessions share a database: open-file-description locks on single
// bytes far past the end of any real file, so that no reader or writer is ever held up by them.
#pragma once

#include <chrono>
#include <cstdint>

namespace kv::db {

// Byte offsets of the locks in a data file (the memo file uses `header` alone).
namespace lock_at {
inline constexpr std::uint64_t base = 0x7FFFFFFE00000000ull;
inline constexpr std::uint64_t open = base;        // shared while open; exclusive: to itself
inline constexpr std::uint64_t header = base + 1;  // record count (memo file: next free block)
constexpr std::uint64_t record(std::uint32_t number) { return base + 2 + number; }
}  // namespace lock_at

enum class LockKind { shared, exclusive };
enum class LockResult {
  held,         // taken (or already ours)
  busy,         // another session holds a lock in the way
  unsupported,  // the file system keeps no locks: the caller works single-user
};

// One try; never waits.
LockResult try_lock(int fd, std::uint64_t at, LockKind kind);
// Tries until `patience` has passed (short waits: locks are held for one write).
LockResult wait_lock(int fd, std::uint64_t at, LockKind kind,
                     std::chrono::milliseconds patience = std::chrono::milliseconds(5000));
void unlock(int fd, std::uint64_t at);

// A lock taken for one step and let go on the way out, exceptions included.
struct StepLock {
  StepLock(int fd_, std::uint64_t at_, LockResult r)
      : fd(fd_), at(at_), held(r == LockResult::held) {}
  ~StepLock() {
    if (held) unlock(fd, at);
  }
  StepLock(const StepLock&) = delete;
  StepLock& operator=(const StepLock&) = delete;
  int fd;
  std::uint64_t at;
  bool held;
};
// Whether another description holds a lock that would keep `kind` out (for a descriptor that
// cannot take a write lock itself).
LockResult test_lock(int fd, std::uint64_t at, LockKind kind);

}  // namespace kv::db
