// Definition letters: collecting the letters in use, the list screen with its paging, and the
// pick, erase and Change ID dialogs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "common/definition_letters.hpp"
#include "common/screen_kit.hpp"
#include "support/module_fixture.hpp"

namespace kv {
namespace {

using test::ModuleFixture;

// Plays scripted keys into the definition list and its pick, erase and Change ID dialogs, then
// inspects what is left: the result, the screen text and colours, the beeps and the files.
// Definition files are written before the call, since the dialogs look for them when they run. A
// script that ends while a dialog still waits raises ScriptExhausted, which some tests use to stop
// on a screen and read it. The list follows the directory's order, so which letter belongs on a
// row is worked out from collect_letters.
constexpr std::uint8_t menu_attr = 0x17, hot_attr = 0x1E, bar_attr = 0x20, prompt_attr = 0x1B,
                       notice_attr = 0x4F;

void add_report(ModuleFixture& f, char letter, const std::string& description) {
  // Writes just the description line and one number. That is enough for the list, but parse_report
  // would refuse the file at its first section line, which needs three numbers.
  f.hp.write_file('C', std::string("DATA/CUSTOMER.RP") + letter, description + "\r\n 1 \r\n");
}

TEST(DefinitionLetters, CollectLetters) {
  ModuleFixture f;
  add_report(f, 'A', "Sales");
  add_report(f, 'C', "Cities");
  add_report(f, '1', "Odd one");
  // Two decoys: another extension of the same database, and the right extension of another
  // database. Neither may add its letter.
  f.hp.write_file('C', "DATA/CUSTOMER.LBA", "label\r\n");
  f.hp.write_file('C', "DATA/OTHER.RPB", "other\r\n");
  std::string letters = collect_letters(f.m, "RP");
  std::sort(letters.begin(), letters.end());
  EXPECT_EQ(letters, "1AC") << "RP1 counts as letter 1";
  std::string dir;
  f.hp.platform().dos.current_directory(3, dir);
  EXPECT_EQ(dir, "KV") << "back in the program directory";
  // A second collection starts a new search.
  EXPECT_EQ(collect_letters(f.m, "RP").size(), 3u);
}

TEST(DefinitionLetters, CollectStopsAt26AndRestartsCleanly) {
  ModuleFixture f;
  for (char c = 'A'; c <= 'Z'; ++c) add_report(f, c, "r");
  for (char c = '0'; c <= '9'; ++c) add_report(f, c, "d");
  // 36 files match. The list stops at 26, and a second call that went on with the first search
  // would find the 10 left over.
  EXPECT_EQ(collect_letters(f.m, "RP").size(), 26u);
  EXPECT_EQ(collect_letters(f.m, "RP").size(), 26u) << "the next collection is not a continuation";
}

TEST(DefinitionLetters, MoreThan26FilesNeverOfferALetterInUse) {
  // RP0 to RP9 and RPA to RPZ: 36 files, more than the list holds. Every letter is listed and
  // chosen as the existing definition, never as a new one that would overwrite it.
  for (char l = 'A'; l <= 'Z'; ++l) {
    // Adding 32 makes the ASCII letter lower case, 65 to 97 for A, so the test also shows that the
    // choice comes back in upper case. All 26 letters are tried because which files fill the list
    // depends on the directory's order.
    ModuleFixture f(std::string(1, static_cast<char>(l + 32)));
    for (char c = '0'; c <= '9'; ++c) add_report(f, c, "digit");
    for (char c = 'A'; c <= 'Z'; ++c) add_report(f, c, "report");
    const DefinitionChoice r = pick_definition(f.m, report_kind(""));
    EXPECT_EQ(r.result, pick::existing) << l;
    EXPECT_EQ(r.letter, std::string(1, l));
  }
  ModuleFixture full("<Enter>");
  for (char c = '0'; c <= '9'; ++c) add_report(full, c, "digit");
  for (char c = 'A'; c <= 'Z'; ++c) add_report(full, c, "r");
  std::string letter = "A";
  EXPECT_FALSE(change_id(full.m, report_kind("A"), letter));
  EXPECT_EQ(full.hp.trimmed_row(6), "No Free ID's");

  // RP0 to RP9 and RPA to RPQ: Change ID offers R to Z only.
  ModuleFixture id("<Esc>");
  // 10 digits and 17 letters make 27 files, one more than the list takes, so a free-letter check
  // based on the list alone could offer a letter in use.
  for (char c = '0'; c <= '9'; ++c) add_report(id, c, "digit");
  for (char c = 'A'; c <= 'Q'; ++c) add_report(id, c, "r");
  EXPECT_FALSE(change_id(id.m, report_kind("A"), letter));
  EXPECT_EQ(id.hp.text(8, 1, 27), " R  S  T  U  V  W  X  Y  Z ");
}

TEST(DefinitionLetters, ListAndPick) {
  struct Case {
    const char* keys;
    int result;
    const char* letter;
    int position;
  } cases[] = {
      {"b", pick::new_letter, "B", 0},
      {"C", pick::existing, "C", 2},
      {"<Enter>", pick::existing, "A", 1},
      {"<Down><F10>", pick::existing, "C", 2},
      {"<Esc>", pick::escaped, "", 0},
      {"<F2>5c", pick::existing, "C", 2},  // F2 and 5 beep and show the list again
  };
  for (const auto& c : cases) {
    ModuleFixture f(c.keys);
    add_report(f, 'A', "Sales by region");
    add_report(f, 'C', "Cities");
    // Search order is the directory's: make the expectations follow it.
    const std::string letters = collect_letters(f.m, "RP");
    const DefinitionChoice r = pick_definition(f.m, report_kind(""));
    EXPECT_EQ(r.result, c.result) << c.keys;
    EXPECT_EQ(r.letter, c.letter) << c.keys;
    // find() counts from 0 and positions from 1: with the letters "AC", C is found at 1 and
    // expected at position 2. Of the table's position, just whether it is 0 is used.
    const int expected_position =
        c.position == 0 ? 0 : static_cast<int>(letters.find(c.letter[0])) + 1;
    EXPECT_EQ(r.position, expected_position) << c.keys;

    EXPECT_EQ(f.hp.text(1, 34, 13), "R e p o r t s");
    EXPECT_EQ(f.hp.trimmed_row(24), "Press an unused letter to create a new Report");
    EXPECT_TRUE(f.hp.attrs_are(24, 1, 45, prompt_attr));
    EXPECT_EQ(f.hp.text(21, 20, 27), "Create/Edit Report  [A-Z]  ");
    EXPECT_EQ(f.hp.trimmed_row(25), "") << "no paging legend for 2 entries";
    for (int i = 0; i < 2; ++i) {
      const char l = letters[static_cast<std::size_t>(i)];
      const std::string description = l == 'A' ? "Sales by region" : "Cities";
      // Nine blanks put the letter in column 10, the two dots in 11 and 12, and seven more blanks
      // start the description in column 20. The bar covers columns 10 to 12, so column 20 keeps
      // the menu colour on the highlighted row too.
      EXPECT_EQ(f.hp.trimmed_row(4 + i), std::string(9, ' ') + l + "..       " + description) << c.keys;
      EXPECT_EQ(f.hp.attr(4 + i, 20), menu_attr);
    }
    EXPECT_EQ(f.hp.trimmed_row(6), "");
    if (std::string(c.keys).find("<F2>") != std::string::npos) {
      EXPECT_EQ(f.hp.count_events("beep"), 2) << "F2 and the digit";
    }
  }
}

TEST(DefinitionLetters, ADescriptionRunsToCrLf) {
  // A lone CR or LF inside the first line is part of the description, not its end.
  ModuleFixture f("<Esc>");
  f.hp.write_file('C', "DATA/CUSTOMER.RPA", std::string("North\rSouth\nEast\r\n 1 \r\n"));
  pick_definition(f.m, report_kind(""));
  EXPECT_EQ(f.hp.text(4, 20, 16), "North\rSouth\nEast");
}

TEST(DefinitionLetters, HighlightStartsOnCurrentLetter) {
  ModuleFixture f("<Enter>");
  add_report(f, 'A', "one");
  add_report(f, 'C', "two");
  const DefinitionChoice r = pick_definition(f.m, report_kind("C"));
  EXPECT_EQ(r.letter, "C");
}

TEST(DefinitionLetters, LetterOneIsListedAndChosen) {
  ModuleFixture f("1");
  add_report(f, '1', "Digit report");
  // A digit is accepted here because its file exists; NewLetterMustBeALetter shows a digit without
  // a file being refused.
  const DefinitionChoice r = pick_definition(f.m, report_kind(""));
  EXPECT_EQ(r.result, pick::existing);
  EXPECT_EQ(r.letter, "1");
  EXPECT_EQ(r.position, 1);
  EXPECT_EQ(f.hp.text(4, 10, 3), "1..");
}

TEST(DefinitionLetters, PagingWith17) {
  ModuleFixture probe;
  // The key for the last entry comes from the shared key table, so a first fixture is needed to
  // look it up before the script can be built.
  const std::string last = test::role_key(probe.hp.shared(), key_role::last_item);
  ModuleFixture f(last + "<PgDn>");
  for (char c = 'A'; c < 'A' + 17; ++c) add_report(f, c, std::string("Report ") + c);
  const std::string letters = collect_letters(f.m, "RP");
  ASSERT_EQ(letters.size(), 17u);
  // No key in the script chooses or leaves, so the dialog is still waiting when the keys run out
  // and page 2 stays on the screen.
  EXPECT_THROW(pick_definition(f.m, report_kind("")), ScriptExhausted);
  // Page 2: entries 16 and 17, the PgUp legend, and the bar reached entry 17 only.
  EXPECT_EQ(f.hp.text(4, 10, 3), std::string(1, letters[15]) + "..");
  EXPECT_EQ(f.hp.text(5, 10, 3), std::string(1, letters[16]) + "..");
  EXPECT_EQ(f.hp.trimmed_row(6), "");
  EXPECT_EQ(f.hp.trimmed_row(25), "PgUpMore");
  EXPECT_TRUE(f.hp.attrs_are(4, 10, 3, bar_attr)) << "new page: bar on the first entry";

  ModuleFixture p1(last);
  for (char c = 'A'; c < 'A' + 17; ++c) add_report(p1, c, std::string("Report ") + c);
  EXPECT_THROW(pick_definition(p1.m, report_kind("")), ScriptExhausted);
  EXPECT_EQ(p1.hp.trimmed_row(25), "PgDnMore");
  EXPECT_EQ(p1.hp.text(25, 1, 4), "PgDn");
  EXPECT_TRUE(p1.hp.attrs_are(25, 1, 4, 0x30));
  EXPECT_TRUE(p1.hp.attrs_are(25, 5, 6, hot_attr));
  // A page holds 15 entries on rows 4 to 18, so entry 15, letters[14], is on row 4 + 14 and row 19
  // stays blank.
  EXPECT_EQ(p1.hp.text(18, 10, 3), std::string(1, letters[14]) + "..");
  EXPECT_EQ(p1.hp.trimmed_row(19), "");
  EXPECT_TRUE(p1.hp.attrs_are(18, 10, 3, bar_attr)) << "last item key: bar on entry 15, row 18";

  // PgDn, last entry, Enter: entry 17; PgUp then PgUp stays on page 1.
  ModuleFixture e("<PgDn>" + last + "<Enter>");
  for (char c = 'A'; c < 'A' + 17; ++c) add_report(e, c, std::string("Report ") + c);
  DefinitionChoice r = pick_definition(e.m, report_kind(""));
  EXPECT_EQ(r.letter, std::string(1, letters[16]));
  EXPECT_EQ(r.position, 17);
  ModuleFixture back("<PgDn><PgDn><PgUp><PgUp><Enter>");
  for (char c = 'A'; c < 'A' + 17; ++c) add_report(back, c, std::string("Report ") + c);
  r = pick_definition(back.m, report_kind(""));
  EXPECT_EQ(r.position, 1);
}

TEST(DefinitionLetters, NoDefinitions) {
  ModuleFixture sel;
  // A select-only kind with nothing to select returns at once; the fixture has no keys, so a
  // prompt would raise ScriptExhausted.
  const DefinitionChoice none = pick_definition(sel.m, form_kind("", true));
  EXPECT_EQ(none.result, pick::none_to_select);
  EXPECT_EQ(sel.hp.trimmed_row(1), "") << "no screen is shown";

  struct Case {
    const char* keys;
    int result;
    const char* letter;
    int beeps;
  } cases[] = {
      {"<Enter>", pick::new_letter, "A", 0},
      {"q<Enter>", pick::new_letter, "Q", 0},
      {"<#127><Enter>b<Enter>", pick::new_letter, "B", 1},  // empty answer beeps
      {"1<Enter>z<Enter>", pick::new_letter, "Z", 1},       // not a letter
      {"<Esc>", pick::escaped, "", 0},
  };
  // Enter alone gives A, so the field opens with A in it and a typed letter replaces it. A refused
  // answer beeps and asks again, so its case needs a second letter and Enter.
  for (const auto& c : cases) {
    ModuleFixture f(c.keys);
    const DefinitionChoice r = pick_definition(f.m, label_kind(""));
    EXPECT_EQ(r.result, c.result) << c.keys;
    EXPECT_EQ(r.letter, c.letter) << c.keys;
    EXPECT_EQ(f.hp.count_events("beep"), c.beeps) << c.keys;
    EXPECT_EQ(f.hp.trimmed_row(24), "Press a letter between A and Z to identify the Label");
    EXPECT_EQ(f.hp.text(6, 1, 30), "Enter Label to create [A-Z] : ");
    EXPECT_EQ(f.hp.text(1, 35, 11), "L a b e l s");
  }
}

TEST(DefinitionLetters, SelectOnlyRefusesUnusedLetters) {
  ModuleFixture f("bc");
  f.hp.write_file('C', "DATA/CUSTOMER.IFC", "Entry form\r\n");
  // B has no form file: where new definitions are allowed it would be taken as a new letter, but
  // here it beeps and the list waits for C.
  const DefinitionChoice r = pick_definition(f.m, form_kind("", true));
  EXPECT_EQ(r.result, pick::existing);
  EXPECT_EQ(r.letter, "C");
  EXPECT_EQ(f.hp.count_events("beep"), 1);
  EXPECT_EQ(f.hp.trimmed_row(24), "Press the letter of the Form to select");
  EXPECT_EQ(f.hp.text(21, 20, 20), "Select Form  [A-Z]  ");
}

TEST(DefinitionLetters, NewLetterMustBeALetter) {
  ModuleFixture f("7b");
  add_report(f, 'A', "one");
  const DefinitionChoice r = pick_definition(f.m, report_kind(""));
  EXPECT_EQ(r.result, pick::new_letter);
  EXPECT_EQ(r.letter, "B");
  EXPECT_EQ(f.hp.count_events("beep"), 1);
}

TEST(DefinitionLetters, Erase) {
  struct Case {
    const char* keys;
    bool erased;
  } cases[] = {{"cy", true}, {"cn", false}, {"c<Esc>", false}, {"<Esc>", false}, {"bcY", true}};
  for (const auto& c : cases) {
    ModuleFixture f(c.keys);
    add_report(f, 'A', "one");
    add_report(f, 'C', "two");
    EXPECT_EQ(erase_definition(f.m, report_kind("")), c.erased) << c.keys;
    EXPECT_EQ(f.hp.file_exists('C', "DATA/CUSTOMER.RPC"), !c.erased) << c.keys;
    EXPECT_TRUE(f.hp.file_exists('C', "DATA/CUSTOMER.RPA"));
    // Esc alone leaves from the list, before a letter was picked, so row 24 still has the list's
    // prompt instead of the confirmation.
    if (std::string(c.keys) != "<Esc>") {
      EXPECT_EQ(f.hp.row_text(24).find("Once Report C is erased, it is gone forever!   Are you sure [Y/N] : "), 0u)
          << c.keys;
    } else {
      EXPECT_EQ(f.hp.trimmed_row(24), "Select the Report to erase");
      EXPECT_EQ(f.hp.text(21, 20, 21), "Erase Report  [A-Z]  ");
    }
  }
  ModuleFixture none("<Enter>");
  EXPECT_FALSE(erase_definition(none.m, report_kind("")));
  EXPECT_EQ(none.hp.trimmed_row(6), "No Report files found!");
  EXPECT_TRUE(none.hp.attrs_are(6, 1, 22, notice_attr));
  EXPECT_EQ(none.hp.trimmed_row(8), "Press Enter to Continue");
}

TEST(DefinitionLetters, ChangeId) {
  struct Case {
    const char* keys;
    bool changed;
    const char* letter;
  } cases[] = {
      {"<Enter>", true, "B"},        {"<Right><Enter>", true, "D"}, {"<Left><F10>", true, "Z"},
      {"<Tab><Tab>", false, ""},     {"d", true, "D"},              {"c5<Esc>", false, ""},
  };
  for (const auto& c : cases) {
    ModuleFixture f(c.keys);
    add_report(f, 'A', "one");
    add_report(f, 'C', "two");
    // In and out: replaced when a new ID is chosen, otherwise left at A. A and C are taken, so the
    // free list begins B, D: Right goes from B to D and Left wraps round to Z.
    std::string letter = "A";
    // A script that ends with the bar moved but nothing chosen counts as unchanged here, which
    // lets the two-Tab case share the table with the others.
    const bool changed = [&] {
      try {
        return change_id(f.m, report_kind("A"), letter);
      } catch (const ScriptExhausted&) {
        return false;
      }
    }();
    EXPECT_EQ(changed, c.changed) << c.keys;
    EXPECT_EQ(letter, c.changed ? c.letter : "A") << c.keys;
    EXPECT_EQ(f.hp.text(1, 32, 17), "C h a n g e   I D");
    EXPECT_EQ(f.hp.trimmed_row(24), "Select your Report's new ID letter");
    EXPECT_EQ(f.hp.trimmed_row(6), "Available ID's");
    EXPECT_TRUE(f.hp.attrs_are(6, 1, 14, hot_attr));
    EXPECT_EQ(f.hp.text(8, 1, 10), " B  D  E  ");
  }
  // Bar: 3 cells from 3k+1; the cells it leaves go back to menu text.
  ModuleFixture bar("<Tab><Tab>");
  add_report(bar, 'A', "one");
  std::string letter = "A";
  EXPECT_THROW(change_id(bar.m, report_kind("A"), letter), ScriptExhausted);
  EXPECT_TRUE(bar.hp.attrs_are(8, 1, 6, menu_attr));
  // B, C and D are the first free letters, and two Tabs move the bar from k = 0 to k = 2, which
  // begins at column 7.
  EXPECT_TRUE(bar.hp.attrs_are(8, 7, 3, bar_attr));
  EXPECT_TRUE(bar.hp.attrs_are(8, 10, 3, menu_attr));

  ModuleFixture full("<Enter>");
  // Every letter is taken, so there is nothing to choose: the notice needs Enter, and letter keeps
  // K.
  for (char c = 'A'; c <= 'Z'; ++c) add_report(full, c, "r");
  letter = "K";
  EXPECT_FALSE(change_id(full.m, report_kind("K"), letter));
  EXPECT_EQ(letter, "K");
  EXPECT_EQ(full.hp.trimmed_row(6), "No Free ID's");
  EXPECT_TRUE(full.hp.attrs_are(6, 1, 12, notice_attr));
  EXPECT_EQ(full.hp.text(25, 1, 23), "Press Enter to Continue");
}

}  // namespace
}  // namespace kv
