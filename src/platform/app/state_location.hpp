// Where a user's state lives: the shared block file when no --shared names it.
#pragma once

#include <string>

namespace kv {

struct StateLocation {
  std::string shared_file;  // host path of the shared block file; empty when `error` is set
  std::string error;        // one line naming the path that could not be made
};

// The file the build writes beside the executables of a build tree; an install never has it.
inline constexpr const char* build_tree_marker = "kv-build-tree";

// $KV_SHARED; else kvshared.json beside the executables of a build tree; else
// $XDG_STATE_HOME/kv/kvshared.json (default ~/.local/state/kv/), the directory made if missing.
StateLocation default_shared_file(const std::string& program_dir);

}  // namespace kv
