// The Print menu of the main program: reports (to the screen, a text file or PDF), and the
// labels, form letters and forms that are not printed yet.
#pragma once

#include "common/module.hpp"

namespace kv {

// From the main menu; returns to it with Esc.
void print_menu(Module& m);

}  // namespace kv
