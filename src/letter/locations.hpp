// Stable location numbers of the letter editor's raise sites (5000-5999).
#pragma once

namespace kv::letter::loc {

// letter_options.cpp
inline constexpr int test_open = 5001;
inline constexpr int erase_letter = 5002;
// letter_save.cpp
inline constexpr int read_letter_file = 5101;
inline constexpr int write_letter_file = 5102;

}  // namespace kv::letter::loc
