// Test helper: a whole Platform on a headless console, a temp-dir drive map and a fixed clock.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app/app.hpp"
#include "platform/headless_console.hpp"
#include "support/temp_drive.hpp"

namespace kv::test {

// Drives C: and B: are fresh temp directories (today fixed at 1990-02-01). The shared block is the standalone default with
// a database C:\DATA\CUSTOMER, programs in C:\KV, main program "KVMENU", and colours chosen so
// that every role has its own attribute (see test_colours()).
class HeadlessPlatform {
 public:
  explicit HeadlessPlatform(std::string_view script = "");
  ~HeadlessPlatform();
  HeadlessPlatform(const HeadlessPlatform&) = delete;
  HeadlessPlatform& operator=(const HeadlessPlatform&) = delete;

  Platform& platform() { return *platform_; }
  SharedBlock& shared() { return platform_->shared; }
  HeadlessConsole& console() { return *console_; }
  // Replaces the key script; events recorded so far are kept.
  void set_keys(std::string_view script);
  // Every event so far: "beep", "start KVMENU", ...
  std::vector<std::string> events() const;
  int count_events(std::string_view event) const;

  // Host directory of a drive, and files in it by DOS-like relative path ("DATA/CUSTOMER.RPA").
  std::filesystem::path drive_dir(char drive) const;
  void write_file(char drive, const std::string& relative, std::string_view bytes);
  bool file_exists(char drive, const std::string& relative) const;
  // An executable stand-in for a program ("KV/kvmenu") so that a program start is found.
  void make_program(char drive, const std::string& relative);

  // Screen read-back.
  std::string text(int row, int col, int count) const;
  std::string row_text(int row) const { return text(row, 1, screen_cols); }
  std::string trimmed_row(int row) const;
  std::uint8_t attr(int row, int col) const { return platform_->screen.at(row, col).attr; }
  // True when `count` cells from (row, col) all carry `attribute`.
  bool attrs_are(int row, int col, int count, std::uint8_t attribute) const;
  std::string dump() const;

 private:
  TempDir root_;
  std::unique_ptr<Platform> platform_;
  HeadlessConsole* console_ = nullptr;
  std::vector<std::string> old_events_;
};

// The colour numbers the helper puts in the shared block.
std::array<std::int16_t, colour::count> test_colours();

}  // namespace kv::test
