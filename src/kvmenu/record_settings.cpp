// Record settings: the prompts of the Settings screen and the file that keeps them per database.
#include "kvmenu/record_settings.hpp"

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "common/screen_kit.hpp"

namespace kv {
namespace {

// The database's key in the file: the data file's host path as found.
std::string database_key(Platform& p) {
  // Loading and saving both take the key from here, so the two must agree letter for letter.
  // Canonicalising makes different spellings of one directory give one key.
  const SharedBlock& s = p.shared;
  try {
    std::error_code ec;
    const auto host = p.dos.resolve(s.db_drive + s.db_path + s.db_name + ".DBF");
    const auto full = std::filesystem::weakly_canonical(host, ec);
    return (ec ? host : full).string();
  } catch (const RuntimeError&) {
    // When the path cannot be resolved, the name as the shared block spells it serves as the key.
    return s.db_drive + s.db_path + s.db_name + ".DBF";
  }
}

// Lines "YN <host path>": hide deleted records, carry values.
std::vector<std::string> read_lines(const std::string& file) {
  std::vector<std::string> lines;
  std::ifstream in(file, std::ios::binary);
  // A line needs two flags, a blank and at least one character of path. Others are dropped here,
  // and so disappear at the next save, which rewrites the file from this list. A file that cannot
  // be opened gives no lines.
  for (std::string line; std::getline(in, line);)
    if (line.size() > 3 && line[2] == ' ') lines.push_back(line);
  return lines;
}

struct SettingPrompt {
  int row;
  std::string_view label;
  std::string_view help;
  // A pointer to member lets one loop read and set whichever flag the prompt stands for, as
  // s.*p.value.
  bool RecordSettings::*value;
};
// The labels start in column 1 and are padded to end just before this column, so a changed label
// must keep its width.
constexpr int value_col = 54;
const std::array<SettingPrompt, 2> prompts = {{
    {4, "Hide deleted records                        [Y/N]  : ",
     "Specify if View, Change, Browse and Find should pass over deleted records",
     &RecordSettings::hide_deleted},
    {5, "Carry values into new records               [Y/N]  : ",
     "Specify if each new record should start from the last one stored",
     &RecordSettings::carry_values},
}};

void draw_label(Module& m, const SettingPrompt& p, bool current) {
  say_at(m, p.row, 1, current ? Role::selection_bar : Role::menu_text, p.label);
}

void draw_value(Module& m, const SettingPrompt& p, const RecordSettings& s) {
  say_at(m, p.row, value_col, Role::menu_text, s.*p.value ? "Y" : "N");
}

// The line is blanked first, so that a shorter help text leaves no tail of a longer one.
void help_line(Module& m, std::string_view text) {
  at(m, 24, 1);
  set_colours(m, Role::prompt);
  blank_line(m);
  say_at(m, 24, 1, Role::prompt, text);
}

}  // namespace

// "/a/b/shared" gives "/a/b/record-settings".
std::string record_settings_file(const std::string& shared_file) {
  return (std::filesystem::path(shared_file).parent_path() / "record-settings").string();
}

RecordSettings load_record_settings(Platform& p) {
  RecordSettings s;
  const std::string key = database_key(p);
  // The whole rest of the line must equal the key, so a path that merely begins alike does not
  // match. Should a key stand twice, the later line wins.
  for (const std::string& line : read_lines(record_settings_file(p.shared_file)))
    if (line.compare(3, std::string::npos, key) == 0) {
      s.hide_deleted = line[0] == 'Y';
      s.carry_values = line[1] == 'Y';
    }
  return s;
}

bool save_record_settings(Platform& p, const RecordSettings& settings) {
  const std::string file = record_settings_file(p.shared_file);
  const std::string key = database_key(p);
  std::ostringstream out;
  // The other databases' lines are copied as they were; this one's old line is left out and its
  // new one goes to the end.
  for (const std::string& line : read_lines(file))
    if (line.compare(3, std::string::npos, key) != 0) out << line << '\n';
  out << (settings.hide_deleted ? 'Y' : 'N') << (settings.carry_values ? 'Y' : 'N') << ' ' << key
      << '\n';
  const std::string temp = file + ".tmp";
  std::error_code ec;
  {
    std::ofstream f(temp, std::ios::binary | std::ios::trunc);
    f << out.str();
    // Flushing here brings out a failed open or a full disk while the old file is still untouched.
    if (!f.flush()) {
      f.close();
      std::filesystem::remove(temp, ec);
      return false;
    }
  }
  std::filesystem::rename(temp, file, ec);
  if (ec) std::filesystem::remove(temp, ec);
  return !ec;
}

void edit_record_settings(Module& m) {
  // Edits go to this local copy, so leaving with Esc needs no undoing.
  RecordSettings s = load_record_settings(m.platform);
  new_screen(m, "R e c o r d   S e t t i n g s");
  at(m, 25, 1);
  legend(m, "F10", "Keep them   ");
  legend(m, "Esc", "Records Menu");
  const std::string db =
      "Database: " + m.shared().db_drive + m.shared().db_path + m.shared().db_name;
  say_at(m, 2, 1, Role::menu_text, db.substr(0, 80));
  for (const SettingPrompt& p : prompts) {
    draw_label(m, p, false);
    draw_value(m, p, s);
  }
  std::size_t i = 0;
  for (;;) {
    const SettingPrompt& p = prompts[i];
    draw_label(m, p, true);
    help_line(m, p.help);
    at(m, p.row, value_col);
    const InputResult r = input_text(m, 1, s.*p.value ? "Y" : "N");
    draw_label(m, p, false);
    if (r.key == key_esc) return;
    const std::string entry = trim_right(r.text);
    const std::string c = first_letter_upper(entry);
    // This comes before the F10 test, so a wrong letter cannot be kept; the old value is drawn
    // again and the same prompt repeated. An emptied entry leaves the value as it was.
    if (!entry.empty() && c != "Y" && c != "N") {
      beep(m);
      draw_value(m, p, s);
      continue;
    }
    if (!entry.empty()) s.*p.value = c == "Y";
    draw_value(m, p, s);
    if (last_key_is(m, key_role::f1 + 9)) {
      if (!save_record_settings(m.platform, s)) {
        beep(m);
        help_line(m, "The settings could not be kept: the state directory cannot be written");
        at(m, 25, 1);
        set_colours(m, Role::menu_text);
        blank_line(m);
        at(m, 25, 1);
        press_enter(m);
      }
      return;
    }
    // Both directions wrap round. The index is unsigned, hence the test for 0 before subtracting.
    if (last_key_is(m, key_role::up) || last_key_is(m, key_role::previous_field))
      i = i == 0 ? prompts.size() - 1 : i - 1;
    else if (r.key == key_enter || last_key_is(m, key_role::down) ||
             last_key_is(m, key_role::next_field))
      i = i + 1 == prompts.size() ? 0 : i + 1;
  }
}

}  // namespace kv
