// The module frame: start-up, the database and program directories, and the way back to the
// main program.
#include <algorithm>
#include <cstdint>

#include "common/error_handler.hpp"
#include "common/locations.hpp"
#include "common/module.hpp"
#include "common/screen_kit.hpp"
#include "platform/program_start.hpp"

namespace kv {

void module_start(Module& m) {
  Video v = m.video();
  show_cursor(v, false);
  m.error_handler_armed = true;
  SharedBlock& s = m.shared();
  const int first_empty = std::clamp<int>(s.field_count, 0, max_table_fields) + 1;
  for (int i = first_empty; i <= max_table_fields; ++i) s.field_name[static_cast<std::size_t>(i)].clear();
  m.unsaved_changes = false;
  set_colours(m, Role::menu_text);
}

void change_to_database_directory(Module& m) {
  const SharedBlock& s = m.shared();
  if (s.db_path.empty()) return;
  std::string dir = s.db_path;
  if (dir.size() > 1 && dir.back() == '\\') dir.pop_back();
  if (dir.front() != '\\') dir.insert(dir.begin(), '\\');
  if (m.platform.dos.change_directory(s.db_drive + dir) != 0) {
    change_to_program_directory(m);
    raise_error(err::path_access, loc::database_directory);
  }
}

void change_to_program_directory(Module& m) {
  const SharedBlock& s = m.shared();
  // Taken from the drive's root, whatever the current directory is by then.
  std::string path = s.program_path;
  if (!path.empty() && path.front() != '\\') path.insert(path.begin(), '\\');
  const std::string dir = s.program_drive + path;
  // Nothing configured (a standalone start): the current directory is the program's.
  if (dir.empty()) return;
  if (m.platform.dos.change_directory(dir) != 0) raise_error(err::path_access, loc::program_directory);
  // A change of directory keeps the current drive; the plain start of the main program looks on
  // the current drive, so the program drive becomes current too.
  if (s.program_drive.size() >= 2 && s.program_drive[1] == ':' &&
      !m.platform.dos.select_drive(s.program_drive[0])) {
    raise_error(err::path_access, loc::program_directory);
  }
}

namespace {

// Free-memory record: the smallest largest-free-block seen, as an unsigned paragraph count kept
// in the 16-bit member, so that it never grows.
void record_free_memory(Module& m) {
  const std::uint32_t free_now = std::min<std::uint32_t>(m.platform.memory.largest_free_block(), 0xFFFF);
  const auto lowest = static_cast<std::uint16_t>(m.shared().lowest_free_memory);
  if (free_now < lowest) m.shared().lowest_free_memory = static_cast<std::int16_t>(free_now);
}

void close_files(Module& m) {
  if (m.close_all_files) m.close_all_files();
}

// Saves the shared block and tries one start; true when it was started (or recorded).
bool try_start(Module& m, const std::string& name) {
  Platform& p = m.platform;
  if (!p.shared_file.empty()) save_shared_block(p.shared, p.shared_file);
  if (m.start_program) return m.start_program(name);
  // Only the main program beside this module's own executable.
  return kv::start_program(*p.console, p.dos, name, ProgramStart{p.shared_file, p.program_dir});
}

[[noreturn]] void leave_process() {
  throw ExitProgram{0};
}

void program_disk_notice(Module& m) {
  new_screen(m, "N o t i c e");
  beep(m);
  say_at(m, 6, 1, Role::notice, "Please put PROGRAM DISK #1 in drive " + m.shared().program_drive);
  at(m, 8, 1);
  press_enter(m);
}

}  // namespace

[[noreturn]] void start_main_program(Module& m) {
  Platform& p = m.platform;
  // A module starts the main program and nothing else: its name is fixed, never taken from the
  // shared block, whose main_program only tells a start by the main program from a standalone one.
  const std::string program = "KVMENU";
  if (p.shared.main_program.empty()) {
    // Standalone: there is no main program to wait for.
    if (!p.shared_file.empty()) save_shared_block(p.shared, p.shared_file);
    leave_process();
  }
  for (;;) {
    if (p.shared.menu_drive.empty() || m.prefixed_start_failed) {
      bool started = false;
      try {
        change_to_program_directory(m);
        started = try_start(m, program);
      } catch (const RuntimeError&) {
        started = false;
      }
      if (started) leave_process();
      program_disk_notice(m);
    } else {
      m.prefixed_start_failed = true;
      if (try_start(m, p.shared.menu_drive + ":" + program)) leave_process();
    }
  }
}

[[noreturn]] void return_to_main_program(Module& m) {
  record_free_memory(m);
  close_files(m);
  new_screen(m, "L o a d i n g   M a i n   M e n u");
  say_at(m, 6, 1, Role::menu_text, "Please Wait");
  try {
    change_to_program_directory(m);
  } catch (const RuntimeError& e) {
    report_error(m, e.code, e.location);
  }
  Video v = m.video();
  set_cursor(v, 1, 1);
  show_cursor(v, false);
  start_main_program(m);
}

void need_current_database(Module& m) {
  if (!m.shared().db_name.empty()) return;
  new_screen(m, "N o t i c e");
  beep(m);
  say_at(m, 6, 1, Role::notice, "There is no current database: open one from the main menu first");
  at(m, 8, 1);
  press_enter(m);
  return_to_main_program(m);
}

[[noreturn]] void run_module(Platform& platform, const std::function<void(Module&)>& body) {
  Module m(platform);
  module_start(m);
  try {
    body(m);
  } catch (const RuntimeError& e) {
    general_error_handler(m, e.code, e.location);
  }
  return_to_main_program(m);
}

std::string definition_file_name(const SharedBlock& shared, std::string_view kind,
                                 std::string_view letter) {
  std::string name = shared.db_drive + shared.db_path + shared.db_name + ".";
  name += kind;
  name += letter;
  return name;
}

}  // namespace kv
