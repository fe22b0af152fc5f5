// What a structure change does to the records: the warning list, and each old record turned
// into a record of the new structure.
#include "dbmake/record_conversion.hpp"

#include "dbmake/field_rules.hpp"
#include "dbmake/value_conversion.hpp"

namespace kv::dbmake {

StructureChanges structure_changes(const std::vector<FieldEntry>& old_fields,
                                   const std::vector<FieldEntry>& new_fields) {
  StructureChanges c;
  std::vector<bool> kept(old_fields.size() + 1, false);
  for (const auto& f : new_fields) {
    int flag = 0;
    if (f.origin >= 1 && f.origin <= static_cast<int>(old_fields.size())) {
      const FieldEntry& o = old_fields[static_cast<std::size_t>(f.origin - 1)];
      kept[static_cast<std::size_t>(f.origin)] = true;
      if (f.length < o.length) flag |= change_truncated;
      if (f.type != o.type) flag |= change_converted;
    }
    c.change_flag.push_back(flag);
    if (flag) ++c.flagged;
  }
  for (std::size_t i = 1; i <= old_fields.size(); ++i)
    if (!kept[i]) c.deleted.push_back(static_cast<int>(i));
  return c;
}

std::vector<std::string> warning_lines(const StructureChanges& changes,
                                       const std::vector<FieldEntry>& old_fields,
                                       const std::vector<FieldEntry>& new_fields) {
  std::vector<std::string> lines;
  for (int d : changes.deleted)
    lines.push_back(old_fields[static_cast<std::size_t>(d - 1)].name +
                    " was deleted: Data will be lost");
  for (std::size_t j = 0; j < new_fields.size() && j < changes.change_flag.size(); ++j) {
    int flag = changes.change_flag[j];
    if (!flag) continue;
    std::string line = new_fields[j].name + " will be ";
    if (flag & change_truncated) line += "Truncated";
    if (flag == (change_truncated | change_converted)) line += " & ";
    if (flag & change_converted) line += "Converted";
    lines.push_back(line);
  }
  return lines;
}

RecordConverter::RecordConverter(std::vector<FieldEntry> old_fields,
                                 std::vector<FieldEntry> new_fields, std::string date_separator,
                                 int current_year)
    : old_(std::move(old_fields)),
      new_(std::move(new_fields)),
      separator_(std::move(date_separator)),
      current_year_(current_year) {
  for (const auto& f : old_) {
    old_offset_.push_back(old_length_);
    old_length_ += f.length;
  }
  new_length_ = total_length(new_);
}

void RecordConverter::new_values(std::string_view old_record,
                                 std::vector<std::string>& values) const {
  values.resize(new_.size());
  for (std::size_t j = 0; j < new_.size(); ++j) {
    const FieldEntry& f = new_[j];
    if (f.origin < 1 || f.origin > static_cast<int>(old_.size())) {
      values[j].assign(static_cast<std::size_t>(f.length), ' ');
      continue;
    }
    auto k = static_cast<std::size_t>(f.origin - 1);
    const FieldEntry& o = old_[k];
    auto off = static_cast<std::size_t>(old_offset_[k]);
    std::string_view old_value =
        off < old_record.size() ? old_record.substr(off, static_cast<std::size_t>(o.length))
                                : std::string_view();
    if (o.type == type_date && f.type == type_date) {
      values[j].assign(old_value);  // stored form; build_record takes it through display form
    } else if (o.type == type_date) {
      convert_value(date_display(old_value, separator_), o.type, f.type, values[j]);
    } else {
      convert_value(old_value, o.type, f.type, values[j]);
    }
  }
}

void RecordConverter::build_record(const std::vector<std::string>& values,
                                   std::string& record) const {
  record.clear();
  for (std::size_t j = 0; j < new_.size(); ++j) {
    const FieldEntry& f = new_[j];
    const bool kept_date = f.type == type_date && f.origin >= 1 &&
                           f.origin <= static_cast<int>(old_.size()) &&
                           old_[static_cast<std::size_t>(f.origin - 1)].type == type_date;
    if (kept_date && j < values.size()) {
      date_round_trip(values[j], separator_, current_year_, record);
      continue;
    }
    append_value(record, j < values.size() ? std::string_view(values[j]) : std::string_view(),
                 f.type, f.length, f.decimals, current_year_);
  }
}

}  // namespace kv::dbmake
