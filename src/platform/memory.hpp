// DOS memory blocks as 16-bit handles ("segments") over host memory, with a configurable cap.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

class MemoryBlocks {
 public:
  // Cap in bytes of all blocks together (KV_MEMORY_KB in kilobytes, default 400 KB: about what
  // a module had left of conventional memory).
  explicit MemoryBlocks(std::size_t cap_bytes = 400 * 1024);
  static MemoryBlocks from_environment();

  // At least `bytes` rounded up to 16; 0 when refused.
  std::uint16_t alloc_block(std::size_t bytes);
  void free_block(std::uint16_t segment);
  // True when refused.
  bool resize_block(std::uint16_t segment, std::size_t bytes);
  // In 16-byte paragraphs, at most 0xFFFF.
  std::uint32_t largest_free_block() const;

  bool valid(std::uint16_t segment) const;
  std::size_t size(std::uint16_t segment) const;
  // valid() and size() >= count in one look-up, for a caller on every record; `bytes` is then
  // the block's start.
  bool holds(std::uint16_t segment, std::size_t count, std::uint8_t*& bytes);
  // Byte access; out-of-range offsets raise RuntimeError 7.
  std::uint8_t* data(std::uint16_t segment, std::size_t offset, std::size_t count);

  std::string copy_from_block(std::uint16_t segment, std::size_t offset, std::size_t count);
  void copy_to_block(std::uint16_t segment, std::size_t offset, std::string_view bytes);
  // The string, then `fill` until `total` bytes were written.
  void copy_to_block_padded(std::uint16_t segment, std::size_t offset, std::string_view bytes,
                            std::size_t total, std::uint8_t fill);
  void copy_block_to_block(std::uint16_t from, std::size_t from_offset, std::uint16_t to,
                           std::size_t to_offset, std::size_t count);

 private:
  std::size_t used() const;
  std::size_t cap_;
  std::uint16_t next_ = 0x1000;
  std::map<std::uint16_t, std::vector<std::uint8_t>> blocks_;
};

}  // namespace kv
