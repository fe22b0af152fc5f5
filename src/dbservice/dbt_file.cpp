// dBASE III memo file I/O over the pure layout code.
#include "dbservice/dbt_file.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "dbservice/db_error.hpp"
#include "dbservice/db_locks.hpp"
#include "dbservice/dbf_file.hpp"

namespace kv::db {

// Stores and fetches memo texts by block number, leaving the byte layout to the dbt functions.
// open() settles the kind and block size once; read() uses both to find a memo and to choose
// between scanning for an end mark and going by a stored length. append() places a new memo by the
// file's length, taken under the header lock, and writes the text before the header. size_ is the
// end of the file as last seen: read() refreshes it when a block lies past it, and append() moves
// it on. recreate() builds a substitute under another name and links it into place.
void MemoFile::create(const std::filesystem::path& path) {
  auto header = dbt::serialise_header(1);
  write_new_file(path, header);
}

// Never answers dbase4: a caller with such a file has to pass that kind to open() itself.
dbf::MemoKind MemoFile::kind_of_name(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  for (char& c : ext)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return ext == ".FPT" ? dbf::MemoKind::foxpro : dbf::MemoKind::dbase3;
}

namespace {
// dBASE IV: a memo block starts with FF FF 08 00 and the memo's length (header included).
constexpr std::uint8_t dbase4_mark[4] = {0xFF, 0xFF, 0x08, 0x00};
constexpr std::size_t dbase4_block_size_offset = 20;  // 16-bit, little-endian
// FoxPro: the header holds the block size big-endian at 6-7; a memo block starts with its
// type and length, 32-bit big-endian each.
constexpr std::size_t foxpro_block_size_offset = 6;

std::uint32_t big_endian(const std::uint8_t* b) {
  return (static_cast<std::uint32_t>(b[0]) << 24) | (static_cast<std::uint32_t>(b[1]) << 16) |
         (static_cast<std::uint32_t>(b[2]) << 8) | b[3];
}
}  // namespace

MemoFile MemoFile::open(const std::filesystem::path& path, bool want_write, dbf::MemoKind kind) {
  MemoFile m;
  m.kind_ = kind;
  // Only dBASE III memo files are ever written.
  m.file_ = FileHandle::open_existing(path, want_write && kind == dbf::MemoKind::dbase3);
  m.size_ = m.file_.size();
  std::uint8_t head[32] = {};
  const std::size_t got = m.file_.read_at(0, head);
  // Four bytes are the least that can hold the header's next free block number.
  if (got < 4) fail(result::bad_format, detail::not_memo_file);
  // Bytes 20 and 21 must both have been read, hence 22. Bytes 00 04 give 0x0400 = 1024; a size
  // under 32 is ignored and the default of 512 stays.
  if (kind == dbf::MemoKind::dbase4 && got >= 22) {
    const unsigned size = head[dbase4_block_size_offset] | (head[dbase4_block_size_offset + 1] << 8);
    if (size >= 32) m.block_size_ = size;
  }
  if (kind == dbf::MemoKind::foxpro) {
    if (got < 8) fail(result::bad_format, detail::not_memo_file);
    const unsigned size = (head[foxpro_block_size_offset] << 8) | head[foxpro_block_size_offset + 1];
    // A block size of 0 would put every memo at offset 0, so there is no default to fall back on
    // here. Bytes 00 40 give 64.
    if (size == 0) fail(result::bad_format, detail::not_memo_file);
    m.block_size_ = size;
  }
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
    kind_ = o.kind_;
    block_size_ = o.block_size_;
    size_ = o.size_;
    next_free_ = o.next_free_;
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
  // Widened before multiplying: block 8388608 of 512 bytes starts at 2^32, which would wrap to 0
  // in 32 bits.
  const std::uint64_t start = static_cast<std::uint64_t>(block) * block_size_;
  // Another session may have stored memos since the file was opened.
  if (block != 0 && start >= size_) size_ = file_.size();
  if (block == 0 || start >= size_) fail(result::memo_error, detail::memo_past_end);
  if (kind_ == dbf::MemoKind::dbase3) return read_dbase3(start);
  std::uint8_t head[8] = {};
  if (file_.read_at(start, head) < sizeof head) fail(result::memo_error, detail::memo_past_end);
  // The length is in bytes 4-7 and does not count the 8-byte block header; the type in bytes 0-3
  // is not looked at.
  if (kind_ == dbf::MemoKind::foxpro) return read_counted(start + 8, big_endian(head + 4));
  // dBASE IV; a block without the mark is read as dBASE III wrote it.
  if (!std::equal(head, head + 4, dbase4_mark)) return read_dbase3(start);
  const std::uint32_t length = dbf::get_u32(head, 4);
  // This length does count the 8-byte header: 13 means 5 bytes of text. Anything below 8 is taken
  // as empty, since the unsigned subtraction would wrap to a huge length.
  std::string text = read_counted(start + 8, length < 8 ? 0 : length - 8);
  // The text may be followed by a 0x1F within the counted length.
  if (auto end = text.find('\x1F'); end != std::string::npos) text.resize(end);
  return text;
}

std::string MemoFile::read_counted(std::uint64_t at, std::uint64_t length) {
  // Both checks come before the buffer is made, so a junk length in the file cannot cause a huge
  // allocation.
  if (length > dbt::max_memo_length) fail(result::memo_error, detail::memo_too_long);
  if (at + length > size_) fail(result::memo_error, detail::memo_past_end);
  std::string text(static_cast<std::size_t>(length), '\0');
  std::span<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(text.data()), text.size());
  if (file_.read_at(at, bytes) < text.size()) fail(result::memo_error, detail::memo_past_end);
  return text;
}

std::string MemoFile::read_dbase3(std::uint64_t start) {
  std::string text;
  std::vector<std::uint8_t> chunk(dbt::block_size);
  std::uint64_t at = start;
  // Invariant: each pass reads one block and never goes past the end of the file.
  while (at < size_) {
    std::size_t n = file_.read_at(at, chunk);
    if (n == 0) break;
    // The search starts one byte back because the two end bytes may fall in different chunks.
    // After a 511-byte text the first 0x1A is byte 511 of one chunk and the second opens the next.
    std::size_t from = text.empty() ? 0 : text.size() - 1;
    text.append(reinterpret_cast<const char*>(chunk.data()), n);
    std::size_t end = dbt::find_terminator(text, from);
    if (end != std::string::npos) {
      text.resize(end);
      return text;
    }
    // Checked only after the search, so a memo whose end mark is in the chunk just read is still
    // returned.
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
  if (!file_.writable() || kind_ != dbf::MemoKind::dbase3) fail(result::file_error, detail::read_only);
  // read() would stop at an end mark inside the text and lose the rest, so such a text is refused
  // before anything is written.
  if (dbt::find_terminator(text) != std::string_view::npos)
    fail(result::memo_error, detail::memo_has_terminator);
  auto bytes = dbt::encode_memo(text);
  const LockResult r = wait_lock(file_.fd(), lock_at::header, LockKind::exclusive);
  if (r == LockResult::busy) fail(result::file_error, detail::in_use);
  StepLock step(file_.fd(), lock_at::header, r);
  // The length must be taken after the lock is held; otherwise two sessions could choose the same
  // block.
  const std::uint64_t before = file_.size();
  // Rounds up to a block boundary and never picks the header block. A file of 1000 bytes gives
  // block 2, at offset 1024; a one-block memo then makes the next free block 3.
  const std::uint64_t block =
      std::max<std::uint64_t>(1, (before + dbt::block_size - 1) / dbt::block_size);
  const std::uint64_t blocks = bytes.size() / dbt::block_size;
  if (block + blocks > 0xFFFFFFFFull) fail(result::memo_error, detail::memo_too_long);
  const std::uint64_t at = block * dbt::block_size;
  std::uint8_t head[4];
  for (int i = 0; i < 4; ++i) head[i] = static_cast<std::uint8_t>((block + blocks) >> (8 * i));
  try {
    // The text goes first, so that the header does not count blocks that are still unwritten.
    file_.write_at(at, bytes);
    file_.write_at(dbt::next_free_offset, head);
  } catch (const DbError&) {
    try {
      // A failure to cut the file back is swallowed so that the caller gets the error of the write
      // itself.
      file_.truncate(before);
    } catch (const DbError&) {
    }
    throw;
  }
  // The members change only after both writes succeeded, so a failed append leaves them as they
  // were.
  next_free_ = static_cast<std::uint32_t>(block + blocks);
  size_ = at + bytes.size();
  return static_cast<std::uint32_t>(block);
}

void MemoFile::recreate(const std::filesystem::path& path, DbfTable& table) {
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) return;
  // Highest block any record points at; the records are streamed twice, nothing is kept.
  std::uint64_t highest = 0;
  // A reference that cannot be parsed throws out of here and ends the whole rebuild; the first
  // pass does so before any file is made.
  auto each_reference = [&](auto&& use) {
    for (std::uint32_t n = 1; n <= table.record_count(); ++n) {
      const std::string_view rec = table.read(n);
      for (const auto& f : table.fields()) {
        if (f.type != 'M') continue;
        if (auto b = dbt::parse_reference(DbfTable::field(rec, f)); b && *b > 0) use(*b);
      }
    }
  };
  each_reference([&](std::uint32_t b) { highest = std::max<std::uint64_t>(highest, b); });
  // That is 4194304 blocks, so the highest block accepted is 4194303, and highest + 1 fits the
  // 32-bit header number.
  constexpr std::uint64_t most_blocks = (std::uint64_t{1} << 31) / dbt::block_size;
  if (highest >= most_blocks) fail(result::memo_error, detail::memo_past_end);
  const std::filesystem::path temporary = path.string() + ".kvtmp-memo";
  write_new_file(temporary, dbt::serialise_header(static_cast<std::uint32_t>(highest + 1)));
  try {
    FileHandle f = FileHandle::open_existing(temporary, true);
    // Lengthens the file to cover the highest block, because append() goes by the file's length.
    // With highest 5 the file has 3072 bytes and the next memo goes to block 6.
    f.truncate((highest + 1) * dbt::block_size);
    const std::uint8_t empty[2] = {dbt::terminator, dbt::terminator};
    each_reference([&](std::uint32_t b) { f.write_at(std::uint64_t{b} * dbt::block_size, empty); });
    // Synced before the link, so that the real name only appears on a finished file.
    f.sync();
    f.close();
    // Never over a memo file another session made meanwhile.
    if (::link(temporary.c_str(), path.c_str()) != 0 && errno != EEXIST) fail_from_errno(errno, true);
  } catch (...) {
    std::filesystem::remove(temporary, ec);
    throw;
  }
  // After the link the file has two names; removing this one leaves the memo file in place.
  std::filesystem::remove(temporary, ec);
}

// Nothing is held back in memory: append() hands its bytes to the file at once.
void MemoFile::flush() {}

void MemoFile::close() {
  flush();
  if (file_.writable()) file_.sync();
  file_.close();
}

}  // namespace kv::db
