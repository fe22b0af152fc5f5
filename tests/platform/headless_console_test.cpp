// The headless console: scripted keys, lock states, events and the screen dumps.
#include "platform/headless_console.hpp"

#include <gtest/gtest.h>

#include "platform/keys.hpp"

namespace kv {
namespace {

// Script items and keys are counted apart from waiting: two reads take keys_left from 2 to 0. A
// further read throws ScriptExhausted instead of blocking, so a script that is too short ends a
// test rather than hanging it.
TEST(HeadlessConsole, ReadsTheScriptThenIsExhausted) {
  HeadlessConsole c(parse_key_script("a<F1>", keys::quit));
  Screen s;
  EXPECT_EQ(c.keys_left(), 2u);
  EXPECT_TRUE(c.key_waiting());
  EXPECT_EQ(c.read_key(s), 'a');
  EXPECT_EQ(c.read_key(s), keys::f(1));
  EXPECT_EQ(c.keys_left(), 0u);
  EXPECT_FALSE(c.key_waiting());
  EXPECT_THROW(c.read_key(s), ScriptExhausted);
  EXPECT_TRUE(c.headless());
}

// The script holds seven items but keys_left reports 3, because lock changes are not keys. A lock
// change is applied by the read of the key before it, so the new state already holds when that
// read returns.
TEST(HeadlessConsole, LockStatesApplyAsTheyAreReached) {
  HeadlessConsole c(parse_key_script("a<CapsOn>b<NumOn>c<CapsOff><NumOff>", keys::quit));
  Screen s;
  EXPECT_EQ(c.keys_left(), 3u);
  EXPECT_FALSE(c.lock_state().caps);
  c.read_key(s);  // a; CapsOn follows it
  EXPECT_TRUE(c.lock_state().caps);
  EXPECT_FALSE(c.lock_state().num);
  c.read_key(s);  // b
  EXPECT_TRUE(c.lock_state().num);
  // Both lock changes behind the last key take effect with this single read; no later key is
  // needed to reach them.
  c.read_key(s);  // c
  EXPECT_FALSE(c.lock_state().caps);
  EXPECT_FALSE(c.lock_state().num);
}

TEST(HeadlessConsole, LogsSoundsAndEvents) {
  HeadlessConsole c({});
  c.sound(Sound::beep);
  c.sound(Sound::click);
  c.log_event("start KVMENU");
  EXPECT_EQ(c.events(), (std::vector<std::string>{"beep", "click", "start KVMENU"}));
}

TEST(DumpScreen, TwentyFiveLinesOfEightyGlyphs) {
  Screen s;
  s.clear();
  s.at(1, 1).ch = 0;    // blank
  s.at(1, 2).ch = 16;   // ►
  s.at(1, 3).ch = 196;  // ─
  s.at(1, 4).ch = 'A';
  s.at(1, 5).ch = 1;      // ☺
  s.at(1, 6).ch = 127;    // ⌂
  s.at(25, 80).ch = 219;  // █
  std::string d = dump_screen_text(s);
  std::size_t lines = 0, pos = 0;
  std::vector<std::string> rows;
  // Rows are cut off the front of the dump, so whatever follows the last line break stays in d.
  // The check that d ends up empty therefore proves that row 25 also ends in a line break.
  while ((pos = d.find('\n')) != std::string::npos) {
    rows.push_back(d.substr(0, pos));
    d.erase(0, pos + 1);
    ++lines;
  }
  EXPECT_TRUE(d.empty());
  ASSERT_EQ(lines, 25u);
  EXPECT_EQ(rows[0], " \u25BA\u2500A\u263A\u2302" + std::string(74, ' '));
  EXPECT_EQ(rows[1], std::string(80, ' '));
  EXPECT_EQ(rows[24], std::string(79, ' ') + "\u2588");
}

TEST(DumpScreen, AttributesInUpperCaseHex) {
  Screen s;
  s.clear(0x07);
  s.at(1, 1).attr = 0x94;
  s.at(1, 2).attr = 0xAB;
  s.at(25, 80).attr = 0x0F;
  std::string d = dump_screen_attrs(s);
  // A row is 80 cells of two hex digits plus a line break, 161 bytes, which puts the first line
  // break at index 160.
  ASSERT_EQ(d.size(), 25u * 161u);
  EXPECT_EQ(d.substr(0, 6), "94AB07");
  EXPECT_EQ(d.substr(160, 1), "\n");
  EXPECT_EQ(d.substr(d.size() - 3), "0F\n");
}

}  // namespace
}  // namespace kv
