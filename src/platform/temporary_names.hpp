// Temporary files beside their targets, named so that a later run can tell whether the process
// that made one still runs, and remove those of processes that are gone.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace kv {

// ".kvtmp-HOST-PID-START-SEQ.NAME": HOST 8 hex digits of a hash of the host name, PID and START
// the making process and its start time (clock ticks after boot, so that a reused pid is
// told apart), SEQ a counter of the process, NAME the target's file name (cut to 100 bytes).
// A dot name is never a DOS name, so the directory search of the DOS namespace never shows one.
std::string temporary_name_for(const std::filesystem::path& target);

struct TemporaryMaker {
  std::string host;  // 8 hex digits
  pid_t pid = 0;
  std::uint64_t start = 0;
};
// The maker written in a temporary's file name; nullopt for any name not made as above.
std::optional<TemporaryMaker> temporary_maker(const std::string& file_name);

// Start time of a running process (field 22 of /proc/PID/stat); nullopt when it does not run
// or /proc cannot tell.
std::optional<std::uint64_t> process_start_time(pid_t pid);

// Removes, in `dir`, the temporaries left by processes that no longer run: only regular files
// of ours (the same user) under a name made by temporary_name_for() on this host whose maker is
// gone. Nothing is removed when /proc cannot tell which processes run. Errors are ignored.
// Returns the number removed.
int remove_stale_temporaries(const std::filesystem::path& dir);

// A new temporary file beside `target` (O_EXCL, close-on-exec, `mode` before the umask), made
// after the stale ones of that directory were removed. Returns the descriptor, or -1 with errno
// set; `path` is then empty.
int create_temporary_beside(const std::filesystem::path& target, mode_t mode,
                            std::filesystem::path& path);

}  // namespace kv
