// What a structure change does to the records: the warning list, and each old record turned
// into a record of the new structure.
#include "dbmake/record_conversion.hpp"

#include <algorithm>

#include "dbmake/field_rules.hpp"
#include "dbmake/value_conversion.hpp"

namespace kv::dbmake {

// Compares two field lists and rewrites old records in the new layout. Each new field names its
// old field by origin, a number from 1; an origin outside the old list means an added field, which
// gets blanks and no warning flag. The RecordConverter constructor settles once where each field's
// bytes come from. After that a record goes either through new_values() and build_record(), with
// room to replace values in between, or through convert(), which copies runs of bytes and formats
// field by field where a check fails. count_lost_dates() then compares an old record with its
// finished new one.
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
    // Only a flag with both bits, 1 | 2 = 3, gets the joining text, giving "NAME will be Truncated
    // & Converted".
    if (flag == (change_truncated | change_converted)) line += " & ";
    if (flag & change_converted) line += "Converted";
    lines.push_back(line);
  }
  return lines;
}

namespace {

// convert_value() without a copy: the result is the old value, a part of it or fixed blanks.
std::string_view converted_view(std::string_view old_value, int old_type, int new_type) {
  static constexpr std::string_view memo_blanks = "          ";
  // This test has to come before the memo test: a memo field that stays a memo keeps its old
  // value, and only a change to or from memo yields the ten blanks.
  if (old_type == new_type) return old_value;
  if (old_type == type_memo || new_type == type_memo) return memo_blanks;
  if (old_type == type_numeric && new_type == type_character) {
    // Leading blanks go, so "   42" becomes "42"; a number field of blanks only becomes an empty
    // value.
    std::size_t b = old_value.find_first_not_of(' ');
    return b == std::string_view::npos ? std::string_view() : old_value.substr(b);
  }
  return old_value;
}

}  // namespace

RecordConverter::RecordConverter(std::vector<FieldEntry> old_fields,
                                 std::vector<FieldEntry> new_fields, std::string date_separator,
                                 int current_year)
    : old_(std::move(old_fields)),
      new_(std::move(new_fields)),
      separator_(std::move(date_separator)),
      current_year_(current_year) {
  for (const auto& f : old_) {
    // The offset is the sum of the lengths before the field: lengths 10, 8 and 3 give offsets 0,
    // 10 and 18 and an old record length of 21.
    old_offset_.push_back(old_length_);
    old_length_ += f.length;
  }
  new_length_ = total_length(new_);
  std::size_t longest = 0;
  for (const auto& f : new_) {
    Step step;
    if (f.origin < 1 || f.origin > static_cast<int>(old_.size())) {
      longest = std::max(longest, static_cast<std::size_t>(std::max(f.length, 0)));
    } else {
      auto k = static_cast<std::size_t>(f.origin - 1);
      const FieldEntry& o = old_[k];
      step.offset = static_cast<std::size_t>(old_offset_[k]);
      step.old_length = static_cast<std::size_t>(o.length);
      step.old_type = o.type;
      // A change of decimals alone, such as 8.2 to 8.0, is enough to leave unchanged for other.
      // Memo fields are kept out of unchanged so that format() passes their values, which the
      // caller may have replaced, through append_value() instead of treating them as old bytes.
      step.source = o.type == f.type && o.length == f.length && o.decimals == f.decimals &&
                            f.type != type_memo
                        ? Source::unchanged
                    : o.type != type_date ? Source::other
                    : f.type == type_date ? Source::kept_date
                                          : Source::from_date;
    }
    steps_.push_back(step);
  }
  // One string serves all added fields: value_of() hands out views of its start, so it must be as
  // long as the longest of them and stay as it is while records are converted.
  blanks_.assign(longest, ' ');
  std::size_t at = 0;
  for (std::size_t j = 0; j < new_.size(); ++j) {
    new_offset_.push_back(at);
    at += static_cast<std::size_t>(std::max(new_[j].length, 0));
    // A memo turned into a date is left out because its value is always replaced by blanks; an
    // empty date there says nothing about the old content.
    if (new_[j].type == type_date && steps_[j].source == Source::other && steps_[j].old_type != type_memo)
      dates_from_other_.push_back(j);
  }

  // A field whose formatted value is, when it passes its check, its old bytes (or their start).
  for (std::size_t j = 0; j < new_.size(); ++j) {
    const FieldEntry& f = new_[j];
    const Step& step = steps_[j];
    Check check = Check::none;
    std::size_t length = 0;
    const bool unchanged = step.source == Source::unchanged;
    if (unchanged) length = static_cast<std::size_t>(f.length);
    // Only a field that keeps its type can reuse its old bytes. Added fields have none, and a date
    // turned into another type must first go through its display form.
    if (!unchanged && step.source != Source::added && step.source != Source::from_date &&
        step.old_type == f.type && f.length > 0) {
      const auto width = static_cast<std::size_t>(f.length);
      if (f.type == type_date) {
        if (step.source == Source::kept_date && step.old_length == 8) check = Check::date, length = 8;
      } else if (f.type == type_numeric) {
        // The width is the same but the decimals differ. The old bytes may still suit the new
        // field, which is decided for each record.
        if (step.old_length == width) check = Check::number, length = width;
      } else if (step.old_length >= width) {
        // Shortening from 20 to 10 copies the first 10 bytes. The next old field then starts 10
        // bytes beyond the copied part, so it cannot join this piece.
        check = Check::text, length = width;
      }
    }
    check_.push_back(check);
    copy_length_.push_back(length);
    Piece* last = pieces_.empty() ? nullptr : &pieces_.back();
    // A field joins the piece before it only if its old bytes follow on directly: 10 bytes at
    // offset 0 and 8 bytes at offset 10 become one piece of 18. A piece of length 0 is never
    // extended, so it stands for exactly one field.
    if ((check != Check::none || unchanged) && last && last->length > 0 &&
        last->offset + last->length == step.offset) {
      last->last = j + 1;
      last->length += length;
    } else {
      pieces_.push_back(Piece{j, j + 1, step.offset, length});
    }
  }
}

std::string_view RecordConverter::old_value(const Step& step, std::string_view old_record) const {
  // substr() throws for a start beyond the end, hence the test. A field cut off by the end of a
  // short record yields the bytes that are there.
  return step.offset < old_record.size() ? old_record.substr(step.offset, step.old_length)
                                         : std::string_view();
}

void RecordConverter::new_values(std::string_view old_record,
                                 std::vector<std::string>& values) const {
  values.resize(new_.size());
  for (std::size_t j = 0; j < new_.size(); ++j) {
    const Step& step = steps_[j];
    const std::string_view value = old_value(step, old_record);
    switch (step.source) {
      case Source::added:
        values[j].assign(static_cast<std::size_t>(new_[j].length), ' ');
        break;
      case Source::unchanged:
        values[j].assign(value);
        break;
      case Source::kept_date:
        values[j].assign(value);  // stored form; build_record takes it through display form
        break;
      case Source::from_date:
        convert_value(date_display(value, separator_), step.old_type, new_[j].type, values[j]);
        break;
      case Source::other:
        convert_value(value, step.old_type, new_[j].type, values[j]);
        break;
    }
  }
}

void RecordConverter::format(std::size_t j, std::string_view value, std::string& record) const {
  const FieldEntry& f = new_[j];
  // The bytes are taken without reformatting, but the width is still enforced: a 6-byte value in a
  // field of 10 gets 4 blanks, so that later fields keep their offsets.
  if (steps_[j].source == Source::unchanged) {
    const auto width = static_cast<std::size_t>(std::max(f.length, 0));
    record.append(value.substr(0, width));
    record.append(width - std::min(width, value.size()), ' ');  // a short old record
  } else if (steps_[j].source == Source::kept_date) {
    date_round_trip(value, separator_, current_year_, record);
  } else {
    append_value(record, value, f.type, f.length, f.decimals, current_year_);
  }
}

void RecordConverter::build_record(const std::vector<std::string>& values,
                                   std::string& record) const {
  record.clear();
  for (std::size_t j = 0; j < new_.size(); ++j) {
    // A list shorter than the structure is allowed: the remaining fields are formatted from an
    // empty value, so the record still has every field. Surplus values are ignored.
    if (j < values.size()) {
      format(j, values[j], record);
    } else {
      const FieldEntry& f = new_[j];
      append_value(record, std::string_view(), f.type, f.length, f.decimals, current_year_);
    }
  }
}

// The result is a view into old_record, blanks_, a constant or `display`. The next date conversion
// overwrites `display`, so the value must be used before the next call, as convert_fields() does
// by formatting it at once.
std::string_view RecordConverter::value_of(std::size_t j, std::string_view old_record,
                                           std::string& display) const {
  const Step& step = steps_[j];
  const FieldEntry& f = new_[j];
  const std::string_view value = old_value(step, old_record);
  switch (step.source) {
    case Source::added:
      return std::string_view(blanks_).substr(0, static_cast<std::size_t>(std::max(f.length, 0)));
    case Source::unchanged:
    case Source::kept_date:
      return value;
    case Source::from_date:
      display = date_display(value, separator_);
      return converted_view(display, step.old_type, f.type);
    case Source::other:
      break;
  }
  return converted_view(value, step.old_type, f.type);
}

void RecordConverter::convert_fields(std::size_t first, std::size_t last,
                                     std::string_view old_record, std::string& record) const {
  std::string display;  // a date's display form: short enough for no allocation
  for (std::size_t j = first; j < last; ++j) format(j, value_of(j, old_record, display), record);
}

void RecordConverter::convert(std::string_view old_record, std::string& record) const {
  record.clear();
  // The piece loop relies on every piece lying wholly inside the old record. A shorter record goes
  // field by field instead, where old_value() cuts at the end and format() fills up.
  if (old_record.size() < static_cast<std::size_t>(old_length_)) {
    convert_fields(0, new_.size(), old_record, record);
    return;
  }
  for (const Piece& piece : pieces_) {
    if (piece.length == 0) {
      convert_fields(piece.first, piece.last, old_record, record);
      continue;
    }
    std::size_t at = record.size();
    record.append(old_record.substr(piece.offset, piece.length));
    // A field that fails its check, and the rest of the piece, are formatted one by one.
    for (std::size_t j = piece.first; j < piece.last; ++j) {
      const std::size_t n = copy_length_[j];
      // This view points into `record` itself, so it is valid only until the record is resized or
      // appended to.
      const std::string_view bytes(record.data() + at, n);
      bool same = true;
      switch (check_[j]) {
        case Check::text:
          same = bytes.find('\0') == std::string_view::npos;
          break;
        case Check::number:
          // A blank number passes as it is, without having to look like a number.
          same = bytes.find_first_not_of(' ') == std::string_view::npos ||
                 is_number_field(bytes, new_[j].length, std::max(new_[j].decimals, 0));
          break;
        case Check::date:
          same = is_kept_stored_date(bytes);
          break;
        case Check::none:
          break;
      }
      if (!same) {
        // With fields of 10, 8 and 5 bytes in a piece and the second failing, the record is cut
        // back to the first 10 bytes and the other two are formatted again from the old record.
        // Fields already checked stay.
        record.resize(at);
        convert_fields(j, piece.last, old_record, record);
        break;
      }
      at += n;
    }
  }
}

void RecordConverter::count_lost_dates(std::string_view old_record, std::string_view record,
                                       std::vector<long>& lost) const {
  for (std::size_t j : dates_from_other_) {
    // `lost` is indexed by new field number from 0, so the caller must supply an entry for each
    // new field. The std::min() keeps substr() from throwing on a record that is too short.
    const std::string_view date = record.substr(std::min(new_offset_[j], record.size()), 8);
    if (date.find_first_not_of(' ') != std::string_view::npos) continue;
    // A blank old value had no date to lose; only a nonblank one that ended as a blank date
    // counts.
    if (old_value(steps_[j], old_record).find_first_not_of(' ') == std::string_view::npos) continue;
    ++lost[j];
  }
}

}  // namespace kv::dbmake
