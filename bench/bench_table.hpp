// The printing benchmarks' database: 65,535 records of about 200 bytes in a directory of the
// process's own, made once.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "dbservice/dbf_file.hpp"
#include "platform/runtime.hpp"
#include "scratch_dir.hpp"

namespace kv::bench {

// Supplies the table that the printing benchmarks share. work_dir() makes the scratch directory on
// its first call and returns the same one afterwards, and write_table() fills a file with records
// computed from their number, so repeated runs print the same data.
inline constexpr std::uint32_t record_count = 65535;
// REGION is "R" and the record number divided by this: records 1 to 99 are R0, 100 to 199 are R1,
// and 65,500 to 65,535 are R655. Equal regions therefore stand together in file order.
inline constexpr std::uint32_t group_size = 100;

inline const std::filesystem::path& work_dir() {
  static ScratchDir dir("kv_print_bench");
  return dir.path();
}

// 8 + 10 + 40 + 60 + 30 + 12 + 8 + 1 + 30 = 199 bytes + the deletion byte.
inline void write_table(const std::filesystem::path& dbf) {
  kv::FixedClock clock({1990, 3, 15});
  kv::db::DbfTable::create(dbf,
                           {{"ID", 'N', 8, 0}, {"REGION", 'C', 10, 0}, {"NAME", 'C', 40, 0},
                            {"ADDRESS", 'C', 60, 0}, {"CITY", 'C', 30, 0}, {"AMOUNT", 'N', 12, 2},
                            {"WHEN", 'D', 8, 0}, {"OK", 'L', 1, 0}, {"NOTE", 'C', 30, 0}},
                           clock.today());
  auto t = kv::db::DbfTable::open(dbf, kv::db::DbfTable::Access::read_append, &clock);
  char buf[256];
  for (std::uint32_t i = 1; i <= record_count; ++i) {
    // The widths must add up to the field lengths, in field order, as nothing separates the
    // fields. The temporary strings live until snprintf returns.
    std::snprintf(buf, sizeof buf, "%8u%-10s%-40s%-60s%-30s%12.2f19900315%c%-30s", i,
                  ("R" + std::to_string(i / group_size)).c_str(), ("Name " + std::to_string(i)).c_str(),
                  (std::to_string(i) + " Long Street").c_str(), "Springfield", (i % 1000) * 1.25,
                  i % 2 ? 'T' : 'F', "note");
    t.append(std::string_view(buf, 199));
  }
  t.close();
}

// The record screens' and Pack's benchmark table: the sample's kind of customer, about 200
// bytes a record with a memo field.
inline std::vector<kv::dbf::Field> customer_fields() {
  return {{"CUSTNO", 'N', 6, 0},  {"COMPANY", 'C', 40, 0}, {"CONTACT", 'C', 30, 0},
          {"ADDRESS", 'C', 60, 0}, {"CITY", 'C', 25, 0},    {"BALANCE", 'N', 12, 2},
          {"SINCE", 'D', 8, 0},    {"ACTIVE", 'L', 1, 0},   {"NOTES", 'M', 10, 0}};
}

}  // namespace kv::bench
