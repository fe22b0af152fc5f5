// Where the shared block goes when no --shared names it.
#include "platform/app/state_location.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_drive.hpp"

namespace kv {
namespace {

namespace fs = std::filesystem;

// Sets the variables of a case and puts the old values back.
class Environment {
 public:
  // A null `value` unsets the variable. The old value is copied into `saved_` before `setenv`
  // runs, because the pointer from `getenv` may no longer hold it afterwards.
  void set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) setenv(name, value, 1); else unsetenv(name);
  }
  ~Environment() {
    // Undone newest first, so a name set twice ends with the value it had before the first `set`.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1);
      else unsetenv(it->first.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(StateLocation, FollowsKvSharedThenTheProgramDirectoryThenTheUsersStateDirectory) {
  test::TempDir tmp;
  const std::string root = tmp.path().string();
  const std::string programs = root + "/build";  // a build tree
  const std::string installed = root + "/bin";       // an install: writable, yet not the user's
  fs::create_directories(programs);
  fs::create_directories(installed);
  // The marker file is the only thing that makes `programs` count as a build tree. `installed` is
  // just as writable but lacks it, so the cases with that directory must go past it.
  std::ofstream(programs + "/" + build_tree_marker) << "x";
  fs::create_directories(root + "/home");
  // A plain file where a directory is needed: the last case points XDG_STATE_HOME at it, so no
  // `kv` directory can be made beneath it and the error must name this path.
  std::ofstream(root + "/file") << "x";
  using Var = std::optional<std::string>;  // nullopt: unset
  struct Case {
    Var kv_shared;
    Var xdg;
    std::string program_dir;
    std::string want;  // "" with `error` containing `want_error`
    std::string want_error;
  } cases[] = {
      {"/elsewhere/s.json", {}, installed, "/elsewhere/s.json", ""},
      {"", {}, programs, programs + "/kvshared.json", ""},
      {{}, root + "/xdg", installed, root + "/xdg/kv/kvshared.json", ""},
      {{}, "relative/ignored", installed, root + "/home/.local/state/kv/kvshared.json", ""},
      {{}, {}, installed, root + "/home/.local/state/kv/kvshared.json", ""},
      {{}, root + "/file", installed, "", root + "/file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kv_shared.value_or("-") + " " + c.xdg.value_or("-") + " " + c.program_dir);
    // Built anew for each case and undone at the end of the pass. All three variables are set or
    // unset each time, so neither the caller's environment nor the previous case shows through.
    Environment env;
    env.set("KV_SHARED", c.kv_shared ? c.kv_shared->c_str() : nullptr);
    env.set("XDG_STATE_HOME", c.xdg ? c.xdg->c_str() : nullptr);
    env.set("HOME", (root + "/home").c_str());
    StateLocation where = default_shared_file(c.program_dir);
    EXPECT_EQ(where.shared_file, c.want);
    if (c.want_error.empty()) {
      EXPECT_EQ(where.error, "");
    } else {
      EXPECT_NE(where.error.find(c.want_error), std::string::npos) << where.error;
    }
  }
  // The state directory it made is the user's own.
  struct stat st {};
  // Relies on the loop above: the case with `/xdg` had this directory created. The mask keeps the
  // permission bits only, and 0700 leaves group and others without access.
  ASSERT_EQ(stat((root + "/xdg/kv").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace kv
