// Every file the editor writes loads back unchanged: random letters made by random editing,
// saved, loaded and saved again.
#include <gtest/gtest.h>

#include <random>

#include "letter/letter_file.hpp"
#include "letter_fixture.hpp"

namespace kv::letter::test {
namespace {

// A random editing session as a key script: words and blanks, paragraph ends, deletions,
// moves, tabs, line commands, long words, and cut, copy and insert of blocks.
std::string random_session(std::mt19937& rng, int keys) {
  const char* pieces[] = {"word ", "a ", "letter ", "Dear ", "of ", "the ", "x", "  ",
                          "<Enter>", "<Enter>", "<BS>", "<Del>", "<Tab>", "<#127>", "<Left>", "<Right>",
                          "<Up>", "<Down>", "<Home>", "<End>", "<PgUp>", "<PgDn>", "<C-Left>", "<C-Right>",
                          "<C-Home>", "<C-End>", "<C-PgUp>", "<C-PgDn>", "<Ins>", "<S-Tab>",
                          "<F4><Down><Right><Enter>", "<F3><Right><Right><Enter>", "<F3><Down><Down><End><Enter>",
                          "<F5>", "<F2>PE", "<F2>PW30<Enter>", "supercalifragilisticexpialidociousandmore",
                          "<F1><Enter><Enter><Enter>"};
  const int n = static_cast<int>(sizeof pieces / sizeof pieces[0]);
  // Text more often than anything else.
  std::vector<double> weights(static_cast<std::size_t>(n), 1.0);
  for (int i = 0; i < 8; ++i) weights[static_cast<std::size_t>(i)] = 12.0;
  std::discrete_distribution<int> pick(weights.begin(), weights.end());
  std::string script;
  for (int i = 0; i < keys; ++i) script += pieces[pick(rng)];
  return script;
}

// The text of a letter file as its paragraphs of words: the lines of a paragraph joined by a
// blank, runs of blanks as one, each paragraph end and empty line kept.
std::string words_of(std::string_view file) {
  std::string out;
  bool blank = false;
  for (const std::string& line : letter_file_lines(file)) {
    if (line.empty()) {
      out += "|";
      blank = false;
      continue;
    }
    for (char c : " " + line) {
      if (c == ' ') {
        blank = true;
        continue;
      }
      if (blank && !out.empty() && out.back() != '|') out += ' ';
      blank = false;
      out += c;
    }
  }
  return out;
}

// Every file the editor writes loads back with the same words in the same paragraphs; a line
// that a broken word made longer than the editor's is filled anew, and what is saved then
// loads back unchanged.
TEST(LetterRoundTrip, EveryFileTheEditorWritesLoadsBackUnchanged) {
  std::mt19937 rng(20261223);
  for (int letter = 0; letter < 200; ++letter) {
    LetterRun r;
    // Every sixth letter runs long enough to meet the 200-line end of the buffer.
    const int keys = letter % 6 == 0 ? 4000 + static_cast<int>(rng() % 3000) : 50 + static_cast<int>(rng() % 900);
    const std::string script = random_session(rng, keys);
    r.edit(script);
    const std::string file = letter_bytes(r.l);

    const ReadLetter read = read_letter(file);
    ASSERT_FALSE(read.too_long) << script;
    for (const auto& line : read.lines) ASSERT_LE(line.size(), 72u) << script;
    LetterRun again;
    again.set_lines(read.lines);
    const std::string saved = letter_bytes(again.l);
    ASSERT_EQ(words_of(saved), words_of(file)) << "letter " << letter << ": " << script;
    const ReadLetter reread = read_letter(saved);
    ASSERT_FALSE(reread.too_long) << script;
    LetterRun third;
    third.set_lines(reread.lines);
    ASSERT_EQ(letter_bytes(third.l), saved) << "letter " << letter << ": " << script;
  }
}

}  // namespace
}  // namespace kv::letter::test
