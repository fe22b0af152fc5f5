// The printed text of a placed field of a label or a form: its value by the item's format
// code and decimals, as Unicode characters.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dbservice/dbt_file.hpp"
#include "eval/evaluator.hpp"
#include "print/code_page.hpp"

namespace kv {

struct ItemText {
  std::u32string text;  // cut to the width; memo text keeps its line breaks as U+000A
  bool number = false;  // a number: right-aligned by the format, blanks before it
  bool marked = false;  // no value: the text is "?" over the width
};

// Adds `w` to `warnings` unless one of the same cause is there: warnings that differ only in
// the record they name ("Record 7: ...", "... on record 7 ...") are one, the first kept.
void add_warning(std::vector<std::string>& warnings, const std::string& w);

// Field `n` of the field table on the evaluator's current record. `memo` may be null (no memo
// file: memo fields print as "<memo missing>"). Why a value is marked goes into `warnings`
// once (record numbers named).
ItemText item_text(Evaluator& eval, db::MemoFile* memo, const CodePage& data_page, int n,
                   std::string_view format, int decimals, int width, std::uint32_t record,
                   std::vector<std::string>& warnings);

}  // namespace kv
