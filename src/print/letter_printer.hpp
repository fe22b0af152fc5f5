// Printing form letters: each record merged into the letter with its embedded commands
// (fields, equations, prompts, conditions, included letters, eject, fill, width, printer
// codes), one letter a record, each on a new page.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "print/page_sink.hpp"
#include "print/print_database.hpp"

namespace kv {

inline constexpr int letter_page_length = 66;
inline constexpr int letter_default_width = 72;
inline constexpr int min_letter_width = 20, max_letter_width = 240;  // .WIDTH
inline constexpr int max_include_depth = 8;

struct LetterRequest {
  std::filesystem::path file;  // the letter's host path
  RecordChoice records;
  // Answers to the letter's prompted fields, by prompting message; asked once for the print.
  std::function<std::string(const std::string& prompt)> ask;
};

struct LetterOutcome {
  std::vector<std::string> warnings;
  std::uint32_t records_printed = 0;
  int pages = 0;
};

// A letter and every letter it includes, read and checked before anything prints. Throws
// PrintError naming the file and line of the fault: a file that cannot be read, an include
// loop or one nested deeper than max_include_depth, an .IF without .ENDIF (or the reverse), an
// equation that does not compile against the database.
class LetterScript;

LetterOutcome run_letter_print(DosNamespace& dos, const SharedBlock& shared, const LetterRequest& request,
                               const Date& today, const std::string& time, PageSink& sink,
                               std::function<void(std::uint32_t, std::uint32_t)> progress = {});

// The prompting messages of a letter and its includes, in the order they first appear (for
// the dialog that asks them before the print). Throws PrintError as run_letter_print does.
std::vector<std::string> letter_prompts(DosNamespace& dos, const SharedBlock& shared,
                                        const std::filesystem::path& file);

}  // namespace kv
