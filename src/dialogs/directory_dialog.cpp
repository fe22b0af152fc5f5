// The directory dialog: the names matching a pattern in a drive and directory, paged, and the
// entry of a new name with its checks.
#include <vector>

#include "common/screen_kit.hpp"
#include "dialogs/file_dialog.hpp"
#include "platform/dos.hpp"

namespace kv {

namespace {

// The listing stops at 200 names, which is two full pages: a page has rows 3 to 22 with five names
// each, 20 * 5 = 100. A change to one of these numbers needs the matching change in draw_page's
// rows and in name_columns.
constexpr int max_names = 200;
constexpr int page_size = 100;
constexpr int name_columns[5] = {1, 16, 32, 47, 64};

// The base names of the pattern's matches, in directory order, at most 200.
std::vector<std::string> list_names(Module& m, const FileDialog& d) {
  // The directory change takes only the module, so the dialog's place is put into the shared block
  // for that one call. Both ways out restore the block, because entry() compares the chosen name
  // with the current database's drive and path.
  SharedBlock& s = m.shared();
  std::string db_drive = s.db_drive, db_path = s.db_path;
  s.db_drive = d.drive;
  s.db_path = d.path;
  try {
    change_to_database_directory(m);
  } catch (...) {
    s.db_drive = db_drive;
    s.db_path = db_path;
    throw;
  }
  s.db_drive = db_drive;
  s.db_path = db_path;
  std::vector<std::string> names;
  // The pattern carries a drive but no directory, for example "C:*.DBF", so the search depends on
  // the directory change made above and has to finish before the change back to the program
  // directory.
  const std::string pattern = d.drive + d.pattern;
  while (static_cast<int>(names.size()) < max_names) {
    std::string entry(38, '\0');
    m.platform.dos.find_file(pattern, entry);
    // The name starts at index 1. A 255 there ends the list, and so does a zero, which is what the
    // fresh buffer holds if nothing was filled in.
    if (static_cast<unsigned char>(entry[1]) == 255 || entry[1] == '\0') break;
    names.push_back(trim_right(entry.substr(1, 8)));
  }
  change_to_program_directory(m);
  return names;
}

// Lower case, dots and blanks fail, so the caller trims and upper-cases first. An empty name would
// pass, which is why entry() turns it away earlier.
bool legal_name(const std::string& name) {
  for (char c : name) {
    bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '$';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

namespace {

// Where the dialog goes on after an entry.
enum class Next { entry, page, screen, list, done };

// page_start is the index of the first name shown; it moves in steps of page_size and is kept
// inside the list by entry().
struct Listing {
  std::vector<std::string> names;
  int page_start = 0;
  bool databases = true;
  std::string kind;
  std::string label;
};

void draw_page(Module& m, const FileDialog& d, const Listing& l) {
  const int count = static_cast<int>(l.names.size());
  set_colours(m, Role::menu_text);
  // All name rows are blanked first, so a short last page leaves nothing of the fuller page before
  // it.
  for (int row = 3; row <= 22; ++row) {
    at(m, row, 1);
    blank_line(m);
  }
  if (count == 0) {
    say_at(m, 6, 1, Role::hot, "No " + l.kind + " files!");
    say_at(m, 8, 1, Role::hot, "Drive/Path : " + d.drive + d.path);
  } else {
    for (int i = l.page_start; i < l.page_start + page_size && i < count; ++i) {
      const int k = i - l.page_start;
      // Names run across, then down: k = 7 gives row 3 + 7 / 5 = 4 and column name_columns[2] =
      // 32.
      say_at(m, 3 + k / 5, name_columns[k % 5], Role::hot, l.names[static_cast<std::size_t>(i)]);
    }
  }
  set_colours(m, Role::menu_text);
  at(m, 25, 1);
  blank_line(m);
  at(m, 25, 1);
  legend(m, "F4", "Change Drive/Path    ");
  // With 150 names the first page offers only PgDn and the second only PgUp.
  if (l.page_start > 0) legend(m, "PgUp", "Prev Page   ");
  if (l.page_start + page_size < count) legend(m, "PgDn", "Next Page");
}

void refuse(Module& m, std::string_view message) {
  beep(m);
  set_colours(m, Role::menu_text);
  at(m, 24, 1);
  blank_line(m);
  say_at(m, 25, 1, Role::notice, message);
  press_enter(m);
}

// Steps 5 to 8: one entry and what its key asks for.
Next entry(Module& m, FileDialog& d, Listing& l) {
  const SharedBlock& s = m.shared();
  rule(m);
  set_colours(m, Role::menu_text);
  at(m, 24, 1);
  blank_line(m);
  say_at(m, 24, 1, Role::menu_text, "Enter name for " + l.label);
  const InputResult r = input_text(m, 8, d.name);
  const int count = static_cast<int>(l.names.size());
  if (last_key_is(m, key_role::page_up) || last_key_is(m, key_role::page_down)) {
    l.page_start += last_key_is(m, key_role::page_up) ? -page_size : page_size;
    // Paging past either end stays put: with 150 names, PgDn on start 100 gives 200 and falls back
    // to 100, and PgUp on 0 gives -100 and becomes 0. An empty list also ends at 0.
    if (l.page_start >= count) l.page_start -= page_size;
    if (l.page_start < 0) l.page_start = 0;
    return Next::page;
  }
  if (last_key_is(m, key_role::f1 + 3)) {
    change_to_database_directory(m);
    drive_selection(m, d);
    // After Esc the form has put the old drive and path back, so the present list still holds and
    // only the screen is redrawn; otherwise the names are read again.
    return d.key == key_esc ? Next::screen : Next::list;
  }
  if (r.key == key_esc) {
    d.key = r.key;
    return Next::done;
  }
  if (!last_key_confirms(m)) {
    beep(m);
    return Next::entry;
  }
  const std::string key = r.key;
  const std::string name = upper(trim_right(trim_left(r.text)));
  if (name.empty()) {
    beep(m);
    return Next::entry;
  }
  // Stored before the checks, so that a refused name is offered again in the entry field.
  d.name = name;
  if (l.databases && name == s.db_name && d.drive == s.db_drive && d.path == s.db_path) {
    refuse(m, "You may NOT overwrite Current Database.    ");
    return Next::screen;
  }
  if (!legal_name(name)) {
    refuse(m, "Illegal Name!         ");
    return Next::screen;
  }
  bool listed = false;
  for (const auto& n : l.names) listed = listed || n == name;
  if (listed) {
    set_colours(m, Role::menu_text);
    at(m, 25, 1);
    blank_line(m);
    at(m, 24, 1);
    blank_line(m);
    say_at(m, 24, 1, Role::hot, "Overwrite existing file  ");
    const std::string answer = ask_yes_no(m, "N");
    set_colours(m, Role::menu_text);
    at(m, 24, 1);
    blank_line(m);
    // An answer other than "Y" redraws the screen and asks for a name again; d.key is set only
    // once the name is accepted.
    if (answer != "Y") return Next::screen;
  }
  d.key = key;
  return Next::done;
}

}  // namespace

// Three nested loops match the values of Next: the outer one reads the names again, the middle one
// redraws the screen or just the page, and the inner one repeats the entry without drawing.
void directory_dialog(Module& m, FileDialog& d) {
  const SharedBlock& s = m.shared();
  for (;;) {
    if (d.pattern.empty()) d.pattern = "*.DBF";
    if (d.drive.empty()) d.drive = s.db_drive;
    if (d.path.empty()) d.path = s.db_path;
    // Without a current database there is no place to default to: the current drive and its
    // directory, so that the name returned always comes with a drive and a path.
    if (d.drive.empty()) d.drive = std::string(1, m.platform.dos.current_drive()) + ":";
    if (d.path.empty()) {
      std::string dir;
      // The drive goes over as a number, 'A' being 65 - 64 = 1 and 'C' 3. If the call fails, the
      // path stays empty.
      if (m.platform.dos.current_directory(d.drive[0] - 64, dir) == 0) d.path = normal_path(dir);
    }
    Listing l;
    l.databases = d.pattern == "*.DBF";
    l.kind = l.databases ? std::string("Database") : d.kind_word;
    l.label = l.databases ? std::string("new Database : ") : l.kind + " file: ";
    l.names = list_names(m, d);
    Next next = Next::screen;
    while (next != Next::list) {
      if (next == Next::screen) {
        clear_screen(m);
        title(m, l.databases ? std::string("D a t a b a s e   D i r e c t o r y")
                             : "C u r r e n t  " + d.title_word + "  F i l e s");
      }
      draw_page(m, d, l);
      do {
        next = entry(m, d, l);
        if (next == Next::done) return;
      } while (next == Next::entry);
    }
  }
}

}  // namespace kv
