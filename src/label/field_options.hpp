// Entry rules of the label's field options: print width, justification, format and decimals.
#pragma once

#include <string_view>

#include "label/label_file.hpp"

namespace kv {

// Columns of the field options screen, left to right.
enum class LabelOption { length, justification, format, decimals };

// Applies one entry to `item`; false when the entry is refused. An empty entry changes nothing.
// `field_type` is the character code of the item's field type.
bool apply_label_option(LabelOption column, std::string_view entry, LabelItem& item,
                        int field_type);

}  // namespace kv
