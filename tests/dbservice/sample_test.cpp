// The committed sample database equals a fresh generation from samples/customer.txt.
#include <gtest/gtest.h>

#include "dbservice/dbf_file.hpp"
#include "dbservice_test_support.hpp"

namespace kv {
namespace {

using namespace test_db;

TEST(SampleDatabase, CommittedFilesEqualAFreshGeneration) {
  std::filesystem::path tool;
  // Either build layout is accepted. The loop does not stop at a match, so the second path wins if
  // both exist.
  for (const char* p : {KV_BINARY_DIR "/samples/make_sample", KV_BINARY_DIR "/make_sample"})
    if (std::filesystem::exists(p)) tool = p;
  ASSERT_FALSE(tool.empty()) << "make_sample not built";
  TempDir dir;
  const std::filesystem::path samples = std::filesystem::path(KV_SOURCE_DIR) / "samples";
  int status = 0;
  // Single quotes keep paths with blanks whole when the shell splits the command.
  std::string command = "'";
  command += tool.string();
  command += "' '";
  command += (samples / "customer.txt").string();
  command += "' '";
  command += dir.path.string();
  command += "' 2>&1";
  std::string out = run(command, status);
  ASSERT_EQ(status, 0) << out;
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing two binary files; the message
  // tells how to regenerate them.
  for (const char* name : {"CUSTOMER.DBF", "CUSTOMER.DBT"})
    EXPECT_TRUE(read_file(dir / name) == read_file(samples / name))
        << name << " differs from a fresh generation: run make_sample samples/customer.txt samples";
  auto info = db::describe_table(samples / "CUSTOMER.DBF");
  EXPECT_EQ(info.record_count, 36u);
  std::string types;
  // One letter per field, in order, so an added, dropped or moved field of another type shows up.
  for (const auto& f : info.fields) types += f.type;
  EXPECT_EQ(types, "NCCCCCCCNNDLM");
}

}  // namespace
}  // namespace kv
