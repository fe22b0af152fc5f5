// Program location: the shared block's program_drive and program_path against the directory of
// the running executable.
#include "platform/program_location.hpp"

#include <gtest/gtest.h>

#include "support/temp_drive.hpp"

namespace kv {
namespace {

namespace fs = std::filesystem;

TEST(ProgramLocation, OnlyTheExecutablesOwnDirectoryPasses) {
  test::TempDir c, b;
  c.mkdir("KV");
  c.mkdir("EVIL");
  // A second name for KV, to show that directories are compared by where they lead and not by
  // spelling.
  fs::create_directory_symlink(c.path() / "KV", c.path() / "ALSO");
  const DosNamespace dos(DosNamespace::DriveMap{{'C', c.path()}, {'B', b.path()}});
  const fs::path program_dir = c.path() / "KV";
  // Drive and path both empty pass, and so does an empty drive with the right path; a drive with
  // an empty path does not. Case and the outer backslashes make no difference. Q: is not mapped,
  // and B: is mapped to another directory, so both blame the drive.
  struct Case {
    const char* drive;
    const char* path;
    const char* refused;  // the member named, or "" when it passes
  } cases[] = {
      {"", "", ""},
      {"C:", "\\KV\\", ""},
      {"c:", "\\kv", ""},
      {"C:", "KV", ""},
      {"", "\\KV\\", ""},
      {"C:", "\\ALSO\\", ""},
      {"C:", "\\EVIL\\", "program_path"},
      {"C:", "\\", "program_path"},
      {"C:", "\\GONE\\", "program_path"},
      {"C:", "", "program_path"},
      {"B:", "\\KV\\", "program_drive"},
      {"Q:", "\\KV\\", "program_drive"},
      {"", "\\EVIL\\", "program_path"},
  };
  for (const auto& k : cases) {
    SharedBlock s = default_shared_block();
    s.program_drive = k.drive;
    s.program_path = k.path;
    const std::string said = check_program_location(s, dos, program_dir);
    const std::string want = *k.refused ? std::string("member ") + k.refused + ": " : "";
    // For a refusal only the prefix naming the member is compared here. When none is expected
    // `want` is empty and this holds for any text, so the branch below compares the whole message.
    EXPECT_EQ(said.substr(0, want.size()), want) << k.drive << k.path << ": " << said;
    if (*k.refused) {
      EXPECT_NE(said.find("the directory of this program (C:\\KV)"), std::string::npos) << said;
      EXPECT_EQ(said.find('\n'), std::string::npos);
    } else {
      EXPECT_EQ(said, "") << k.drive << k.path;
    }
  }
}

TEST(ProgramLocation, FilledFromTheExecutablesDirectory) {
  test::TempDir c;
  c.mkdir("Kv/Bin");
  const DosNamespace dos(DosNamespace::DriveMap{{'C', c.path()}});
  SharedBlock s = default_shared_block();
  ASSERT_TRUE(fill_program_location(s, dos, c.path() / "Kv" / "Bin"));
  EXPECT_EQ(s.program_drive, "C:");
  // The mixed-case host directory comes back in capitals, with a backslash at both ends, and the
  // check must accept what the fill produced.
  EXPECT_EQ(s.program_path, "\\KV\\BIN\\");
  EXPECT_EQ(check_program_location(s, dos, c.path() / "Kv" / "Bin"), "");
  test::TempDir elsewhere;
  SharedBlock t = default_shared_block();
  // A directory under no mapped drive has no DOS path: the call returns false and leaves
  // `program_path` empty.
  EXPECT_FALSE(fill_program_location(t, dos, elsewhere.path()));
  EXPECT_EQ(t.program_path, "");
}

}  // namespace
}  // namespace kv
