// The directory dialog: see file_dialog.hpp.
#pragma once

#include "dbmake/file_dialog.hpp"
