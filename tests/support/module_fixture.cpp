// Test helper: key-script text for key-table roles.
#include "support/module_fixture.hpp"

namespace kv::test {

std::string role_key(const SharedBlock& shared, int role) {
  const std::string& k = shared.key_code[static_cast<std::size_t>(role)];
  if (k.size() == 2 && k[0] == '\0') return "<0;" + std::to_string(static_cast<unsigned char>(k[1])) + ">";
  if (k.size() == 1) return "<#" + std::to_string(static_cast<unsigned char>(k[0])) + ">";
  return {};
}

}  // namespace kv::test
