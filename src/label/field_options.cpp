// Entry rules of the label's field options: print width, justification, format and decimals.
#include "label/field_options.hpp"

#include <cmath>
#include <cstdlib>
#include <string>

#include "common/screen_kit.hpp"

namespace kv {

namespace {

// The run-time's numeric value of an entry, rounded; -1 for what lies beyond every range.
long entry_value(std::string_view entry) {
  const std::string t(entry);
  const double v = std::strtod(t.c_str(), nullptr);
  if (!std::isfinite(v) || std::fabs(v) > 1e6) return -1;
  return std::lround(v);
}

bool one_of(std::string_view entry, std::initializer_list<std::string_view> codes) {
  for (std::string_view c : codes)
    if (entry == c) return true;
  return false;
}

// The case codes every field type accepts, and the codes of its own type.
bool format_accepted(const std::string& f, int field_type) {
  if (one_of(f, {"N", "C", "L", "F", "W", "Z", "X"})) return true;
  if (field_type == 'N') return one_of(f, {"$", ",", "X$"});
  if (field_type == 'D') return f >= "1" && f <= "9";
  return false;
}

}  // namespace

bool apply_label_option(LabelOption column, std::string_view entry, LabelItem& item,
                        int field_type) {
  if (entry.empty()) return true;
  switch (column) {
    case LabelOption::length: {
      const long v = entry_value(entry);
      if (v < label_range::print_width.lo || v > label_range::print_width.hi) return false;
      item.print_width = static_cast<int>(v);
      return true;
    }
    case LabelOption::justification: {
      const auto p = std::string_view("LCRS").find(upper(entry.substr(0, 1))[0]);
      if (entry.size() != 1 || p == std::string_view::npos) return false;
      item.justification = static_cast<int>(p);
      return true;
    }
    case LabelOption::format: {
      const std::string f = upper(entry);
      if (!format_accepted(f, field_type)) return false;
      item.format = f;
      return true;
    }
    case LabelOption::decimals: {
      const long v = entry_value(entry);
      if (v < 0 || v > 16 || v > item.print_width + 1) return false;
      item.decimals = static_cast<int>(v);
      return true;
    }
  }
  return false;
}

}  // namespace kv
