// The drive selection form: see file_dialog.hpp.
#pragma once

#include "dbmake/file_dialog.hpp"
