// An output file written through a temporary file beside it and renamed into place when done,
// so that an interrupted print never leaves half a file under the final name. "-" is stdout;
// a device or a FIFO is written into as it stands, never replaced by a regular file.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace kv {

class OutputFile {
 public:
  // Throws PrintError when the temporary file cannot be made, the target is a directory, or
  // the device or FIFO cannot be opened for writing.
  explicit OutputFile(const std::string& host_path);
  ~OutputFile();  // removes the temporary file unless commit() ran
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void write(std::string_view bytes);  // throws PrintError on a write failure
  void commit();                       // flush, sync, rename over the target
  // The open stream (for writers that write through the C library, such as cairo).
  std::FILE* stream() { return file_; }
  bool to_stdout() const { return target_ == "-"; }
  // True when the target is a device or FIFO, written in place.
  bool in_place() const { return in_place_; }

 private:
  std::string target_;
  std::string temporary_;
  std::FILE* file_ = nullptr;
  bool committed_ = false;
  bool in_place_ = false;
  static constexpr std::size_t writeback_step = 1 << 20;
  std::size_t written_ = 0;  // bytes written
  std::size_t started_ = 0;  // of which the disk was asked to start on
};

}  // namespace kv
