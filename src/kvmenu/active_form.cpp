// The active form: its letter from the settings record, its file read and bound to the fields.
#include "kvmenu/active_form.hpp"

#include <algorithm>
#include <filesystem>

#include "expr/database_settings.hpp"
#include "form/form_file.hpp"
#include "platform/runtime.hpp"

namespace kv {
namespace {
// Chooses the form the record screens draw and turns its definition into a RecordForm. active_form
// gets a letter from active_form_letter, reads and parses that form file against a copy of the
// shared block filled with the data file's fields, and passes the result to form_from_definition.
// No letter, no bytes or a RuntimeError while reading leads to default_form instead.
constexpr int settings_location = 14001;  // reading record 1 of the settings file
}

std::string active_form_letter(Module& m) {
  const SharedBlock& s = m.shared();
  try {
    const std::string name = settings_file_name(s);
    std::error_code ec;
    // With the error_code overload a failed check counts as no file instead of throwing, and the
    // shared block's letter is used.
    if (std::filesystem::is_regular_file(m.platform.dos.resolve(name, settings_location), ec)) {
      RecordFile file(m.platform.dos, name, settings_record_length, settings_location);
      const char c = file.read(1)[settings_offset::active_form_letter];
      // Once the record is read its byte decides: 'C' gives "C", while a blank or a lower-case 'c'
      // gives no active form, and the shared block is not asked.
      return (c >= 'A' && c <= 'Z') ? std::string(1, c) : std::string();
    }
  } catch (const RuntimeError&) {
    // An unreadable settings file: the shared block's letter.
  }
  const std::string& l = s.active_form_letter;
  return (!l.empty() && l[0] >= 'A' && l[0] <= 'Z') ? l.substr(0, 1) : std::string();
}

RecordForm form_from_definition(const FormDefinition& d, const std::vector<dbf::Field>& fields) {
  RecordForm f;
  f.is_default = false;
  f.description = d.description;
  // A page count of 0 becomes 1, so page_text has at least one page.
  f.page_count = std::clamp(d.page_count, 1, form_page_limit);
  f.page_text.resize(static_cast<std::size_t>(f.page_count));
  // Pages count from 1 in the definition but from 0 in page_text; rows keep the same index in
  // both.
  for (int p = 1; p <= f.page_count; ++p)
    for (int row = 1; row <= form_rows; ++row)
      f.page_text[static_cast<std::size_t>(p - 1)][static_cast<std::size_t>(row)] =
          d.page_text[static_cast<std::size_t>(p)][static_cast<std::size_t>(row)];
  const int n = static_cast<int>(fields.size());
  for (int i = 1; i <= std::min(d.item_count, max_form_items); ++i) {
    const FormItem& it = d.items[static_cast<std::size_t>(i)];
    FormField x;
    x.page = it.page;
    x.row = it.row;
    x.column = it.column;
    x.field_number = it.field_number;
    x.length = std::max(it.length, 1);
    x.window = std::max(it.window, 1);
    x.justification = it.justification;
    x.decimals = it.decimals;
    x.format = it.format;
    // Numbers past the n file fields mean computed fields. With n = 12 and computed_count = 3,
    // number 14 gives computed 2, while 0 or 16 marks the item unusable.
    if (it.field_number > n && it.field_number <= n + d.computed_count)
      x.computed = it.field_number - n;
    else if (it.field_number < 1 || it.field_number > n)
      x.unusable = true;
    if (it.page < 1 || it.page > f.page_count) x.unusable = true;  // on no page that is shown
    f.items.push_back(x);
  }
  for (int j = 1; j <= std::min(d.computed_count, max_form_computed); ++j)
    f.computed.push_back(d.computed[static_cast<std::size_t>(j)]);
  return f;
}

RecordForm active_form(Module& m, const std::vector<dbf::Field>& fields, std::string& problem) {
  const std::string letter = active_form_letter(m);
  if (letter.empty()) return default_form(fields);
  // The form's items are bound by name to the fields of the data file as it is now.
  SharedBlock table = m.shared();
  const int n = std::min(static_cast<int>(fields.size()), max_table_fields);
  // All slots are cleared, also those past n, because the copy still holds the shared block's own
  // fields.
  for (int i = 1; i <= max_table_fields; ++i) {
    const auto k = static_cast<std::size_t>(i);
    table.field_name[k].clear();
    table.field_type[k] = table.field_length[k] = table.field_decimals[k] = 0;
    if (i > n) continue;
    const dbf::Field& fd = fields[static_cast<std::size_t>(i - 1)];
    table.field_name[k] = fd.name;
    table.field_type[k] = static_cast<std::int16_t>(fd.type);
    table.field_length[k] = static_cast<std::int16_t>(fd.length);
    table.field_decimals[k] = static_cast<std::int16_t>(fd.decimals);
  }
  table.field_count = static_cast<std::int16_t>(n);
  try {
    auto bytes = read_form_bytes(m.platform.dos, table, letter);
    // A missing file leaves `problem` untouched; the catch below reports a file that cannot be
    // read.
    if (!bytes) return default_form(fields);
    RecordForm f = form_from_definition(parse_form(*bytes, table), fields);
    const auto lost = std::count_if(f.items.begin(), f.items.end(),
                                    [](const FormField& x) { return x.unusable; });
    if (lost > 0)
      problem = "Form " + letter + ": " + std::to_string(lost) +
                (lost == 1 ? " item shows a field" : " items show fields") +
                " the database no longer has";
    return f;
  } catch (const RuntimeError& e) {
    problem = "Form " + letter + " cannot be read (" + std::to_string(e.code) +
              "): the default form is used";
    return default_form(fields);
  }
}

}  // namespace kv
