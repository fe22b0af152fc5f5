// Entry rules of the field list columns: sizes, justification, summary, format and decimals.
#include "report/field_options.hpp"

#include <cmath>
#include <cstdlib>

#include "common/screen_kit.hpp"

namespace kv {

namespace {

// Gives the text to store for a format entry. The caller passes it upper-cased and not empty, so
// entry[0] exists. Just the numeric type can refuse an entry through `ok`; the other types fall
// back to "N".
std::string format_for_type(std::string_view e, int field_type, bool& ok) {
  ok = true;
  std::string entry(e);
  switch (field_type) {
    case 'C':
      if (entry.size() == 1 && std::string_view("NCLFWXZ").find(entry[0]) != std::string_view::npos)
        return entry;
      return "N";
    case 'N':
      if (entry.rfind("X$", 0) == 0) return entry;
      // The first character decides and the whole entry is stored, so "N" and "N2" both pass.
      if (std::string_view("N$X,").find(entry[0]) != std::string_view::npos) return entry;
      ok = false;
      return {};
    case 'D':
      if (entry == "N" || (entry >= "1" && entry <= "9")) return entry;
      return "N";
    default:  // L, M
      return "N";
  }
}

}  // namespace

long numeric_value(std::string_view text) {
  std::string t(text);
  std::size_t p = t.find_first_not_of(' ');
  if (p == std::string::npos) return 0;
  double v = std::strtod(t.c_str() + p, nullptr);
  // strtod also reads words such as "inf" and exponents such as "1e30". They become 0 here,
  // because lround has no defined result for a value outside the range of long.
  if (!std::isfinite(v) || std::fabs(v) > 1e9) return 0;
  return std::lround(v);
}

bool validate_option(OptionColumn column, std::string_view entry, ReportField& f,
                     int field_type) {
  if (entry.empty()) return true;
  switch (column) {
    case OptionColumn::field_name:
      return false;
    case OptionColumn::length:
    case OptionColumn::window: {
      long v = numeric_value(entry);
      // Text without a number reads as 0 and is refused here, while 1200 is accepted and stored as
      // 999.
      if (v < 1) return false;
      (column == OptionColumn::length ? f.length : f.window) = static_cast<int>(std::min(v, 999L));
      return true;
    }
    case OptionColumn::justification: {
      // The position in "LCR" is the stored code: "right" is judged by its R and gives 2.
      auto p = std::string_view("LCR").find(upper(entry.substr(0, 1))[0]);
      if (p == std::string_view::npos) return false;
      f.justification = static_cast<int>(p);
      return true;
    }
    case OptionColumn::summary: {
      std::string s = upper(entry);
      if (std::string_view("VUACTBS").find(s[0]) == std::string_view::npos) return false;
      // A longer entry is checked at its last character, so "T1" and "TG" pass and "TX" is
      // refused.
      if (s.size() > 1 && std::string_view("123GP").find(s.back()) == std::string_view::npos)
        return false;
      f.summary = s;
      return true;
    }
    case OptionColumn::format: {
      bool ok = false;
      std::string stored = format_for_type(upper(entry), field_type, ok);
      if (!ok) return false;
      f.format = stored;
      return true;
    }
    case OptionColumn::decimals: {
      long v = numeric_value(entry);
      // The bound follows the length held at this moment: with length 5, an entry of 6 passes and
      // 7 is refused.
      if (v < 0 || v > 16 || v > f.length + 1) return false;
      f.decimals = static_cast<int>(v);
      return true;
    }
  }
  return false;
}

int find_field(const SharedBlock& shared, int computed_count, std::string_view entry) {
  std::string name = upper(trim_left(trim_right(entry)));
  // Computed fields count as entries after the table's own fields. The cap keeps the index inside
  // the table.
  int end = std::min<int>(shared.field_count + computed_count, max_table_fields);
  for (int i = 1; i <= end; ++i)
    if (shared.field_name[static_cast<std::size_t>(i)] == name) return i;
  return 0;
}

}  // namespace kv
