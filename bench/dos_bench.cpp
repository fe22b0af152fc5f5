// Listing a directory of 10,000 long host names through find_file: every name under its alias,
// the whole search from the first call to the one that finds nothing more. Target: under 50 ms.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dos.hpp"
#include "scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;
constexpr int name_count = 10000;

// Names as exports and cameras make them: long, sharing their first characters, a few in
// other cases, spaces and non-ASCII letters.
const fs::path& bench_dir() {
  static kv::bench::ScratchDir dir("kv_dos_bench");
  static const bool filled = [] {
    const fs::path& d = dir.path();
    for (int i = 0; i < name_count; ++i) {
      std::string name;
      switch (i % 4) {
        case 0: name = "INNAKLKVT2018" + std::to_string(100000 + i) + ".dbf"; break;
        case 1: name = "Photo " + std::to_string(i) + " holiday.jpeg"; break;
        case 2: name = "m\xC3\xBCller report " + std::to_string(i) + ".txt"; break;
        default: name = "budget-final-v" + std::to_string(i) + ".DBF"; break;
      }
      std::ofstream(d / name) << 'x';
    }
    return true;
  }();
  (void)filled;
  return dir.path();
}

void BM_find_file_10000_long_names(benchmark::State& state) {
  kv::DosNamespace dos({{'C', bench_dir()}});
  std::size_t found = 0;
  for (auto _ : state) {
    found = 0;
    std::string entry(38, ' ');
    for (;;) {
      std::string before = entry;
      dos.find_file("C:\\*.*", entry);
      if (entry == before) break;
      ++found;
    }
  }
  if (found != name_count) state.SkipWithError("not every name was listed");
  state.counters["names"] = static_cast<double>(found);
}
BENCHMARK(BM_find_file_10000_long_names)->Unit(benchmark::kMillisecond);

// One file of that directory opened by its alias: the lookup reads the directory once.
void BM_resolve_alias_in_10000(benchmark::State& state) {
  kv::DosNamespace dos({{'C', bench_dir()}});
  std::string entry(38, ' ');
  dos.find_file("C:\\INN*.DBF", entry);
  std::string name = entry.substr(1, 8), ext = entry.substr(9, 3);
  name.erase(name.find_last_not_of(' ') + 1);
  const std::string alias = "C:\\" + name + "." + ext;
  for (auto _ : state) benchmark::DoNotOptimize(dos.resolve(alias));
}
BENCHMARK(BM_resolve_alias_in_10000)->Unit(benchmark::kMillisecond);

struct Cleanup {
  ~Cleanup() {
    std::error_code ec;
    fs::remove_all(bench_dir(), ec);
  }
} cleanup;

}  // namespace
