// The user's configuration file: which members it may set, and how a bad one is reported.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keys.hpp"
#include "platform/shared_block.hpp"
#include "support/temp_drive.hpp"

namespace kv {
namespace {

struct Case {
  const char* name;
  const char* json;
  // Only substrings are compared, so the wording around them may change, but the number of lines
  // and their order may not.
  std::vector<std::string> warnings;  // a part of each line, in order
};

TEST(Configuration, SetsTheSettingsAndNamesEachBadMemberKeepingItsValue) {
  test::TempDir tmp;
  const Case cases[] = {
      {"no file", nullptr, {}},
      {"settings", R"({"sound_on": 0, "show_status": 0, "date_separator": "-",
                       "month_name": ["Jan"], "key_code": [null]})",
       {"member key_code[1]: expected a string"}},
      {"bad and unknown members", R"({"sound_on": "loud", "db_name": "X", "date_separator": "--"})",
       {"member db_name: not a setting", "member sound_on: expected an integer",
        "date_separator"}},
      {"malformed", R"({"sound_on": )", {"malformed JSON"}},
      {"not an object", R"([1, 2])", {"not a JSON object"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = (tmp.path() / "none.json").string();
    // The "no file" case keeps the path of a file never created: a missing file is no error and
    // gives no warning.
    if (c.json) path = tmp.write(std::string(c.name) + ".json", c.json).string();
    SharedBlock b = default_shared_block();
    // The copy gives the defaults to compare with, since `apply_configuration` changes the block
    // in place.
    const SharedBlock before = b;
    ConfigurationResult r = apply_configuration(b, path);
    // This has to be an ASSERT, as the loop below indexes `r.warnings` by the expected count.
    ASSERT_EQ(r.warnings.size(), c.warnings.size()) << (r.warnings.empty() ? "" : r.warnings[0]);
    for (std::size_t i = 0; i < c.warnings.size(); ++i) {
      EXPECT_NE(r.warnings[i].find(c.warnings[i]), std::string::npos) << r.warnings[i];
      EXPECT_EQ(r.warnings[i].find('\n'), std::string::npos);
    }
    EXPECT_FALSE(r.colours_set);
    if (std::string(c.name) == "settings") {
      EXPECT_EQ(b.sound_on, 0);
      EXPECT_EQ(b.show_status, 0);
      EXPECT_EQ(b.date_separator, "-");
      // Element 1 takes the first JSON entry, and months the short array doesn't reach keep their
      // names.
      EXPECT_EQ(b.month_name[1], "Jan");
      EXPECT_EQ(b.month_name[2], "February");
      // The `null` was reported as `key_code[1]` and replaced nothing, so the whole array still
      // equals the default.
      EXPECT_EQ(b.key_code, before.key_code);
    } else {
      // A rejected value must leave the member as it was: "loud" is no integer, "--" is refused as
      // a separator, and `db_name` is not settable at all.
      EXPECT_EQ(b.sound_on, before.sound_on);
      EXPECT_EQ(b.date_separator, before.date_separator);
      EXPECT_EQ(b.db_name, before.db_name);
    }
  }
}

TEST(Configuration, MovesAKeyRoleAndTakesAWholePalette) {
  test::TempDir tmp;
  // F10's role (element 10) on F12, which the terminal sends as NUL and scan code 134.
  std::string keys = "[";
  // The scan codes of F1 to F9 run from 59 to 67, so 58 + i yields ';' for i = 1 and 'C' for i =
  // 9; each follows an escaped NUL in the JSON text.
  for (int i = 1; i <= 9; ++i) keys += "\"\\u0000" + std::string(1, static_cast<char>(58 + i)) + "\",";
  keys += "\"\\u0000\\u00e5\"]";  // CP437 byte 134 is U+00E5
  std::string colours = "[";
  // Even elements get 7 and odd ones 0, which is why `menu_fg` is expected as 7 and `menu_bg` as
  // 0.
  for (int i = 0; i < colour::count; ++i) colours += std::string(i ? "," : "") + (i % 2 ? "0" : "7");
  colours += "]";
  const std::string path =
      tmp.write("kv.json", "{\"key_code\": " + keys + ", \"colours\": " + colours + "}").string();
  SharedBlock b = default_shared_block();
  ConfigurationResult r = apply_configuration(b, path);
  EXPECT_TRUE(r.warnings.empty()) << r.warnings[0];
  EXPECT_TRUE(r.colours_set);
  // The length 2 is needed because the literal starts with NUL and would otherwise make an empty
  // string. 0x86 is 134.
  EXPECT_EQ(b.key_code[10], std::string("\0\x86", 2));
  EXPECT_EQ(b.key_code[1], keys::key_string(keys::f(1)));
  EXPECT_EQ(b.colours[colour::menu_fg], 7);
  EXPECT_EQ(b.colours[colour::menu_bg], 0);
}

TEST(Configuration, TheMonochromePaletteShowsOnlyLightDarkAndReverse) {
  SharedBlock b = default_shared_block();
  b.colours = monochrome_colours();
  EXPECT_EQ(check_shared_block(b), "");
  for (int i = 0; i < colour::count; ++i) {
    // The mask keeps the low four bits, so a value such as 23 would count as 7.
    const int v = b.colours[static_cast<std::size_t>(i)] & 15;
    EXPECT_TRUE(v == 0 || v == 7 || v == 15) << "colour " << i << " is " << v;
  }
}

}  // namespace
}  // namespace kv
