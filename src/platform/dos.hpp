// The DOS file namespace: drive letters mapped to host directories, a current directory per
// drive, backslash paths resolved case-insensitively, directory search with 8.3 semantics.
#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// DOS function error codes reported by change_directory/current_directory (not run-time numbers).
inline constexpr int dos_file_not_found = 2;
inline constexpr int dos_path_not_found = 3;
inline constexpr int dos_access_denied = 5;
inline constexpr int dos_invalid_drive = 15;

class DosNamespace {
 public:
  // Drive letter ('A'..'Z') to host directory. Empty map: C: is the host root "/".
  using DriveMap = std::map<char, std::filesystem::path>;

  explicit DosNamespace(DriveMap drives);
  // From KV_DRIVE_A .. KV_DRIVE_Z; none set gives C: = "/". The current drive is C: when mapped,
  // else the first mapped drive; each drive's current directory starts at its root.
  static DosNamespace from_environment();

  const DriveMap& drives() const { return drives_; }
  // Maps an unmapped drive to a host directory (its current directory the root); false when
  // the letter is taken or no letter.
  bool add_drive(char drive, const std::filesystem::path& dir);
  char current_drive() const { return current_drive_; }
  bool drive_mapped(char drive) const;

  // DOS path ("C:\DATA", "DATA", "..\X", "C:REL") made current; 0 or a DOS error code.
  int change_directory(std::string_view path);
  // Current directory of a drive (0 = current drive, 1 = A, ...) without drive and leading
  // backslash, upper case, as DOS gives it ("DATA\SUB", "" at the root); 0 or a DOS error code.
  int current_directory(int drive_number, std::string& out) const;
  // Sets the current drive (DOS "C:"); false when it is not mapped.
  bool select_drive(char drive);

  // Resolves a DOS path to a host path. Every existing component is matched case-insensitively,
  // an alias reaches the host name it stands for;
  // a last component that does not exist is spelt in upper case (new files are upper case).
  // Throws RuntimeError at `location` with 76 (path not found) when a directory on the way is
  // missing or not a directory, 71 (disk not ready) for an unmapped or invalid drive, 64 (bad file
  // name) for a wildcard in the path. "." and ".." are taken lexically; ".." at the root stays.
  std::filesystem::path resolve(std::string_view dos_path, int location = 0) const;
  // Host path to DOS path ("C:\HOME\ME\DATA\CUSTOMER.DBF"), through the drive whose directory
  // is the longest prefix, each existing component by its DOS name or alias; nullopt when no
  // drive holds it or a missing component is no DOS name.
  std::optional<std::string> dos_path_of(const std::filesystem::path& host) const;

  // Directory search. The first call with a pattern starts a search, later calls with the same
  // pattern continue it; after the last match the next call starts anew. A match writes the
  // 38-byte entry: drive byte (1 = A), name (8, blank-padded), extension (3), attribute byte,
  // then reserved bytes, time (2), date (2), starting cluster (2), size (4). No match and a bad
  // drive leave the entry as it was; an unreadable directory (critical error) puts 255 in byte 2.
  // Details: only regular files are found (a normal-FCB search), dot names count as hidden and
  // are not found; a host name that is not a valid 8.3 name, or that differs only in case from
  // the one that holds its name, is found under its alias (short_aliases.hpp); matches come
  // sorted by their 11 name bytes. A drive spec that is not a letter is the invalid drive (entry kept);
  // an unmapped letter, a missing drive root or an unreadable directory is the critical error.
  // The pattern may carry a directory ("C:\DATA\*.RPA"); a missing one is no match.
  void find_file(std::string_view pattern, std::string& entry);

 private:
  DriveMap drives_;
  char current_drive_ = 'C';
  std::map<char, std::string> current_dirs_;  // per drive, "" = root, "DATA\SUB" otherwise
  struct Search {
    std::string pattern;
    std::vector<std::string> entries;  // 38-byte entries, in directory order
    std::size_t next = 0;
    bool active = false;
  } search_;
};

// A character DOS takes in a file name: letters, digits, bytes 128..255 and !#$%&'()-@^_`{}~.
bool valid_dos_name_char(unsigned char c);
// DOS 8.3 wildcard match of a name against a pattern (both upper case, "?" and "*").
// Both are expanded to the 11 bytes of a file control block first, so "*" matches only names
// without extension and "*.*" matches every name.
bool dos_name_matches(std::string_view pattern, std::string_view name);
// The 11 FCB bytes of a name or pattern: name blank-padded to 8, extension to 3, "*" fills its
// part with "?", letters upper case ("cust*.d?f" -> "CUST????D?F").
std::string fcb_name(std::string_view name);
// A host file name as a DOS 8.3 name in upper case ("kvmenu" -> "KVMENU"), or nullopt when it
// is not a valid 8.3 name or holds characters outside CP437.
std::optional<std::string> dos_short_name(std::string_view host_name);

}  // namespace kv
