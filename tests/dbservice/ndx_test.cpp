// Index files: the other program's indexes, the B-tree against a sorted model, builds,
// damaged files, and what Perl XBase reads of the indexes we write.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <random>
#include <set>

#include "dbservice/db_error.hpp"
#include "dbservice/ndx_file.hpp"
#include "dbservice_test_support.hpp"

namespace kv {
namespace {

using namespace test_db;
using Model = std::set<std::pair<std::string, std::uint32_t>>;

// The tests only read the files in here; one that changes an index or damages its bytes does so on
// a copy in a TempDir.
const std::filesystem::path fixtures = std::filesystem::path(KV_FIXTURES_DIR) / "dbf";

// Keys are padded with blanks to the key length, while the Perl script strips the blanks at the
// end, so both listings must be cut alike to compare equal. A key of blanks alone becomes empty.
std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Every entry forwards, "key|record" a line (keys as text, trailing blanks cut).
std::string listing(db::NdxFile& f) {
  std::string out;
  // On an empty index first() is false and the listing stays empty.
  for (bool on = f.first(); on; on = f.next())
    out += trimmed(ndx::key_text(f.header().type, f.current().key)) + "|" +
           std::to_string(f.current().record) + "\n";
  return out;
}

// Walks from last() by prev() and then reverses, so the result is in ascending order and can be
// compared directly with a forward walk. This exercises the backward steps on their own.
std::vector<std::pair<std::string, std::uint32_t>> backwards(db::NdxFile& f) {
  std::vector<std::pair<std::string, std::uint32_t>> v;
  for (bool on = f.last(); on; on = f.prev()) v.emplace_back(f.current().key, f.current().record);
  std::reverse(v.begin(), v.end());
  return v;
}

// Checks the index against the model in both directions, then its page structure and its entry
// count. It moves the index's cursor, so a caller must not count on its position afterwards.
void expect_matches(db::NdxFile& f, const Model& model) {
  std::vector<std::pair<std::string, std::uint32_t>> forward;
  for (bool on = f.first(); on; on = f.next())
    forward.emplace_back(f.current().key, f.current().record);
  std::vector<std::pair<std::string, std::uint32_t>> want(model.begin(), model.end());
  auto type = f.header().type;
  // The model's set orders keys by their raw bytes, which need not be the order of the numbers in
  // numeric keys. Sorting again with compare_keys gives the index's own order, with equal keys in
  // order of record number.
  std::stable_sort(want.begin(), want.end(), [type](const auto& a, const auto& b) {
    int c = ndx::compare_keys(type, a.first, b.first);
    return c != 0 ? c < 0 : a.second < b.second;
  });
  // A failed ASSERT leaves only this helper, and the calling test goes on.
  ASSERT_EQ(forward, want);
  ASSERT_EQ(backwards(f), want);
  // An empty string means that no fault was found.
  EXPECT_EQ(f.check_structure(), "");
  EXPECT_EQ(f.entry_count(), model.size());
}

// Prints the same "key|record" lines as listing(), but as XBase walks the file. script_dump joins
// the error output to the result, so a script that dies shows its message in the failed
// comparison.
std::string xbase_listing(const std::filesystem::path& ndx, int& status) {
  static const char* script = R"PL(
use XBase::Index;
my $i = XBase::Index->new(shift) or die XBase::Index->errstr;
$i->prepare_select;
while (my ($k, $v) = $i->fetch) { $k =~ s/\s+$//; print "$k|$v\n"; }
)PL";
  return script_dump("perl", script, ndx, status);
}

TEST(Ndx, OtherProgramsIndexesOpenSeekAndCheckClean) {
  auto c = db::NdxFile::open(fixtures / "ndx-char.ndx", false);
  EXPECT_EQ(c.header().type, ndx::KeyType::character);
  EXPECT_EQ(c.header().key_length, 78);
  EXPECT_EQ(c.header().expression, "v1");
  EXPECT_EQ(c.entry_count(), 28u);
  EXPECT_EQ(c.check_structure(), "");
  ASSERT_TRUE(c.seek("1z"));
  EXPECT_EQ(trimmed(c.current().key), "1z");
  ASSERT_TRUE(c.seek("2"));  // a prefix finds the first key that starts with it
  EXPECT_EQ(c.current().key.substr(0, 1), "2");
  EXPECT_FALSE(c.seek("a"));

  auto n = db::NdxFile::open(fixtures / "ndx-num.ndx", false);
  EXPECT_EQ(n.header().type, ndx::KeyType::numeric);
  EXPECT_EQ(n.entry_count(), 594u);
  EXPECT_EQ(n.check_structure(), "");
  ASSERT_TRUE(n.seek(ndx::numeric_key(1050)));
  EXPECT_EQ(ndx::numeric_value(n.current().key), 1050);
  // 1050.5 is not in the index: the seek still succeeds and stops at the next higher key, 1051.
  ASSERT_TRUE(n.seek(ndx::numeric_key(1050.5)));
  EXPECT_EQ(ndx::numeric_value(n.current().key), 1051);
  auto all = backwards(n);
  EXPECT_EQ(all.size(), 594u);
  // Compares the decoded numbers, not the key bytes; equal neighbours are allowed.
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [](const auto& a, const auto& b) {
    return ndx::numeric_value(a.first) < ndx::numeric_value(b.first);
  }));
  if (have_perl_xbase()) {
    int status = 0;
    EXPECT_EQ(listing(c), xbase_listing(fixtures / "ndx-char.ndx", status));
    EXPECT_EQ(listing(n), xbase_listing(fixtures / "ndx-num.ndx", status));
  }
}

TEST(Ndx, ChangesOnTheOtherProgramsIndexKeepItsOrder) {
  TempDir dir;
  std::filesystem::copy_file(fixtures / "ndx-num.ndx", dir / "n.ndx");
  auto f = db::NdxFile::open(dir / "n.ndx", true);
  Model model;
  // The model starts from what the index itself lists, so this test checks the changes and not the
  // starting content.
  for (bool on = f.first(); on; on = f.next()) model.emplace(f.current().key, f.current().record);
  // The fixed seed gives the same sequence of changes on every run.
  std::mt19937 rng(7);
  for (int i = 0; i < 400; ++i) {
    auto it = std::next(model.begin(), static_cast<long>(rng() % model.size()));
    ASSERT_TRUE(f.remove(it->first, it->second));
    // The record keeps its number and gets a new key from 1000 to 1119, as when an indexed field
    // is edited. The pair must be made before the erase, which invalidates the iterator.
    auto moved = std::make_pair(ndx::numeric_key(1000 + rng() % 120), it->second);
    model.erase(it);
    ASSERT_TRUE(f.insert(moved.first, moved.second));
    model.insert(moved);
  }
  expect_matches(f, model);
  f.close();
  // Opening the file again shows that the changes reached the disk and not just the open handle.
  auto again = db::NdxFile::open(dir / "n.ndx", false);
  expect_matches(again, model);
}

// Short keys (many to a page) and few distinct values (long runs of equal keys) make every
// split and merge happen, on leaves and on interior pages.
TEST(Ndx, InsertsAndDeletesAgreeWithASortedModel) {
  for (bool unique : {false, true}) {
    SCOPED_TRACE(unique ? "unique" : "plain");
    TempDir dir;
    auto path = dir / "t.ndx";
    // A source that returns false at once builds an index with no entries.
    db::NdxFile::build(path, ndx::new_header(ndx::KeyType::character, 12, unique, "NAME"),
                       [](db::IndexEntry&) { return false; });
    auto f = db::NdxFile::open(path, true);
    EXPECT_FALSE(f.first());
    Model model;
    std::mt19937 rng(unique ? 3 : 5);
    auto random_key = [&] { return ndx::character_key("K" + std::to_string(rng() % 300), 12); };
    std::uint32_t next_record = 1;
    for (int round = 0; round < 6000; ++round) {
      // The first 2500 rounds only add, to grow the tree. Up to round 4000 about two in three add,
      // and after that about half, so that pages also empty and merge. An empty model forces an
      // add, since there is nothing to remove.
      bool add = model.empty() || rng() % 3 != 0 || round < 2500;
      if (round > 4000 && !model.empty()) add = rng() % 2 == 0;
      if (add) {
        std::string k = random_key();
        // A unique index refuses a key that any record already has, so the whole model is searched
        // by key alone. With 300 possible keys, the unique model never grows past 300 entries.
        bool present = false;
        for (const auto& m : model) present = present || m.first == k;
        bool inserted = f.insert(k, next_record);
        if (!unique || !present) model.emplace(k, next_record);
        EXPECT_EQ(inserted, !unique || !present);
        // Counts on even after a refused insert, so no record number is used twice and each pair
        // is distinct.
        ++next_record;
      } else {
        auto it = std::next(model.begin(), static_cast<long>(rng() % model.size()));
        ASSERT_TRUE(f.remove(it->first, it->second));
        model.erase(it);
      }
      if (round % 1000 == 999) expect_matches(f, model);
    }
    // Record numbers stay far below 999999, so this pair cannot exist. The remove must say so, and
    // the comparison after it shows that nothing else was taken out.
    EXPECT_FALSE(f.remove(random_key(), 999999));
    expect_matches(f, model);
    f.close();
    auto again = db::NdxFile::open(path, false);
    expect_matches(again, model);
    if (have_perl_xbase() && !model.empty()) {
      int status = 0;
      EXPECT_EQ(listing(again), xbase_listing(path, status));
      EXPECT_EQ(status, 0);
    }
  }
}

TEST(Ndx, BuildFromSortedRunsReadsBackInOrderAndPerlReadsIt) {
  TempDir dir;
  // A tiny budget makes the sorter spill runs to temporary files and merge them.
  db::KeySorter sorter(ndx::KeyType::character, 40, 4096);
  Model model;
  std::mt19937 rng(11);
  // The keys alone come to 5000 times 40 bytes, far over the budget of 4096. With 1500 possible
  // names there are many equal keys, which must come out in record order.
  for (std::uint32_t r = 1; r <= 5000; ++r) {
    std::string k = ndx::character_key("NAME" + std::to_string(rng() % 1500), 40);
    sorter.add(k, r);
    model.emplace(k, r);
  }
  auto path = dir / "b.ndx";
  db::NdxFile::build(path, ndx::new_header(ndx::KeyType::character, 40, false, "NAME"),
                     [&](db::IndexEntry& e) { return sorter.next(e); });
  auto f = db::NdxFile::open(path, false);
  expect_matches(f, model);
  ASSERT_TRUE(f.seek("NAME14"));
  // NAME140 and NAME1400 match the prefix too, so only the first six characters are certain.
  EXPECT_EQ(f.current().key.substr(0, 6), "NAME14");

  // Numbers, negative ones too, and a build of one entry per size up to three levels.
  for (int count : {0, 1, 31, 32, 33, 1000, 40000}) {
    // A 512-byte page has 508 bytes after its count, and a numeric entry takes 16, so 31 entries
    // fit and the 32nd needs a second leaf.
    SCOPED_TRACE(count);
    db::KeySorter s(ndx::KeyType::numeric, 8);
    Model m;
    for (int r = 1; r <= count; ++r) {
      // Scatters the values so that they arrive unsorted: record 1 gives 1910 - 1000.5 = 909.5.
      // They range from -1000.5 to 1001.5 and repeat after 2003 records.
      std::string k = ndx::numeric_key(static_cast<double>((r * 7919) % 2003) - 1000.5);
      s.add(k, static_cast<std::uint32_t>(r));
    }
    auto p = dir / "n.ndx";
    db::NdxFile::build(p, ndx::new_header(ndx::KeyType::numeric, 8, false, "AMOUNT"),
                       [&](db::IndexEntry& e) { return s.next(e); });
    auto n = db::NdxFile::open(p, false);
    EXPECT_EQ(n.entry_count(), static_cast<std::uint64_t>(count));
    EXPECT_EQ(n.check_structure(), "");
    // Lower than any key built here, so the first comparison holds.
    double prev = -1e9;
    std::size_t seen = 0;
    for (bool on = n.first(); on; on = n.next(), ++seen) {
      EXPECT_LE(prev, ndx::numeric_value(n.current().key));
      prev = ndx::numeric_value(n.current().key);
    }
    EXPECT_EQ(seen, static_cast<std::size_t>(count));
    if (have_perl_xbase() && count > 0 && count <= 1000) {
      int status = 0;
      EXPECT_EQ(listing(n), xbase_listing(p, status));
    }
  }
}

TEST(Ndx, ABuildIsWholeOrNothingAndSweepsAKilledBuildsTemporary) {
  TempDir dir;
  const auto path = dir / "T.NDX";
  auto build = [&](int count) {
    db::KeySorter s(ndx::KeyType::character, 40);
    for (int r = 1; r <= count; ++r)
      s.add(ndx::character_key("K" + std::to_string(r), 40), static_cast<std::uint32_t>(r));
    db::NdxFile::build(path, ndx::new_header(ndx::KeyType::character, 40, false, "NAME"),
                       [&](db::IndexEntry& e) { return s.next(e); });
  };
  build(10);
  const std::string before = read_file(path);
  // What a killed build leaves: a dot name with a process number that no longer runs.
  const auto stale = dir / ".T.NDX.kvtmp999999999-abcdef";
  write_file(stale, "half");
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // A write past the size limit raises SIGXFSZ, which by default ends the process. Ignored, it
  // lets the write fail with an error that the build can report.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // Room for eight pages of 512 bytes, too few for 2000 keys of 40 characters. Only the soft limit
  // is lowered, so it can be raised again.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  bool failed = false;
  try {
    build(2000);
  } catch (const db::DbError& e) {
    failed = e.result == db::result::file_error && e.detail == err::disk_full;
  }
  ::setrlimit(RLIMIT_FSIZE, &old);
  // The limit and the handler hold for the whole process, so both are put back before anything is
  // checked.
  std::signal(SIGXFSZ, old_handler);
  EXPECT_TRUE(failed);
  EXPECT_EQ(read_file(path), before);
  // The leftover is swept even though this build failed.
  EXPECT_FALSE(std::filesystem::exists(stale));
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path)) files += e.is_regular_file();
  EXPECT_EQ(files, 1);  // the index alone, no temporary
  build(2000);
  EXPECT_EQ(db::NdxFile::open(path, false).entry_count(), 2000u);
}

TEST(Ndx, DamagedFilesGiveOneClearFailure) {
  TempDir dir;
  std::string good = read_file(fixtures / "ndx-num.ndx");
  // Stores a number with its lowest byte first, as the file does: 500 becomes F4 01 00 00.
  auto put32 = [](std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
      s[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
  };
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    int detail;
  };
  // Page p starts at p * 512 with its entry count, and the first entry's child page number follows
  // at + 4. The root here is page 21, and its second entry lies 16 bytes further on.
  const std::vector<Case> cases = {
      {"truncated header", [](std::string& s) { s.resize(300); }, db::detail::index_truncated},
      {"truncated pages", [](std::string& s) { s.resize(512 * 10); }, db::detail::index_truncated},
      {"key length 0", [](std::string& s) { s[12] = 0; }, db::detail::index_key_length},
      {"key length 101",
       [](std::string& s) {
         // The entry size and the keys per page are changed to match, so that only the length
         // itself is wrong: 101 + 8 is 109, rounded up to 112, and four of those fit in 508 bytes.
         s[12] = 101;
         s[18] = 112;
         s[14] = 4;
       },
       db::detail::index_key_length},
      {"key type 2", [](std::string& s) { s[16] = 2; }, db::detail::index_key_type},
      {"numeric key of 9",
       [](std::string& s) {
         // Consistent in the same way: 9 + 8 is rounded up to 20, and 25 entries fit. What remains
         // wrong is a numeric key that is not 8 bytes long.
         s[12] = 9;
         s[18] = 20;
         s[14] = 25;
       },
       db::detail::index_key_type},
      {"root out of range", [&](std::string& s) { put32(s, 0, 99); }, db::detail::index_bad_page},
      {"child out of range", [&](std::string& s) { put32(s, 21 * 512 + 4, 500); },
       db::detail::index_bad_page},
      {"child is the root", [&](std::string& s) { put32(s, 21 * 512 + 4, 21); },
       db::detail::index_loop},
      {"two parents share a child", [&](std::string& s) { put32(s, 21 * 512 + 4 + 16, 1); },
       db::detail::index_loop},
      {"overfull page", [&](std::string& s) { put32(s, 512, 40); }, db::detail::index_bad_page},
      {"no expression", [](std::string& s) { s[24] = 0; }, db::detail::index_expression},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = good;
    c.damage(bytes);
    write_file(dir / "d.ndx", bytes);
    try {
      // The open itself must fail, before any seek or walk, so bad links between pages are found
      // there too.
      db::NdxFile::open(dir / "d.ndx", false);
      ADD_FAILURE() << "opened";
    } catch (const db::DbError& e) {
      EXPECT_EQ(e.result, db::result::bad_format);
      EXPECT_EQ(e.detail, c.detail);
    }
  }
}

TEST(Ndx, KeyOrder) {
  using ndx::compare_keys;
  using ndx::KeyType;
  EXPECT_LT(compare_keys(KeyType::character, "A  ", "AB "), 0);    // blanks sort before letters
  EXPECT_LT(compare_keys(KeyType::character, "Z", "a"), 0);        // byte order, not folded
  EXPECT_LT(compare_keys(KeyType::character, "AB", "AB "), 0);     // a prefix before its keys
  EXPECT_LT(compare_keys(KeyType::character, "\x7f", "\x80"), 0);  // bytes unsigned
  EXPECT_LT(compare_keys(KeyType::numeric, ndx::numeric_key(-2), ndx::numeric_key(-1)), 0);
  EXPECT_EQ(compare_keys(KeyType::numeric, ndx::numeric_key(-0.0), ndx::numeric_key(0)), 0);
  // The two zeros differ in their sign bit as doubles, so the key must be made without it to come
  // out the same byte for byte.
  EXPECT_EQ(ndx::numeric_key(-0.0), ndx::numeric_key(0));
}

}  // namespace
}  // namespace kv
