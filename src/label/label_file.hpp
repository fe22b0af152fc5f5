// The label definition file (".LB" + letter): a plain definition, its bytes, and its fields
// bound to the field table. The main program's label printing reads it through this header too.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/dos.hpp"
#include "platform/shared_block.hpp"

namespace kv {

namespace loc {
// label_file.cpp
inline constexpr int label_file_content = 6001;  // file ends early or holds values beyond limits
inline constexpr int label_file_read = 6002;
inline constexpr int label_file_write = 6003;
inline constexpr int label_file_fields = 6004;   // computed fields do not fit the field table
}  // namespace loc

inline constexpr int max_label_items = 40;
inline constexpr int label_line_total = 20;
inline constexpr int max_label_computed = 20;
// A compiled equation of 245 characters never takes more than 10 bytes a character.
inline constexpr int max_label_code_bytes = 2450;

// Justification codes of an item.
namespace label_just {
inline constexpr int left = 0, centre = 1, right = 2, suppress = 3;
}  // namespace label_just

// The ranges of the geometry, as the definition screen accepts them.
struct LabelRange {
  int lo, hi;
  bool holds(long v) const { return v >= lo && v <= hi; }
};
namespace label_range {
inline constexpr LabelRange width{10, 78}, height{1, 20}, across{1, 6}, columns_between{1, 20};
inline constexpr LabelRange lines_between{0, 15}, first_column{1, 40}, page_eject{0, 99};
inline constexpr LabelRange copies{1, 999}, print_width{1, 999};
}  // namespace label_range

// A placed field. Invariant of a read or edited definition: 1 <= row <= height and
// 1 <= column <= width.
struct LabelItem {
  int row = 1;
  int column = 1;
  int field_number = 0;  // into the field table; 0 = no field
  int justification = label_just::suppress;
  int print_width = 1;   // 1..999; may run past the label's right edge
  int decimals = 0;
  std::string format = "N";
  std::string field_name;  // as stored in the file; written as it stands
  bool operator==(const LabelItem&) const = default;
};

// A computed field as the file holds it; while a label is edited its name, length, type and
// decimals live in the field table at field_count + k.
struct LabelComputedField {
  std::string name;
  int length = 1;
  int type = 'C';  // 'C', 'N', 'D' or 'L'
  int decimals = 0;
  std::string equation;
  std::string code;  // the compiled equation's bytes
  bool operator==(const LabelComputedField&) const = default;
};

// Arrays are indexed from 1; element 0 is unused.
struct LabelDefinition {
  std::string description;
  int item_count = 0;
  int width = 30;
  int height = 5;
  int across = 1;
  int columns_between = 5;
  int lines_between = 1;
  int first_column = 1;
  int page_eject = 0;  // rows of labels per page; 0 = continuous
  int copies = 1;
  int computed_count = 0;
  std::array<LabelComputedField, max_label_computed + 1> computed{};
  std::array<LabelItem, max_label_items + 1> items{};
  // Lines 1..20; only 1..height are shown and saved.
  std::array<std::string, label_line_total + 1> lines{};
  bool operator==(const LabelDefinition&) const = default;
};

// db_drive + db_path + db_name + ".LB" + letter.
std::string label_file_name(const SharedBlock& shared, std::string_view letter);

// A text line written compressed: the character 33 + (leading blanks), then the rest unchanged.
std::string compress_label_line(std::string_view text);
// The reverse; an empty line stays empty. False for a first character below 33.
bool expand_label_line(std::string_view stored, std::string& text);

// The file's bytes, from the definition alone (items carry their field names).
std::string serialise_label(const LabelDefinition& d);

// The bytes read back. A file that ends early, or holds a count or value beyond the limits
// (items, geometry, computed fields, code bytes, an item outside the label), raises 62
// ("Incompatible File"). An item at the column just past the label's width is dropped and
// text lines longer than the label are cut to its width (older files may hold both). Field
// numbers are as stored; bind_label_fields() resolves them.
LabelDefinition parse_label(std::string_view bytes);

// After reading: the computed fields go into the field table after the database fields, and
// each item's field is re-bound by its stored name (the stored number when the name is still
// there, else the first field of that name, else 0). Raises 62 and leaves `shared` as it was
// when the computed fields do not fit the table.
void bind_label_fields(LabelDefinition& d, SharedBlock& shared);

// Before writing: names of the items' fields and the computed fields' names, lengths, types
// and decimals from the field table (an item with field number 0 gets an empty name).
void name_label_fields(LabelDefinition& d, const SharedBlock& shared);

// The whole file as bytes; the run-time number of the host error when it cannot be read.
std::string read_label_bytes(DosNamespace& dos, const SharedBlock& shared,
                             std::string_view letter);

// Writes serialise_label(d) through a temporary file renamed over the old one, so that a
// failure leaves the old label as it was.
void write_label_file(DosNamespace& dos, const SharedBlock& shared, const LabelDefinition& d,
                      std::string_view letter);

}  // namespace kv
