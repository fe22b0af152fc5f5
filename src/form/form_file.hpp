// The form file (".IF" + letter): its bytes, and reading and writing it beside the database.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "form/form_definition.hpp"
#include "platform/dos.hpp"
#include "platform/shared_block.hpp"

namespace kv {

namespace loc {
// form_file.cpp
inline constexpr int form_file_content = 4001;  // file ends early or holds a value out of range
inline constexpr int form_file_read = 4002;
inline constexpr int form_file_write = 4003;
}  // namespace loc

// db_drive + db_path + db_name + ".IF" + letter.
std::string form_file_name(const SharedBlock& shared, std::string_view letter);

// The file's bytes. The field names of the items come from form_field_name(): the database
// fields from `shared`, the computed fields from the form.
std::string serialise_form(const FormDefinition& form, const SharedBlock& shared);

// Reads the bytes back; `shared` only supplies the database's field names. A file that ends
// before the print definition, or holds a count, page, row, column, length or other value out
// of its range, raises 62 ("Incompatible File"). A file that ends inside the print definition
// is a form with the values read so far (the rest as a new form has them).
// Items are re-bound by their stored names: when the name stored with an item is that of its
// field number the number stays; otherwise it becomes the first database or computed field of
// that name, or 0 when there is none. Computed field j is field number field_count + j.
// On a fault `*fault_line` (when given) is the line that holds it, counted from 1: one past
// the last line when the file ends early.
FormDefinition parse_form(std::string_view bytes, const SharedBlock& shared, int* fault_line = nullptr);

// The whole file as bytes; nullopt when it does not exist or its name is refused (a new form).
// Other host errors raise their run-time number.
std::optional<std::string> read_form_bytes(DosNamespace& dos, const SharedBlock& shared,
                                           std::string_view letter);

// The file of `letter` as a form; a missing file gives new_form().
FormDefinition load_form_file(DosNamespace& dos, const SharedBlock& shared,
                              std::string_view letter);

// Writes the file through a temporary file renamed over the old one: a failure (a full disk, a
// kill) leaves the old form as it was.
void write_form_file(DosNamespace& dos, const SharedBlock& shared, const FormDefinition& form,
                     std::string_view letter);

}  // namespace kv
