// The file a print goes to: the name asked and placed in the database's directory, refused when
// it would overwrite the database or what the print reads, confirmed when it replaces a file.
#include "kvmenu/print_output.hpp"

#include <sys/stat.h>

#include "common/screen_kit.hpp"
#include "print/protected_files.hpp"

namespace kv {
namespace {

namespace fs = std::filesystem;

void clear_row(Module& m, int row, Role role) {
  at(m, row, 1);
  set_colours(m, role);
  m.count = 80;
  blank_cells(m);
}

// Row 24 in notice colours with a beep, then Enter.
void refusal(Module& m, const std::string& text) {
  clear_row(m, 24, Role::notice);
  say_at(m, 24, 1, Role::notice, text.substr(0, 79));
  beep(m);
  clear_row(m, 25, Role::menu_text);
  at(m, 25, 1);
  press_enter(m);
}

// "Y", "N" or Esc for replacing the existing file `host`.
std::string ask_replace(Module& m, const fs::path& host) {
  clear_row(m, 24, Role::warning);
  say_at(m, 24, 1, Role::warning, shown_path(host, 72) + " exists");
  clear_row(m, 25, Role::menu_text);
  say_at(m, 25, 1, Role::hot, "Replace it? ");
  set_colours(m, Role::menu_text);
  return ask_yes_no(m, "N");
}

}  // namespace

std::string in_database_directory(const SharedBlock& s, const std::string& name) {
  const bool has_drive = name.size() >= 2 && name[1] == ':';
  if (has_drive || name.empty() || name[0] == '\\' || s.db_name.empty()) return name;
  return s.db_drive + s.db_path + name;
}

std::string shown_path(const fs::path& host, std::size_t room) {
  const std::string p = host.string();
  if (p.size() <= room || room < 4) return p;
  return "..." + p.substr(p.size() - (room - 3));
}

std::optional<fs::path> ask_output_file(Module& m, const std::string& offered,
                                        const std::vector<fs::path>& also_read) {
  std::string typed = offered;
  for (;;) {
    clear_row(m, 24, Role::prompt);
    say_at(m, 24, 1, Role::prompt, "File name : ");
    set_colours(m, Role::menu_text);
    const InputResult r = input_text_confirmed(m, 60, typed);
    if (r.key == key_esc) return std::nullopt;
    typed = trim_right(trim_left(r.text));
    if (typed.empty()) {
      beep(m);
      typed = offered;
      continue;
    }
    const std::string dos_name = in_database_directory(m.shared(), typed);
    fs::path host;
    try {
      host = m.platform.dos.resolve(dos_name);
    } catch (const RuntimeError& e) {
      refusal(m, dos_name + ": cannot be written (error " + std::to_string(e.code) + ")");
      continue;
    }
    if (const std::string why = output_refusal(m.platform.dos, m.shared(), host, also_read);
        !why.empty()) {
      refusal(m, shown_path(host, 78 - why.size()) + " " + why);
      continue;
    }
    struct stat st {};
    if (::stat(host.c_str(), &st) != 0) return host;  // a new file
    if (S_ISDIR(st.st_mode)) {
      refusal(m, shown_path(host, 64) + " is a directory");
      continue;
    }
    if (!S_ISREG(st.st_mode)) return host;  // a device or FIFO takes the output as it stands
    const std::string answer = ask_replace(m, host);
    if (answer == "Y") return host;
    if (answer == key_esc) return std::nullopt;
    clear_row(m, 25, Role::menu_text);
  }
}

}  // namespace kv
