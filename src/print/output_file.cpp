// Output files through a temporary file and a rename.
#include "print/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "print/report_job.hpp"

namespace kv {
namespace {

// Reads errno as it stands, so call it straight after the failing call.
[[noreturn]] void fail(const std::string& what, const std::string& path) {
  throw PrintError{path + ": " + what + " (" + std::strerror(errno) + ")"};
}

}  // namespace

OutputFile::OutputFile(const std::string& host_path) : target_(host_path) {
  if (to_stdout()) {
    file_ = stdout;
    return;
  }
  std::filesystem::path target(host_path);
  std::filesystem::path dir = target.parent_path().empty() ? "." : target.parent_path();
  // The temporary shares the target's directory because rename cannot cross filesystems:
  // "out/r.pdf" gives "out/.r.pdf.XXXXXX", whose X's mkstemp replaces in place.
  std::string pattern = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) fail("cannot be written", host_path);
  ::fchmod(fd, 0644);
  temporary_ = pattern;
  file_ = ::fdopen(fd, "wb");
  // The destructor does not run when a constructor throws, so descriptor and temporary are
  // released here.
  if (!file_) {
    ::close(fd);
    ::unlink(temporary_.c_str());
    fail("cannot be written", host_path);
  }
}

OutputFile::~OutputFile() {
  if (to_stdout()) {
    std::fflush(stdout);
    return;
  }
  if (file_) std::fclose(file_);
  if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
}

void OutputFile::write(std::string_view bytes) {
  if (bytes.empty()) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) fail("write failed", target_);
  written_ += bytes.size();
  // The disk starts on what is written while the print goes on, so that the sync at the end
  // has little left to wait for.
  if (!to_stdout() && written_ - started_ >= writeback_step) {
    // sync_file_range sees only what the kernel holds, so stdio's buffer must go out first.
    if (std::fflush(file_) != 0) fail("write failed", target_);
    ::sync_file_range(::fileno(file_), static_cast<off_t>(started_), static_cast<off_t>(written_ - started_),
                      SYNC_FILE_RANGE_WRITE);
    // Two writes of 600 KiB reach 1228800 bytes, past the 1048576 step; the next range starts
    // there.
    started_ = written_;
  }
}

void OutputFile::commit() {
  if (std::fflush(file_) != 0) fail("write failed", target_);
  if (to_stdout()) return;
  // EINVAL means the file does not support syncing, so it is not taken as a failed write.
  if (::fsync(::fileno(file_)) != 0 && errno != EINVAL) fail("write failed", target_);
  std::FILE* f = file_;
  // Cleared first, since fclose ends the stream even on failure and the destructor would close it
  // again.
  file_ = nullptr;
  if (std::fclose(f) != 0) fail("write failed", target_);
  // If this fails, committed_ stays false and the destructor removes the temporary.
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) fail("cannot be written", target_);
  committed_ = true;
}

}  // namespace kv
