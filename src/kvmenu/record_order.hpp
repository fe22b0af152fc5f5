// The order the record screens move in: record numbers, or the master index's key order when
// an index is open. Positions count from 1; in record-number order a position is the number.
#pragma once

#include <cstdint>
#include <string>

#include "kvmenu/record_store.hpp"

namespace kv {

struct RecordScreens;

bool in_key_order(RecordStore& f);
std::uint32_t order_count(RecordStore& f);
// The record at a position, 0 outside 1..order_count.
std::uint32_t order_record(RecordStore& f, std::uint32_t position);
// The position of a record; a record the master leaves out (a unique index) stands where its
// key would (the next record in key order), past the end when none follows.
std::uint32_t order_position(RecordStore& f, std::uint32_t record);
// The record after (dir 1) or before (dir -1) `record` in order; 0 at either end.
std::uint32_t step_in_order(RecordStore& f, std::uint32_t record, int dir);

// With a master index: moves to the first record whose key starts with `typed` (F4's prompt);
// "No find" and the record stays when there is none.
void seek_record(RecordScreens& r, std::string typed);

}  // namespace kv
