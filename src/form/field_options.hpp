// The output options of a form's items: the editable columns of the field options table and
// their entry rules.
#pragma once

#include <string_view>

#include "form/form_definition.hpp"

namespace kv {

enum class FormOption { length, window, justification, format, decimals };

// Applies one entry (already trimmed on the right) to `item`; false when it is refused and
// `item` is unchanged. An empty entry changes nothing. `field_type` is the character code of
// the field's type letter. A length or window must keep the item on its page: ending on row 22
// or above, and a block item within column 80.
bool apply_form_option(FormOption column, std::string_view entry, FormItem& item, int field_type);

}  // namespace kv
