// Printing mail labels on the records: each label from the definition's text lines and
// items, the labels set side by side in rows, rows on sheets.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "label/label_file.hpp"
#include "print/page_sink.hpp"
#include "print/print_database.hpp"

namespace kv {

// The widest row of labels a page holds, as for reports.
inline constexpr int max_label_row_width = 240;

struct LabelRun {
  std::uint32_t first_record = 1;  // record numbers, both included
  std::uint32_t last_record = 0xFFFFFFFF;
  KeyOrder order;  // null: record-number order
  int start_at = 1;           // first label position used on the first sheet (a used sheet)
  bool test_pattern = false;  // one sheet of the layout, X in place of every field
  int sheet_length = 66;      // lines a sheet of continuous labels is cut into for the writers
  std::function<void(std::uint32_t, std::uint32_t)> progress;
};

struct LabelOutcome {
  std::vector<std::string> warnings;
  std::uint32_t records_printed = 0;
  std::uint32_t labels = 0;
  int pages = 0;
};

// Columns of a row of labels: the indent, the labels and the gaps between them.
int label_row_width(const LabelDefinition& d);

// One label's lines (label height of them, each label width characters) from the text lines
// and the printed texts of its items (item_texts[i - 1] for item i, already fitted to the
// item's print width and justified; an item of justification S has lost its trailing blanks
// and the rest of its line closes up behind it). A line that holds items and comes out blank
// is left out and the lines below move up.
std::vector<std::u32string> compose_label(const LabelDefinition& d,
                                          const std::vector<std::u32string>& item_texts);

// What compose_label() needs of the definition, worked out once for a whole print: the text
// lines decoded and padded, and each line's items from left to right.
struct LabelLayout {
  std::size_t width = 0;
  std::vector<std::u32string> base;
  std::vector<std::vector<int>> row_items;
};
LabelLayout label_layout(const LabelDefinition& d);
void compose_label(const LabelDefinition& d, const LabelLayout& layout,
                   const std::vector<std::u32string>& item_texts, std::vector<std::u32string>& out);

// `text` (already cut to `width`) placed in `width` columns by a justification code.
std::u32string justify_item(std::u32string text, int width, int justification, bool number);

// Lays every chosen record out as labels into `sink`. The definition's fields must be bound
// (bind_label_fields) and its computed fields compiled (PrintDatabase::compile_computed).
// Throws PrintError for a geometry no page holds.
LabelOutcome print_labels(const LabelDefinition& d, const std::vector<ComputedField>& computed,
                          PrintDatabase& db, const SharedBlock& shared,
                          const std::string& definition_name, const LabelRun& run, PageSink& sink);

}  // namespace kv
