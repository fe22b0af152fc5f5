// Fuzz target: any bytes as a shared block file load as a block within its limits or give a
// one-line refusal; a loaded block saved and loaded again is the same block.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/shared_block.hpp"

namespace {

// One scratch directory per fuzzing process, removed at its end.
struct Scratch {
  std::filesystem::path dir;
  Scratch() {
    // Memory-backed when the machine has it: the modules sync what they write.
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0
                                ? std::filesystem::path("/dev/shm")
                                : std::filesystem::temp_directory_path();
    std::string t = (base / "kv-shared-fuzz-XXXXXX").string();
    if (!::mkdtemp(t.data())) std::abort();
    dir = t;
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

std::string read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Scratch scratch;
  const auto input = scratch.dir / "input.json";
  const auto first = scratch.dir / "first.json";
  const auto second = scratch.dir / "second.json";
  {
    std::ofstream out(input, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  kv::SharedBlock b;
  try {
    b = kv::load_shared_block(input.string());
  } catch (const kv::SharedBlockError& e) {
    if (e.message.empty() || e.message.find('\n') != std::string::npos) __builtin_trap();
    return 0;
  }
  if (!kv::check_shared_block(b).empty()) __builtin_trap();
  kv::save_shared_block(b, first.string());
  kv::SharedBlock again;
  try {
    again = kv::load_shared_block(first.string());
  } catch (const kv::SharedBlockError&) {
    __builtin_trap();  // what was accepted and written must load again
  }
  kv::save_shared_block(again, second.string());
  if (read(first) != read(second)) __builtin_trap();
  return 0;
}
