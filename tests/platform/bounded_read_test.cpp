// Bounded reads: whole files up to their kind's limit, an endless device or a FIFO refused
// without waiting, and the run-time's numbers for the system's own files.
#include "platform/bounded_read.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/runtime.hpp"
#include "support/temp_drive.hpp"

namespace kv {
namespace {

// The table sets the 100-byte limit against a plain file and against sources with no size of their
// own. `/dev/zero` shows what `regular_only` changes: false reads it and ends in `too_large`, true
// refuses it as `not_regular`. A directory is `not_regular` under either setting.
TEST(BoundedRead, UpToTheLimitAndNoFurther) {
  test::TempDir d;
  const auto at_limit = d.write("AT", std::string(100, 'x'));
  const auto past = d.write("PAST", std::string(101, 'x'));
  struct Case {
    std::filesystem::path path;
    bool regular_only;
    BoundedRead::Status status;
  } cases[] = {
      {at_limit, true, BoundedRead::ok},
      {past, true, BoundedRead::too_large},
      {"/dev/zero", false, BoundedRead::too_large},
      {"/dev/zero", true, BoundedRead::not_regular},
      {d.path(), false, BoundedRead::not_regular},
      {d.path() / "NONE", false, BoundedRead::failed},
  };
  for (const Case& c : cases) {
    const BoundedRead r = read_bounded(c.path, 100, c.regular_only);
    EXPECT_EQ(r.status, c.status) << c.path;
    // One byte over the limit is enough to know a source is too large, so 100 + 1 = 101 bytes is
    // the most a result may hold, even from an endless device.
    EXPECT_LE(r.bytes.size(), 101u);
  }
  EXPECT_EQ(read_bounded(at_limit, 100, true).bytes, std::string(100, 'x'));
  EXPECT_EQ(read_bounded(d.path() / "NONE", 100, false).error, ENOENT);
  ASSERT_EQ(::mkfifo((d.path() / "FIFO").c_str(), 0600), 0);
  // No process has this FIFO open for writing, so an ordinary blocking open would hang here;
  // reaching the next line is part of the check.
  EXPECT_EQ(read_bounded(d.path() / "FIFO", 100, true).status, BoundedRead::not_regular)
      << "not waited for";
  EXPECT_EQ(size_text(input_limit::key_script), "4 MiB");
  EXPECT_EQ(size_text(input_limit::design_file), "256 KiB");
  EXPECT_EQ(size_text(100), "100 bytes");
}

TEST(BoundedRead, TheSystemsOwnFilesRaiseTheRunTimesNumbers) {
  test::TempDir d;
  d.write("BIG.RPA", std::string(input_limit::design_file + 1, ' '));
  d.write("FULL.RPA", std::string(input_limit::design_file, ' '));
  ASSERT_EQ(::mkfifo((d.path() / "PIPE.RPA").c_str(), 0600), 0);
  struct Case {
    std::filesystem::path path;
    int code;  // 0: read
  } cases[] = {
      {d.path() / "FULL.RPA", 0},
      {d.path() / "BIG.RPA", err::input_past_end},
      {"/dev/zero", err::input_past_end},
      {d.path() / "PIPE.RPA", err::input_past_end},
      {d.path(), err::path_access},
      {d.path() / "NONE.RPA", err::file_not_found},
      {d.path() / "NO" / "X.RPA", err::path_not_found},
  };
  for (const Case& c : cases) {
    // Both outcomes are covered: a return must carry exactly the limit's bytes and code 0, so a
    // case that should throw but returns fails on the code, and a throw must carry the case's
    // number.
    try {
      EXPECT_EQ(read_whole_host_file(c.path, 7).size(), input_limit::design_file) << c.path;
      EXPECT_EQ(c.code, 0) << c.path;
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.code, c.code) << c.path;
      // The 7 passed in must come back as the error's location.
      EXPECT_EQ(e.location, 7);
    }
  }
}

}  // namespace
}  // namespace kv
