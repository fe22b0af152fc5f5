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
  // new_values() and build_record() in one pass, for when no memo is to be copied: the values
  // are read in place from the old record.
  void convert(std::string_view old_record, std::string& record) const;
  const std::vector<FieldEntry>& new_fields() const { return new_; }
  // Counts, per new field, the values of another type that were no date and became an empty
  // date in `record` (made from `old_record`).
  void count_lost_dates(std::string_view old_record, std::string_view record,
                        std::vector<long>& lost) const;

 private:
  // What each new field takes from the old record, worked out once for all records.
  // unchanged: same type, length and decimals (memo fields aside): the old bytes as they are.
  enum class Source { added, unchanged, kept_date, from_date, other };
  struct Step {
    Source source = Source::added;
    std::size_t offset = 0;      // of the old field in the old record
    std::size_t old_length = 0;
    int old_type = 0;
  };
  // The one pass in runs: old bytes that are already the new fields' bytes are copied in one
  // piece and checked field by field afterwards.
  enum class Check { none, text, number, date };
  struct Piece {
    std::size_t first = 0, last = 0;  // new fields [first, last)
    std::size_t offset = 0;           // of the bytes in the old record
    std::size_t length = 0;           // 0: field `first` is formatted on its own
  };
  std::string_view old_value(const Step& step, std::string_view old_record) const;
  std::string_view value_of(std::size_t j, std::string_view old_record, std::string& display) const;
  void format(std::size_t j, std::string_view value, std::string& record) const;
  void convert_fields(std::size_t first, std::size_t last, std::string_view old_record,
                      std::string& record) const;

  std::vector<Step> steps_;  // per new field
  std::string blanks_;       // the value of an added field: as many blanks as the longest
  std::vector<Check> check_;     // per new field: what a copied field must pass
  std::vector<std::size_t> copy_length_;  // per new field: bytes copied, for checked fields
  std::vector<Piece> pieces_;
  std::vector<std::size_t> dates_from_other_;  // new D fields whose old field is no date
  std::vector<std::size_t> new_offset_;
  std::vector<FieldEntry> old_;
  std::vector<FieldEntry> new_;
  std::vector<int> old_offset_;
  int old_length_ = 0;
  int new_length_ = 0;
  std::string separator_;
  int current_year_;
};

}  // namespace kv::dbmake
