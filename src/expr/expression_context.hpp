// What every expression operation reads: the shared block's tables, the computed fields, today.
#pragma once

#include "platform/runtime.hpp"
#include "platform/shared_block.hpp"

namespace kv {

// Field names are looked up in field_name[1 .. field_count + computed_count]; the function
// table, stack limits and month/day names come from the shared block as well.
struct ExpressionContext {
  const SharedBlock& shared;
  int computed_count = 0;
  Date today{};  // the sample value of DATE()

  // Highest field number an equation may name (never beyond the table).
  int field_limit() const {
    int n = shared.field_count + computed_count;
    return n < 0 ? 0 : (n > max_table_fields ? max_table_fields : n);
  }
};

}  // namespace kv
