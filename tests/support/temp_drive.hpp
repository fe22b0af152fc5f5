// Test helpers: a temporary host directory mapped as drive C:, file helpers, a fixed clock.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/dos.hpp"
#include "platform/runtime.hpp"

namespace kv::test {

// A fresh directory under the system temp directory, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Host helpers relative to the directory (parents created as needed).
  std::filesystem::path write(std::string_view relative, std::string_view bytes) const;
  std::string read(std::string_view relative) const;
  bool exists(std::string_view relative) const;
  std::filesystem::path mkdir(std::string_view relative) const;

 private:
  std::filesystem::path path_;
};

// Drive C: mapped to a temporary directory (other drives unmapped); C: is current, at its root.
struct TempDrive {
  TempDir dir;
  DosNamespace dos{DosNamespace::DriveMap{{'C', dir.path()}}};
};

// The whole content of a host file ("" when it cannot be read).
std::string read_host_file(const std::filesystem::path& p);

// Bytes as two-digit hex separated by blanks ("20 35 0D 0A"), for readable failures.
std::string hex_bytes(std::string_view bytes);

// Today fixed at 1990-02-01 unless told otherwise.
inline kv::FixedClock fixed_clock(Date d = Date{1990, 2, 1}) { return kv::FixedClock(d); }

}  // namespace kv::test
