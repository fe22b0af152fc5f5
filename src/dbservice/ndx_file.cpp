// The index engine: cursor, B-tree changes, streaming build, structure check.
//
// Invariant: every interior entry holds its child's page and the largest key of that child's
// subtree (the last entry too, although the page's count leaves it out), and equal keys lie
// in record order, so a descent finds one place for each (key, record).
#include "dbservice/ndx_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <queue>

#include "dbservice/db_error.hpp"
#include "dbservice/db_locks.hpp"

namespace kv::db {
namespace {

constexpr int max_depth = 24;
constexpr std::size_t cache_limit = 4096;  // pages kept parsed

[[noreturn]] void bad(int detail) { fail(result::bad_format, detail); }

const std::string& max_key(const ndx::Page& p) {
  static const std::string none;
  return p.entries.empty() ? none : p.entries.back().key;
}

std::size_t capacity(const ndx::Page& p, const ndx::Header& h) {
  return static_cast<std::size_t>(p.leaf ? ndx::leaf_capacity(h) : ndx::interior_capacity(h));
}

// A new file written page by page at its offsets, renamed over the target when complete. It
// is a dot name (no directory search shows it) that carries the writer's process number, so
// that one left by a killed writer is removed by the next build of the same index.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::filesystem::path& target) : target_(target) {
    const std::string stem = "." + target.filename().string() + ".kvtmp";
    remove_stale(target.parent_path(), stem);
    name_ = (target.parent_path() / (stem + std::to_string(::getpid()) + "-XXXXXX")).string();
    fd_ = ::mkstemp(name_.data());
    if (fd_ < 0) fail_from_errno(errno, true);
    struct stat old {};
    mode_ = ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
  }
  ~TemporaryFile() {
    if (fd_ >= 0) {
      ::close(fd_);
      ::unlink(name_.c_str());
    }
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  void write_page(std::uint32_t number, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    auto at = static_cast<off_t>(number) * static_cast<off_t>(ndx::page_size);
    while (done < bytes.size()) {
      ssize_t n =
          ::pwrite(fd_, bytes.data() + done, bytes.size() - done, at + static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) fail_from_errno(errno, true);
      if (n == 0) fail_from_errno(ENOSPC, true);
      done += static_cast<std::size_t>(n);
    }
  }
  void commit() {
    if (::fchmod(fd_, mode_) != 0) fail_from_errno(errno, true);
    if (::fsync(fd_) != 0 && errno != EINVAL) fail_from_errno(errno, true);
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
      int e = errno;
      ::unlink(name_.c_str());
      fail_from_errno(e, true);
    }
    if (::rename(name_.c_str(), target_.c_str()) != 0) {
      int e = errno;
      ::unlink(name_.c_str());
      fail_from_errno(e, true);
    }
    // The rename made durable; its failure no longer touches the index.
    const std::filesystem::path dir = target_.parent_path().empty() ? "." : target_.parent_path();
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
      (void)::fsync(dfd);
      ::close(dfd);
    }
  }

 private:
  static void remove_stale(const std::filesystem::path& dir, const std::string& stem) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir.empty() ? "." : dir, ec)) {
      const std::string n = e.path().filename().string();
      if (n.rfind(stem, 0) != 0) continue;
      const long pid = std::strtol(n.c_str() + stem.size(), nullptr, 10);
      if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
        std::filesystem::remove(e.path(), ec);
    }
  }

  std::filesystem::path target_;
  std::string name_;
  int fd_ = -1;
  mode_t mode_ = 0644;
};

// Bottom-up construction: per level one page being filled and the full page before it, held
// back so that the last page of a level can borrow from it instead of standing alone.
class TreeWriter {
 public:
  TreeWriter(TemporaryFile& out, ndx::Header& h) : out_(out), h_(h) {}

  void add_leaf_entry(IndexEntry&& e) { add(0, ndx::Entry{0, e.record, std::move(e.key)}); }

  std::uint32_t finish() {
    for (std::size_t lv = 0;; ++lv) {
      Level& l = levels_[lv];
      bool top = lv + 1 == levels_.size();
      if (top && !l.pending) return write(l.current);
      if (l.pending) {
        // An interior page of one child would be read as empty by some readers.
        if (!l.current.leaf && l.current.entries.size() < 2) {
          l.current.entries.insert(l.current.entries.begin(), std::move(l.pending->entries.back()));
          l.pending->entries.pop_back();
        }
        flush_pending(lv);
      }
      push_up(lv, levels_[lv].current);
    }
  }

 private:
  struct Level {
    std::unique_ptr<ndx::Page> pending;
    ndx::Page current;
  };

  void add(std::size_t lv, ndx::Entry&& e) {
    if (lv == levels_.size()) {
      levels_.emplace_back();
      levels_.back().current.leaf = lv == 0;
    }
    Level& l = levels_[lv];
    if (l.current.entries.size() >= capacity(l.current, h_)) {
      if (l.pending) flush_pending(lv);
      Level& again = levels_[lv];
      again.pending = std::make_unique<ndx::Page>(std::move(again.current));
      again.current = ndx::Page{};
      again.current.leaf = lv == 0;
    }
    levels_[lv].current.entries.push_back(std::move(e));
  }

  void flush_pending(std::size_t lv) {
    std::unique_ptr<ndx::Page> p = std::move(levels_[lv].pending);
    push_up(lv, *p);
  }

  void push_up(std::size_t lv, const ndx::Page& p) {
    std::uint32_t n = write(p);
    add(lv + 1, ndx::Entry{n, 0, max_key(p)});
  }

  std::uint32_t write(const ndx::Page& p) {
    std::uint32_t n = h_.page_count++;
    out_.write_page(n, ndx::serialise_page(p, h_));
    return n;
  }

  TemporaryFile& out_;
  ndx::Header& h_;
  std::vector<Level> levels_{1};
};

}  // namespace

// ---- KeySorter ----

struct KeySorter::Run {
  std::FILE* file = nullptr;
  std::vector<std::uint8_t> item;
  bool has = false;
  ~Run() {
    if (file) std::fclose(file);
  }
  void advance() { has = std::fread(item.data(), item.size(), 1, file) == 1; }
};

KeySorter::KeySorter(ndx::KeyType type, int key_length, std::size_t memory_budget)
    : type_(type),
      key_length_(static_cast<std::size_t>(key_length)),
      item_size_(static_cast<std::size_t>(key_length) + 4),
      budget_items_(std::max<std::size_t>(64, memory_budget / (item_size_ + 4))) {}

KeySorter::~KeySorter() = default;

bool KeySorter::less(const std::uint8_t* a, const std::uint8_t* b) const {
  std::string_view ka(reinterpret_cast<const char*>(a), key_length_);
  std::string_view kb(reinterpret_cast<const char*>(b), key_length_);
  int c = ndx::compare_keys(type_, ka, kb);
  if (c != 0) return c < 0;
  std::uint32_t ra, rb;
  std::memcpy(&ra, a + key_length_, 4);
  std::memcpy(&rb, b + key_length_, 4);
  return ra < rb;
}

void KeySorter::add(std::string_view key, std::uint32_t record) {
  if (items_.size() / item_size_ >= budget_items_) spill();
  std::size_t at = items_.size();
  items_.resize(at + item_size_, ' ');
  std::memcpy(items_.data() + at, key.data(), std::min(key.size(), key_length_));
  std::memcpy(items_.data() + at + key_length_, &record, 4);
}

void KeySorter::spill() {
  start_reading();
  auto run = std::make_unique<Run>();
  run->file = std::tmpfile();
  if (!run->file) fail_from_errno(errno, true);
  for (std::uint32_t i : order_) {
    if (std::fwrite(items_.data() + static_cast<std::size_t>(i) * item_size_, item_size_, 1,
                    run->file) != 1)
      fail_from_errno(errno ? errno : ENOSPC, true);
  }
  if (std::fflush(run->file) != 0) fail_from_errno(errno ? errno : ENOSPC, true);
  runs_.push_back(std::move(run));
  items_.clear();
  order_.clear();
  reading_ = false;
}

void KeySorter::start_reading() {
  std::size_t n = items_.size() / item_size_;
  order_.resize(n);
  for (std::size_t i = 0; i < n; ++i) order_[i] = static_cast<std::uint32_t>(i);
  std::sort(order_.begin(), order_.end(), [&](std::uint32_t a, std::uint32_t b) {
    return less(items_.data() + static_cast<std::size_t>(a) * item_size_,
                items_.data() + static_cast<std::size_t>(b) * item_size_);
  });
  next_in_memory_ = 0;
  reading_ = true;
}

bool KeySorter::next(IndexEntry& out) {
  if (!reading_) {
    if (!runs_.empty() && !items_.empty()) spill();
    if (runs_.empty()) {
      start_reading();
    } else {
      reading_ = true;
      for (auto& r : runs_) {
        r->item.resize(item_size_);
        std::rewind(r->file);
        r->advance();
      }
    }
  }
  const std::uint8_t* best = nullptr;
  Run* from = nullptr;
  if (runs_.empty()) {
    if (next_in_memory_ >= order_.size()) return false;
    best = items_.data() + static_cast<std::size_t>(order_[next_in_memory_++]) * item_size_;
  } else {
    // A few runs at most (each is the memory budget): a linear pick is enough.
    for (auto& r : runs_)
      if (r->has && (!best || less(r->item.data(), best))) {
        best = r->item.data();
        from = r.get();
      }
    if (!best) return false;
  }
  out.key.assign(reinterpret_cast<const char*>(best), key_length_);
  std::memcpy(&out.record, best + key_length_, 4);
  if (from) from->advance();
  return true;
}

// ---- build and open ----

void NdxFile::build(const std::filesystem::path& path, ndx::Header h,
                    const std::function<bool(IndexEntry&)>& next) {
  TemporaryFile out(path);
  h.page_count = 1;
  TreeWriter tree(out, h);
  IndexEntry e;
  std::string last;
  bool any = false;
  while (next(e)) {
    e.key.resize(static_cast<std::size_t>(h.key_length), ' ');
    if (h.unique && any && ndx::compare_keys(h.type, e.key, last) == 0) continue;
    if (h.unique) last = e.key;
    any = true;
    tree.add_leaf_entry(std::move(e));
    e = IndexEntry{};
  }
  h.root = tree.finish();
  out.write_page(0, ndx::serialise_header(h));
  out.commit();
}

ndx::Header NdxFile::read_header(const std::filesystem::path& path) {
  FileHandle file = FileHandle::open_existing(path, false);
  std::array<std::uint8_t, ndx::page_size> b{};
  if (file.read_at(0, b) < ndx::page_size) bad(detail::index_truncated);
  return ndx::parse_header(b);
}

NdxFile NdxFile::open(const std::filesystem::path& path, bool want_write) {
  NdxFile f;
  f.path_ = path;
  f.file_ = FileHandle::open_existing(path, want_write);
  std::array<std::uint8_t, ndx::page_size> b{};
  if (f.file_.read_at(0, b) < ndx::page_size) bad(detail::index_truncated);
  f.h_ = ndx::parse_header(b);
  f.file_size_ = f.file_.size();
  if (f.h_.page_count < 2 || f.file_size_ / ndx::page_size < f.h_.page_count)
    bad(detail::index_truncated);
  if (f.h_.root == 0 || f.h_.root >= f.h_.page_count) bad(detail::index_bad_page);
  f.validate();
  return f;
}

void NdxFile::reread_header() {
  std::array<std::uint8_t, ndx::page_size> b{};
  if (file_.read_at(0, b) < ndx::page_size) bad(detail::index_truncated);
  const ndx::Header h = ndx::parse_header(b);
  const std::uint64_t size = file_.size();
  if (h.page_count < 2 || size / ndx::page_size < h.page_count) bad(detail::index_truncated);
  if (h.root == 0 || h.root >= h.page_count) bad(detail::index_bad_page);
  h_ = h;
  file_size_ = size;
  cache_.clear();
  cursor_.clear();
  on_entry_ = false;
  // The depth down the left edge (what room for a split is reckoned from).
  int depth = 1;
  for (std::uint32_t at = h_.root; depth <= max_depth; ++depth) {
    const ndx::Page& p = page(at);
    if (p.leaf || p.entries.empty()) break;
    at = p.entries.front().child;
  }
  depth_ = std::min(depth, max_depth);
}

void NdxFile::begin_update() {
  if (updating_ || !file_.writable()) return;
  if (wait_lock(file_.fd(), lock_at::header, LockKind::exclusive) == LockResult::busy)
    fail(result::file_error, detail::in_use);
  updating_ = true;
  try {
    reread_header();
  } catch (...) {
    end_update();
    throw;
  }
}

void NdxFile::end_update() {
  if (!updating_) return;
  updating_ = false;
  unlock(file_.fd(), lock_at::header);
}

// Every page reachable from the root once, all leaves at one depth.
void NdxFile::validate() {
  std::vector<bool> seen(h_.page_count, false);
  struct Visit {
    std::uint32_t page;
    int depth;
  };
  std::vector<Visit> stack{{h_.root, 1}};
  int leaf_depth = 0;
  entries_ = 0;
  while (!stack.empty()) {
    Visit v = stack.back();
    stack.pop_back();
    if (v.page == 0 || v.page >= h_.page_count) bad(detail::index_bad_page);
    if (seen[v.page] || v.depth > max_depth) bad(detail::index_loop);
    seen[v.page] = true;
    const ndx::Page& p = page(v.page);
    if (p.leaf) {
      if (leaf_depth != 0 && leaf_depth != v.depth) bad(detail::index_loop);
      leaf_depth = v.depth;
      entries_ += p.entries.size();
      if (v.page != h_.root) cache_.erase(v.page);
    } else {
      for (const auto& e : p.entries) stack.push_back({e.child, v.depth + 1});
    }
  }
  depth_ = leaf_depth;
}

void NdxFile::close() {
  end_update();
  cache_.clear();
  file_.close();
}

// ---- pages ----

const ndx::Page& NdxFile::page(std::uint32_t number) {
  if (number == 0 || number >= h_.page_count) bad(detail::index_bad_page);
  auto it = cache_.find(number);
  if (it != cache_.end()) return it->second;
  std::array<std::uint8_t, ndx::page_size> b{};
  if (file_.read_at(static_cast<std::uint64_t>(number) * ndx::page_size, b) < ndx::page_size)
    bad(detail::index_truncated);
  ndx::Page parsed = ndx::parse_page(b, h_);
  // Only the root may be an empty leaf: an emptied page leaves its parent, so an empty one
  // below the root is a page of zeros (a hole, a page never written).
  if (parsed.leaf && parsed.entries.empty() && number != h_.root) bad(detail::index_bad_page);
  return cache_.emplace(number, std::move(parsed)).first->second;
}

void NdxFile::write_page(std::uint32_t number, const ndx::Page& p) {
  auto bytes = ndx::serialise_page(p, h_);
  file_.write_at(static_cast<std::uint64_t>(number) * ndx::page_size, bytes);
  cache_[number] = p;
}

void NdxFile::write_header() {
  // Only the fields a change moves; the rest of page 0 (another program's junk) stays.
  std::array<std::uint8_t, 8> b{};
  for (int i = 0; i < 4; ++i) {
    b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(h_.root >> (8 * i));
    b[static_cast<std::size_t>(i + 4)] = static_cast<std::uint8_t>(h_.page_count >> (8 * i));
  }
  file_.write_at(0, b);
}

std::uint32_t NdxFile::allocate_page() {
  if (static_cast<std::uint64_t>(h_.page_count + 1) * ndx::page_size > file_size_) reserve_room();
  return h_.page_count++;
}

// The pages that one insert can add (a split on each level and a new root), written as
// zeros past the last page in use, so that a full disk stops a change before it starts.
void NdxFile::reserve_room() {
  std::uint64_t want = (static_cast<std::uint64_t>(h_.page_count) + depth_ + 2) * ndx::page_size;
  if (file_size_ >= want) return;
  std::vector<std::uint8_t> zeros(static_cast<std::size_t>(want - file_size_), 0);
  file_.write_at(file_size_, zeros);
  file_size_ = want;
}

// ---- cursor ----

std::uint32_t NdxFile::max_record(std::uint32_t number) {
  for (int d = 0; d <= max_depth; ++d) {
    const ndx::Page& p = page(number);
    if (p.entries.empty()) return 0;
    if (p.leaf) return p.entries.back().record;
    number = p.entries.back().child;
  }
  bad(detail::index_loop);
}

// The path to where (key, record) is or would go: the first child whose largest entry is at
// or after it (else the last child), then the first leaf entry at or after it (perhaps the
// leaf's end). record 0 seeks the key alone.
std::vector<NdxFile::Step> NdxFile::locate(std::string_view key, std::uint32_t record) {
  std::vector<Step> path;
  std::uint32_t number = h_.root;
  for (int d = 0; d <= max_depth; ++d) {
    const ndx::Page& p = page(number);
    std::size_t n = p.entries.size();
    if (p.leaf) {
      std::size_t i = 0;
      while (i < n) {
        int c = compare(p.entries[i].key, key);
        if (c > 0 || (c == 0 && p.entries[i].record >= record)) break;
        ++i;
      }
      path.push_back({number, i});
      return path;
    }
    if (n == 0) bad(detail::index_bad_page);
    // Binary search on the separators; equal keys then decide by the children's records.
    std::size_t lo = 0, hi = n - 1;
    while (lo < hi) {
      std::size_t mid = (lo + hi) / 2;
      int c = compare(p.entries[mid].key, key);
      bool holds = c > 0 || (c == 0 && (record == 0 || max_record(p.entries[mid].child) >= record));
      if (holds)
        hi = mid;
      else
        lo = mid + 1;
    }
    path.push_back({number, lo});
    number = page(number).entries[lo].child;
  }
  bad(detail::index_loop);
}

void NdxFile::load_current() {
  const ndx::Page& p = page(cursor_.back().page);
  const ndx::Entry& e = p.entries[cursor_.back().index];
  current_.key = e.key;
  current_.record = e.record;
  on_entry_ = true;
}

// From a leaf position that may be past its leaf's end, on to the next entry.
bool NdxFile::settle_forward() {
  while (!cursor_.empty()) {
    Step& s = cursor_.back();
    const ndx::Page& p = page(s.page);
    if (s.index < p.entries.size()) {
      if (p.leaf) {
        load_current();
        return true;
      }
      cursor_.push_back({p.entries[s.index].child, 0});
      if (cursor_.size() > static_cast<std::size_t>(max_depth)) bad(detail::index_loop);
      continue;
    }
    cursor_.pop_back();
    if (!cursor_.empty()) ++cursor_.back().index;
  }
  on_entry_ = false;
  return false;
}

// From a position at or before a leaf's start (index as size_t(-1) meaning "before"), back.
bool NdxFile::settle_backward() {
  while (!cursor_.empty()) {
    Step& s = cursor_.back();
    const ndx::Page& p = page(s.page);
    if (s.index != static_cast<std::size_t>(-1) && s.index < p.entries.size()) {
      if (p.leaf) {
        load_current();
        return true;
      }
      const ndx::Page& c = page(p.entries[s.index].child);
      cursor_.push_back({p.entries[s.index].child, c.entries.size() - 1});
      if (cursor_.size() > static_cast<std::size_t>(max_depth)) bad(detail::index_loop);
      continue;
    }
    cursor_.pop_back();
    if (!cursor_.empty()) --cursor_.back().index;
  }
  on_entry_ = false;
  return false;
}

// Pages stay put in the cache during one operation (references into it are held); it is
// emptied between operations when it has grown past its limit.
void NdxFile::trim_cache() {
  if (cache_.size() > cache_limit) cache_.clear();
}

bool NdxFile::descend_edge(bool leftmost) {
  trim_cache();
  cursor_.clear();
  const ndx::Page& r = page(h_.root);
  cursor_.push_back({h_.root, leftmost ? 0 : r.entries.size() - 1});
  return leftmost ? settle_forward() : settle_backward();
}

bool NdxFile::first() { return descend_edge(true); }
bool NdxFile::last() { return descend_edge(false); }

bool NdxFile::next() {
  if (!on_entry_) return false;
  ++cursor_.back().index;
  return settle_forward();
}

bool NdxFile::prev() {
  if (!on_entry_) return false;
  --cursor_.back().index;
  return settle_backward();
}

bool NdxFile::seek(std::string_view key) {
  trim_cache();
  cursor_ = locate(key, 0);
  return settle_forward();
}

bool NdxFile::seek_entry(std::string_view key, std::uint32_t record) {
  trim_cache();
  cursor_ = locate(key, record);
  return settle_forward();
}

// ---- changes ----

bool NdxFile::insert(std::string_view key_in, std::uint32_t record) {
  if (!writable()) fail(result::file_error, detail::index_read_only);
  on_entry_ = false;
  std::string key = h_.type == ndx::KeyType::character ? ndx::character_key(key_in, h_.key_length)
                                                       : std::string(key_in);
  trim_cache();
  reserve_room();
  if (h_.unique && seek(key) && compare(current_.key, key) == 0) return false;
  std::vector<Step> path = locate(key, record);
  ndx::Page leaf = page(path.back().page);
  leaf.entries.insert(leaf.entries.begin() + static_cast<std::ptrdiff_t>(path.back().index),
                      ndx::Entry{0, record, key});
  store_up(std::move(path), std::move(leaf));
  ++entries_;
  on_entry_ = false;
  return true;
}

// Writes a changed page and carries what changed up the path: a split adds the new left
// half to the parent (a new root above an old one), a new largest key updates the parent's.
void NdxFile::store_up(std::vector<Step> path, ndx::Page p) {
  for (std::size_t level = path.size(); level-- > 0;) {
    std::uint32_t number = path[level].page;
    if (p.entries.size() > capacity(p, h_)) {
      ndx::Page left;
      left.leaf = p.leaf;
      std::size_t half = p.entries.size() / 2;
      left.entries.assign(
          std::make_move_iterator(p.entries.begin()),
          std::make_move_iterator(p.entries.begin() + static_cast<std::ptrdiff_t>(half)));
      p.entries.erase(p.entries.begin(), p.entries.begin() + static_cast<std::ptrdiff_t>(half));
      // The new page first: until the parent names it, the old tree stands as it was.
      std::uint32_t left_number = allocate_page();
      write_page(left_number, left);
      write_header();
      write_page(number, p);
      if (level == 0) {
        ndx::Page root;
        root.leaf = false;
        root.entries.push_back({left_number, 0, max_key(left)});
        root.entries.push_back({number, 0, max_key(p)});
        std::uint32_t root_number = allocate_page();
        write_page(root_number, root);
        h_.root = root_number;
        write_header();
        ++depth_;
        return;
      }
      ndx::Page parent = page(path[level - 1].page);
      std::size_t i = path[level - 1].index;
      parent.entries[i].key = max_key(p);
      parent.entries.insert(parent.entries.begin() + static_cast<std::ptrdiff_t>(i),
                            ndx::Entry{left_number, 0, max_key(left)});
      p = std::move(parent);
      continue;
    }
    write_page(number, p);
    if (level == 0) return;
    ndx::Page parent = page(path[level - 1].page);
    std::size_t i = path[level - 1].index;
    if (parent.entries[i].key == max_key(p)) return;
    parent.entries[i].key = max_key(p);
    p = std::move(parent);
  }
}

bool NdxFile::remove(std::string_view key_in, std::uint32_t record) {
  if (!writable()) fail(result::file_error, detail::index_read_only);
  on_entry_ = false;
  std::string key = h_.type == ndx::KeyType::character ? ndx::character_key(key_in, h_.key_length)
                                                       : std::string(key_in);
  trim_cache();
  std::vector<Step> path = locate(key, record);
  {
    const ndx::Page& leaf = page(path.back().page);
    std::size_t i = path.back().index;
    if (i >= leaf.entries.size() || leaf.entries[i].record != record ||
        compare(leaf.entries[i].key, key) != 0) {
      // Another program may have left a separator that is not its child's largest key:
      // walk the run of equal keys.
      bool found = false;
      for (bool on = seek(key); on && compare(current_.key, key) == 0; on = next())
        if (current_.record == record) {
          found = true;
          break;
        }
      if (!found) return false;
      path = cursor_;
    }
  }
  ndx::Page leaf = page(path.back().page);
  leaf.entries.erase(leaf.entries.begin() + static_cast<std::ptrdiff_t>(path.back().index));
  remove_up(std::move(path), std::move(leaf));
  --entries_;
  on_entry_ = false;
  return true;
}

// Writes a page that lost an entry: an empty page leaves its parent, a page under half full
// merges with a neighbour when both fit in one, a root of one child hands the root over.
void NdxFile::remove_up(std::vector<Step> path, ndx::Page p) {
  for (std::size_t level = path.size(); level-- > 0;) {
    std::uint32_t number = path[level].page;
    if (level == 0) {
      if (!p.leaf && p.entries.size() == 1) {
        h_.root = p.entries[0].child;
        write_header();
        --depth_;
        return;
      }
      if (!p.leaf && p.entries.empty()) p.leaf = true;
      write_page(number, p);
      return;
    }
    ndx::Page parent = page(path[level - 1].page);
    std::size_t i = path[level - 1].index;
    if (p.entries.empty()) {
      parent.entries.erase(parent.entries.begin() + static_cast<std::ptrdiff_t>(i));
      p = std::move(parent);
      continue;
    }
    std::size_t cap = capacity(p, h_);
    if (p.entries.size() < cap / 2 && parent.entries.size() > 1) {
      std::size_t j = i + 1 < parent.entries.size() ? i + 1 : i - 1;
      const ndx::Page& sibling = page(parent.entries[j].child);
      if (sibling.entries.size() + p.entries.size() <= cap) {
        std::size_t lo = std::min(i, j), hi = std::max(i, j);
        ndx::Page merged;
        merged.leaf = p.leaf;
        const ndx::Page& low = lo == i ? p : sibling;
        const ndx::Page& high = hi == i ? p : sibling;
        merged.entries = low.entries;
        merged.entries.insert(merged.entries.end(), high.entries.begin(), high.entries.end());
        // The merged page takes the right one's place; the left one leaves the parent.
        write_page(parent.entries[hi].child, merged);
        parent.entries[hi].key = max_key(merged);
        parent.entries.erase(parent.entries.begin() + static_cast<std::ptrdiff_t>(lo));
        p = std::move(parent);
        continue;
      }
    }
    write_page(number, p);
    if (parent.entries[i].key == max_key(p)) return;
    parent.entries[i].key = max_key(p);
    p = std::move(parent);
  }
}

void NdxFile::replace(std::string_view old_key, std::string_view new_key, std::uint32_t record) {
  if (old_key == new_key) return;
  remove(old_key, record);
  insert(new_key, record);
}

// ---- check ----

std::string NdxFile::check_structure() {
  struct Frame {
    std::uint32_t page;
    std::size_t next;
  };
  std::vector<Frame> stack{{h_.root, 0}};
  // The largest key of each finished child, to compare with its parent's entry.
  std::string last_key;
  std::uint32_t last_record = 0;
  bool any = false;
  while (!stack.empty()) {
    Frame& f = stack.back();
    trim_cache();
    const ndx::Page p = page(f.page);
    if (p.leaf) {
      for (const auto& e : p.entries) {
        if (any) {
          int c = compare(e.key, last_key);
          if (c < 0 || (c == 0 && (h_.unique || e.record <= last_record)))
            return "record " + std::to_string(e.record) + " is out of key order";
        }
        any = true;
        last_key = e.key;
        last_record = e.record;
      }
      stack.pop_back();
      continue;
    }
    if (f.next > 0) {
      // The child just finished: its entry must hold its largest key (the last entry's key
      // is not counted by the page and may be anything in other programs' files).
      std::size_t done = f.next - 1;
      bool counted = done + 1 < p.entries.size();
      if (counted && any && compare(p.entries[done].key, last_key) != 0)
        return "record " + std::to_string(last_record) + ": page " + std::to_string(f.page) +
               " does not hold the largest key of page " + std::to_string(p.entries[done].child);
    }
    if (f.next >= p.entries.size()) {
      stack.pop_back();
      continue;
    }
    std::uint32_t child = p.entries[f.next++].child;
    stack.push_back({child, 0});
    if (stack.size() > static_cast<std::size_t>(max_depth)) return "its pages point in a loop";
  }
  return "";
}

}  // namespace kv::db
