// A field list as the builder hands it on: rows of name, type, length, decimals and origin.
#pragma once

#include <string>
#include <vector>

#include "platform/shared_block.hpp"

namespace kv::dbmake {

struct FieldEntry {
  std::string name;
  int type = 'C';
  int length = 0;
  int decimals = 0;
  int origin = 0;  // number of the old field the row came from; 0 for an added row
  bool operator==(const FieldEntry&) const = default;
};

// Rows 1..count of the shared block's field table (origins left 0).
std::vector<FieldEntry> fields_of(const SharedBlock& shared, int count);
// Writes the rows into elements 1..n and sets field_count, record_length (their sum).
void store_fields(SharedBlock& shared, const std::vector<FieldEntry>& fields);
int total_length(const std::vector<FieldEntry>& fields);
bool has_memo(const std::vector<FieldEntry>& fields);

// 14 bytes a field: name padded with bytes 0 to 11, type letter, length, decimals.
std::string descriptor_block(const std::vector<FieldEntry>& fields);

}  // namespace kv::dbmake
