// The letter file: editor lines to the file's bytes and back, as pure functions over bytes.
// A paragraph end is an empty line after the paragraph's last line; lines end in CR LF.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kv::letter {

// The file's bytes for editor lines 1..n: soft-hyphen lines joined with the next, a hard-return
// mark written as an empty line after its line, no trailing blanks.
std::string letter_file_bytes(std::span<const std::string> lines);

// The file's lines as they stand, trailing blanks removed. Lines end in CR LF (a lone LF is
// taken too); an end-of-file byte (26) at the very end is not part of the text.
std::vector<std::string> letter_file_lines(std::string_view bytes);

struct ReadLetter {
  bool too_long = false;           // more than the editor's 200 lines: nothing is taken
  std::vector<std::string> lines;  // editor lines 1..n
};
// Editor lines from the file: an empty line after a line of text is that paragraph's end.
// A line longer than the editor's lines is filled with the rest of its paragraph by the word
// wrap, as if it had been typed.
ReadLetter read_letter(std::string_view bytes);

}  // namespace kv::letter
