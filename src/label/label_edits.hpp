// Edits of a label's model: items added and deleted with their usage counts, lines inserted and
// deleted, typing with item shifting, and the fit to a changed geometry.
#pragma once

#include <array>
#include <string_view>

#include "label/label_file.hpp"
#include "platform/shared_block.hpp"

namespace kv {

// How many items use each field number; field number 0 (no field) is never counted.
using LabelUsage = std::array<int, max_table_fields + 1>;
LabelUsage count_label_usage(const LabelDefinition& d);

// The first item, in item order, that covers the cell; 0 when none does.
int label_item_at(const LabelDefinition& d, int row, int column);

// Appends an item; false (nothing changes) when the label already holds 40.
bool add_label_item(LabelDefinition& d, LabelUsage& usage, const LabelItem& item);
// Removes item i; the later items move up one place.
void delete_label_item(LabelDefinition& d, LabelUsage& usage, int i);

// A new item of `field` at (row, column) with its defaults: justification S, format "N" ("1" for
// a Date field), the field's decimals for a Numeric field.
LabelItem new_label_item(const SharedBlock& shared, int field, int row, int column,
                         int print_width);
// The default print width of a field: 10 for a Date field, else the field's length.
int default_print_width(const SharedBlock& shared, int field);

// F9 I: the items on `row` and below move one row down (those pushed below the height are
// deleted); the text lines from `row` on move down one line and `row` becomes empty.
void insert_label_line(LabelDefinition& d, LabelUsage& usage, int row);
// F9 D: the items on `row` are deleted, the items below move up; the lines below move up one
// line and line 20 becomes empty.
void delete_label_line(LabelDefinition& d, LabelUsage& usage, int row);

// The items of `row` that start at or after `column` move one column right; an item at the
// label's last column stays. False when such an item stayed (the editor beeps).
bool shift_items_right(LabelDefinition& d, int row, int column);
// The items of `row` that start at or after `column` move one column left; an item at column 1
// stays. False when such an item stayed.
bool shift_items_left(LabelDefinition& d, int row, int column);

// A character typed at (row, column): in overwrite mode it replaces the one there (the line
// padded with blanks up to it); in insert mode it is inserted, the line cut to the label width
// and the items behind it shifted. False when an item could not move.
bool type_label_character(LabelDefinition& d, int row, int column, char c, bool insert_mode);
// Deletes the character at `column` of the line (nothing when the line is shorter) and shifts
// the items that start at or after `items_from` left. False when an item could not move.
bool delete_label_character(LabelDefinition& d, int row, int column, int items_from);

// `text` written into line `row` from `column`, the line filled up with blanks when shorter and
// cut to the label width.
void write_into_label_line(LabelDefinition& d, int row, int column, std::string_view text);

// After the geometry changed: every item beyond the height or the width is deleted and every
// text line is cut to the width.
void fit_label_to_geometry(LabelDefinition& d, LabelUsage& usage);
// What fit_label_to_geometry would take away: the items outside the label and the lines whose
// text (other than blanks) runs past its width.
struct GeometryLosses {
  int items = 0;
  int lines = 0;
  bool any() const { return items > 0 || lines > 0; }
};
GeometryLosses geometry_losses(const LabelDefinition& d);

// The widest row of labels that can be printed, and the columns a row of this label takes: the
// first print column's indent, the labels across and the gaps between them.
inline constexpr int widest_printed_label_row = 240;
int label_row_columns(const LabelDefinition& d);

// The columns just past the line's last character or the end of the row's furthest item.
int label_row_end(const LabelDefinition& d, int row);

}  // namespace kv
