// kvmenu --keytest: what each key is said to be.
#include "kvmenu/key_test.hpp"

#include <gtest/gtest.h>

#include "platform/keys.hpp"

namespace kv {
namespace {

TEST(KeyTest, NamesTheKeyItsCodeTheConfigurationValueAndItsRoles) {
  const SharedBlock b = default_shared_block();
  struct Case {
    std::string key;
    std::string want;
  } cases[] = {
      {"a", "'a'             PC 97     key_code \"a\"                no role"},
      {keys::key_string(keys::f(10)), "F10             PC 0;68   key_code \"\\u0000D\"          role 10 F10"},
      {keys::key_string(keys::quit), "Alt-F10         PC 0;113  key_code \"\\u0000q\"          role 17 Quit"},
      {"\t", "Tab             PC 9      key_code \"\\u25cb\"           role 15 Next field"},
      {std::string("\0\x86", 2), "extended key    PC 0;134  key_code \"\\u0000\\u00e5\"     no role"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe_key(b, c.key), c.want);
}

TEST(KeyTest, TakesItsFlagOutOfTheArguments) {
  // The empty argument after the flag must go along with it, leaving just the database option. The
  // second call finds no flag and returns false.
  std::vector<std::string> args = {"--db", "X.DBF", "--keytest", ""};
  EXPECT_TRUE(take_flag(args, "--keytest"));
  EXPECT_EQ(args, (std::vector<std::string>{"--db", "X.DBF"}));
  EXPECT_FALSE(take_flag(args, "--keytest"));
}

}  // namespace
}  // namespace kv
