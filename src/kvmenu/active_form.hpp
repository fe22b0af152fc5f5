// The form the record screens use: the active form's file bound to the data file's fields, or
// the default form.
#pragma once

#include <string>
#include <vector>

#include "common/module.hpp"
#include "dbservice/dbf_format.hpp"
#include "form/form_definition.hpp"
#include "kvmenu/record_form.hpp"

namespace kv {

// The active form's letter: record 1 of the database settings file when there is one, else the
// shared block's; empty when no form is active.
std::string active_form_letter(Module& m);

// The active form, or the default form when none is active or its file is missing. A file that
// cannot be read gives the default form too, and `problem` says why; so does a form with items
// whose fields are gone (those items are kept, shown marked).
RecordForm active_form(Module& m, const std::vector<dbf::Field>& fields, std::string& problem);

// A form file's definition as the record screens draw it; `fields` are the data file's.
RecordForm form_from_definition(const FormDefinition& d, const std::vector<dbf::Field>& fields);

}  // namespace kv
