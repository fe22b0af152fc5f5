// "Append from a CSV File" of the Records menu: the file's name on row 24, every row checked,
// the rows that do not fit listed, then all rows appended (or those that fit, after a Y).
#pragma once

#include "common/module.hpp"

namespace kv {

void append_from_csv(Module& m);

}  // namespace kv
