// The Print menu of the main program: reports, labels, form letters and the active form, on
// the records chosen, to the screen, a text file or PDF; and the records as a CSV file.
#pragma once

#include "common/module.hpp"
#include "kvmenu/record_selection.hpp"

namespace kv {

// From the main menu; returns to it with Esc. `remembered` is the record selection of the
// last print, offered again.
void print_menu(Module& m, RecordSelection& remembered);

}  // namespace kv
