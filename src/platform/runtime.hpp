// The resident run-time stand-in: error numbers, text and record files, number forms, clock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace kv {

class DosNamespace;

// Run-time error numbers (the handler's table knows these and reports every other number as an
// internal error).
namespace err {
inline constexpr int overflow = 6;
inline constexpr int out_of_memory = 7;
inline constexpr int out_of_string_space = 14;
inline constexpr int device_timeout = 24;
inline constexpr int device_fault = 25;
inline constexpr int out_of_paper = 27;
inline constexpr int bad_file_name = 52;
inline constexpr int file_not_found = 53;
inline constexpr int device_io = 57;
inline constexpr int file_exists = 58;
inline constexpr int disk_full = 61;
inline constexpr int input_past_end = 62;
inline constexpr int bad_record_number = 63;
inline constexpr int bad_file_name_2 = 64;
inline constexpr int too_many_files = 67;
inline constexpr int device_unavailable = 68;
inline constexpr int permission_denied = 70;
inline constexpr int disk_not_ready = 71;
inline constexpr int disk_media = 72;
inline constexpr int rename_across_disks = 74;
inline constexpr int path_access = 75;
inline constexpr int path_not_found = 76;
}  // namespace err

// A failure in the run-time's numbering, with the stable number of the statement that failed.
struct RuntimeError {
  int code = 0;
  int location = 0;
};

[[noreturn]] void raise_error(int code, int location);

// Host error to run-time number; `creating` tells a missing parent directory (76) from a
// missing file (53).
int runtime_error_from_errno(int host_errno, bool creating = false);

// Runs `operation`; a RuntimeError with `code` goes to `handler`, every other one propagates
// to the general handler above.
template <class Op, class Handler>
auto catch_error(int code, Op&& operation, Handler&& handler) -> decltype(operation()) {
  try {
    return operation();
  } catch (const RuntimeError& e) {
    if (e.code != code) throw;
    return handler(e);
  }
}

// Numbers as the run-time writes them: a blank for zero or positive, "-" otherwise, the digits.
std::string number_text(long value);
// Print number: number_text and one trailing blank.
std::string print_number(long value);

// A text file written line by line to a temporary file beside the target and renamed over it by
// commit(): a failure or an uncommitted writer leaves the old file as it was.
class TextFileWriter {
 public:
  TextFileWriter(DosNamespace& dos, std::string_view dos_path, int location);
  ~TextFileWriter();
  TextFileWriter(const TextFileWriter&) = delete;
  TextFileWriter& operator=(const TextFileWriter&) = delete;

  void print_number(long value);     // " 5 "
  void zone_number(long value);      // print number, blanks up to the next 14-column zone
  void list_number(long value);      // "5", "-12"
  void text(std::string_view bytes); // as it is
  void comma();                      // ","
  void end_line();                   // CR LF
  void commit();                     // flush, fsync, rename over the target

 private:
  void write(std::string_view bytes);
  std::string bytes_;
  std::size_t line_start_ = 0;
  std::filesystem::path target_;
  int location_;
};

// A whole text file read into memory; items are read as the run-time reads them.
class TextFileReader {
 public:
  // Raises the run-time number of the host error (53 when missing) at `location`.
  TextFileReader(DosNamespace& dos, std::string_view dos_path, int location);
  // The same items over bytes already read (pure file parsers read through this).
  TextFileReader(std::string bytes, int location);
  std::string read_line();  // up to CR LF; raises 62 past the end
  // Up to CR LF only: a lone CR or LF is part of the line, as the run-time reads it.
  std::string read_whole_line();
  long read_number();       // skips blanks, "-", digits, blanks and one ","; raises 62 past the end
  bool at_end() const;

 private:
  std::string bytes_;
  std::size_t pos_ = 0;
  int location_;
};

// Fixed-length records numbered from 1, read and written whole.
class RecordFile {
 public:
  RecordFile(DosNamespace& dos, std::string_view dos_path, int record_length, int location);
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  // A record past the end reads as bytes 0.
  std::string read(int number);
  // Written through a temporary copy renamed over the file when commit() runs.
  void write(int number, std::string_view record);
  void commit();

  // Record field helpers: 16-bit little-endian integers, blank-padded texts.
  static void put_int16(std::string& record, int offset, int value);
  static int get_int16(const std::string& record, int offset);
  static void put_text(std::string& record, int offset, int width, std::string_view text);

 private:
  std::filesystem::path path_;
  std::string bytes_;
  int record_length_;
  int location_;
  bool dirty_ = false;
};

// A whole file of the system's own kinds (definitions, letters, the settings file), at most
// input_limit::design_file bytes: a longer one, a device or a FIFO raises 62 ("Incompatible
// File"), a missing file 53 (76 when its directory is missing), a directory 75, other host
// errors their numbers, all at `location`.
std::string read_whole_host_file(const std::filesystem::path& path, int location);

// Writes `bytes` to `target` through a temporary file in the same directory and a rename.
// Raises the mapped run-time number at `location` on failure; the target is then untouched.
void write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                           int location);

// Today's date, fixed in tests.
struct Date {
  int year = 1990;
  int month = 1;
  int day = 1;
};
class Clock {
 public:
  virtual ~Clock() = default;
  virtual Date today() const = 0;
};
class SystemClock : public Clock {
 public:
  Date today() const override;
};
// A clock that always gives the same date (KV_TODAY, tests).
class FixedClock : public Clock {
 public:
  explicit FixedClock(Date date) : date_(date) {}
  Date today() const override { return date_; }

 private:
  Date date_;
};
// "YYYY-MM-DD" as a valid calendar date; nullopt otherwise.
std::optional<Date> parse_iso_date(std::string_view text);
// KV_TODAY=YYYY-MM-DD fixes the date for the whole system; otherwise (also for a value that is
// not a valid date) the system clock.
std::unique_ptr<Clock> clock_from_environment();

}  // namespace kv
