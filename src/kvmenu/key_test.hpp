// kvmenu --keytest: shows how each key pressed arrives, so that a role of the key table can be
// moved to a key the terminal lets through (kv.json's key_code).
#pragma once

#include <string>
#include <vector>

#include "common/module.hpp"

namespace kv {

// One line about a key string: its name, the PC code, the JSON value for key_code and the
// roles of the key table that it holds now.
std::string describe_key(const SharedBlock& shared, const std::string& key);
// Removes a flag option ("--keytest" and its empty value) from the arguments; true when it was there.
bool take_flag(std::vector<std::string>& args, const std::string& flag);
// Until Esc is pressed twice in a row.
void key_test(Module& m);

}  // namespace kv
