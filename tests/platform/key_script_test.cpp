// Key strings and the key-script parser.
#include <gtest/gtest.h>

#include "platform/headless_console.hpp"
#include "platform/keys.hpp"

namespace kv {
namespace {

using namespace keys;

// Drops every item that isn't a key, such as lock states and refused characters, so tests of those
// call `parse_key_script` directly. `quit_key` is what `<Quit>` turns into.
std::vector<KeyCode> keys_of(std::string_view script, KeyCode quit_key = quit) {
  std::vector<KeyCode> out;
  for (const auto& it : parse_key_script(script, quit_key))
    if (it.kind == ScriptItem::Kind::key) out.push_back(it.key);
  return out;
}

TEST(KeyString, OneCharacterOrNulAndScanCode) {
  struct Case {
    KeyCode key;
    std::string s;
  };
  // Strings holding a NUL need their length given, as the literal would otherwise end at once. The
  // second byte is the scan code: ';' is 59, so F1 becomes NUL and ';', and its key code is 59 <<
  // 8.
  const Case cases[] = {
      {'a', "a"},
      {enter, "\r"},
      {esc, "\x1b"},
      {f(1), std::string("\0;", 2)},
      {up, std::string("\0H", 2)},
      {alt_f10, std::string("\0q", 2)},
      {ctrl_pgup, std::string("\0\x84", 2)},
      {0xE1, "\xE1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(key_string(c.key), c.s) << c.key;
    EXPECT_EQ(key_from_string(c.s), c.key) << c.key;
  }
  // An empty string has no key and gives 0.
  EXPECT_EQ(key_from_string(""), 0);
}

TEST(KeyScript, EveryName) {
  struct Case {
    const char* name;
    KeyCode key;
  };
  // Keys with a character use its code directly; the others hold the scan code in the high byte,
  // and `<0;59>` spells that form out, giving the same code as `<F1>`. `<Quit>` has no code of its
  // own: the test passes `f(10)`, hence 68 << 8 = 0x4400.
  const Case cases[] = {
      {"Enter", 13},
      {"Esc", 27},
      {"Tab", 9},
      {"S-Tab", 15 << 8},
      {"BS", 8},
      {"Up", 72 << 8},
      {"Down", 80 << 8},
      {"Left", 75 << 8},
      {"Right", 77 << 8},
      {"Home", 71 << 8},
      {"End", 79 << 8},
      {"PgUp", 73 << 8},
      {"PgDn", 81 << 8},
      {"Ins", 82 << 8},
      {"Del", 83 << 8},
      {"F1", 59 << 8},
      {"F2", 60 << 8},
      {"F3", 61 << 8},
      {"F4", 62 << 8},
      {"F5", 63 << 8},
      {"F6", 64 << 8},
      {"F7", 65 << 8},
      {"F8", 66 << 8},
      {"F9", 67 << 8},
      {"F10", 68 << 8},
      {"C-Left", 115 << 8},
      {"C-Right", 116 << 8},
      {"C-Home", 119 << 8},
      {"C-End", 117 << 8},
      {"C-PgUp", 132 << 8},
      {"C-PgDn", 118 << 8},
      {"A-E", 18 << 8},
      {"A-F10", 113 << 8},
      {"lt", '<'},
      {"#65", 'A'},
      {"#0", 0},
      {"#255", 255},
      {"0;59", 59 << 8},
      {"0;30", 30 << 8},
      {"Quit", 0x4400},
  };
  for (const auto& c : cases) {
    std::string script = std::string("<") + c.name + ">";
    EXPECT_EQ(keys_of(script, f(10)), std::vector<KeyCode>{c.key}) << c.name;
  }
  // 33 equals the number of rows from Enter to A-F10; lt, the numeric forms and Quit are not in
  // that count. A new named key changes it.
  EXPECT_EQ(named_keys().size(), 33u);
}

TEST(KeyScript, LiteralsLineBreaksAndComments) {
  // A line that begins with `//` is dropped before names are looked up, so `<Bogus>` raises no
  // error there; further along a line the slashes are typed. LF and CR LF yield no key, spaces do,
  // and a bare '>' is literal.
  const char* script =
      "// a comment line <Bogus>\n"
      "ab<Enter>\r\n"
      "c d\n"
      "//another\n"
      "x // not a comment\n"
      "<lt>>";
  std::vector<KeyCode> want = {'a', 'b', enter, 'c', ' ', 'd', 'x', ' ', '/', '/', ' ', 'n', 'o',
                               't', ' ', 'a',   ' ', 'c', 'o', 'm', 'm', 'e', 'n', 't', '<', '>'};
  EXPECT_EQ(keys_of(script), want);
  EXPECT_TRUE(keys_of("").empty());
  EXPECT_TRUE(keys_of("// only a comment").empty());
}

TEST(KeyScript, Utf8LettersTypeTheirCp437Byte) {
  EXPECT_EQ(keys_of("\xC3\xBC\xC3\xA9"), (std::vector<KeyCode>{0x81, 0x82}));  // üé
  // A character CP437 lacks is no key: it is refused with a beep when its turn comes.
  const auto items = parse_key_script("a\u20ACb", quit);
  // The euro sign keeps its place in the list as a refused item, so the beep comes between a and b
  // and not while parsing.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[1].kind, ScriptItem::Kind::refused);
  HeadlessConsole console(items);
  Screen screen;
  EXPECT_EQ(console.read_key(screen), KeyCode{'a'});
  EXPECT_TRUE(console.events().empty());
  // One call passes the refused item, beeps and goes on to b; the caller never sees a key for it.
  EXPECT_EQ(console.read_key(screen), KeyCode{'b'});
  EXPECT_EQ(console.events(), std::vector<std::string>{"beep"});
}

TEST(KeyScript, LockStates) {
  // Lock names become items of their own kind in script order, so a state change takes effect
  // between the keys around it.
  auto items = parse_key_script("<CapsOn>a<NumOn><CapsOff><NumOff>", quit);
  using K = ScriptItem::Kind;
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0].kind, K::caps_on);
  EXPECT_EQ(items[1].kind, K::key);
  EXPECT_EQ(items[2].kind, K::num_on);
  EXPECT_EQ(items[3].kind, K::caps_off);
  EXPECT_EQ(items[4].kind, K::num_off);
}

TEST(KeyScript, UnknownNamesAreErrorsNamingThem) {
  // Names are case-sensitive, a `#` code must fit in a byte, and F11 is not among the names. The
  // last case checks that the message counts lines from 1.
  const std::pair<const char*, const char*> cases[] = {
      {"ab<Bogus>", "<Bogus>"},   {"<enter>", "<enter>"}, {"<#256>", "<#256>"},
      {"<0;x>", "<0;x>"},         {"<>", "<>"},           {"<F11>", "<F11>"},
      {"x\ny\n<C-F1>", "line 3"},
  };
  for (const auto& [script, named] : cases) {
    try {
      parse_key_script(script, quit);
      // Without this a script accepted by mistake would pass unnoticed, as the checks are all in
      // the handler.
      ADD_FAILURE() << "no error for " << script;
    } catch (const KeyScriptError& e) {
      EXPECT_NE(e.message.find(named), std::string::npos) << e.message;
      EXPECT_EQ(e.message.find('\n'), std::string::npos) << e.message;
    }
  }
  EXPECT_THROW(parse_key_script("a<Enter", quit), KeyScriptError);
  // A name may not run over a line break, even if the '>' follows on the next line.
  EXPECT_THROW(parse_key_script("a<\nEnter>", quit), KeyScriptError);
}

}  // namespace
}  // namespace kv
