// Output files through a temporary file and a rename, devices and FIFOs written in place.
#include "print/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/temporary_names.hpp"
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
  struct stat st {};
  const bool exists = ::stat(host_path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    fail("cannot be written", host_path);
  }
  int fd = -1;
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or FIFO (/dev/null, /dev/stdout, a pipe) takes the output as it comes; replacing
    // it by a regular file would break it for everyone.
    fd = ::open(host_path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) fail("cannot be written", host_path);
    in_place_ = true;
  } else {
    std::filesystem::path temporary;
    fd = create_temporary_beside(host_path, 0600, temporary);
    if (fd < 0) fail("cannot be written", host_path);
    // A replaced file keeps its permissions; a new one is readable by all, as text files are.
    ::fchmod(fd, exists ? (st.st_mode & 07777) : 0644);
    temporary_ = temporary.string();
  }
  file_ = ::fdopen(fd, "wb");
  if (!file_) {
    const int e = errno;
    ::close(fd);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    errno = e;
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
  if (!to_stdout() && !in_place_ && written_ - started_ >= writeback_step) {
    if (std::fflush(file_) != 0) fail("write failed", target_);
    ::sync_file_range(::fileno(file_), static_cast<off_t>(started_), static_cast<off_t>(written_ - started_),
                      SYNC_FILE_RANGE_WRITE);
    started_ = written_;
  }
}

void OutputFile::commit() {
  if (std::fflush(file_) != 0) fail("write failed", target_);
  if (to_stdout()) return;
  if (!in_place_ && ::fsync(::fileno(file_)) != 0 && errno != EINVAL) fail("write failed", target_);
  std::FILE* f = file_;
  file_ = nullptr;
  if (std::fclose(f) != 0) fail("write failed", target_);
  if (in_place_) {
    committed_ = true;
    return;
  }
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) fail("cannot be written", target_);
  committed_ = true;
}

}  // namespace kv
