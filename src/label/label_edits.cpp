// Edits of a label's model: items, lines, typing with item shifting, the fit to the geometry.
#include "label/label_edits.hpp"

#include <algorithm>
#include <string>

namespace kv {

namespace {

// Rows count from 1 and so do the places in `lines`. A row outside the table is brought to the
// nearest line, so no access falls outside it.
std::string& text_line(LabelDefinition& d, int row) {
  return d.lines[static_cast<std::size_t>(std::clamp(row, 1, label_line_total))];
}
// Unlike text_line this does not check its index: callers keep `i` within the places 1 to
// max_label_items.
LabelItem& item(LabelDefinition& d, int i) { return d.items[static_cast<std::size_t>(i)]; }
const LabelItem& item(const LabelDefinition& d, int i) {
  return d.items[static_cast<std::size_t>(i)];
}

// Numbers past the table are skipped as well as 0. A label file may hold such a number, and
// counting it would write outside the array.
void count(LabelUsage& usage, int field, int by) {
  if (field >= 1 && field <= max_table_fields) usage[static_cast<std::size_t>(field)] += by;
}

// The items for which `drop` holds are deleted, each deletion re-examining the item that moved
// into its place.
template <class Pred>
void delete_items_where(LabelDefinition& d, LabelUsage& usage, Pred drop) {
  for (int i = 1; i <= d.item_count;) {
    if (drop(item(d, i)))
      delete_label_item(d, usage, i);
    else
      ++i;
  }
}

}  // namespace

LabelUsage count_label_usage(const LabelDefinition& d) {
  LabelUsage usage{};
  // Counts from nothing. The functions that add and delete items only adjust the counts by one, so
  // the usage passed to them must belong to the same label.
  for (int i = 1; i <= d.item_count; ++i) count(usage, item(d, i).field_number, 1);
  return usage;
}

int label_item_at(const LabelDefinition& d, int row, int column) {
  for (int i = 1; i <= d.item_count; ++i) {
    const LabelItem& it = item(d, i);
    // The end is exclusive: an item at column 5 with print width 3 covers 5, 6 and 7, and column 8
    // is free.
    if (it.row == row && column >= it.column && column < it.column + it.print_width) return i;
  }
  return 0;
}

bool add_label_item(LabelDefinition& d, LabelUsage& usage, const LabelItem& it) {
  if (d.item_count >= max_label_items) return false;
  // The count is raised before it is used as index, because items start at place 1.
  item(d, ++d.item_count) = it;
  count(usage, it.field_number, 1);
  return true;
}

void delete_label_item(LabelDefinition& d, LabelUsage& usage, int i) {
  if (i < 1 || i > d.item_count) return;
  // Must come before the shift, since afterwards place `i` holds the next item and the wrong field
  // would be counted down.
  count(usage, item(d, i).field_number, -1);
  for (int k = i; k < d.item_count; ++k) item(d, k) = item(d, k + 1);
  // The last place still holds a copy after the shift and is reset to an empty item.
  item(d, d.item_count) = LabelItem{};
  --d.item_count;
}

int default_print_width(const SharedBlock& shared, int field) {
  const auto n = static_cast<std::size_t>(std::clamp(field, 0, max_table_fields));
  return shared.field_type[n] == 'D' ? 10 : shared.field_length[n];
}

LabelItem new_label_item(const SharedBlock& shared, int field, int row, int column,
                         int print_width) {
  // The clamp protects the table reads only; the item keeps the field number as it was passed.
  const auto n = static_cast<std::size_t>(std::clamp(field, 0, max_table_fields));
  LabelItem it;
  it.row = row;
  it.column = column;
  it.field_number = field;
  it.justification = label_just::suppress;
  // A field longer than the largest print width starts with that largest width.
  it.print_width = std::clamp(print_width, label_range::print_width.lo, label_range::print_width.hi);
  it.format = shared.field_type[n] == 'D' ? "1" : "N";
  // Only numeric fields use decimal places; the others keep 0.
  it.decimals = shared.field_type[n] == 'N' ? shared.field_decimals[n] : 0;
  it.field_name = shared.field_name[n];
  return it;
}

void insert_label_line(LabelDefinition& d, LabelUsage& usage, int row) {
  // Items move before the deletion tests them: with height 6, an item on row 6 goes to row 7 and
  // is then deleted, its usage count with it.
  for (int i = 1; i <= d.item_count; ++i)
    if (item(d, i).row >= row) ++item(d, i).row;
  delete_items_where(d, usage, [&](const LabelItem& it) { return it.row > d.height; });
  // Runs from the bottom up so that a line is copied before it is overwritten; from the top, the
  // text of `row` would be repeated down to the end. The text of the last line is lost.
  for (int r = label_line_total; r > row; --r) text_line(d, r) = text_line(d, r - 1);
  text_line(d, row).clear();
}

void delete_label_line(LabelDefinition& d, LabelUsage& usage, int row) {
  // The row's own items go first. If the items below moved up first, they would land on `row` and
  // be deleted too.
  delete_items_where(d, usage, [&](const LabelItem& it) { return it.row == row; });
  for (int i = 1; i <= d.item_count; ++i)
    if (item(d, i).row > row) --item(d, i).row;
  // Runs from the top down, for the same reason that insert_label_line runs upwards.
  for (int r = row; r < label_line_total; ++r) text_line(d, r) = text_line(d, r + 1);
  text_line(d, label_line_total).clear();
}

bool shift_items_right(LabelDefinition& d, int row, int column) {
  bool all_moved = true;
  for (int i = 1; i <= d.item_count; ++i) {
    LabelItem& it = item(d, i);
    if (it.row != row || it.column < column) continue;
    // Only the start column is tested, so the print width of a moved item may reach past the
    // label's edge.
    if (it.column >= d.width)
      all_moved = false;
    else
      ++it.column;
  }
  return all_moved;
}

bool shift_items_left(LabelDefinition& d, int row, int column) {
  bool all_moved = true;
  for (int i = 1; i <= d.item_count; ++i) {
    LabelItem& it = item(d, i);
    if (it.row != row || it.column < column) continue;
    if (it.column <= 1)
      all_moved = false;
    else
      --it.column;
  }
  return all_moved;
}

bool type_label_character(LabelDefinition& d, int row, int column, char c, bool insert_mode) {
  std::string& t = text_line(d, row);
  // The column must be at least 1; the subtraction is converted to an unsigned position.
  const auto at = static_cast<std::size_t>(column - 1);
  if (!insert_mode) {
    // Typing at column 5 of "AB" gives "AB", two blanks and the character. This branch does not
    // cut the line, so the column has to lie within the label.
    if (t.size() <= at) t.resize(at + 1, ' ');
    t[at] = c;
    return true;
  }
  // insert throws when the position is past the end of the string, so a shorter line is first
  // padded exactly up to it.
  if (t.size() < at) t.resize(at, ' ');
  t.insert(at, 1, c);
  if (t.size() > static_cast<std::size_t>(d.width)) t.resize(static_cast<std::size_t>(d.width));
  return shift_items_right(d, row, column);
}

bool delete_label_character(LabelDefinition& d, int row, int column, int items_from) {
  std::string& t = text_line(d, row);
  const auto at = static_cast<std::size_t>(column - 1);
  // Items are shifted even when the line is too short to lose a character, because items and text
  // are stored apart.
  if (at < t.size()) t.erase(at, 1);
  return shift_items_left(d, row, items_from);
}

void write_into_label_line(LabelDefinition& d, int row, int column, std::string_view text) {
  std::string& t = text_line(d, row);
  const auto at = static_cast<std::size_t>(column - 1);
  // Makes room for the whole text before replace: "NAME" at column 4 of "AB" needs 7 characters
  // and gives "AB NAME". What runs past the label width is cut afterwards.
  if (t.size() < at + text.size()) t.resize(at + text.size(), ' ');
  t.replace(at, text.size(), text);
  if (t.size() > static_cast<std::size_t>(d.width)) t.resize(static_cast<std::size_t>(d.width));
}

void fit_label_to_geometry(LabelDefinition& d, LabelUsage& usage) {
  // The same test stands in geometry_losses; both must change together, or the question would
  // announce other losses than those that happen. An item that starts on the label but prints past
  // its edge stays.
  delete_items_where(d, usage, [&](const LabelItem& it) {
    return it.row > d.height || it.column > d.width;
  });
  // A line is at most the label width, also after the label was narrowed.
  for (std::string& t : d.lines)
    if (t.size() > static_cast<std::size_t>(d.width)) t.resize(static_cast<std::size_t>(d.width));
}

GeometryLosses geometry_losses(const LabelDefinition& d) {
  GeometryLosses losses;
  for (int i = 1; i <= d.item_count; ++i) {
    const LabelItem& it = item(d, i);
    if (it.row > d.height || it.column > d.width) ++losses.items;
  }
  // The search for text starts at the first character past the width, so a line with nothing but
  // blanks there is not reported, though it is cut as well.
  for (const std::string& t : d.lines)
    if (t.size() > static_cast<std::size_t>(d.width) &&
        t.find_first_not_of(' ', static_cast<std::size_t>(d.width)) != std::string::npos)
      ++losses.lines;
  return losses;
}

int label_row_columns(const LabelDefinition& d) {
  // With first column 5 and 3 labels of width 30, 2 apart, this is 4 + 90 + 4 = 98.
  return d.first_column - 1 + d.across * d.width + (d.across - 1) * d.columns_between;
}

int label_row_end(const LabelDefinition& d, int row) {
  const std::string& t = d.lines[static_cast<std::size_t>(std::clamp(row, 1, label_line_total))];
  std::size_t n = t.size();
  while (n > 0 && t[n - 1] == ' ') --n;
  // Trailing blanks do not count: "AB" followed by blanks gives 3, and an item at column 10 with
  // width 5 raises that to 15. An empty row gives 1.
  int end = static_cast<int>(n) + 1;
  for (int i = 1; i <= d.item_count; ++i) {
    const LabelItem& it = item(d, i);
    if (it.row == row) end = std::max(end, it.column + it.print_width);
  }
  return end;
}

}  // namespace kv
