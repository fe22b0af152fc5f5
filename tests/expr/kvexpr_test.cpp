// kvexpr from the command line: the three result lines, the error line and the exit statuses.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// Runs the kvexpr program through the shell and compares its standard output and exit status. A
// good equation prints code, type and width with status 0. A parse or check error prints one error
// line with status 1, and wrong usage gives status 2 with nothing on standard output.
struct ToolRun {
  std::string out;
  int status = -1;
};

ToolRun kvexpr(const std::string& args) {
  ToolRun r;
  const std::string cmd = std::string(KV_BINARY_DIR) + "/kvexpr " + args + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, p)) r.out += buffer;
  int st = pclose(p);
  // pclose returns a wait status, so the exit code has to be extracted; a run ended by a signal
  // counts as -1.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

TEST(Kvexpr, PrintsCodeTypeAndWidth) {
  if (!std::filesystem::exists(std::string(KV_BINARY_DIR) + "/kvexpr")) GTEST_SKIP() << "kvexpr not built";
  ToolRun ok = kvexpr("--field name:c:20:0 --field A:N:6:2 \"substr(name,2,3)+str(a,12,2)\"");
  EXPECT_EQ(ok.status, 0);
  // Fields are numbered in the order of the --field options. The width is 3 from substr plus 12
  // from str.
  EXPECT_EQ(ok.out,
            "code: 245 67 0 1 243 0 0 0 0 0 0 0 0 130 243 0 0 0 0 0 0 0 64 130 208 11 245 78 0 2 "
            "243 0 0 0 0 0 0 0 64 132 243 0 0 0 0 0 0 0 0 130 208 46 144\n"
            "type: C\n"
            "width: 15 decimals: 0\n");
  ToolRun bad = kvexpr("--field A:N:6:2 \"a+'x'\"");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "Error : Operand type mis-match\n");
  // This text parses; the checker refuses the length 300, and the error line looks the same.
  ToolRun check = kvexpr("\"left('abc',300)\"");
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.out, "Error : Illegal arguments\n");
  // An equation that starts like an option reaches the parser after "--".
  ToolRun dashes = kvexpr("-- --2");
  EXPECT_EQ(dashes.status, 1);
  EXPECT_EQ(dashes.out, "Error : Too few operands/arguments\n");
  EXPECT_EQ(kvexpr("-- -1").out,
            "code: 243 0 0 0 0 0 0 0 0 129 176\ntype: N\nwidth: 8 decimals: 0\n");
  for (const char* usage : {"", "--field A:X:1:0 1", "--nope 1", "1 2", "--db", "--", "-- 1 2"}) {
    ToolRun u = kvexpr(usage);
    EXPECT_EQ(u.status, 2) << usage;
    EXPECT_EQ(u.out, "") << usage;
  }
}

}  // namespace
