// Stable location numbers of the file dialogs' raise sites (1400-1499).
#pragma once

namespace kv::dialogs::loc {

// drive_selection.cpp
inline constexpr int write_test = 1401;

}  // namespace kv::dialogs::loc
