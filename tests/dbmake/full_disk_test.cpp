// A disk that fills while the new database is written: whatever the user answers at the error
// prompt and the question after it, nothing incomplete takes the place of the old database or
// becomes a new one, and every failure after the first is reported again.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <filesystem>

#include "builder_fixture.hpp"

namespace kv::dbmake {
namespace {

using test::Builder;
using test::field_keys;

namespace fs = std::filesystem;

const std::vector<FieldEntry> fields = {{"NAME", 'C', 20, 0, 0}, {"QTY", 'N', 6, 2, 0},
                                        {"NOTE", 'M', 10, 0, 0}, {"OLD", 'C', 10, 0, 0}};

std::vector<std::vector<std::string>> records(int count) {
  std::vector<std::vector<std::string>> out;
  for (int i = 1; i <= count; ++i)
    out.push_back({"Customer " + std::to_string(i), "  1.50",
                   i % 10 == 0 ? "memo of " + std::to_string(i) : "", std::to_string(i)});
  return out;
}

// A new field of 72 characters: records of 119 bytes, 551 of them in the first 64 KB written.
const std::string grow_keys = "<Down><Down><Down><Down>" + field_keys("wide", 'C', 72) + "<F10>";
// Two of 254: records of 555 bytes, so that a small database still outgrows the other files.
const std::string wide_keys = "<Down><Down><Down><Down>" + field_keys("wide", 'C', 254) +
                              field_keys("wider", 'C', 254) + "<F10>";

// Runs `keys` with no file allowed to grow past `limit` bytes (a disk that is full there).
int run_on_full_disk(Builder& b, const std::string& keys, std::uintmax_t limit) {
  struct sigaction ignore {}, kept {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &kept);
  rlimit old_limit{};
  getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit lower = old_limit;
  lower.rlim_cur = static_cast<rlim_t>(limit);
  setrlimit(RLIMIT_FSIZE, &lower);
  const int rc = b.run(keys);
  setrlimit(RLIMIT_FSIZE, &old_limit);
  sigaction(SIGXFSZ, &kept, nullptr);
  return rc;
}

// Whether the file holds exactly `bytes` (without printing them all when it does not).
bool holds(Builder& b, const std::string& file, const std::string& bytes) {
  return test_db::read_file(b.data_dir() / file) == bytes;
}

bool no_temporaries(Builder& b) {
  for (const auto& e : fs::directory_iterator(b.data_dir()))
    if (e.path().filename().string().rfind("X_KV_", 0) == 0) return false;
  return true;
}

struct FullRun {
  const char* what;
  int count;           // records of the current database
  std::string keys;    // up to the save
  std::string target;  // the file the run makes or replaces
  bool target_exists;  // a database the user agreed to overwrite
  std::uintmax_t limit(std::uintmax_t full) const {
    // The data file takes its first 64 KB while the copy runs and the rest when it is closed:
    // the disk fills between the two, or (a small database) during the one write at close.
    return count > 100 ? (full + 65536) / 2 : full - 13 * 555;
  }
};

// A builder over the current database of `run` (and the old target it overwrites).
void prepare(Builder& b, const FullRun& run) {
  if (run.target_exists && run.target != "CUSTOMER") b.make_database(fields, records(2), run.target);
  b.make_database(fields, records(run.count));
}

TEST(FullDisk, NothingIncompleteReplacesOrInstallsADatabase) {
  const FullRun runs[] = {
      {"in place, 1,100 records", 1100, "r" + grow_keys, "CUSTOMER", true},
      {"an existing copy target", 1100, "ccopy1<Enter>y" + grow_keys, "COPY1", true},
      {"a new database of 36 records", 36, "cnew1<Enter>" + wide_keys, "NEW1", false},
  };
  // Exit and No, Esc and No, Enter and No at the first prompt.
  const char* declines[] = {"eN", "<Esc>n", "<Enter>n"};
  for (const FullRun& run : runs) {
    Builder roomy;
    prepare(roomy, run);
    ASSERT_EQ(roomy.run(run.keys), 0) << roomy.hp.dump();
    const std::uintmax_t full = fs::file_size(roomy.data_dir() / (run.target + ".DBF"));
    const std::uintmax_t limit = run.limit(full);
    for (const char* decline : declines) {
      SCOPED_TRACE(std::string(run.what) + ", " + decline);
      for (bool give_up : {false, true}) {
        Builder b;
        prepare(b, run);
        const std::string old_current = test_db::read_file(b.data_dir() / "CUSTOMER.DBF");
        const std::string old_target =
            run.target_exists ? test_db::read_file(b.data_dir() / (run.target + ".DBF")) : "";
        // Declining goes on with the failed work: the failure comes again and is shown again.
        // Giving up at last leaves everything as it was.
        const int rc = run_on_full_disk(b, run.keys + decline + (give_up ? "ey" : ""), limit);
        EXPECT_EQ(rc, give_up ? 0 : 3) << limit << "\n" << b.hp.dump();
        if (!give_up) {
          EXPECT_EQ(b.row(25), "Exit to Main Menu") << b.hp.dump();
        }
        EXPECT_TRUE(holds(b, "CUSTOMER.DBF", old_current));
        if (run.target_exists) {
          EXPECT_TRUE(holds(b, run.target + ".DBF", old_target));
        } else {
          EXPECT_FALSE(b.exists(run.target + ".DBF"));
        }
        if (!give_up) continue;
        EXPECT_TRUE(no_temporaries(b));
        EXPECT_EQ(b.shared().db_name, "CUSTOMER");
        EXPECT_EQ(b.shared().dbmake_flag, 1);
      }
    }
  }
}

}  // namespace
}  // namespace kv::dbmake
