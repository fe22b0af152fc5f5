// DOS names of the host names in one directory: a valid 8.3 name stands for itself (one host
// name per DOS name), every other name gets a stable short alias such as "INN~4821.DBF".
// The rule is written out in docs/short-aliases.md.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace kv {

// The DOS name (CP437, upper case) of every host name of one directory, in the same order; ""
// for a name that can have none (every alias of its first characters and extension in use).
// Depends only on the set of names, never on their order or on the machine.
std::vector<std::string> dos_names_of(const std::vector<std::string>& host_names);

struct DirectoryEntryName {
  std::string host;     // the host's bytes, in whatever encoding
  std::string dos;      // upper-case 8.3 name, "" when none
  bool alias = false;   // dos is an alias, not the host name itself
  bool hidden = false;  // a dot name: reachable by its alias, not shown by a directory search
};

// One directory read once: its entries with their DOS names, looked up either way.
class DirectoryNames {
 public:
  static DirectoryNames read(const std::filesystem::path& dir, std::error_code& ec);
  static DirectoryNames of(std::vector<std::string> host_names);

  const std::vector<DirectoryEntryName>& entries() const { return entries_; }
  // The entry a DOS name (any case of its letters) stands for, or null.
  const DirectoryEntryName* find_dos(std::string_view dos_name) const;
  const DirectoryEntryName* find_host(std::string_view host_name) const;

 private:
  std::vector<DirectoryEntryName> entries_;
};

}  // namespace kv
