// The default form and the cells of placed fields.
#include "kvmenu/record_form.hpp"

#include <algorithm>

namespace kv {

int block_rows(const FormField& f) {
  // A window of 0 or less counts as one row, which also keeps cell_offset from dividing by it.
  if (f.window >= f.length || f.window <= 0) return 1;
  return (f.length + f.window - 1) / f.window;
}

int cell_offset(const FormField& f, int i) {
  const int start = (f.row - 1) * 80 + (f.column - 1);
  if (block_rows(f) == 1) return start + i;  // a one-row item runs on past column 80
  // With row 3, column 14 and window 66, character 70 lands at 173 + 80 + 4 = 257, which is row 4,
  // column 18.
  return start + (i / f.window) * 80 + i % f.window;
}

RecordForm default_form(const std::vector<dbf::Field>& fields) {
  RecordForm form;
  form.description = "Default form";
  form.page_text.emplace_back();
  int page = 1;
  int row = 2;
  for (int n = 1; n <= static_cast<int>(fields.size()); ++n) {
    const dbf::Field& fd = fields[static_cast<std::size_t>(n - 1)];
    FormField f;
    f.field_number = n;
    const int type = fd.type;
    const int length = std::max(1, fd.length);
    // A date is shown with its separators, as in MM/DD/YYYY, so it needs 10 cells whatever its
    // stored length.
    f.length = type == 'D' ? 10 : length;
    f.window = std::min(f.length, default_value_width);
    if (type == 'M') {
      f.window = default_value_width;
      f.length = default_value_width * default_memo_rows;
    }
    if (type == 'N') {
      f.decimals = fd.decimals;
      f.justification = 2;
    }
    const int rows = block_rows(f);
    // A block is not split between pages: a four-row memo at row 20 would end on row 23, so it
    // starts a new page at row 2.
    if (row + rows - 1 > form_rows) {
      ++page;
      row = 2;
      form.page_text.emplace_back();
    }
    f.page = page;
    f.row = row;
    f.column = default_value_column;
    std::string label = fd.name;
    // Ten characters and " : " make 13, so the value can start in column 14.
    label.resize(10, ' ');
    form.page_text[static_cast<std::size_t>(page - 1)][static_cast<std::size_t>(row)] =
        label + " : ";
    form.items.push_back(f);
    row += rows;
  }
  form.page_count = page;
  return form;
}

}  // namespace kv
