// What the condition of a print may name, known before the print starts: the database's
// fields, then the definition's computed fields as they compile now, and the records in the
// data file; so that a condition can be checked while it is asked.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/dos.hpp"
#include "platform/runtime.hpp"
#include "platform/shared_block.hpp"

namespace kv {

struct ConditionScope {
  std::unique_ptr<SharedBlock> shared;  // a copy of the caller's, the computed fields joined
  int computed_count = 0;
  std::uint32_t record_count = 0;
  int named_code_page = 0;  // the code page the data file's header names; 0: none
};

// The scope of report `letter` and of a form letter (the database's fields only). Throw
// PrintError as the print itself would (a missing or damaged file, a database that fails).
ConditionScope report_condition_scope(DosNamespace& dos, const SharedBlock& shared, const std::string& letter,
                                      const Date& today, const std::string& time);
ConditionScope letter_condition_scope(DosNamespace& dos, const SharedBlock& shared, const Date& today,
                                      const std::string& time);

// Empty when `where` may be the condition; else the checker's "Error : " line, or the line
// for an equation that is not TRUE/FALSE.
std::string condition_error(const ConditionScope& scope, const std::string& where, const Date& today);

}  // namespace kv
