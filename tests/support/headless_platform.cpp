// Test helper: a whole Platform on a headless console, a temp-dir drive map and a fixed clock.
#include "support/headless_platform.hpp"

#include <algorithm>
#include <fstream>

#include "platform/keys.hpp"

namespace kv::test {


// Assembles a Platform that a test can drive from a key script and inspect afterwards. The
// constructor lays out the host directories, then hands a scripted console, a drive map, a fixed
// clock and the shared block to the Platform. The Platform owns the console, while console_ is a
// plain pointer to it that set_keys renews at each swap. The event list joins what was saved from
// replaced consoles with what the current one has recorded, and the screen readers take rows and
// columns counted from 1.
std::array<std::int16_t, colour::count> test_colours() {
  std::array<std::int16_t, colour::count> c{};
  auto set = [&](int i, int v) { c[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(v); };
  set(colour::menu_fg, 7), set(colour::menu_bg, 1);
  set(colour::hot_fg, 14), set(colour::hot_bg, 1);
  set(colour::marked_fg, 0), set(colour::marked_bg, 7);
  set(colour::wait_fg, 31), set(colour::wait_bg, 4);
  set(colour::editor_fg, 10), set(colour::editor_bg, 0);
  set(colour::data_fg, 15), set(colour::data_bg, 3);
  set(colour::warning_fg, 12), set(colour::warning_bg, 1);
  set(colour::notice_fg, 15), set(colour::notice_bg, 4);
  set(colour::prompt_fg, 11);
  set(colour::title, 3);
  set(colour::selection_bg, 2);
  return c;
}

HeadlessPlatform::HeadlessPlatform(std::string_view script) {
  root_.mkdir("C/DATA");
  root_.mkdir("C/KV");
  root_.mkdir("B");
  auto console = std::make_unique<HeadlessConsole>(parse_key_script(script, keys::quit));
  // Taken before the move below, which empties the local pointer but leaves the console at the
  // same address.
  console_ = console.get();
  DosNamespace::DriveMap drives{{'B', drive_dir('B')}, {'C', drive_dir('C')}};
  SharedBlock shared = default_shared_block();
  shared.db_drive = "C:";
  shared.db_path = "\\DATA\\";
  shared.db_name = "CUSTOMER";
  shared.program_drive = "C:";
  shared.program_path = "\\KV";
  shared.menu_drive = "";
  shared.main_program = "KVMENU";
  shared.colours = test_colours();
  platform_.reset(new Platform{Screen{}, std::move(console), DosNamespace(drives), MemoryBlocks(400 * 1024),
                               std::make_unique<FixedClock>(Date{1990, 2, 1}), shared, (root_.path() / "kvshared.json").string(),
                               (root_.path() / "C" / "KV").string(), {}});
}

// Members are destroyed in reverse order of declaration, so platform_ goes before root_ removes
// the directories behind its drives.
HeadlessPlatform::~HeadlessPlatform() = default;

void HeadlessPlatform::set_keys(std::string_view script) {
  const auto& ev = console_->events();
  // Saved first, because replacing platform_->console below destroys the console that recorded
  // them.
  old_events_.insert(old_events_.end(), ev.begin(), ev.end());
  auto console = std::make_unique<HeadlessConsole>(parse_key_script(script, keys::quit));
  console_ = console.get();
  platform_->console = std::move(console);
}

std::vector<std::string> HeadlessPlatform::events() const {
  std::vector<std::string> all = old_events_;
  all.insert(all.end(), console_->events().begin(), console_->events().end());
  return all;
}

int HeadlessPlatform::count_events(std::string_view event) const {
  const auto all = events();
  // Only whole strings match, so "start" does not count "start KVMENU".
  return static_cast<int>(std::count(all.begin(), all.end(), std::string(event)));
}

std::filesystem::path HeadlessPlatform::drive_dir(char drive) const { return root_.path() / std::string(1, drive); }

void HeadlessPlatform::write_file(char drive, const std::string& relative, std::string_view bytes) {
  const auto path = drive_dir(drive) / relative;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool HeadlessPlatform::file_exists(char drive, const std::string& relative) const {
  return std::filesystem::exists(drive_dir(drive) / relative);
}

void HeadlessPlatform::make_program(char drive, const std::string& relative) {
  write_file(drive, relative, "#!/bin/sh\nexit 0\n");
  // Comes after the write because the file must exist; it replaces the mode with read, write and
  // execute for the owner.
  std::filesystem::permissions(drive_dir(drive) / relative, std::filesystem::perms::owner_all);
}

std::string HeadlessPlatform::text(int row, int col, int count) const {
  std::string s;
  for (int i = 0; i < count; ++i) {
    // Cells lie row after row, so row 2, column 3 starts at screen_cols + 2, and a count beyond
    // the end of a row continues on the next one.
    const int off = (row - 1) * screen_cols + (col - 1) + i;
    s += static_cast<char>(platform_->screen.cells[static_cast<std::size_t>(off)].ch);
  }
  return s;
}

std::string HeadlessPlatform::trimmed_row(int row) const {
  std::string s = row_text(row);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Stops at the first mismatch; a count of 0 gives true.
bool HeadlessPlatform::attrs_are(int row, int col, int count, std::uint8_t attribute) const {
  for (int i = 0; i < count; ++i)
    if (platform_->screen.at(row, col + i).attr != attribute) return false;
  return true;
}

std::string HeadlessPlatform::dump() const { return dump_screen_text(platform_->screen); }

}  // namespace kv::test
