// The key test screen: each key as the PC key it arrives as and as the key table writes it.
#include "kvmenu/key_test.hpp"

#include <cstdio>
#include <algorithm>
#include <deque>
#include <iterator>

#include "common/screen_kit.hpp"
#include "platform/cp437.hpp"
#include "platform/keys.hpp"

namespace kv {
namespace {

// Shows, for each key pressed, its name, its PC code, its JSON spelling and the roles that the
// shared key table gives it. The key_test loop reads a key string, has describe_key turn it into
// one line and redraws the latest lines until Esc comes twice running. This array is indexed by
// the slot number in key_code, so its order must match the table's; slot 0 holds no role.
constexpr const char* role_names[] = {
    "",           "F1",          "F2",         "F3",         "F4",         "F5",
    "F6",         "F7",          "F8",         "F9",         "F10",        "Up",
    "Down",       "Left",        "Right",      "Next field", "Previous field", "Quit",
    "Page up",    "Page down",   "Row end",    "Row start",  "Insert",     "Delete",
    "First item", "Last item",   "Word left",  "Word right", "Text start", "Text end"};
// The array takes its size from the list, so a name added or dropped by mistake stops the build
// here instead of shifting the labels after it.
static_assert(std::size(role_names) == 30);

// Named keys go first, with script prefixes spelled out: "A-X" becomes "Alt-X". One-character
// names are passed over, so that printable keys end up in quotes below.
std::string key_name(const std::string& key) {
  const KeyCode code = keys::key_from_string(key);
  for (const auto& named : keys::named_keys())
    if (named.code == code && named.name.size() > 1) {
      const std::string n(named.name);
      for (auto [script, shown] : {std::pair{"A-", "Alt-"}, {"C-", "Ctrl-"}, {"S-", "Shift-"}})
        if (n.rfind(script, 0) == 0) return shown + n.substr(2);
      return n;
    }
  if (key.size() == 1) {
    const auto c = static_cast<unsigned char>(key[0]);
    // Adding the code to '@' gives the letter: 1 is "Ctrl-A", 26 is "Ctrl-Z".
    if (c < 32) return "Ctrl-" + std::string(1, static_cast<char>('@' + c));
    return "'" + key + "'";
  }
  return "extended key";
}

// The key string as the configuration file spells it (JSON, CP437 bytes as their characters
// would be, shown here with \u escapes for the unprintable ones).
std::string json_value(const std::string& key) {
  std::string out = "\"";
  for (unsigned char c : key) {
    char buf[8];
    if (c < 32 || c >= 127 || c == '"' || c == '\\') {
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp437_to_unicode(c)));
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace

std::string describe_key(const SharedBlock& shared, const std::string& key) {
  // An extended key is a zero byte and a scan code, shown as "0;59" for the bytes 0 and 59.
  std::string code = key.size() == 2 && key[0] == '\0'
                         ? "0;" + std::to_string(static_cast<unsigned char>(key[1]))
                         : std::to_string(key.empty() ? 0 : static_cast<unsigned char>(key[0]));
  std::string roles;
  for (std::size_t i = 1; i < shared.key_code.size(); ++i)
    if (shared.key_code[i] == key)
      roles += (roles.empty() ? "" : ", ") + std::to_string(i) + " " + role_names[i];
  std::string line = key_name(key);
  // Pads to a column of 16 but always adds at least one blank, so a long name pushes the next part
  // along and is not cut.
  line.resize(std::max<std::size_t>(line.size() + 1, 16), ' ');
  std::string c = "PC " + code;
  c.resize(std::max<std::size_t>(c.size() + 1, 10), ' ');
  std::string v = "key_code " + json_value(key);
  v.resize(std::max<std::size_t>(v.size() + 1, 28), ' ');
  return line + c + v + (roles.empty() ? "no role" : "role " + roles);
}

bool take_flag(std::vector<std::string>& args, const std::string& flag) {
  // Arguments are walked as option and value pairs, so a value that happens to equal the flag is
  // not taken for it. Only the first matching pair is removed.
  for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
    if (args[i] != flag) continue;
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
    return true;
  }
  return false;
}

void key_test(Module& m) {
  std::deque<std::string> lines;
  std::string previous;
  for (;;) {
    new_screen(m, "K e y   T e s t");
    say_at(m, 3, 3, Role::menu_text, "Each key pressed shows as the PC key it arrives as and as the value of");
    say_at(m, 4, 3, Role::menu_text, "key_code in kv.json that gives a role to it (see kv.json(5)).");
    int row = 6;
    // From column 3, 77 characters end at column 79, short of the screen's edge.
    for (const std::string& line : lines) say_at(m, row++, 3, Role::hot, line.substr(0, 77));
    at(m, 25, 1);
    legend(m, "Esc Esc", "End the key test");
    const std::string key = read_key_string(m);
    // Checked before previous is updated: a single Esc is listed like other keys, and any key in
    // between starts the count again.
    if (key == key_esc && previous == key_esc) return;
    previous = key;
    lines.push_back(describe_key(m.shared(), key));
    // Sixteen lines from row 6 reach row 21, which keeps the list clear of the legend on row 25.
    if (lines.size() > 16) lines.pop_front();
  }
}

}  // namespace kv
