// Whole files from outside read with a limit that fits their kind, so that a huge file or a
// device that never ends (/dev/zero) is refused instead of filling memory.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace kv {

namespace input_limit {
// Key scripts: keys typed by tests and demos, a few kilobytes each; 4 MiB is a thousand times that.
inline constexpr std::size_t key_script = std::size_t{4} << 20;
// The shared block file: its largest form, every string at its limit written as \uXXXX escapes,
// stays below 1 MiB.
inline constexpr std::size_t shared_block = std::size_t{1} << 20;
// Report, form and label definitions, letters and the settings file: the largest the designers
// write (a report of 128 layout lines of 255 characters, 148 fields and 20 computed fields; a
// letter of 200 lines) is under 64 KiB; four times that leaves room for files written by hand.
inline constexpr std::size_t design_file = std::size_t{256} << 10;
// CSV files to import: up to 1 GiB of rows.
inline constexpr std::size_t csv_file = std::size_t{1} << 30;
}  // namespace input_limit

// "4 MiB", "256 KiB", "100 bytes": a limit as a message states it.
std::string size_text(std::size_t bytes);

struct BoundedRead {
  enum Status {
    ok,
    too_large,    // more than the limit: `bytes` is not the whole file
    not_regular,  // `regular_only` and the path is a directory, device, FIFO or socket
    failed,       // `error` holds the errno (ENOENT for a missing file)
  };
  Status status = ok;
  int error = 0;
  std::string bytes;
};

// The whole content of `path` ("-" is standard input), at most `limit` bytes. With
// `regular_only` anything but a regular file is refused without waiting on it (a FIFO with no
// writer is not waited for). A directory is `not_regular` either way.
BoundedRead read_bounded(const std::filesystem::path& path, std::size_t limit, bool regular_only);

}  // namespace kv
