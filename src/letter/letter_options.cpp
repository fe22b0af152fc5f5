// The letter options menu and the choice of the letter file: a new name through the directory
// dialog, the list of existing letters with its drive/path/extension form, and erasing.
#include <algorithm>

#include "common/screen_kit.hpp"
#include "dialogs/file_dialog.hpp"
#include "letter/letter_editor.hpp"
#include "letter/locations.hpp"
#include "platform/dos.hpp"
#include "platform/runtime.hpp"

namespace kv::letter {

namespace {

// Equal to names_per_column times the entries in name_columns: 16 * 4 = 64. Change one and the
// others must follow, or draw_list_page indexes past the end of name_columns.
constexpr int names_per_page = 64;
constexpr int names_per_column = 16;
// The columns lie 20 apart, the same distance as menu.col_step in show_list, so that the menu's
// bar falls on the drawn names.
constexpr int name_columns[4] = {1, 21, 41, 61};
constexpr std::string_view kind_word = "Form Letter";

// The letter's base name, without the extension.
std::string base_name(std::string_view name) { return std::string(name.substr(0, name.find('.'))); }

void error_screen(LetterModule& l, std::string_view message) {
  new_screen(l.m, "E R R O R");
  say_at(l.m, 6, 1, Role::warning, message);
  at(l.m, 8, 1);
  press_enter(l.m);
}

// "Press Enter to Continue" after a notice: Esc gives false.
bool continue_after_notice(LetterModule& l, int row) {
  at(l.m, row, 1);
  return press_enter(l.m) != key_esc;
}

// --- The drive/path/extension form ---

enum class FormField { drive, path, extension };

// Recolours a label already on the screen without writing its text again. The rows are those at
// which drive_path_extension_form writes the labels.
void form_label(LetterModule& l, FormField f, Role role) {
  const int row = f == FormField::drive ? 6 : f == FormField::path ? 8 : 10;
  at(l.m, row, 1);
  // The label up to and including its colon: 10 cells for "Drive    :" and "Path     :", 16 for
  // "File extension :". The blank after the colon is left out, and the value starts behind it at
  // column 12 or 18.
  l.m.count = f == FormField::extension ? 16 : 10;
  colour_cells(l.m, role);
}

// Values are written with blanks behind them so that a shorter one covers what is left of a longer
// one: the path is filled up to 64 cells, the extension gets three more. With "C" after "LTR", the
// added blanks cover the old "TR".
void draw_form_values(LetterModule& l) {
  std::string path = l.letter_path;
  path.resize(64, ' ');
  say_at(l.m, 6, 12, Role::data_field, l.letter_drive.substr(0, 1));
  say_at(l.m, 8, 12, Role::data_field, path);
  say_at(l.m, 10, 18, Role::data_field, l.letter_ext + "   ");
}

// Returns false after Esc.
bool drive_path_extension_form(LetterModule& l, std::string_view title_text) {
  Module& m = l.m;
  const std::string kind(kind_word);
  // A round of this loop draws the whole form. A second round comes only after a drive error,
  // whose message screen has replaced the form; moving between fields stays in the inner loop.
  for (;;) {
    new_screen(m, title_text);
    at(m, 25, 1);
    legend(m, "F10", "Continue");
    say_at(m, 6, 1, Role::menu_text, "Drive    : ");
    say_at(m, 8, 1, Role::menu_text, "Path     : ");
    say_at(m, 10, 1, Role::menu_text, "File extension : ");
    draw_form_values(l);
    FormField field = FormField::drive;
    bool restart = false;
    while (!restart) {
      set_colours(m, Role::menu_text);
      at(m, 24, 1);
      blank_line(m);
      const std::string prompt = field == FormField::drive  ? "Enter drive of " + kind + " file(s)"
                                 : field == FormField::path ? "Enter path of " + kind + " file(s)"
                                                            : "Enter file extension of " + kind + " file(s)";
      say_at(m, 24, 1, Role::prompt, prompt);
      form_label(l, field, Role::selection_bar);
      InputResult r;
      if (field == FormField::drive) {
        at(m, 6, 12);
        set_colours(m, Role::data_field);
        r = input_text(m, 1, l.letter_drive.substr(0, 1));
        const std::string letter = upper(trim_right(r.text));
        // An empty entry or the drive already set changes nothing, so a path typed earlier is
        // kept. Only a different letter replaces the path with that drive's current directory.
        if (!letter.empty() && letter[0] != l.letter_drive[0]) {
          std::string dir;
          const bool letter_ok = letter[0] >= 'A' && letter[0] <= 'Z';
          // Drives are counted from 1: 'A' is 65 and gives 1, 'C' gives 3. The range test comes
          // first, so current_directory is called only with 1 to 26.
          if (!letter_ok || m.platform.dos.current_directory(letter[0] - 64, dir) != 0) {
            new_screen(m, "E r r o r");
            say_at(m, 6, 1, Role::notice, "Drive/Subdirectory error!");
            at(m, 8, 1);
            press_enter(m);
            // Drive and path go back together to those of the shared block, so the form does not
            // start again with a path belonging to another drive. The extension keeps what was
            // entered.
            l.letter_drive = l.shared().db_drive;
            l.letter_path = l.shared().db_path;
            restart = true;
            continue;
          }
          l.letter_drive = letter.substr(0, 1) + ":";
          // The drive's current directory as a whole path, as the file dialogs hold paths.
          l.letter_path = normal_path(dir);
        }
      } else if (field == FormField::path) {
        at(m, 8, 12);
        set_colours(m, Role::data_field);
        r = input_text(m, 64, l.letter_path);
        std::string path = upper(trim_right(r.text));
        // A path is held with a closing backslash: "\LETTERS" becomes "\LETTERS\". An empty path
        // stays empty, which read_file_list takes as no change of directory. Whether the directory
        // exists is found out only there.
        if (!path.empty() && path.back() != '\\') path += '\\';
        l.letter_path = path;
      } else {
        at(m, 10, 18);
        set_colours(m, Role::data_field);
        r = input_text(m, 3, l.letter_ext);
        l.letter_ext = upper(trim_right(r.text));
      }
      form_label(l, field, Role::menu_text);
      draw_form_values(l);
      if (r.key == key_esc) return false;
      // Enter also belongs to the field movement below, so it is excluded here and goes on to the
      // next field; another confirming key, such as the one offered in the legend, ends the form.
      if (last_key_confirms(m) && r.key != key_enter) return true;
      const int step = (l.key_is(key_role::up) || l.key_is(key_role::previous_field)) ? -1
                       : (l.key_is(key_role::down) || r.key == key_enter ||
                          l.key_is(key_role::next_field))
                           ? 1
                           : 0;
      // Adding 3 keeps the sum from going negative, since % would then give a negative field. Up
      // from drive is (0 + 3 - 1) % 3 = 2, the extension; down from the extension is (2 + 3 + 1) %
      // 3 = 0, the drive. A step of 0 asks for the same field again.
      field = static_cast<FormField>((static_cast<int>(field) + 3 + step) % 3);
    }
  }
}

// --- The file list ---

enum class ListEnd { chosen, esc, again };

// A notice instead of the list; then Esc ends, any other way the form and a new start.
ListEnd after_notice(LetterModule& l, int row, std::string_view title_text) {
  if (!continue_after_notice(l, row)) return ListEnd::esc;
  return drive_path_extension_form(l, title_text) ? ListEnd::again : ListEnd::esc;
}

// Reads the file list; false when the directory cannot be made current.
bool read_file_list(LetterModule& l) {
  Module& m = l.m;
  DosNamespace& dos = m.platform.dos;
  l.file_list.clear();
  if (!l.letter_path.empty()) {
    std::string dir = l.letter_path;
    // The closing backslash is taken off before the directory change, but a path of just "\" is
    // the root and must stay as it is.
    if (dir.size() > 1 && dir.back() == '\\') dir.pop_back();
    // The search pattern below names a drive but no directory, so the chosen directory has to be
    // current first. This early return skips the way back to the program directory; show_list does
    // that when it gets false.
    if (dos.change_directory(l.letter_drive + dir) != 0) return false;
  }
  const std::string pattern = l.letter_drive + "*." + l.letter_ext;
  for (;;) {
    // Each round starts with a zeroed entry, and a first name byte of 0 or 255 ends the list. The
    // loop passes the same pattern every time and relies on find_file to move on to the next
    // match.
    std::string entry(38, '\0');
    dos.find_file(pattern, entry);
    if (entry[1] == '\0' || static_cast<unsigned char>(entry[1]) == 255) break;
    // Bytes 1 to 8 hold the name and 9 to 11 the extension, both filled with blanks: "OFFER   LTR"
    // is listed as "OFFER.LTR". Once the list is full, further matches are read but not kept.
    if (static_cast<int>(l.file_list.size()) < max_listed_files)
      l.file_list.push_back(trim_right(entry.substr(1, 8)) + "." + trim_right(entry.substr(9, 3)));
  }
  change_to_program_directory(m);
  return true;
}

void draw_list_page(LetterModule& l, std::string_view list_title, int offset) {
  Module& m = l.m;
  new_screen(m, list_title);
  const int count = static_cast<int>(l.file_list.size());
  // Names run down the columns: k = 17 is on row 4 + 1 = 5 in the second column, at 21. The last
  // page stops at the end of the list.
  for (int k = 0; k < names_per_page && offset + k < count; ++k)
    say_at(m, 4 + k % names_per_column, name_columns[k / names_per_column], Role::hot,
           l.file_list[static_cast<std::size_t>(offset + k)]);
  set_colours(m, Role::menu_text);
  at(m, 24, 1);
  // Two rows of 80 cells, so rows 24 and 25 are blanked in one go.
  m.count = 160;
  blank_cells(m);
  at(m, 24, 1);
  if (offset > 0) legend(m, "PgUp", "prev. page   ");
  if (offset + names_per_page < count) legend(m, "PgDn", "next page");
  at(m, 25, 1);
  legend(m, "F4", "Change Drive/Path/Extension  ");
}

// Name entry after a letter key; true when a listed name was typed.
bool enter_name(LetterModule& l, const std::string& letter) {
  Module& m = l.m;
  // The caller passes a reference to m.last_key, so the letter is copied before any further input
  // can change that string.
  std::string text = letter;
  for (;;) {
    set_colours(m, Role::menu_text);
    at(m, 24, 1);
    m.count = 160;
    blank_cells(m);
    say_at(m, 24, 1, Role::selection_bar, "\xDD");
    at(m, 24, 2);
    set_colours(m, Role::menu_text);
    // The typed letter starts the name: the entry goes on after it.
    m.field_cursor = std::min(static_cast<int>(text.size()), 11);
    // Room for 12 characters: eight of name, the dot and three of extension.
    InputResult r = input_templated(m, 12, "", text);
    if (r.text.empty() || !last_key_confirms(m)) return false;
    std::string name = upper(trim_right(r.text));
    if (name.empty()) return false;
    // "offer" is looked up as "OFFER.LTR" when the extension is LTR. The whole list is searched,
    // not just the page on the screen, and letter_name changes only on a match; otherwise the
    // typed text is offered again for correction.
    if (name.find('.') == std::string::npos) name += "." + l.letter_ext;
    if (std::find(l.file_list.begin(), l.file_list.end(), name) != l.file_list.end()) {
      l.letter_name = name;
      return true;
    }
    beep(m);
    text = r.text;
  }
}

ListEnd show_list(LetterModule& l, std::string_view title_text, std::string_view list_title) {
  Module& m = l.m;
  new_screen(m, title_text);
  if (!read_file_list(l)) {
    change_to_program_directory(m);
    set_colours(m, Role::menu_text);
    for (int row = 10; row <= 15; ++row) {
      at(m, row, 1);
      blank_line(m);
    }
    say_at(m, 10, 1, Role::notice, "Illegal Drive/Path");
    beep(m);
    return after_notice(l, 12, title_text);
  }
  if (l.file_list.empty()) {
    say_at(m, 8, 1, Role::notice, "No `" + l.letter_ext + "' files on drive " + l.letter_drive);
    return after_notice(l, 10, title_text);
  }
  const int count = static_cast<int>(l.file_list.size());
  int offset = 0;
  // The page is drawn again only when something on the screen has changed; PgUp on the first page
  // or PgDn on the last leaves it alone.
  bool draw = true;
  for (;;) {
    if (draw) draw_list_page(l, list_title, offset);
    draw = false;
    Menu menu;
    // The last page may be short: with 70 files and offset 64 the menu has 6 items. The row,
    // column and step values below must agree with the places where draw_list_page writes the
    // names.
    menu.item_count = std::min(names_per_page, count - offset);
    menu.first_row = 4;
    menu.row_step = 1;
    menu.first_col = 1;
    menu.rows_per_column = names_per_column;
    menu.col_step = 20;
    menu.bar_width = 12;
    menu.flags = menu_flag::grid_list;
    menu_select(m, menu);
    if (menu.choice_number > 0) {
      // The choice counts from 1 within the page: choice 3 at offset 64 is element 66 of the list.
      l.letter_name = l.file_list[static_cast<std::size_t>(offset + menu.choice_number - 1)];
      return ListEnd::chosen;
    }
    const std::string& key = m.last_key;
    if (l.key_is(key_role::page_up)) {
      if (offset > 0) {
        offset = std::max(0, offset - names_per_page);
        draw = true;
      }
    } else if (l.key_is(key_role::page_down)) {
      if (offset + names_per_page < count) {
        offset += names_per_page;
        draw = true;
      }
    } else if (l.f_key(4)) {
      return drive_path_extension_form(l, title_text) ? ListEnd::again : ListEnd::esc;
    } else if (key == key_esc) {
      return ListEnd::esc;
    } else if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z') {
      if (enter_name(l, key)) return ListEnd::chosen;
      draw = true;
    } else {
      beep(m);
      offset = 0;
      draw = true;
    }
  }
}

// --- The three tasks ---

void create_letter(LetterModule& l) {
  Module& m = l.m;
  FileDialog d;
  d.drive = l.letter_drive;
  d.path = l.letter_path;
  d.name = base_name(l.letter_name);
  d.pattern = "*." + l.letter_ext;
  d.title_word = "F o r m   L e t t e r";
  d.kind_word = std::string(kind_word);
  d.drive_prompt = "Enter drive of Form Letter file";
  d.path_prompt = "Enter path of Form Letter file";
  directory_dialog(m, d);
  // The dialog worked on its own copy in d, so leaving here keeps the drive, path and name of the
  // letter as they were.
  if (d.key == key_esc || d.name.empty()) return;
  l.letter_drive = d.drive;
  l.letter_path = d.path;
  l.letter_name = d.name.find('.') == std::string::npos && !l.letter_ext.empty()
                      ? d.name + "." + l.letter_ext
                      : d.name;
  try {
    const auto host = m.platform.dos.resolve(l.full_name(), loc::test_open);
    // A directory of that name is raised as an error inside this try, so that it ends in the same
    // message as a bad path. A file not found is the normal case for a new letter and goes on to
    // the editor.
    if (std::filesystem::is_directory(host)) raise_error(err::path_access, loc::test_open);
  } catch (const RuntimeError& e) {
    switch (e.code) {
      case err::file_not_found:
        break;
      case err::bad_file_name:
      case err::bad_file_name_2:
      case err::path_access:
      case err::path_not_found:
        error_screen(l, "Illegal drive/path/filename");
        return;
      default:
        throw;
    }
  }
  run_editor(l);
}

void modify_letter(LetterModule& l) {
  if (!choose_existing_letter(l, "F o r m   L e t t e r   F i l e   S e l e c t i o n", kind_word,
                              "F o r m   L e t t e r   F i l e"))
    return;
  // load_letter has shown its own message when it gives false, so this goes straight back to the
  // options menu.
  if (!load_letter(l)) return;
  run_editor(l);
}

void erase_letter(LetterModule& l) {
  Module& m = l.m;
  if (!choose_existing_letter(l, "E r a s e   F o r m   L e t t e r   F i l e", kind_word,
                              "F o r m   L e t t e r   F i l e"))
    return;
  set_colours(m, Role::menu_text);
  at(m, 24, 1);
  blank_line(m);
  say_at(m, 24, 1, Role::menu_text, "Erase letter         : ");
  say_as(m, Role::hot, l.letter_name);
  set_colours(m, Role::menu_text);
  at(m, 25, 1);
  blank_line(m);
  say_at(m, 25, 1, Role::menu_text, "Are You Sure?  ");
  if (ask_yes_no(m, "") != "Y") return;
  try {
    // With an error code, remove does not throw when the deletion fails; resolve can still raise a
    // RuntimeError, which the handler below takes.
    std::error_code ec;
    std::filesystem::remove(m.platform.dos.resolve(l.full_name(), loc::erase_letter), ec);
  } catch (const RuntimeError&) {
    // A failed delete is ignored.
  }
  // Puts the name, drive, path and extension back to their starting values, so the erased letter
  // is no longer the current one.
  initialise_letter(l);
}

}  // namespace

bool choose_existing_letter(LetterModule& l, std::string_view title_text, std::string_view,
                            std::string_view list_title) {
  // Another round follows only when the form has changed the drive, path or extension. On true,
  // the chosen name is in l.letter_name.
  for (;;) {
    const ListEnd end = show_list(l, title_text, list_title);
    if (end == ListEnd::chosen) return true;
    if (end == ListEnd::esc) return false;
  }
}

void initialise_letter(LetterModule& l) {
  l.text = LetterBuffer{};
  for (auto& b : l.block_buffer) b.clear();
  l.block_count = 0;
  l.saved_block_count = 0;
  l.letter_ext = "LTR";
  l.m.unsaved_changes = true;  // Esc in the editor always asks before leaving
  const SharedBlock& s = l.shared();
  l.letter_drive = s.db_drive;
  l.letter_path = s.db_path;
  l.letter_name = s.db_name;
}

void letter_module_main(LetterModule& l) {
  Module& m = l.m;
  initialise_letter(l);
  for (;;) {
    new_screen(m, "F o r m   L e t t e r   O p t i o n s");
    at(m, 6, 25);
    menu_item(m, "Create a Form Letter");
    at(m, 8, 25);
    menu_item(m, "Modify a Form Letter");
    at(m, 10, 25);
    menu_item(m, "Erase a Form Letter");
    at(m, 25, 1);
    legend(m, "Esc", "Main Menu");
    Menu menu;
    menu.item_count = 3;
    menu.first_row = 6;
    menu.row_step = 2;
    menu.first_col = 25;
    menu.bar_width = 26;
    menu.hot_letters = "CME";
    menu.flags = menu_flag::described_menu;
    menu_select(m, menu);
    // Zero means that no item was taken. Esc without a choice text leaves for the main program;
    // anything else just draws the menu again.
    if (menu.choice_number == 0) {
      if (menu.choice_text.empty() && m.last_key == key_esc) return_to_main_program(m);
      continue;
    }
    // Set before the task runs because save_letter reads it: with 2, a modified letter, it first
    // asks whether to save to a different file.
    l.menu_choice = menu.choice_number;
    if (menu.choice_number == 1) create_letter(l);
    if (menu.choice_number == 2) modify_letter(l);
    if (menu.choice_number == 3) erase_letter(l);
  }
}

}  // namespace kv::letter
