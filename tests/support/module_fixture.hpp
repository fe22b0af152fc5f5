// Test helper: a Module over a HeadlessPlatform, and key-script text for key-table roles.
#pragma once

#include <string>

#include "common/module.hpp"
#include "support/headless_platform.hpp"

namespace kv::test {

struct ModuleFixture {
  HeadlessPlatform hp;
  Module m;
  explicit ModuleFixture(std::string_view script = "") : hp(script), m(hp.platform()) {}
  void keys(std::string_view script) { hp.set_keys(script); }
};

// The key script text that sends the key table's key for `role` (key_role::...).
std::string role_key(const SharedBlock& shared, int role);

}  // namespace kv::test
