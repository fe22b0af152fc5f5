// The Records menu's Indexes screen: the index files beside the database, which are open and
// which is the master; open, close, make master, create with a key expression, rebuild.
#pragma once

#include "common/module.hpp"

namespace kv {

void indexes_screen(Module& m);

}  // namespace kv
