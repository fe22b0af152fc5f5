// A label print prepared from the current database: the label file read and bound, its
// computed fields compiled again, the records chosen.
#pragma once

#include <functional>
#include <string>

#include "print/condition_scope.hpp"
#include "print/label_printer.hpp"

namespace kv {

struct LabelRequest {
  std::string letter;  // "A" .. "Z"
  RecordChoice records;
  int start_at = 1;
  bool test_pattern = false;
};

// Prints label `letter` of the database `shared` describes. Throws PrintError with a line
// naming the file when it is missing, damaged or its geometry fits no page.
LabelOutcome run_label_print(DosNamespace& dos, const SharedBlock& shared, const LabelRequest& request,
                             const Date& today, const std::string& time, PageSink& sink,
                             std::function<void(std::uint32_t, std::uint32_t)> progress = {});

// What a condition of label `letter` may name (its computed fields too). Throws PrintError as
// run_label_print does.
ConditionScope label_condition_scope(DosNamespace& dos, const SharedBlock& shared, const std::string& letter,
                                     const Date& today, const std::string& time);

}  // namespace kv
