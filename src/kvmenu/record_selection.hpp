// The records a print takes, asked after its definition is chosen: a condition, a range of
// record numbers and the code page of the data's text, checked while they are asked.
#pragma once

#include <string>

#include "common/module.hpp"
#include "print/condition_scope.hpp"
#include "print/print_database.hpp"

namespace kv {

// What was typed, kept for the next print of the same run.
struct RecordSelection {
  std::string where;  // empty: every record
  std::string first;  // a record number; empty: from the first
  std::string last;   // empty: to the last
  std::string code_page;  // one of known_code_pages; empty: the data file's own
  std::string order;      // an index beside the database; empty: record-number order
};

// The "Record Selection" screen over `scope` (what the condition may name, the records
// there are, the data file's own code page). True when accepted: `remembered` holds what was
// typed and `choice` the condition, range and code page; false after Esc, with both as they
// were.
bool ask_record_selection(Module& m, const ConditionScope& scope, RecordSelection& remembered,
                          RecordChoice& choice);

// Empty when `first` and `last` (texts as typed, empty for the ends) name records of a file of
// `count` records, the first not after the last; else the line that says why not. `bad` is
// then 1 for the first number, 2 for the last.
std::string range_error(const std::string& first, const std::string& last, std::uint32_t count, int& bad);

}  // namespace kv
