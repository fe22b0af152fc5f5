// The resident run-time stand-in: error numbers from host errors, number forms, text and record
// files written atomically, and the clock.
#include "platform/runtime.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <limits>
#include <sstream>
#include <utility>

#include "platform/bounded_read.hpp"
#include "platform/dos.hpp"
#include "platform/temporary_names.hpp"

namespace kv {
namespace fs = std::filesystem;

void raise_error(int code, int location) { throw RuntimeError{code, location}; }

// Host errno -> run-time error number. The general error handler has a message for each of these
// numbers; every number it does not know becomes "Internal Error".
//
//   ENOENT                     53 file not found; 76 path not found when `creating` (the file
//                                 does not have to exist, so a missing directory is meant)
//   ENOTDIR, ELOOP             76 path not found
//   EACCES, EPERM, EROFS       70 access refused / disk write-protected
//   EAGAIN                     70 (a lock held by another process)
//   EISDIR, ENOTEMPTY, EBUSY,  75 path/file access error (a directory where a file is meant,
//   ETXTBSY                       a busy file)
//   ENOSPC, EDQUOT, EFBIG      61 disk full
//   EMFILE, ENFILE             67 too many files
//   EIO                        57 device I/O error
//   ENXIO, ENODEV              71 disk not ready
//   ETIMEDOUT                  24 device timeout
//   ENAMETOOLONG               64 bad file name
//   EINVAL, EILSEQ             52 bad file name or number
//   EBADF                      52 bad file name or number
//   EEXIST                     58 file already exists
//   EXDEV                      74 rename across disks
//   ENOMEM                      7 out of memory
//   anything else              57 device I/O error
int runtime_error_from_errno(int host_errno, bool creating) {
  switch (host_errno) {
    case ENOENT:
      return creating ? err::path_not_found : err::file_not_found;
    case ENOTDIR:
    case ELOOP:
      return err::path_not_found;
    case EACCES:
    case EPERM:
    case EROFS:
    case EAGAIN:
      return err::permission_denied;
    case EISDIR:
    case ENOTEMPTY:
    case EBUSY:
    case ETXTBSY:
      return err::path_access;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
    case EFBIG:
      return err::disk_full;
    case EMFILE:
    case ENFILE:
      return err::too_many_files;
    case EIO:
      return err::device_io;
    case ENXIO:
    case ENODEV:
      return err::disk_not_ready;
    case ETIMEDOUT:
      return err::device_timeout;
    case ENAMETOOLONG:
      return err::bad_file_name_2;
    case EINVAL:
    case EILSEQ:
    case EBADF:
      return err::bad_file_name;
    case EEXIST:
      return err::file_exists;
    case EXDEV:
      return err::rename_across_disks;
    case ENOMEM:
      return err::out_of_memory;
    default:
      return err::device_io;
  }
}

namespace {
// The digits of |value|; negated as unsigned so that the most negative value has digits too.
std::string magnitude_digits(long value) {
  const auto u = static_cast<unsigned long>(value);
  return std::to_string(value < 0 ? 0ul - u : u);
}
}  // namespace

std::string number_text(long value) { return (value < 0 ? "-" : " ") + magnitude_digits(value); }

std::string print_number(long value) { return number_text(value) + " "; }

// ---------------------------------------------------------------------------------------------
// Atomic whole-file writes.

namespace {

std::string read_whole_file(const fs::path& path, int location, bool missing_ok, bool* missing) {
  BoundedRead r = read_bounded(path, input_limit::design_file, true);
  if (r.status == BoundedRead::failed) {
    const int e = r.error;
    if (e == ENOENT && missing_ok) {
      if (missing) *missing = true;
      return {};
    }
    // A missing directory on the way is the path error; a missing file is "not found".
    bool dir_missing = e == ENOENT && !fs::is_directory(path.parent_path());
    raise_error(dir_missing ? err::path_not_found : runtime_error_from_errno(e), location);
  }
  if (r.status == BoundedRead::not_regular && fs::is_directory(path)) raise_error(err::path_access, location);
  // No file of the system's own kinds is that long, nor a device: not a file it can read.
  if (r.status != BoundedRead::ok) raise_error(err::input_past_end, location);
  if (missing) *missing = false;
  return std::move(r.bytes);
}

}  // namespace

std::string read_whole_host_file(const fs::path& path, int location) {
  return read_whole_file(path, location, false, nullptr);
}

void write_file_atomically(const fs::path& target, std::string_view bytes, int location) {
  fs::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  struct stat old {};
  bool had_old = ::stat(target.c_str(), &old) == 0;
  if (had_old && S_ISDIR(old.st_mode)) raise_error(err::path_access, location);
  fs::path temp;
  int fd = create_temporary_beside(target, 0666, temp);
  if (fd < 0) raise_error(runtime_error_from_errno(errno, true), location);
  auto fail = [&](int e) {
    ::close(fd);
    ::unlink(temp.c_str());
    raise_error(runtime_error_from_errno(e, true), location);
  };
  if (had_old) (void)::fchmod(fd, old.st_mode & 07777);  // keep the target's permissions
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    if (n == 0) fail(ENOSPC);  // nothing taken: no room left
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 && errno != EINVAL) fail(errno);
  if (::close(fd) != 0) {
    int e = errno;
    ::unlink(temp.c_str());
    raise_error(runtime_error_from_errno(e, true), location);
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    int e = errno;
    ::unlink(temp.c_str());
    raise_error(runtime_error_from_errno(e, true), location);
  }
  // Make the rename itself durable; a failure here no longer affects the file's content.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    (void)::fsync(dfd);
    ::close(dfd);
  }
}

// ---------------------------------------------------------------------------------------------
// Text files.

TextFileWriter::TextFileWriter(DosNamespace& dos, std::string_view dos_path, int location)
    : target_(dos.resolve(dos_path, location)), location_(location) {}

TextFileWriter::~TextFileWriter() = default;

void TextFileWriter::write(std::string_view bytes) { bytes_.append(bytes); }

void TextFileWriter::print_number(long value) { write(kv::print_number(value)); }

void TextFileWriter::zone_number(long value) {
  write(kv::print_number(value));
  // Zones start at columns 1, 15, 29, ...: pad until the next column is a zone start.
  while ((bytes_.size() - line_start_) % 14 != 0) write(" ");
}

void TextFileWriter::list_number(long value) {
  write(value < 0 ? "-" + magnitude_digits(value) : magnitude_digits(value));
}

void TextFileWriter::text(std::string_view bytes) { write(bytes); }

void TextFileWriter::comma() { write(","); }

void TextFileWriter::end_line() {
  write("\r\n");
  line_start_ = bytes_.size();
}

void TextFileWriter::commit() { write_file_atomically(target_, bytes_, location_); }

TextFileReader::TextFileReader(DosNamespace& dos, std::string_view dos_path, int location)
    : location_(location) {
  fs::path path = dos.resolve(dos_path, location);
  bytes_ = read_whole_file(path, location, false, nullptr);
}

TextFileReader::TextFileReader(std::string bytes, int location)
    : bytes_(std::move(bytes)), location_(location) {}

bool TextFileReader::at_end() const {
  // A DOS end-of-file byte as the last byte counts as the end.
  return pos_ >= bytes_.size() || (pos_ + 1 == bytes_.size() && bytes_[pos_] == '\x1A');
}

std::string TextFileReader::read_line() {
  if (at_end()) raise_error(err::input_past_end, location_);
  std::size_t start = pos_;
  while (pos_ < bytes_.size() && bytes_[pos_] != '\r' && bytes_[pos_] != '\n') ++pos_;
  std::string line = bytes_.substr(start, pos_ - start);
  // A code 26 that ends the file is its end-of-file byte; before a line end it is text.
  if (pos_ == bytes_.size() && !line.empty() && line.back() == '\x1A') line.pop_back();
  // The line ends at CR LF; a lone CR or LF (a file from elsewhere) ends it too.
  if (pos_ < bytes_.size() && bytes_[pos_] == '\r') ++pos_;
  if (pos_ < bytes_.size() && bytes_[pos_] == '\n') ++pos_;
  return line;
}

std::string TextFileReader::read_whole_line() {
  if (at_end()) raise_error(err::input_past_end, location_);
  const std::size_t start = pos_;
  const std::size_t end = bytes_.find("\r\n", start);
  pos_ = end == std::string::npos ? bytes_.size() : end + 2;
  std::string line = bytes_.substr(start, (end == std::string::npos ? bytes_.size() : end) - start);
  if (end == std::string::npos && !line.empty() && line.back() == '\x1A') line.pop_back();
  return line;
}

long TextFileReader::read_number() {
  auto is_line_end = [](char c) { return c == '\r' || c == '\n'; };
  // Leading blanks, and line ends before the item, are skipped.
  while (pos_ < bytes_.size() && (bytes_[pos_] == ' ' || is_line_end(bytes_[pos_]))) ++pos_;
  if (at_end()) raise_error(err::input_past_end, location_);
  // The item runs to a blank, a comma or the line end; its value is that of its leading
  // sign and digits (a malformed item reads as far as it is a number, at worst 0).
  std::size_t start = pos_;
  while (pos_ < bytes_.size() && bytes_[pos_] != ' ' && bytes_[pos_] != ',' &&
         !is_line_end(bytes_[pos_]))
    ++pos_;
  std::string_view item(bytes_.data() + start, pos_ - start);
  bool negative = false;
  std::size_t i = 0;
  if (i < item.size() && (item[i] == '-' || item[i] == '+')) negative = item[i++] == '-';
  long long value = 0;
  // Digits beyond what 64 bits hold are read over: the value stays the one before them.
  constexpr long long most = std::numeric_limits<long long>::max();
  for (; i < item.size() && item[i] >= '0' && item[i] <= '9'; ++i) {
    const int digit = item[i] - '0';
    if (value < 1000000000000000000LL && value <= (most - digit) / 10) value = value * 10 + digit;
  }
  // Trailing blanks, then one "," or the line end.
  while (pos_ < bytes_.size() && bytes_[pos_] == ' ') ++pos_;
  if (pos_ < bytes_.size() && bytes_[pos_] == ',') {
    ++pos_;
  } else {
    if (pos_ < bytes_.size() && bytes_[pos_] == '\r') ++pos_;
    if (pos_ < bytes_.size() && bytes_[pos_] == '\n') ++pos_;
  }
  return static_cast<long>(negative ? -value : value);
}

// ---------------------------------------------------------------------------------------------
// Record files.

RecordFile::RecordFile(DosNamespace& dos, std::string_view dos_path, int record_length,
                       int location)
    : path_(dos.resolve(dos_path, location)), record_length_(record_length), location_(location) {
  if (record_length_ < 1) raise_error(err::bad_record_number, location_);
  bytes_ = read_whole_file(path_, location, true, nullptr);
}

RecordFile::~RecordFile() = default;

std::string RecordFile::read(int number) {
  if (number < 1) raise_error(err::bad_record_number, location_);
  std::size_t at = static_cast<std::size_t>(number - 1) * static_cast<std::size_t>(record_length_);
  std::string record(static_cast<std::size_t>(record_length_), '\0');
  if (at < bytes_.size()) {
    std::size_t n = std::min(record.size(), bytes_.size() - at);
    record.replace(0, n, bytes_, at, n);
  }
  return record;
}

void RecordFile::write(int number, std::string_view record) {
  if (number < 1) raise_error(err::bad_record_number, location_);
  std::size_t len = static_cast<std::size_t>(record_length_);
  std::size_t at = static_cast<std::size_t>(number - 1) * len;
  if (bytes_.size() < at + len) bytes_.resize(at + len, '\0');
  // A shorter record leaves the bytes it does not cover as the file held them.
  std::size_t n = std::min(record.size(), len);
  bytes_.replace(at, n, record.substr(0, n));
  dirty_ = true;
}

void RecordFile::commit() {
  write_file_atomically(path_, bytes_, location_);
  dirty_ = false;
}

void RecordFile::put_int16(std::string& record, int offset, int value) {
  auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(value));
  std::size_t at = static_cast<std::size_t>(offset);
  if (record.size() < at + 2) record.resize(at + 2, '\0');
  record[at] = static_cast<char>(v & 0xFF);
  record[at + 1] = static_cast<char>(v >> 8);
}

int RecordFile::get_int16(const std::string& record, int offset) {
  std::size_t at = static_cast<std::size_t>(offset);
  if (record.size() < at + 2) return 0;
  auto v = static_cast<std::uint16_t>(static_cast<unsigned char>(record[at]) |
                                      (static_cast<unsigned char>(record[at + 1]) << 8));
  return static_cast<std::int16_t>(v);
}

void RecordFile::put_text(std::string& record, int offset, int width, std::string_view text) {
  std::size_t at = static_cast<std::size_t>(offset), w = static_cast<std::size_t>(width);
  if (record.size() < at + w) record.resize(at + w, '\0');
  for (std::size_t i = 0; i < w; ++i) record[at + i] = i < text.size() ? text[i] : ' ';
}

// ---------------------------------------------------------------------------------------------
// Clock.

Date SystemClock::today() const {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return Date{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

std::optional<Date> parse_iso_date(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  auto num = [&](std::size_t at, std::size_t n) {
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
      if (text[i] < '0' || text[i] > '9') return -1;
      v = v * 10 + (text[i] - '0');
    }
    return v;
  };
  int y = num(0, 4), m = num(5, 2), d = num(8, 2);
  if (y < 1 || m < 1 || m > 12 || d < 1) return std::nullopt;
  static constexpr int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (d > days[m - 1] || (m == 2 && d == 29 && !leap)) return std::nullopt;
  return Date{y, m, d};
}

std::unique_ptr<Clock> clock_from_environment() {
  if (const char* fixed = std::getenv("KV_TODAY")) {
    if (auto date = parse_iso_date(fixed)) return std::make_unique<FixedClock>(*date);
  }
  return std::make_unique<SystemClock>();
}

}  // namespace kv
