// The form: pages of text, placed fields (items), the form's computed fields and the print
// definition, with the cell geometry of items. Plain data, shared by the designer and the main
// program; nothing here draws or reads keys.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/shared_block.hpp"

namespace kv {

inline constexpr int form_page_limit = 7;
inline constexpr int form_rows = 22;     // rows of a page
inline constexpr int form_columns = 80;  // cells of a row
inline constexpr int max_form_items = max_table_fields;  // storage; see form_item_capacity()
inline constexpr int max_form_computed = 20;
inline constexpr int max_form_item_length = 999;

// Type codes of computed fields, as stored (character codes).
inline constexpr int type_character = 'C', type_numeric = 'N', type_date = 'D',
                     type_logical = 'L', type_memo = 'M';

struct FormItem {
  int page = 0;          // 1 .. page_count
  int row = 0;           // 1 .. 22, the row of the first cell
  int column = 0;        // 1 .. 80, the column of the first cell
  int field_number = 0;  // into the field table; 0 for a field that no longer exists
  int length = 0;        // 1 .. 999, characters shown
  int window = 0;        // 1 .. 999, characters per row; = length for a one-row item
  int justification = 0; // 0 left, 1 centre, 2 right
  int decimals = 0;
  std::string format;    // format or case code
  bool operator==(const FormItem&) const = default;
};

// A computed field of the form. In the running designer and in the main program its name, type,
// length and decimals are the field table's entry field_count + j.
struct FormComputedField {
  std::string name;
  int length = 0;
  int type = type_character;  // 'C', 'N', 'D' or 'L'
  int decimals = 0;
  std::string equation;
  std::string code;  // the compiled equation
  bool operator==(const FormComputedField&) const = default;
};

// Arrays are indexed from 1; element 0 is unused.
struct FormDefinition {
  std::string description;
  int computed_count = 0;
  std::array<FormComputedField, max_form_computed + 1> computed{};
  int item_count = 0;
  std::array<FormItem, max_form_items + 1> items{};
  int page_count = 1;
  // page_text[p][r]: at most 80 characters; a shorter row is blank to its right.
  std::array<std::array<std::string, form_rows + 1>, form_page_limit + 1> page_text{};

  // Print definition.
  int records_per_page = 1;      // 1 .. 99
  int header_lines = 0;          // 0 .. 3
  std::string main_heading;
  std::string sub_heading_1;
  std::string sub_heading_2;
  int print_page_numbers = 1;    // 0 no, 1 yes
  int print_record_numbers = 1;  // 0 no, 1 yes
  int spaces_between_records = 2;  // 0 .. 50
  int suppress_blank_within = 0;   // 0 no, 1 yes
  int suppress_blank_at_end = 1;   // 0 no, 1 yes

  bool operator==(const FormDefinition&) const = default;
};

// An empty form: no items, no computed fields, one page of empty rows, the print defaults.
FormDefinition new_form();

// The most items a form can hold: max_fields + 20, never more than the storage.
int form_item_capacity(const SharedBlock& shared);

// --- Cells of an item ---
// One-row item (window = length): `length` cells in reading order from (row, column), past
// column 80 on the next row from column 1. Block item (window != length): block_rows rows from
// `row` down, `window` cells wide from `column`, the last row holding the rest.
inline bool is_block_item(const FormItem& item) { return item.window != item.length; }
// floor((column + length - 1) / 80) of a one-row item: 0 when it ends in column 79 or before.
int wrap_count(const FormItem& item);
// ceil(length / window) of a block item.
int block_rows(const FormItem& item);
// The rows after the first row that the line commands and the field options count: wrap count
// + 1 when a one-row item wraps (0 when it does not), block rows for a block item. An item lies
// on its page when row + rows_taken <= 23.
int rows_taken(const FormItem& item);
// Cell k (0 .. length - 1) of the item. Items of files from older versions may run past row 22,
// and blocks past column 80: whoever shows them clips.
struct CellPosition {
  int row = 0;
  int column = 0;
};
CellPosition item_cell(const FormItem& item, int k);
CellPosition last_cell(const FormItem& item);
// The item ends on row 22 or above, and a block item in column 80 or before.
bool item_within_page(const FormItem& item);
// True when the item's cells include (row, column).
bool item_covers(const FormItem& item, int row, int column);
// The first item in list order on `page` whose cells include the cell; 0 when none.
int item_at(const FormDefinition& form, int page, int row, int column);

// The name of field `field_number`: database fields from the field table, the form's computed
// fields after them; empty for 0 or a number beyond both.
std::string form_field_name(const FormDefinition& form, const SharedBlock& shared,
                            int field_number);

}  // namespace kv
