// Printing records through a form: each record drawn as the form's pages show it, by the
// form's print definition (records per page, headings, page and record numbers, spacing,
// blank lines suppressed).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "form/form_definition.hpp"
#include "print/condition_scope.hpp"
#include "print/page_sink.hpp"
#include "print/print_database.hpp"

namespace kv {

struct FormRequest {
  std::string letter;  // "A" .. "Z"
  RecordChoice records;
  int page_length = 66;  // lines a page
};

struct FormOutcome {
  std::vector<std::string> warnings;
  std::uint32_t records_printed = 0;
  int pages = 0;
};

// The rows of one record drawn through the form: every page's 22 rows of 80 columns, the
// items' values in their cells, then the print definition's blank-line suppression.
std::vector<std::u32string> suppress_blank_rows(std::vector<std::u32string> rows, bool within,
                                                bool at_end);

// Prints form `letter` of the database `shared` describes on the chosen records. Throws
// PrintError with a line naming the file when it is missing or damaged.
FormOutcome run_form_print(DosNamespace& dos, const SharedBlock& shared, const FormRequest& request,
                           const Date& today, const std::string& time, PageSink& sink,
                           std::function<void(std::uint32_t, std::uint32_t)> progress = {});

// What a condition of form `letter` may name (its computed fields too). Throws PrintError as
// run_form_print does.
ConditionScope form_condition_scope(DosNamespace& dos, const SharedBlock& shared, const std::string& letter,
                                    const Date& today, const std::string& time);

}  // namespace kv
