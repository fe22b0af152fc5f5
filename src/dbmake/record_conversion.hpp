// What a structure change does to the records: the warning list, and each old record turned
// into a record of the new structure.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dbmake/field_table.hpp"

namespace kv::dbmake {

inline constexpr int change_truncated = 1;
inline constexpr int change_converted = 2;

struct StructureChanges {
  std::vector<int> deleted;     // old field numbers (from 1) that no new field came from
  std::vector<int> change_flag; // per new field (from 0): truncated | converted, 0 for new fields
  int flagged = 0;              // new fields with a flag
  bool any() const { return flagged > 0 || !deleted.empty(); }
};
StructureChanges structure_changes(const std::vector<FieldEntry>& old_fields,
                                   const std::vector<FieldEntry>& new_fields);
// The warning screen's lines: deleted fields in old order, then the changed ones in table order.
std::vector<std::string> warning_lines(const StructureChanges& changes,
                                       const std::vector<FieldEntry>& old_fields,
                                       const std::vector<FieldEntry>& new_fields);

// Turns old records into new ones. The memo step sits between new_values() and build_record():
// the caller replaces the values of M fields by the references of the copied memos.
class RecordConverter {
 public:
  RecordConverter(std::vector<FieldEntry> old_fields, std::vector<FieldEntry> new_fields,
                  std::string date_separator, int current_year);
  int old_record_length() const { return old_length_; }
  int new_record_length() const { return new_length_; }
  // The old record (fields only, no deletion mark) cut into new values before formatting.
  void new_values(std::string_view old_record, std::vector<std::string>& values) const;
  // Each value formatted to exactly its field's length, in field order.
  void build_record(const std::vector<std::string>& values, std::string& record) const;
  const std::vector<FieldEntry>& new_fields() const { return new_; }

 private:
  std::vector<FieldEntry> old_;
  std::vector<FieldEntry> new_;
  std::vector<int> old_offset_;
  int old_length_ = 0;
  int new_length_ = 0;
  std::string separator_;
  int current_year_;
};

}  // namespace kv::dbmake
