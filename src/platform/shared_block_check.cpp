// The shared block's values checked against their limits: the file comes from outside, and a
// name or count out of range would reach file names, array indexes and screen loops.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/shared_block.hpp"

namespace kv {
namespace {

// Thrown inside the check with the member's name and what is wrong with it.
struct Bad {
  std::string what;
};

[[noreturn]] void bad(std::string member, std::string_view why) {
  throw Bad{"member " + member + ": " + std::string(why)};
}

std::string element(std::string_view member, std::size_t i) {
  return std::string(member) + "[" + std::to_string(i) + "]";
}

bool is_control(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 32 || u == 127;
}

// A character of a file name: no control character, blank, separator, drive colon, wildcard
// or dot (the extension's dot is apart).
bool name_char(char c) {
  return !is_control(c) && std::string_view(" .\\/:*?").find(c) == std::string_view::npos;
}

// NAME or NAME.EXT: 1 to 8 characters, then optionally a dot and 1 to 3.
bool is_dos_name(std::string_view s, bool extension_allowed) {
  const std::size_t dot = s.find('.');
  const std::string_view base = s.substr(0, dot);
  if (base.empty() || base.size() > 8) return false;
  for (char c : base)
    if (!name_char(c)) return false;
  if (dot == std::string_view::npos) return true;
  const std::string_view ext = s.substr(dot + 1);
  if (!extension_allowed || ext.empty() || ext.size() > 3) return false;
  for (char c : ext)
    if (!name_char(c)) return false;
  return true;
}

// A directory of the path: the host directories a drive maps keep their own names (long ones,
// with blanks or dots), so only what would change the path's meaning is refused: "." and "..",
// a host separator, a wildcard, a colon.
bool is_directory_name(std::string_view s) {
  if (s.empty() || s == "." || s == "..") return false;
  return s.find_first_of("/:*?") == std::string_view::npos;
}

void text(std::string member, const std::string& s, std::size_t max_length, bool controls_allowed) {
  if (s.size() > max_length) bad(member, "longer than " + std::to_string(max_length) + " characters");
  for (char c : s) {
    if (c == '\0') bad(member, "holds a NUL byte");
    if (!controls_allowed && is_control(c)) bad(member, "holds a control character");
  }
}

void drive(const char* member, const std::string& s) {
  if (s.empty()) return;
  const char d = s[0];
  if (s.size() != 2 || s[1] != ':' || !((d >= 'A' && d <= 'Z') || (d >= 'a' && d <= 'z')))
    bad(member, "not a drive letter and colon");
}

// "", "\", "\DATA\", "DATA", "\HOME\ME\DATA\": no control characters, no empty or
// dot-dot components, at most 255 characters.
void directory(const char* member, const std::string& s) {
  text(member, s, 255, false);
  std::size_t start = 0;
  while (start < s.size()) {
    std::size_t end = s.find('\\', start);
    if (end == std::string::npos) end = s.size();
    const std::string_view part = std::string_view(s).substr(start, end - start);
    // A leading "\" gives an empty first component; a doubled "\" an empty one inside.
    if (part.empty() ? start != 0 || end != 0 : !is_directory_name(part))
      bad(member, "not a DOS directory path");
    start = end + 1;
  }
}

void letter(const char* member, const std::string& s) {
  if (s.empty()) return;
  const char c = s[0];
  if (s.size() != 1 || !((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
    bad(member, "not a definition letter");
}

void number(std::string member, long long v, long long low, long long high) {
  if (v < low || v > high)
    bad(member, std::to_string(v) + " is outside " + std::to_string(low) + ".." + std::to_string(high));
}

bool is_field_type(int t) { return t == 'C' || t == 'N' || t == 'D' || t == 'L' || t == 'M'; }

void check_members(const SharedBlock& b) {
  number("dbmake_flag", b.dbmake_flag, 0, 1);
  drive("db_drive", b.db_drive);
  directory("db_path", b.db_path);
  drive("program_drive", b.program_drive);
  directory("program_path", b.program_path);
  if (!b.menu_drive.empty()) {
    const char d = b.menu_drive[0];
    if (b.menu_drive.size() != 1 || !((d >= 'A' && d <= 'Z') || (d >= 'a' && d <= 'z')))
      bad("menu_drive", "not a drive letter");
  }
  number("module_request", b.module_request, 0, 2);
  number("rule_char", b.rule_char, 0, 255);
  number("max_fields", b.max_fields, 1, 128);
  letter("active_form_letter", b.active_form_letter);
  letter("report_letter", b.report_letter);
  letter("label_letter", b.label_letter);
  text("drf_string_1", b.drf_string_1, 254, false);
  text("drf_string_2", b.drf_string_2, 254, false);

  number("field_count", b.field_count, 0, b.max_fields);
  for (std::size_t i = 1; i <= max_table_fields; ++i) {
    // A database made elsewhere may have names the builder refuses (a digit first, blanks,
    // 11 characters): they travel so that the builder can show them and let them be renamed.
    text(element("field_name", i), b.field_name[i], 11, true);
    // Clipper's character fields run past 254; the builder brings them within dBASE III's
    // limits when it copies them, and no placed field is longer than 999.
    number(element("field_length", i), b.field_length[i], 0, 999);
    number(element("field_decimals", i), b.field_decimals[i], 0, 254);
    const int type = b.field_type[i];
    if (!(is_field_type(type) || (type == 0 && static_cast<int>(i) > b.field_count)))
      bad(element("field_type", i), "not a field type (C, N, D, L or M)");
  }
  if (!b.db_name.empty() && !is_dos_name(b.db_name, false)) bad("db_name", "not a DOS name of at most 8 characters");
  number("record_count_32", b.record_count_32, 0, INT32_MAX);

  for (std::size_t i = 1; i < b.month_name.size(); ++i) text(element("month_name", i), b.month_name[i], 20, false);
  for (std::size_t i = 1; i < b.day_name.size(); ++i) text(element("day_name", i), b.day_name[i], 20, false);
  for (std::size_t i = 1; i < b.list_text.size(); ++i) text(element("list_text", i), b.list_text[i], 80, true);
  for (int i = 0; i < colour::count; ++i) {
    const bool background = i == colour::menu_bg || i == colour::hot_bg || i == colour::marked_bg ||
                            i == colour::wait_bg || i == colour::editor_bg || i == colour::data_bg ||
                            i == 14 || i == 16 || i == colour::warning_bg || i == colour::notice_bg ||
                            i == 22 || i == 24 || i == colour::selection_bg;
    if (i == colour::extra) continue;  // kept for the settings file, never shown
    number(element("colours", static_cast<std::size_t>(i)), b.colours[static_cast<std::size_t>(i)], 0,
           background ? 7 : i == colour::title ? 15 : 31);
  }
  for (std::size_t i = 1; i < b.index_name.size(); ++i)
    if (!b.index_name[i].empty() && !is_dos_name(b.index_name[i], true))
      bad(element("index_name", i), "not a DOS file name");
  number("index_count", b.index_count, 0, 5);
  for (std::size_t i = 1; i < b.key_code.size(); ++i) {
    const std::string& k = b.key_code[i];
    const bool key = (k.size() == 1 && k[0] != '\0') || (k.size() == 2 && k[0] == '\0' && k[1] != '\0');
    if (!key) bad(element("key_code", i), "not a key (one character, or NUL and a scan code)");
  }
  text("function_classes", b.function_classes, 1000, false);
  number("operator_stack_limit", b.operator_stack_limit, 0, 1000);
  text("function_names", b.function_names, 4000, false);
  number("value_stack_limit", b.value_stack_limit, 0, 1000);
  number("default_report_width", b.default_report_width, 40, 240);
  text("date_separator", b.date_separator, 1, false);
  // Label, file count, offsets and names of the service's error prompt: bytes, read with bounds.
  for (std::size_t i = 1; i < b.database_description.size(); ++i)
    if (b.database_description[i].size() > 255)
      bad(element("database_description", i), "longer than 255 characters");
  // The only program a module starts is the main program; the block never names another.
  if (!b.main_program.empty() && b.main_program != "KVMENU") bad("main_program", "must be empty or KVMENU");
}

}  // namespace

std::string check_shared_block(const SharedBlock& b) {
  try {
    check_members(b);
  } catch (const Bad& e) {
    return e.what;
  }
  return {};
}

}  // namespace kv
