// DOS memory blocks as 16-bit handles over host memory, within a cap on their total size.
#include "platform/memory.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/runtime.hpp"

namespace kv {
namespace {

// Stable location numbers of the block operations, for the "Internal Error" message.
constexpr int loc_data = 9101;
constexpr int loc_copy_from = 9102;
constexpr int loc_copy_to = 9103;
constexpr int loc_copy_padded = 9104;
// One number covers both blocks, so the error does not tell whether the source or the target
// failed.
constexpr int loc_copy_between = 9105;

// Saturates, so that an absurd request is refused by the cap instead of wrapping to a tiny block.
std::size_t round_up(std::size_t bytes) {
  // Above this limit bytes + 15 would wrap. Otherwise sizes go up to a multiple of 16: 1 gives 16,
  // 16 stays 16, and 0 stays 0.
  if (bytes > SIZE_MAX - 15) return SIZE_MAX;
  return (bytes + 15) / 16 * 16;
}

}  // namespace

MemoryBlocks::MemoryBlocks(std::size_t cap_bytes) : cap_(cap_bytes) {}

MemoryBlocks MemoryBlocks::from_environment() {
  if (const char* kb = std::getenv("KV_MEMORY_KB")) {
    char* end = nullptr;
    unsigned long long v = std::strtoull(kb, &end, 10);
    // The whole value must be a number: "640" gives 655360 bytes, while "640K" or an empty string
    // falls through to the default cap.
    if (end != kb && *end == '\0') return MemoryBlocks(static_cast<std::size_t>(v) * 1024);
  }
  return MemoryBlocks();
}

// Summed afresh on each call, so there is no counter to keep in step. The sizes are the rounded
// ones, not those requested.
std::size_t MemoryBlocks::used() const {
  std::size_t total = 0;
  for (const auto& [seg, bytes] : blocks_) total += bytes.size();
  return total;
}

// Returns a handle to a zero-filled block, or 0 on failure. A request for 0 bytes still gets a
// handle of its own, to an empty block.
std::uint16_t MemoryBlocks::alloc_block(std::size_t bytes) {
  std::size_t size = round_up(bytes);
  // The first test keeps cap_ - size from wrapping. With a cap of 1024, a request for 1000 bytes
  // needs 1008 and passes only while at most 16 are in use.
  if (size > cap_ || used() > cap_ - size) return 0;
  // Handles are never 0; after wrapping around, the next unused one is taken.
  for (std::uint32_t tries = 0; tries < 0x10000; ++tries) {
    std::uint16_t seg = next_++;
    if (next_ == 0) next_ = 1;
    // Since the counter moves on, a freed handle is not given out again until the numbers have
    // come round.
    if (seg == 0 || blocks_.count(seg)) continue;
    blocks_[seg] = std::vector<std::uint8_t>(size, 0);
    return seg;
  }
  return 0;
}

void MemoryBlocks::free_block(std::uint16_t segment) { blocks_.erase(segment); }

// Returns true on failure, and the block then keeps its size and contents.
bool MemoryBlocks::resize_block(std::uint16_t segment, std::size_t bytes) {
  auto it = blocks_.find(segment);
  if (it == blocks_.end()) return true;
  std::size_t size = round_up(bytes);
  // The block's own size is left out, as the new size replaces it: with a cap of 64 and 16 bytes
  // in other blocks, a block of 32 can grow to 48.
  std::size_t others = used() - it->second.size();
  if (size > cap_ || others > cap_ - size) return true;
  // Added bytes are zero and shrinking cuts the tail. Growth can move the storage, so pointers
  // from data() or holds() must be fetched again.
  it->second.resize(size, 0);
  return false;
}

// Counts 16-byte paragraphs, rounded down and limited to 0xFFFF: 655360 free bytes give 40960.
// Each block has its own storage, so all free space counts as one piece.
std::uint32_t MemoryBlocks::largest_free_block() const {
  std::size_t u = used();
  std::size_t free_bytes = u >= cap_ ? 0 : cap_ - u;
  std::size_t paragraphs = free_bytes / 16;
  return static_cast<std::uint32_t>(paragraphs > 0xFFFF ? 0xFFFF : paragraphs);
}

bool MemoryBlocks::valid(std::uint16_t segment) const { return blocks_.count(segment) != 0; }

// 0 means either an unknown handle or an empty block; valid() tells them apart.
std::size_t MemoryBlocks::size(std::uint16_t segment) const {
  auto it = blocks_.find(segment);
  return it == blocks_.end() ? 0 : it->second.size();
}

// The variant that does not raise an error: on false, `bytes` is left untouched. The count is
// measured from the start of the block.
bool MemoryBlocks::holds(std::uint16_t segment, std::size_t count, std::uint8_t*& bytes) {
  auto it = blocks_.find(segment);
  if (it == blocks_.end() || it->second.size() < count) return false;
  bytes = it->second.data();
  return true;
}

std::uint8_t* MemoryBlocks::data(std::uint16_t segment, std::size_t offset, std::size_t count) {
  auto it = blocks_.find(segment);
  // Comparing count with the space after offset avoids the overflow that offset + count could
  // have. The line after relies on raise_error not returning.
  if (it == blocks_.end() || offset > it->second.size() || count > it->second.size() - offset)
    raise_error(err::out_of_memory, loc_data);
  return it->second.data() + offset;
}

std::string MemoryBlocks::copy_from_block(std::uint16_t segment, std::size_t offset,
                                          std::size_t count) {
  auto it = blocks_.find(segment);
  if (it == blocks_.end() || offset > it->second.size() || count > it->second.size() - offset)
    raise_error(err::out_of_memory, loc_copy_from);
  return std::string(reinterpret_cast<const char*>(it->second.data() + offset), count);
}

void MemoryBlocks::copy_to_block(std::uint16_t segment, std::size_t offset,
                                 std::string_view bytes) {
  auto it = blocks_.find(segment);
  if (it == blocks_.end() || offset > it->second.size() ||
      bytes.size() > it->second.size() - offset)
    raise_error(err::out_of_memory, loc_copy_to);
  // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (!bytes.empty()) std::memcpy(it->second.data() + offset, bytes.data(), bytes.size());
}

void MemoryBlocks::copy_to_block_padded(std::uint16_t segment, std::size_t offset,
                                        std::string_view bytes, std::size_t total,
                                        std::uint8_t fill) {
  // `total` is a minimum, not a limit: longer text is written in full. "AB" with total 5 and fill
  // 32 writes "AB" and three blanks.
  std::size_t n = std::max(total, bytes.size());
  auto it = blocks_.find(segment);
  if (it == blocks_.end() || offset > it->second.size() || n > it->second.size() - offset)
    raise_error(err::out_of_memory, loc_copy_padded);
  std::uint8_t* p = it->second.data() + offset;
  if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
  if (total > bytes.size()) std::memset(p + bytes.size(), fill, total - bytes.size());
}

void MemoryBlocks::copy_block_to_block(std::uint16_t from, std::size_t from_offset,
                                       std::uint16_t to, std::size_t to_offset, std::size_t count) {
  auto f = blocks_.find(from);
  auto t = blocks_.find(to);
  if (f == blocks_.end() || t == blocks_.end() || from_offset > f->second.size() ||
      count > f->second.size() - from_offset || to_offset > t->second.size() ||
      count > t->second.size() - to_offset)
    raise_error(err::out_of_memory, loc_copy_between);
  // Both handles may name the same block with overlapping ranges, which memmove allows and memcpy
  // does not.
  if (count) std::memmove(t->second.data() + to_offset, f->second.data() + from_offset, count);
}

}  // namespace kv
