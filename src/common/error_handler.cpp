// The general error handler and its message table.
#include "common/error_handler.hpp"

#include "common/screen_kit.hpp"

namespace kv {

// Codes that call for the same user action share one text by falling through. Only the default
// text carries the location, so a code listed here hides which raise site failed.
std::string error_message(int code, int location) {
  switch (code) {
    case err::overflow: return "Number too big";
    case err::out_of_memory:
    case err::out_of_string_space: return "Memory Full";
    case err::device_timeout:
    case err::device_fault:
    case err::device_io:
    case err::disk_not_ready: return "Disk/Printer Error";
    case err::out_of_paper: return "Out of Paper";
    case err::disk_full: return "Disk Full";
    case err::input_past_end: return "Incompatible File";
    case err::too_many_files: return "Disk Directory Full";
    case err::permission_denied: return "Disk write-protected";
    case err::disk_media: return "Disk media error";
    case err::path_access:
    case err::path_not_found: return "Path error ";
    default:
      return "Internal Error: " + number_text(code) + "   [in line: " + number_text(location) + " ]";
  }
}

// Files are closed before anything is drawn, so they are already shut if press_enter() leaves the
// module through its quit key.
void report_error(Module& m, int code, int location) {
  if (m.close_all_files) m.close_all_files();
  const Colours kept{m.fg, m.bg};
  set_colours(m, Role::notice);
  const std::string message = error_message(code, location);
  // The main program and the next module then work in the current directory.
  if (code == err::path_access || code == err::path_not_found) m.shared().db_path.clear();
  at(m, 24, 1);
  // 160 cells from column 1 of row 24 clear rows 24 and 25, the second for the prompt.
  m.count = 160;
  blank_cells(m);
  say(m, message);
  m.fg = kept.fg;
  m.bg = kept.bg;
  at(m, 25, 1);
  press_enter(m);
}

// Goes straight to the start, without the free-memory record and closing screen of
// return_to_main_program().
[[noreturn]] void general_error_handler(Module& m, int code, int location) {
  report_error(m, code, location);
  start_main_program(m);
}

}  // namespace kv
