// The drive selection form: drive letter and directory, tested for reading and writing before
// they are handed back.
#include <filesystem>
#include <system_error>

#include "common/screen_kit.hpp"
#include "dialogs/file_dialog.hpp"
#include "dialogs/locations.hpp"
#include "platform/dos.hpp"
#include "platform/runtime.hpp"

namespace kv {

// " data " becomes "\DATA\", while "" and "\" both give "\". The front is handled first, so the
// string is no longer empty when its last character is read.
std::string normal_path(std::string_view path) {
  std::string p = upper(trim_right(trim_left(path)));
  if (p.empty() || p.front() != '\\') p.insert(p.begin(), '\\');
  if (p.back() != '\\') p.push_back('\\');
  return p;
}

namespace {

enum class Field { drive, path };

// The write test of a drive and path: 0 when the place can be made current and written (a
// write-protected or full disk and a full directory count as written), else the error number.
int test_place(Module& m, const std::string& drive, std::string path) {
  DosNamespace& dos = m.platform.dos;
  // The closing backslash is dropped for the directory change, "\DATA\" becoming "\DATA", but the
  // root "\" is kept whole.
  std::string dir = path.size() > 1 ? path.substr(0, path.size() - 1) : path;
  if (dos.change_directory(drive + dir) != 0) {
    change_to_program_directory(m);
    return err::path_access;
  }
  // The program directory is made current again before the write test; the test file is named by
  // drive and full path and doesn't need the tested directory to be current.
  change_to_program_directory(m);
  try {
    const auto host = dos.resolve(drive + path + "KV.TST");
    write_file_atomically(host, "", dialogs::loc::write_test);
    std::error_code ec;
    std::filesystem::remove(host, ec);
    // A failed removal is raised too, so it's graded by the same switch as a failed write.
    if (ec) raise_error(runtime_error_from_errno(ec.value()), dialogs::loc::write_test);
  } catch (const RuntimeError& e) {
    switch (e.code) {
      // The directory change has already succeeded here, so these four codes still let the form
      // accept the place. Other codes go back to the caller, which shows an error and starts the
      // form again.
      case err::file_not_found:
      case err::permission_denied:
      case err::disk_full:
      case err::too_many_files:
        return 0;
      default:
        return e.code;
    }
  }
  return 0;
}

void blank_rows_24_25(Module& m) {
  set_colours(m, Role::menu_text);
  at(m, 25, 1);
  blank_line(m);
  at(m, 24, 1);
  blank_line(m);
}

}  // namespace

// The outer loop draws the form and the inner one edits a field at a time. Only Esc or an F10
// whose test gives 0 returns; a drive error or a failed test sets restart, which ends the inner
// loop and draws the form again.
void drive_selection(Module& m, FileDialog& d) {
  SharedBlock& s = m.shared();
  for (;;) {
    // Step 1: the form from its restore point.
    clear_screen(m);
    title(m, "D r i v e   S e l e c t i o n");
    if (d.drive.empty()) d.drive = s.db_drive;
    if (d.path.empty()) d.path = s.db_path;
    d.drive = trim_right(d.drive);
    d.path = trim_right(d.path);
    // Taken after the defaults are filled in. Both error paths put these values back before
    // restarting, so later rounds take the same restore point.
    const std::string restore_drive = d.drive, restore_path = d.path;
    // A blank differs from any letter accepted below, so with no drive given the directory of the
    // first one entered is looked up.
    char last_drive = d.drive.empty() ? ' ' : d.drive[0];
    rule(m);
    at(m, 25, 1);
    legend(m, "F10", "Continue");
    say_at(m, 6, 1, Role::menu_text, "Drive  : ");
    say_as(m, Role::hot, d.drive.substr(0, 1));
    say_at(m, 8, 1, Role::menu_text, "Path   : ");
    say_as(m, Role::hot, d.path);

    Field field = Field::drive;
    bool restart = false;
    while (!restart) {
      if (s.show_descriptions) {
        set_colours(m, Role::menu_text);
        at(m, 24, 1);
        blank_line(m);
        say_at(m, 24, 1, Role::prompt, field == Field::drive ? d.drive_prompt : d.path_prompt);
      }
      const int label_row = field == Field::drive ? 6 : 8;
      at(m, label_row, 1);
      // The label's seven cells are lit while its field is edited and set back after the input;
      // the count is set anew before each call.
      m.count = 7;
      colour_cells(m, Role::selection_bar);
      InputResult r;
      if (field == Field::drive) {
        for (;;) {
          at(m, 6, 10);
          r = input_text(m, 1, d.drive.substr(0, 1));
          std::string letter = upper(r.text);
          // Empty input and characters that sort before "A", such as digits, ask again, so d.drive
          // has a first character from here on.
          if (letter.empty() || letter < "A") {
            beep(m);
            continue;
          }
          d.drive = letter.substr(0, 1) + ":";
          break;
        }
        // Only a changed letter fetches that drive's directory; otherwise passing through this
        // field would overwrite a path already typed.
        if (d.drive[0] != last_drive) {
          std::string dir;
          if (m.platform.dos.current_directory(d.drive[0] - 64, dir) != 0) {
            beep(m);
            blank_rows_24_25(m);
            say_at(m, 24, 1, Role::notice, "Drive Error  ");
            at(m, 25, 1);
            press_enter(m);
            d.drive = restore_drive;
            d.path = restore_path;
            restart = true;
            continue;
          }
          d.path = normal_path(dir);
          last_drive = d.drive[0];
        }
        at(m, 6, 10);
        say_as(m, Role::data_field, d.drive.substr(0, 1));
      } else {
        at(m, 8, 10);
        r = input_text(m, 64, d.path);
        // An empty entry keeps the former path. The text is then padded to the field's 64 columns
        // to cover a longer one shown before.
        if (!r.text.empty()) d.path = normal_path(r.text);
        std::string shown = d.path;
        shown.resize(64, ' ');
        at(m, 8, 10);
        say_as(m, Role::data_field, shown);
      }
      at(m, label_row, 1);
      m.count = 7;
      colour_cells(m, Role::menu_text);

      if (r.key == key_esc) {
        // The directory dialog shows the list of the place it started with: hand that back.
        d.drive = restore_drive;
        d.path = restore_path;
        d.key = r.key;
        return;
      }
      if (last_key_is(m, key_role::f1 + 9)) {
        // The request for the disk comes before the test, so that the test runs on the newly
        // inserted one.
        if (s.single_disk != 1 && !s.program_drive.empty() && d.drive[0] == s.program_drive[0]) {
          blank_rows_24_25(m);
          say_at(m, 24, 1, Role::hot, "Insert new disk in drive : " + d.drive.substr(0, 1));
          at(m, 25, 1);
          press_enter(m);
        }
        // F10 may come without the path field having been edited, and test_place needs the closing
        // backslash to join the file name.
        d.path = normal_path(d.path);
        const int error = test_place(m, d.drive, d.path);
        if (error == 0) {
          d.key = r.key;
          return;
        }
        beep(m);
        blank_rows_24_25(m);
        say_at(m, 24, 1, Role::warning, "Error reading drive/path: ");
        say_as(m, Role::hot, d.drive + d.path);
        // Restored only after the message, which has to show the place that failed.
        d.drive = restore_drive;
        d.path = restore_path;
        at(m, 25, 1);
        press_enter(m);
        restart = true;
        continue;
      }
      const bool other = last_key_is(m, key_role::up) || last_key_is(m, key_role::down) ||
                         r.key == key_enter;
      if (other) {
        field = field == Field::drive ? Field::path : Field::drive;
        // A new drive may have replaced the path since it was last drawn, so it's shown again on
        // entering its field.
        if (field == Field::path) {
          std::string shown = d.path;
          shown.resize(64, ' ');
          say_at(m, 8, 10, Role::hot, shown);
        }
      }
    }
  }
}

}  // namespace kv
