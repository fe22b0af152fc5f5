// The shared block's standalone defaults and its JSON file (member names as keys, CP437 bytes
// as their Unicode characters).
#include "platform/shared_block.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <type_traits>

#include "platform/bounded_read.hpp"
#include "platform/cp437.hpp"
#include "platform/keys.hpp"
#include "platform/runtime.hpp"

namespace kv {
namespace {

// Moves the shared block between memory and JSON files and supplies its starting values.
// each_member is the one list that pairs names with members, and the member's type then picks the
// overload: to_json_value when saving, Reader::get when reading. load_shared_block starts from
// default_shared_block, lays the file's members over it, runs check_shared_block last and throws
// SharedBlockError on a problem. apply_configuration lays a short list of user settings over an
// existing block, one at a time, and turns a bad one into a warning. save_shared_block writes the
// full list back through write_file_atomically.
constexpr int loc_save_shared_block = 9201;

// Standalone colour palette, a classic blue one (colour number: 0 black, 1 blue, 3 cyan,
// 4 red, 7 light grey, 11 light cyan, 14 yellow, 15 white, +16 blinking):
//   menu text     15 on 1   white on blue
//   hot text      14 on 1   yellow on blue
//   marked text    0 on 3   black on cyan
//   wait           31 on 4  blinking white on red
//   colour_extra   0
//   editor text    7 on 1   light grey on blue
//   data field    11 on 1   light cyan on blue
//   unused pairs   7 on 0, 7 on 0
//   warning       14 on 4   yellow on red
//   notice        15 on 4   white on red
//   unused pairs   7 on 0, 7 on 0
//   prompt line   11        light cyan (on the menu bg: blue)
//   title colour   3        cyan: title bar and key caps black on cyan, the rule cyan on blue
//   selection bg   7        the selection bar black on light grey
constexpr std::array<std::int16_t, colour::count> classic_colours = {
    15, 1, 14, 1, 0, 3, 31, 4, 0, 7, 1, 11, 1, 7, 0, 7, 0, 14, 4, 15, 4, 7, 0, 7, 0, 11, 3, 7};

// A member stored as all its elements (the colours), not from element 1.
template <class T, std::size_t N>
struct Whole {
  // Held by reference, so a Whole passed by value still reads and writes the block's own array; it
  // must not outlive that block.
  std::array<T, N>& a;
};

// Calls v(name, member) for every member, in the system's order.
template <class Block, class V>
void each_member(Block& b, V&& v) {
  // These names are the keys of the JSON file. After a rename, the value under the old key in an
  // existing file is no longer found and the member silently keeps its default.
  v("dbmake_flag", b.dbmake_flag);
  v("db_drive", b.db_drive);
  v("db_path", b.db_path);
  v("program_drive", b.program_drive);
  v("program_path", b.program_path);
  v("menu_drive", b.menu_drive);
  v("module_request", b.module_request);
  v("drf_word_1", b.drf_word_1);
  v("rule_char", b.rule_char);
  v("drf_word_2", b.drf_word_2);
  v("show_descriptions", b.show_descriptions);
  v("max_fields", b.max_fields);
  v("sound_on", b.sound_on);
  v("active_form_letter", b.active_form_letter);
  v("report_letter", b.report_letter);
  v("label_letter", b.label_letter);
  v("drf_string_1", b.drf_string_1);
  v("drf_string_2", b.drf_string_2);
  v("field_name", b.field_name);
  v("field_length", b.field_length);
  v("field_type", b.field_type);
  v("field_decimals", b.field_decimals);
  v("db_name", b.db_name);
  v("record_count", b.record_count);
  v("field_count", b.field_count);
  v("record_length", b.record_length);
  v("work_number", b.work_number);
  v("dbmake_counter", b.dbmake_counter);
  v("single_disk", b.single_disk);
  v("show_status", b.show_status);
  v("snow_check", b.snow_check);
  v("screen_segment", b.screen_segment);
  v("crt_status_port", b.crt_status_port);
  v("month_name", b.month_name);
  v("day_name", b.day_name);
  v("list_text", b.list_text);
  // Element 0 is a real colour here (15, the menu text foreground, in classic_colours). Passed as
  // a plain array it would be left out on saving and the other colours would be read one place
  // off.
  v("colours", Whole<std::int16_t, colour::count>{b.colours});
  v("index_name", b.index_name);
  v("index_count", b.index_count);
  v("field_list_segment", b.field_list_segment);
  v("record_segment", b.record_segment);
  v("index_segment", b.index_segment);
  v("memo_segment", b.memo_segment);
  v("key_code", b.key_code);
  v("function_classes", b.function_classes);
  v("operator_stack_limit", b.operator_stack_limit);
  v("function_names", b.function_names);
  v("value_stack_limit", b.value_stack_limit);
  v("default_report_width", b.default_report_width);
  v("date_separator", b.date_separator);
  v("lowest_free_memory", b.lowest_free_memory);
  v("database_description", b.database_description);
  v("main_program", b.main_program);
  v("record_count_32", b.record_count_32);
}

using ordered = nlohmann::ordered_json;

// The string and integer overloads stand above the array templates because those call them for
// their elements: for built-in and std types, argument-dependent lookup does not search this
// namespace, so an overload declared later would not be found.
ordered to_json_value(const std::string& s) { return cp437_to_utf8(s); }
template <class T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
ordered to_json_value(T v) {
  // The sign is kept: a signed 16-bit member holding 0xB800 is written as -18432, which Reader
  // accepts again.
  return static_cast<long long>(v);
}
template <class T, std::size_t N>
ordered to_json_value(const std::array<T, N>& a) {
  ordered out = ordered::array();
  // System arrays count from 1, so element 0 is not stored and N elements give N - 1 JSON values:
  // month_name[1], "January", becomes the first one.
  for (std::size_t i = 1; i < N; ++i) out.push_back(to_json_value(a[i]));
  return out;
}
template <class T, std::size_t N>
ordered to_json_value(const Whole<T, N>& w) {
  ordered out = ordered::array();
  for (const auto& x : w.a) out.push_back(to_json_value(x));
  return out;
}

// Reading: a type mismatch throws a one-line message naming the member.
struct Reader {
  std::string where;  // "FILE: member NAME"

  [[noreturn]] void fail(const std::string& what) const {
    throw SharedBlockError{where + ": " + what};
  }

  void get(const nlohmann::json& j, std::string& out) const {
    if (!j.is_string()) fail("expected a string");
    // The result is empty when a character has no CP437 byte; `out` is assigned only after that
    // test, so a rejected string leaves the member as it was.
    auto bytes = utf8_to_cp437_accepting_controls(j.get_ref<const std::string&>());
    if (!bytes) fail("a character outside the PC character set");
    out = *bytes;
  }
  template <class T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
  void get(const nlohmann::json& j, T& out) const {
    if (!j.is_number_integer()) fail("expected an integer");
    // The parser keeps non-negative integers as unsigned 64-bit. Converted directly,
    // 18446744073709551615 would become -1 and pass the range checks below; capped at the largest
    // signed value, it fails them.
    long long v = j.is_number_unsigned() ? static_cast<long long>(std::min<std::uint64_t>(
                                               j.get<std::uint64_t>(), 0x7FFFFFFFFFFFFFFFull))
                                         : j.get<long long>();
    if constexpr (sizeof(T) == 2) {
      // 16-bit members take -32768..65535, so that 47104 and -18432 both mean 0xB800.
      if (v < -32768 || v > 65535) fail("integer out of the 16-bit range");
      // Going through uint16_t brings both spellings to the same bits: 47104 stays 0xB800 and
      // -18432 becomes 0xB800, before the cast to the member's own type.
      out = static_cast<T>(static_cast<std::uint16_t>(v));
    } else {
      if (v < INT32_MIN || v > INT32_MAX) fail("integer out of the 32-bit range");
      out = static_cast<T>(v);
    }
  }
  template <class T, std::size_t N>
  void elements(const nlohmann::json& j, std::array<T, N>& a, std::size_t first) const {
    if (!j.is_array()) fail("expected an array");
    // `first` is 1 for ordinary arrays and 0 for Whole, so N - first is the room there is. A
    // shorter JSON array is accepted, and the elements it does not reach keep their earlier
    // values.
    if (j.size() > N - first) fail("more than " + std::to_string(N - first) + " elements");
    for (std::size_t i = 0; i < j.size(); ++i) {
      // The message gives the system's index, not the JSON one: a bad first entry of month_name is
      // reported as month_name[1]. Elements before the bad one are already stored by then, so
      // callers read into a block they can discard.
      Reader r{where + "[" + std::to_string(i + first) + "]"};
      r.get(j[i], a[i + first]);
    }
  }
  template <class T, std::size_t N>
  void get(const nlohmann::json& j, std::array<T, N>& a) const {
    elements(j, a, 1);
  }
  template <class T, std::size_t N>
  void get(const nlohmann::json& j, Whole<T, N> w) const {
    elements(j, w.a, 0);
  }
};

// Parser messages, file paths and JSON keys can contain line breaks; each becomes a blank so that
// a message stays on one line.
std::string one_line(std::string s) {
  for (char& c : s)
    if (c == '\n' || c == '\r') c = ' ';
  return s;
}

}  // namespace

SharedBlock default_shared_block() {
  SharedBlock b;
  b.dbmake_flag = 0;
  b.rule_char = 196;
  b.show_descriptions = 1;
  b.max_fields = 128;
  b.sound_on = 1;
  b.single_disk = 1;
  b.show_status = 1;
  b.snow_check = 0;
  // 0xB800 is 47104, more than a signed 16-bit value holds, so it is stored as -18432 with the
  // same bits.
  b.screen_segment = static_cast<std::int16_t>(0xB800);
  b.crt_status_port = 0x3DA;
  b.colours = classic_colours;
  static constexpr const char* months[] = {"January",   "February", "March",    "April",
                                           "May",       "June",     "July",     "August",
                                           "September", "October",  "November", "December"};
  for (int i = 0; i < 12; ++i) b.month_name[static_cast<std::size_t>(i + 1)] = months[i];
  // Day 1 is Sunday, as DOW() counts; element 4 (Wednesday) is the longest.
  static constexpr const char* days[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                         "Thursday", "Friday", "Saturday"};
  for (int i = 0; i < 7; ++i) b.day_name[static_cast<std::size_t>(i + 1)] = days[i];

  // The key table: the standard PC codes for the key-table roles.
  auto& k = b.key_code;
  // Relies on the ten function-key roles having consecutive numbers: n = 10 stores F10 at
  // key_role::f1 + 9.
  for (int n = 1; n <= 10; ++n)
    k[static_cast<std::size_t>(key_role::f1 + n - 1)] = keys::key_string(keys::f(n));
  k[key_role::up] = keys::key_string(keys::up);
  k[key_role::down] = keys::key_string(keys::down);
  k[key_role::left] = keys::key_string(keys::left);
  k[key_role::right] = keys::key_string(keys::right);
  k[key_role::next_field] = keys::key_string(keys::tab);
  k[key_role::previous_field] = keys::key_string(keys::shift_tab);
  k[key_role::quit] = keys::key_string(keys::quit);
  k[key_role::page_up] = keys::key_string(keys::pgup);
  k[key_role::page_down] = keys::key_string(keys::pgdn);
  k[key_role::row_end] = keys::key_string(keys::end);
  k[key_role::row_start] = keys::key_string(keys::home);
  k[key_role::insert] = keys::key_string(keys::ins);
  k[key_role::del] = keys::key_string(keys::del);
  k[key_role::first_item] = keys::key_string(keys::ctrl_home);
  k[key_role::last_item] = keys::key_string(keys::ctrl_end);
  k[key_role::word_left] = keys::key_string(keys::ctrl_left);
  k[key_role::word_right] = keys::key_string(keys::ctrl_right);
  k[key_role::text_start] = keys::key_string(keys::ctrl_pgup);
  k[key_role::text_end] = keys::key_string(keys::ctrl_pgdn);

  b.default_report_width = 80;
  b.date_separator = "/";
  b.lowest_free_memory = 0x7FFF;
  return b;
}

// The slots follow the order of classic_colours, so both tables must change together. The wait
// pair, 31 on 0, gives attribute 15 + 128 = 0x8F by colour_attribute: blinking white on black.
std::array<std::int16_t, colour::count> monochrome_colours() {
  return {7, 0, 15, 0, 0, 7, 31, 0, 0, 7, 0, 15, 0, 7, 0, 7, 0, 0, 7, 15, 0, 7, 0, 7, 0, 15, 7, 7};
}

// Tries XDG_CONFIG_HOME, then HOME, then the password entry of the real user. With HOME=/home/user
// and no XDG_CONFIG_HOME the result is /home/user/.config/kv/kv.json. An empty result means no
// directory was found, which apply_configuration treats as no settings file.
std::string configuration_file() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/kv/kv.json";  // a relative one is ignored
  const char* home = std::getenv("HOME");
  std::string h = home ? home : "";
  // An empty HOME counts as unset. The directory is copied into `h` at once because getpwuid
  // returns storage that a later call may overwrite.
  if (h.empty())
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) h = pw->pw_dir;
  return h.empty() ? std::string() : h + "/.config/kv/kv.json";
}

ConfigurationResult apply_configuration(SharedBlock& block, const std::string& host_path) {
  ConfigurationResult result;
  std::error_code ec;
  // Having no settings file is normal: the block stays unchanged and no warning is given.
  if (host_path.empty() || !std::filesystem::exists(host_path, ec)) return result;
  const std::string where = one_line(host_path);
  // A settings file is small; a larger one is not a settings file.
  constexpr std::uintmax_t limit = 1 << 20;
  std::string text;
  {
    std::ifstream in(host_path, std::ios::binary);
    // A directory is tested for separately because opening one as a stream can succeed. When
    // file_size fails it returns the largest uintmax_t, which exceeds the limit, so that case ends
    // in the same warning.
    if (std::filesystem::is_directory(host_path, ec) || !in ||
        std::filesystem::file_size(host_path, ec) > limit) {
      result.warnings.push_back(where + ": cannot read the configuration (at most 1 MB)");
      return result;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    result.warnings.push_back(one_line(where + ": malformed JSON: " + e.what()));
    return result;
  }
  if (!j.is_object()) {
    result.warnings.push_back(where + ": the configuration is not a JSON object");
    return result;
  }
  static constexpr const char* settings[] = {"colours",        "key_code",   "sound_on",
                                             "show_descriptions", "show_status", "date_separator",
                                             "month_name",     "day_name"};
  // Members of the shared block outside `settings`, such as db_path, are reported here as well;
  // the pass below skips them.
  for (auto it = j.begin(); it != j.end(); ++it) {
    bool known = false;
    for (const char* name : settings) known = known || it.key() == name;
    if (!known) result.warnings.push_back(one_line(where + ": member " + it.key() + ": not a setting; ignored"));
  }
  // Settings are applied in each_member's order, whatever their order in the file, and a rejected
  // one does not stop those after it.
  each_member(block, [&](const char* name, auto&&) {
    bool setting = false;
    for (const char* n : settings) setting = setting || std::strcmp(n, name) == 0;
    auto it = j.find(name);
    if (!setting || it == j.end()) return;
    // The copy already holds the settings accepted so far. A value that fails halfway, say at the
    // fifth colour, spoils only this copy and never `block`.
    SharedBlock trial = block;
    try {
      each_member(trial, [&](const char* trial_name, auto&& trial_member) {
        // The outer visitor's member belongs to `block`, so the list is walked again to reach the
        // same member, with its own type, inside `trial`.
        if (std::strcmp(trial_name, name) == 0) Reader{where + ": member " + name}.get(*it, trial_member);
      });
    } catch (const SharedBlockError& e) {
      result.warnings.push_back(one_line(e.message));
      return;
    }
    if (const std::string bad = check_shared_block(trial); !bad.empty()) {
      result.warnings.push_back(one_line(where + ": " + bad));
      return;
    }
    block = trial;
    // Set only after the colours were read, checked and copied, so a rejected palette does not
    // count as chosen.
    if (std::strcmp(name, "colours") == 0) result.colours_set = true;
  });
  return result;
}

SharedBlock load_shared_block(const std::string& host_path) {
  BoundedRead read = read_bounded(host_path, input_limit::shared_block, false);
  if (read.status == BoundedRead::too_large)
    throw SharedBlockError{one_line(host_path) + ": larger than " + size_text(input_limit::shared_block) +
                           ", not a shared block file"};
  if (read.status != BoundedRead::ok) throw SharedBlockError{"cannot read the shared block file " + one_line(host_path)};
  const std::string& text = read.bytes;

  nlohmann::json j;
  try {
    j = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    throw SharedBlockError{one_line(host_path + ": malformed JSON: " + e.what())};
  }
  if (!j.is_object()) throw SharedBlockError{host_path + ": the shared block is not a JSON object"};

  SharedBlock b = default_shared_block();
  // The walk goes over the block's members rather than the file's keys, so unknown keys in the
  // file are ignored without a message.
  each_member(b, [&](const char* name, auto&& member) {
    auto it = j.find(name);
    if (it == j.end()) return;  // missing members keep their defaults
    Reader r{one_line(host_path) + ": member " + name};
    r.get(*it, member);
  });
  // Runs after the last member is read, so the check sees the finished block, with defaults where
  // the file had no member.
  if (const std::string bad = check_shared_block(b); !bad.empty())
    throw SharedBlockError{one_line(host_path) + ": " + bad};
  return b;
}

void save_shared_block(const SharedBlock& block, const std::string& host_path) {
  ordered j = ordered::object();
  SharedBlock copy = block;  // each_member hands out references; Whole needs a mutable array
  each_member(copy, [&](const char* name, const auto& member) { j[name] = to_json_value(member); });
  try {
    // The old file survives a failed write. The run-time error is turned into the same
    // SharedBlockError that loading throws, with its number in the text, for example 61 for a full
    // disk.
    write_file_atomically(host_path, j.dump(1) + "\n", loc_save_shared_block);
  } catch (const RuntimeError& e) {
    throw SharedBlockError{"cannot write the shared block file " + host_path + " (error " +
                           std::to_string(e.code) + ")"};
  }
}

}  // namespace kv
