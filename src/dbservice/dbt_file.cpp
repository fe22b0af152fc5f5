// dBASE III memo file I/O over the pure layout code.
#include "dbservice/dbt_file.hpp"

#include <vector>

#include "dbservice/db_error.hpp"

namespace kv::db {

void MemoFile::create(const std::filesystem::path& path) {
  auto header = dbt::serialise_header(1);
  write_new_file(path, header);
}

MemoFile MemoFile::open(const std::filesystem::path& path, bool want_write) {
  MemoFile m;
  m.file_ = FileHandle::open_existing(path, want_write);
  m.size_ = m.file_.size();
  std::uint8_t head[4];
  if (m.file_.read_at(0, head) < 4) fail(result::bad_format, detail::not_memo_file);
  std::uint64_t blocks = (m.size_ + dbt::block_size - 1) / dbt::block_size;
  m.next_free_ = static_cast<std::uint32_t>(std::max<std::uint64_t>(1, blocks));
  return m;
}

MemoFile& MemoFile::operator=(MemoFile&& o) noexcept {
  if (this != &o) {
    try {
      flush();
    } catch (const DbError&) {
    }
    file_ = std::move(o.file_);
    size_ = o.size_;
    next_free_ = o.next_free_;
    dirty_ = o.dirty_;
    o.dirty_ = false;
  }
  return *this;
}

MemoFile::~MemoFile() {
  try {
    flush();
  } catch (const DbError&) {
  }
}

std::string MemoFile::read(std::uint32_t block) {
  std::uint64_t start = static_cast<std::uint64_t>(block) * dbt::block_size;
  if (block == 0 || start >= size_) fail(result::memo_error, detail::memo_past_end);
  std::string text;
  std::vector<std::uint8_t> chunk(dbt::block_size);
  std::uint64_t at = start;
  // Invariant: each pass reads one block and never goes past the end of the file.
  while (at < size_) {
    std::size_t n = file_.read_at(at, chunk);
    if (n == 0) break;
    std::size_t from = text.empty() ? 0 : text.size() - 1;
    text.append(reinterpret_cast<const char*>(chunk.data()), n);
    std::size_t end = dbt::find_terminator(text, from);
    if (end != std::string::npos) {
      text.resize(end);
      return text;
    }
    if (text.size() > dbt::max_memo_length) fail(result::memo_error, detail::memo_too_long);
    at += n;
  }
  return text;  // no terminator before the end of the file: the rest of the file
}

std::string MemoFile::read_reference(std::string_view field) {
  auto block = dbt::parse_reference(field);
  return block ? read(*block) : std::string();
}

std::uint32_t MemoFile::append(std::string_view text) {
  if (!file_.writable()) fail(result::file_error, detail::read_only);
  if (dbt::find_terminator(text) != std::string_view::npos)
    fail(result::memo_error, detail::memo_has_terminator);
  auto bytes = dbt::encode_memo(text);
  std::uint32_t block = next_free_;
  std::uint64_t blocks = bytes.size() / dbt::block_size;
  if (block + blocks > 0xFFFFFFFFull) fail(result::memo_error, detail::memo_too_long);
  std::uint64_t at = static_cast<std::uint64_t>(block) * dbt::block_size;
  file_.write_at(at, bytes);
  next_free_ = static_cast<std::uint32_t>(block + blocks);
  size_ = at + bytes.size();
  dirty_ = true;
  return block;
}

void MemoFile::flush() {
  if (!dirty_ || !file_.is_open()) return;
  std::uint8_t head[4];
  for (int i = 0; i < 4; ++i) head[i] = static_cast<std::uint8_t>(next_free_ >> (8 * i));
  file_.write_at(dbt::next_free_offset, head);
  dirty_ = false;
}

void MemoFile::close() {
  flush();
  if (file_.writable()) file_.sync();
  file_.close();
}

}  // namespace kv::db
