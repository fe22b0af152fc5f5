// The form's defaults and the cell geometry of its items.
#include "form/form_definition.hpp"

#include <algorithm>

namespace kv {

// Maps an item's start cell, length and window to page cells and finds the item that lies on a
// given cell. item_cell goes from a character index to a cell and the page check builds on it;
// item_covers goes the other way and item_at applies it along the list. The row counts are worked
// out separately for the line commands and field options. Every function only reads its arguments.
FormDefinition new_form() { return FormDefinition{}; }

int form_item_capacity(const SharedBlock& shared) {
  return std::clamp(shared.max_fields + 20, 0, max_form_items);
}

// Column 71 with length 9 gives 79 / 80 = 0; with length 10 it gives 1.
int wrap_count(const FormItem& item) { return (item.column + item.length - 1) / form_columns; }

int block_rows(const FormItem& item) {
  // Avoids dividing by zero. Otherwise the division rounds up: length 25 and window 10 give 3
  // rows.
  if (item.window < 1) return 1;
  return std::max(1, (item.length + item.window - 1) / item.window);
}

int rows_taken(const FormItem& item) {
  if (is_block_item(item)) return block_rows(item);
  const int wraps = wrap_count(item);
  return wraps > 0 ? wraps + 1 : 0;
}

CellPosition item_cell(const FormItem& item, int k) {
  if (is_block_item(item) && item.window >= 1)
    return {item.row + k / item.window, item.column + k % item.window};
  // Counted from 0 at column 1 of the item's first row: column 78 and k = 5 give offset 82, which
  // is column 3 of the next row.
  const int offset = item.column - 1 + k;
  return {item.row + offset / form_columns, offset % form_columns + 1};
}

// An item of length 0 yields its start cell.
CellPosition last_cell(const FormItem& item) { return item_cell(item, std::max(0, item.length - 1)); }

bool item_within_page(const FormItem& item) {
  if (last_cell(item).row > form_rows) return false;
  return !is_block_item(item) || item.column + item.window - 1 <= form_columns;
}

bool item_covers(const FormItem& item, int row, int column) {
  if (item.length < 1 || row < item.row) return false;
  if (is_block_item(item)) {
    if (item.window < 1 || column < item.column || column >= item.column + item.window)
      return false;
    const long k = static_cast<long>(row - item.row) * item.window + (column - item.column);
    // The last row of a block may be short, so being inside the rectangle is not enough.
    return k < item.length;
  }
  const long k = static_cast<long>(row - item.row) * form_columns + (column - item.column);
  // A cell left of the start on the first row gives a negative k; on later rows the 80 cells per
  // row make up for it.
  return k >= 0 && k < item.length;
}

int item_at(const FormDefinition& form, int page, int row, int column) {
  const int count = std::clamp(form.item_count, 0, max_form_items);
  for (int i = 1; i <= count; ++i) {
    const FormItem& item = form.items[static_cast<std::size_t>(i)];
    if (item.page == page && item_covers(item, row, column)) return i;
  }
  return 0;
}

std::string form_field_name(const FormDefinition& form, const SharedBlock& shared,
                            int field_number) {
  const int database_fields = std::clamp<int>(shared.field_count, 0, max_table_fields);
  if (field_number >= 1 && field_number <= database_fields)
    return shared.field_name[static_cast<std::size_t>(field_number)];
  // Computed fields are numbered after the database fields: with 12 of those, number 14 is
  // computed field 2.
  const int j = field_number - database_fields;
  if (j >= 1 && j <= std::min(form.computed_count, max_form_computed))
    return form.computed[static_cast<std::size_t>(j)].name;
  return {};
}

}  // namespace kv
