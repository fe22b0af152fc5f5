// Loading a letter file into the editor and saving the editor's text, with their screens.
#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <span>

#include "common/error_handler.hpp"
#include "common/screen_kit.hpp"
#include "dialogs/file_dialog.hpp"
#include "letter/letter_editor.hpp"
#include "letter/letter_file.hpp"
#include "letter/locations.hpp"
#include "platform/dos.hpp"
#include "platform/runtime.hpp"

namespace kv::letter {

namespace {

void load_error_screen(LetterModule& l, std::string_view message) {
  new_screen(l.m, "E R R O R");
  say_at(l.m, 6, 1, Role::warning, message);
  at(l.m, 8, 1);
  press_enter(l.m);
}

std::string read_file_bytes(LetterModule& l) {
  const auto host = l.m.platform.dos.resolve(l.full_name(), loc::read_letter_file);
  return read_whole_host_file(host, loc::read_letter_file);
}

// "Do you want to save to a different file": false when the user went back to the editor.
bool choose_save_name(LetterModule& l) {
  Module& m = l.m;
  clear_rows_24_25(l);
  say_at(m, 25, 1, Role::hot, "Do you want to save to a different file  ");
  const std::string answer = ask_yes_no(m, "N");
  if (answer == key_esc) return false;
  if (answer != "Y") return true;
  FileDialog d;
  d.drive = l.letter_drive;
  d.path = l.letter_path;
  d.name = l.letter_name.substr(0, l.letter_name.find('.'));
  d.pattern = "*." + l.letter_ext;
  d.title_word = "F o r m   L e t t e r";
  d.kind_word = "Form Letter";
  d.drive_prompt = "Enter drive to store Form Letter file";
  d.path_prompt = "Enter path to store Form Letter file";
  directory_dialog(m, d);
  if (d.key == key_esc || d.name.empty()) return false;
  l.letter_drive = d.drive;
  l.letter_path = d.path;
  l.letter_name = l.letter_ext.empty() ? d.name : d.name + "." + l.letter_ext;
  return true;
}

}  // namespace

std::string letter_bytes(const LetterModule& l) {
  int n = std::clamp(l.text.last_line, 0, max_lines);
  // Lines the cursor only passed over at the end hold nothing: a letter never typed in is empty.
  while (n > 0 && trimmed_right(l.text.line(n)).empty()) --n;
  return letter_file_bytes(std::span<const std::string>(l.text.text_line).subspan(1, static_cast<std::size_t>(n)));
}

bool load_letter(LetterModule& l) {
  Module& m = l.m;
  std::string bytes;
  try {
    bytes = read_file_bytes(l);
  } catch (const RuntimeError& e) {
    switch (e.code) {
      case err::bad_file_name:
      case err::bad_file_name_2:
      case err::file_not_found:
      case err::path_access:
      case err::path_not_found:
        change_to_program_directory(m);
        load_error_screen(l, "Missing/Invalid Form Letter");
        return false;
      default:
        throw;
    }
  }
  ReadLetter r = read_letter(bytes);
  if (r.too_long) {
    // Nothing is cut: the letter stays as it is on disk.
    beep(m);
    load_error_screen(l, "Form Letter longer than 200 lines");
    return false;
  }
  l.text = LetterBuffer{};
  for (std::size_t i = 0; i < r.lines.size(); ++i) l.text.line(static_cast<int>(i) + 1) = std::move(r.lines[i]);
  l.text.last_line = static_cast<int>(r.lines.size());
  return true;
}

void save_letter(LetterModule& l) {
  Module& m = l.m;
  if (l.menu_choice == 2 && !choose_save_name(l)) {
    draw_editor_screen(l);
    return;
  }
  try {
    const auto host = m.platform.dos.resolve(l.full_name(), loc::write_letter_file);
    write_file_atomically(host, letter_bytes(l), loc::write_letter_file);
  } catch (const RuntimeError& e) {
    // The text is still in the editor: after the message the user may save it elsewhere.
    beep(m);
    clear_rows_24_25(l);
    say_at(m, 24, 1, Role::notice, error_message(e.code, e.location));
    at(m, 25, 1);
    press_enter(m);
    l.menu_choice = 2;
    draw_editor_screen(l);
    return;
  }
  m.unsaved_changes = false;
  return_to_main_program(m);
}

}  // namespace kv::letter
