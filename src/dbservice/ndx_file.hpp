// An open dBASE III index file: a cursor in key order (first, last, next, previous, seek), the
// B-tree insert and delete with page splits and merges, a streaming build from sorted keys,
// and the check of its own structure.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dbservice/file_handle.hpp"
#include "dbservice/ndx_format.hpp"

namespace kv::db {

struct IndexEntry {
  std::string key;  // as stored (ndx::character_key / ndx::numeric_key)
  std::uint32_t record = 0;
};

// Keys added in any order come back in index order (key, then record number). Memory stays
// within the budget: sorted runs beyond it go to anonymous temporary files and are merged.
class KeySorter {
 public:
  KeySorter(ndx::KeyType type, int key_length, std::size_t memory_budget = 8u << 20);
  ~KeySorter();
  KeySorter(const KeySorter&) = delete;
  KeySorter& operator=(const KeySorter&) = delete;

  void add(std::string_view key, std::uint32_t record);  // throws DbError (61 disk full)
  // After the last add: the next entry in order; false at the end.
  bool next(IndexEntry& out);

 private:
  struct Run;
  void spill();
  void start_reading();
  bool less(const std::uint8_t* a, const std::uint8_t* b) const;

  ndx::KeyType type_;
  std::size_t key_length_;
  std::size_t item_size_;
  std::size_t budget_items_;
  std::vector<std::uint8_t> items_;
  std::vector<std::uint32_t> order_;
  std::vector<std::unique_ptr<Run>> runs_;
  bool reading_ = false;
  std::size_t next_in_memory_ = 0;
};

class NdxFile {
 public:
  // Writes a new index file whole from entries in index order (pulled from `next` until it
  // returns false) to a temporary file beside `path` and renames it over `path`. A unique
  // index keeps the first entry of each key. Memory stays at a few pages per tree level.
  static void build(const std::filesystem::path& path, ndx::Header header,
                    const std::function<bool(IndexEntry&)>& next);

  // Reads the header and walks every page once: a file that is truncated, points outside
  // itself or in a loop, or has an impossible key gives DbError(bad_format, detail) and no
  // index. Read-write when possible and wanted.
  static NdxFile open(const std::filesystem::path& path, bool want_write);

  // The header alone (what a rebuild of a damaged index needs). Throws DbError.
  static ndx::Header read_header(const std::filesystem::path& path);

  NdxFile(NdxFile&&) noexcept = default;
  NdxFile& operator=(NdxFile&&) noexcept = default;

  const ndx::Header& header() const { return h_; }
  const std::filesystem::path& path() const { return path_; }
  bool writable() const { return file_.writable(); }
  std::uint64_t entry_count() const { return entries_; }
  // A key of this index from a text or a number (padded, cut, or the double's bytes).
  std::string key_of(std::string_view text) const {
    return ndx::character_key(text, h_.key_length);
  }

  // The cursor: each call leaves it on an entry (true) or off the index (false).
  bool first();
  bool last();
  bool next();
  bool prev();
  // The first entry whose key is at or after `key`; a shorter character key is a prefix, so
  // the entry found starts with it when any does.
  bool seek(std::string_view key);
  // The first entry at or after (key, record).
  bool seek_entry(std::string_view key, std::uint32_t record);
  bool on_entry() const { return on_entry_; }
  const IndexEntry& current() const { return current_; }

  // Changes write every page they touch at once; room for the pages a split may need is
  // taken first, so a full disk fails before anything changes. Throws DbError.
  // A unique index that already holds the key keeps it and returns false.
  bool insert(std::string_view key, std::uint32_t record);
  // False when the entry is not in the index.
  bool remove(std::string_view key, std::uint32_t record);
  // Room on disk for one insert's pages (what insert() takes first).
  void reserve() { reserve_room(); }
  // Both in one step, nothing done when the key stays the same.
  void replace(std::string_view old_key, std::string_view new_key, std::uint32_t record);

  // "" when every page's entries are in order and every child's key is its largest key;
  // else what is wrong.
  std::string check_structure();

  // Another session may change the same index file: a change is made under the file's own
  // header lock (exclusive, waited for a few seconds; DbError(file_error, in_use) after that),
  // and taking it reads the header again and drops the pages read before. Released by
  // end_update() (and by close).
  void begin_update();
  void end_update();

  void sync() { file_.sync(); }
  void close();

 private:
  struct Step {
    std::uint32_t page;
    std::size_t index;
  };
  NdxFile() = default;
  const ndx::Page& page(std::uint32_t number);
  void write_page(std::uint32_t number, const ndx::Page& p);
  void write_header();
  std::uint32_t allocate_page();
  void reserve_room();
  void trim_cache();
  void validate();
  void reread_header();
  bool updating_ = false;
  std::uint32_t max_record(std::uint32_t number);
  std::vector<Step> locate(std::string_view key, std::uint32_t record);
  bool settle_forward();
  bool settle_backward();
  bool descend_edge(bool leftmost);
  void load_current();
  void store_up(std::vector<Step> path, ndx::Page p);
  void remove_up(std::vector<Step> path, ndx::Page p);
  int compare(std::string_view a, std::string_view b) const {
    return ndx::compare_keys(h_.type, a, b);
  }

  FileHandle file_;
  std::filesystem::path path_;
  ndx::Header h_;
  std::uint64_t file_size_ = 0;
  std::uint64_t entries_ = 0;
  int depth_ = 1;
  std::unordered_map<std::uint32_t, ndx::Page> cache_;
  std::vector<Step> cursor_;  // root to leaf
  bool on_entry_ = false;
  IndexEntry current_;
};

}  // namespace kv::db
