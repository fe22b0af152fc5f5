// The form the record screens draw: pages of text and the placed fields, from the active form's
// file or made up as the default form.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "dbservice/dbf_format.hpp"
#include "form/form_definition.hpp"
#include "platform/shared_block.hpp"

namespace kv {

// A placed field, as the form file stores it (rows and columns from 1).
struct FormField {
  int page = 1;
  int row = 1;
  int column = 1;
  int field_number = 0;  // 1..field_count database fields, then computed fields; 0 = none
  int length = 1;        // characters shown
  int window = 1;        // characters a row; below length for a block
  int justification = 0;  // 0 left, 1 centre, 2 right
  int decimals = 0;
  std::string format = "N";
  // The form's computed field j (1..) that the item shows, read-only; 0 for a database field.
  int computed = 0;
  // Set when the form no longer fits the database (the field is gone): the item is drawn
  // marked and never edited.
  bool unusable = false;
};

struct RecordForm {
  std::string description;
  bool is_default = true;
  int page_count = 1;
  // page_text[page - 1][row], rows 1..22 (element 0 unused).
  std::vector<std::array<std::string, form_rows + 1>> page_text;
  std::vector<FormField> items;  // list order: the order of moving through a record
  std::vector<FormComputedField> computed;  // the form's computed fields, j = 1.. at [j - 1]
};

// Block rows of an item: 1 for a one-row item, ceil(length / window) for a block.
int block_rows(const FormField& f);
// Screen offset (0-based, row-major) of character `i` of an item's value.
int cell_offset(const FormField& f, int i);

// The default form: every database field on its own row with its name, from row 2 of page 1;
// fields longer than a row and memo fields become blocks, and a new page starts when the
// next field does not fit on the page.
RecordForm default_form(const std::vector<dbf::Field>& fields);

// Column where the default form puts values: after "NAME______ : ".
inline constexpr int default_value_column = 14;
inline constexpr int default_value_width = 66;  // columns 14 to 79
inline constexpr int default_memo_rows = 4;

}  // namespace kv
