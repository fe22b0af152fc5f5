// Open Database: the name asked on row 24 (F1 lists the data files of the directory), found
// beside the current database, opened in its place; a failure leaves the open one as it was.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/screen_kit.hpp"
#include "kvmenu/last_database.hpp"
#include "kvmenu/open_database.hpp"
#include "platform/dos.hpp"
#include "platform/runtime.hpp"

namespace kv {
namespace {

constexpr std::string_view question = "Database file : ";
constexpr int entry_col = 17;
constexpr int entry_length = 64;
constexpr int names_per_column = 16;
constexpr int names_per_page = 64;
constexpr int max_listed = 1024;

// The directory names are taken relative to: the current database's, else the drive's own.
std::string base_directory(Module& m) {
  const SharedBlock& s = m.shared();
  if (!s.db_name.empty()) return s.db_drive + s.db_path;
  std::string dir;
  DosNamespace& dos = m.platform.dos;
  dos.current_directory(0, dir);
  std::string out = std::string(1, dos.current_drive()) + ":\\" + dir;
  if (out.back() != '\\') out += '\\';
  return out;
}

void clear_rows(Module& m) {
  set_colours(m, Role::menu_text);
  at(m, 24, 1);
  m.count = 160;
  blank_cells(m);
}

// A failure on row 24 in notice colours until Enter; a long text keeps its end.
void show_failure(Module& m, std::string text) {
  clear_rows(m);
  if (text.size() > 80) text = "..." + text.substr(text.size() - 77);
  say_at(m, 24, 1, Role::notice, text);
  beep(m);
  at(m, 25, 1);
  press_enter(m);
}

std::vector<std::string> data_files(Module& m, const std::string& dir) {
  std::vector<std::string> names;
  const std::string pattern = dir + "*.DBF";
  for (;;) {
    std::string entry(38, '\0');
    m.platform.dos.find_file(pattern, entry);
    if (entry[1] == '\0' || static_cast<unsigned char>(entry[1]) == 255) break;
    if (static_cast<int>(names.size()) < max_listed)
      names.push_back(trim_right(entry.substr(1, 8)) + "." + trim_right(entry.substr(9, 3)));
  }
  return names;
}

void draw_list_page(Module& m, const std::string& dir, const std::vector<std::string>& names,
                    int offset) {
  new_screen(m, "D a t a b a s e   F i l e s");
  std::string where = dir.size() > 76 ? "..." + dir.substr(dir.size() - 73) : dir;
  say_at(m, 2, 1, Role::menu_text, where);
  const int count = static_cast<int>(names.size());
  for (int k = 0; k < names_per_page && offset + k < count; ++k)
    say_at(m, 4 + k % names_per_column, 1 + 20 * (k / names_per_column), Role::hot,
           names[static_cast<std::size_t>(offset + k)]);
  at(m, 24, 1);
  if (offset > 0) legend(m, "PgUp", "prev. page   ");
  if (offset + names_per_page < count) legend(m, "PgDn", "next page");
  at(m, 25, 1);
  legend(m, "Enter", "Open  ");
  legend(m, "Esc", "Back");
}

// The .DBF files of `dir` as a list of names; the one chosen, or "" after Esc.
std::string choose_from_list(Module& m, const std::string& dir) {
  const std::vector<std::string> names = data_files(m, dir);
  if (names.empty()) {
    show_failure(m, "No .DBF files in " + dir);
    return "";
  }
  const int count = static_cast<int>(names.size());
  int offset = 0;
  bool draw = true;
  for (;;) {
    if (draw) draw_list_page(m, dir, names, offset);
    draw = false;
    Menu menu;
    menu.item_count = std::min(names_per_page, count - offset);
    menu.first_row = 4;
    menu.row_step = 1;
    menu.first_col = 1;
    menu.rows_per_column = names_per_column;
    menu.col_step = 20;
    menu.bar_width = 12;
    menu.flags = menu_flag::grid_list;
    menu_select(m, menu);
    if (menu.choice_number > 0)
      return names[static_cast<std::size_t>(offset + menu.choice_number - 1)];
    if (last_key_is(m, key_role::page_up) && offset > 0) {
      offset = std::max(0, offset - names_per_page);
      draw = true;
    } else if (last_key_is(m, key_role::page_down) && offset + names_per_page < count) {
      offset += names_per_page;
      draw = true;
    } else if (m.last_key == key_esc || last_key_is(m, key_role::quit)) {
      return "";
    } else {
      beep(m);
    }
  }
}

// A host path with each component found in any case when its exact spelling is missing.
std::filesystem::path any_case(const std::filesystem::path& wanted) {
  std::filesystem::path out;
  std::error_code ec;
  for (const auto& part : wanted.lexically_normal()) {
    std::filesystem::path next = out / part;
    if (!out.empty() && !std::filesystem::exists(next, ec)) {
      const std::string want = upper(part.string());
      for (const auto& e : std::filesystem::directory_iterator(out, ec))
        if (upper(e.path().filename().string()) == want) {
          next = e.path();
          break;
        }
    }
    out = next;
  }
  return out;
}

// A DOS name or path taken from `dir` (drive and directory), unless it names its own drive or
// starts at the root.
std::string dos_path_from(const std::string& name, const std::string& dir) {
  if (name.size() >= 2 && name[1] == ':')
    return name;  // a relative rest: the drive's own directory
  if (!name.empty() && name[0] == '\\') return dir.substr(0, 2) + name;
  return dir + name;
}

// What was typed, as a host path: a DOS name or path ("ORDERS", "..\OLD\ORDERS.DBF",
// "D:\DATA\X") beside the current database, ".DBF" added to a name without an extension;
// a text with a slash is a host path (relative ones from the current database's directory).
std::filesystem::path host_path_of(Module& m, const std::string& typed, const std::string& dir) {
  DosNamespace& dos = m.platform.dos;
  if (typed.find('/') != std::string::npos) {
    std::filesystem::path p(typed);
    if (p.is_relative()) p = dos.resolve(dir) / p;
    return any_case(p);
  }
  std::string name = typed;
  const std::size_t last = name.find_last_of("\\:");
  const std::string tail = last == std::string::npos ? name : name.substr(last + 1);
  if (!tail.empty() && tail != "." && tail != ".." && tail.find('.') == std::string::npos)
    name += ".DBF";
  return dos.resolve(dos_path_from(name, dir));
}

// The directory F1 lists: the one typed, when it is one ("..\\OTHER", "D:\\"), else the
// current database's; as a DOS path ending in a backslash.
std::string list_directory(Module& m, const std::string& typed) {
  const std::string base = base_directory(m);
  if (typed.empty() || typed.find('/') != std::string::npos) return base;
  try {
    const auto host = m.platform.dos.resolve(dos_path_from(typed, base));
    std::error_code ec;
    if (std::filesystem::is_directory(host, ec)) {
      if (auto dos = m.platform.dos.dos_path_of(host)) {
        if (dos->back() != '\\') *dos += '\\';
        return *dos;
      }
    }
  } catch (const RuntimeError&) {
    // Not a directory there: the current database's is listed.
  }
  return base;
}

// Opens the database; "" when it is open, else why not (the block untouched).
std::string try_open(Module& m, const std::string& typed) {
  const std::string dir = base_directory(m);
  std::filesystem::path host;
  try {
    host = host_path_of(m, typed, dir);
  } catch (const RuntimeError& e) {
    switch (e.code) {
      case err::path_not_found:
        return typed + ": no such directory";
      case err::disk_not_ready:
        return typed + ": no such drive";
      default:
        return typed + ": not a file name";
    }
  }
  Platform& p = m.platform;
  const SharedBlock before = p.shared;
  try {
    open_database(p, host.string());
  } catch (const OpenDatabaseError& e) {
    std::string why = e.what();
    // The message names the host path; the user typed a DOS name: say it the user's way.
    if (why.rfind(host.string(), 0) == 0) why = typed + why.substr(host.string().size());
    return why;
  }
  SharedBlock& s = p.shared;
  const bool same =
      s.db_drive == before.db_drive && s.db_path == before.db_path && s.db_name == before.db_name;
  if (!same) {
    // The definition letters, indexes and descriptions belong to the database left.
    const SharedBlock none = default_shared_block();
    s.active_form_letter = none.active_form_letter;
    s.report_letter = none.report_letter;
    s.label_letter = none.label_letter;
    s.index_name = none.index_name;
    s.index_count = none.index_count;
    s.database_description = none.database_description;
  }
  save_shared_block(s, p.shared_file);
  remember_last_database(last_database_file(p.shared_file),
                         p.dos.resolve(s.db_drive + s.db_path + s.db_name + ".DBF").string());
  return "";
}

}  // namespace

bool ask_open_database(Module& m, const std::function<void()>& redraw) {
  std::string typed;
  for (;;) {
    clear_rows(m);
    say_at(m, 24, 1, Role::prompt, question);
    at(m, 25, 1);
    legend(m, "F1", "List of databases  ");
    legend(m, "Enter", "Open  ");
    legend(m, "Esc", "Back");
    at(m, 24, entry_col);
    set_colours(m, Role::menu_text);
    InputResult r = input_text(m, entry_length, typed);
    if (r.key == key_esc) return false;
    typed = trim_left(trim_right(r.text));
    if (last_key_is(m, key_role::f1)) {
      const std::string dir = list_directory(m, typed);
      const std::string chosen = choose_from_list(m, dir);
      redraw();
      if (chosen.empty()) return false;
      typed = dir + chosen;
    } else if (!last_key_confirms(m)) {
      continue;
    } else if (typed.empty()) {
      return false;
    }
    const std::string why = try_open(m, typed);
    if (why.empty()) return true;
    show_failure(m, why);
    redraw();
  }
}

}  // namespace kv
