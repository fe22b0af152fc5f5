// Definition letters: the letters in use for a kind, the list screen, and the pick, erase and
// Change ID dialogs.
#include "common/definition_letters.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "common/locations.hpp"
#include "common/screen_kit.hpp"

namespace kv {

namespace {

// Fits the list area: show_page() fills rows 4 to 18, and its 1200 blanked cells are 15 rows of
// 80.
constexpr int page_size = 15;
constexpr std::size_t max_letters = 26;

// Lower case fails here, so callers convert the input to upper case first.
bool is_letter(const std::string& s) { return s.size() == 1 && s[0] >= 'A' && s[0] <= 'Z'; }

// The result is 1-based so that 0 can mean "not in use"; an empty or longer string also gives 0.
int position_in(const std::string& letters, const std::string& letter) {
  if (letter.size() != 1) return 0;
  const auto pos = letters.find(letter[0]);
  return pos == std::string::npos ? 0 : static_cast<int>(pos) + 1;
}

// The frame every dialog of this file starts with: title, rule, paging legend.
void frame(Module& m, const DefinitionKind& kind, int letter_count, int page_start) {
  new_screen(m, kind.list_title);
  // A list is capped at 26 entries, so it has two pages at most and one key is enough: PgDn on the
  // first page, PgUp on the second.
  if (letter_count > page_size) {
    at(m, 25, 1);
    legend(m, page_start == 1 ? "PgDn" : "PgUp", "More  ");
  }
}

void prompt_line(Module& m, std::string_view text) {
  at(m, 24, 1);
  // Colours are set before blanking because the blanks take the current colours.
  set_colours(m, Role::prompt);
  blank_line(m);
  say(m, text);
}

struct ListChoice {
  bool escaped = false;
  std::string letter;
  int position = 0;
};

// The list screen shared by pick and erase: pages of 15, the picker menu, paging keys.
class ListScreen {
 public:
  // Kind and letters are held by reference and must outlive the screen. Page and bar position stay
  // in the object, so calling select() again after a refused choice reopens the same page.
  ListScreen(Module& m, const DefinitionKind& kind, const std::string& letters,
             std::string list_prompt, std::string row24)
      : m_(m), kind_(kind), letters_(letters), list_prompt_(std::move(list_prompt)), row24_(std::move(row24)) {}

  ListChoice select() {
    for (;;) {
      const int count = static_cast<int>(letters_.size());
      frame(m_, kind_, count, page_start_);
      prompt_line(m_, row24_);
      const std::string shown = show_page();

      Menu menu;
      // Counts the rows really written, not the letters of the page, so that item indexes, hot
      // letters and screen rows agree when an entry was left out.
      menu.item_count = static_cast<int>(shown.size());
      menu.first_row = 4;
      menu.row_step = 1;
      menu.first_col = 10;
      menu.bar_width = 3;
      menu.hot_letters = shown;
      menu.echo_row = 21;
      menu.echo_col = 20;
      menu.echo_prompt = list_prompt_;
      menu.flags = menu_flag::definition_picker;
      // Runs on the first round only: with "ACD" shown and current letter C the bar starts on item
      // 1. An empty or absent letter starts it on item 0.
      if (highlight_ < 0) {
        const auto pos = kind_.current_letter.empty() ? std::string::npos : shown.find(kind_.current_letter[0]);
        highlight_ = pos == std::string::npos ? 0 : static_cast<int>(pos);
      }
      // The page can be shorter than on the round before: a highlight of 4 with three items
      // becomes 2. The inner max keeps the index at 0 when no row was written.
      menu.current_item = std::min(highlight_, std::max(menu.item_count - 1, 0));
      menu_select(m_, menu);
      highlight_ = menu.current_item;

      // Neither a number nor a text means that a key ended the menu without a choice, so the last
      // key decides.
      if (menu.choice_number == 0 && menu.choice_text.empty()) {
        if (m_.last_key == key_esc) return {true, {}, 0};
        if (last_key_is(m_, key_role::page_up)) {
          page_start_ = std::max(1, page_start_ - page_size);
          highlight_ = 0;
        } else if (last_key_is(m_, key_role::page_down)) {
          // With 20 letters, start 1 moves to 16; a further step to 31 passes the count and is
          // taken back to 16.
          page_start_ += page_size;
          if (page_start_ > count) page_start_ -= page_size;
          highlight_ = 0;
        } else {
          beep(m_);
        }
        continue;
      }
      // The menu index counts rows of this page, so it is looked up in the shown letters and not
      // in the full list. A typed character arrives as text instead.
      std::string letter = menu.choice_number > 0
                               ? std::string(1, shown[static_cast<std::size_t>(menu.current_item)])
                               : upper(menu.choice_text);
      // The position is sought in the full list, so a letter typed for an entry on the other page
      // is found too.
      return {false, letter, position_in(letters_, letter)};
    }
  }

 private:
  // Entries page_start .. page_start + 14 from row 4; returns the letters given a row.
  std::string show_page() {
    at(m_, 4, 1);
    set_colours(m_, Role::menu_text);
    m_.count = 1200;
    blank_cells(m_);
    std::string shown;
    const int last = std::min(page_start_ + page_size - 1, static_cast<int>(letters_.size()));
    for (int i = page_start_; i <= last; ++i) {
      const std::string letter(1, letters_[static_cast<std::size_t>(i - 1)]);
      const std::string name = definition_file_name(m_.shared(), kind_.code, letter);
      bool found = true;
      // The handler is given for the file-not-found code, so one vanished file costs its own row
      // and not the whole list.
      std::string description = catch_error(
          err::file_not_found,
          [&] {
            TextFileReader file(m_.platform.dos, name, loc::read_description);
            return file.read_whole_line();
          },
          [&](const RuntimeError&) {
            found = false;  // gone since the search: left out of the page
            return std::string();
          });
      if (!found) continue;
      // The row follows from the entries already shown, so a skipped one leaves no gap: if B of A,
      // B, C is gone, A is on row 4 and C on row 5.
      const int row = 4 + static_cast<int>(shown.size());
      say_at(m_, row, 10, Role::hot, letter + "..   ");
      say_at(m_, row, 20, Role::menu_text, description);
      shown += letter;
    }
    return shown;
  }

  Module& m_;
  const DefinitionKind& kind_;
  const std::string& letters_;
  std::string list_prompt_;
  std::string row24_;
  int page_start_ = 1;
  int highlight_ = -1;  // -1: on the current letter when it is on the page
};

}  // namespace

DefinitionKind report_kind(std::string current_letter) {
  return {"RP", "Report", "Report's", "Create/Edit", "R e p o r t s", std::move(current_letter), false};
}

// The flag sets both the verb on screen and the rule in pick_definition() that unused letters are
// refused.
DefinitionKind form_kind(std::string current_letter, bool select_only) {
  return {"IF", "Form", "Form's", select_only ? "Select" : "Create/Edit", "F o r m s",
          std::move(current_letter), select_only};
}

DefinitionKind label_kind(std::string current_letter) {
  return {"LB", "Label", "Label's", "Create/Edit", "L a b e l s", std::move(current_letter), false};
}

namespace {

// Every character that ends a file db_name + "." + kind + "?" of the database directory, in
// directory search order (digits and other characters too), the search run to its end.
std::string letters_in_use(Module& m, std::string_view kind_code) {
  // The pattern carries a drive but no path, as in "C:CUSTOMER.RP?", so the search depends on the
  // database directory being current.
  change_to_database_directory(m);
  const SharedBlock& s = m.shared();
  std::string pattern = s.db_drive + s.db_name + ".";
  pattern += kind_code;
  pattern += "?";
  std::string all;
  for (int guard = 0; guard < 4096; ++guard) {
    // A fresh blank entry for each search: if nothing is written to it, its second character is
    // still a blank and the loop ends. The guard bounds the loop in any case.
    std::string entry(38, ' ');
    m.platform.dos.find_file(pattern, entry);
    const auto second = static_cast<unsigned char>(entry[1]);
    if (second == ' ' || second == 255) break;
    // Keeps the last extension character once, in the order first met.
    if (all.find(entry[11]) == std::string::npos) all += entry[11];
  }
  change_to_program_directory(m);
  return all;
}

bool is_letter_char(char c) { return c >= 'A' && c <= 'Z'; }

}  // namespace

std::string collect_letters(Module& m, std::string_view kind_code) {
  const std::string all = letters_in_use(m, kind_code);
  if (all.size() <= max_letters) return all;
  // More files than the list holds: the letters A to Z come first, so that every definition
  // that can be chosen is listed; the other characters fill what is left, in search order.
  std::string letters;
  // Needs no limit check: the characters are distinct, so at most 26 can be A to Z.
  for (char c : all)
    if (is_letter_char(c)) letters += c;
  for (char c : all)
    if (!is_letter_char(c) && letters.size() < max_letters) letters += c;
  // Puts the chosen characters back in search order. With 24 letters and 5 others, all 24 and the
  // first two others stay, each in its original place.
  std::string ordered;
  for (char c : all)
    if (letters.find(c) != std::string::npos) ordered += c;
  return ordered;
}

namespace {

// The file of a letter exists (a file made since the list was read counts too).
bool definition_exists(Module& m, const DefinitionKind& kind, const std::string& letter) {
  // Asks the disk, not the list. A failed check also gives false, through the error code or the
  // catch.
  try {
    std::error_code ec;
    return std::filesystem::exists(m.platform.dos.resolve(definition_file_name(m.shared(), kind.code, letter)), ec);
  } catch (const RuntimeError&) {
    return false;  // no such directory: nothing there to overwrite
  }
}

}  // namespace

DefinitionChoice pick_definition(Module& m, const DefinitionKind& kind) {
  const std::string letters = collect_letters(m, kind.code);
  if (letters.empty()) {
    // Returns before anything is drawn, so the caller has to tell the user.
    if (kind.select_only) return {pick::none_to_select, {}, 0};
    frame(m, kind, 0, 1);
    prompt_line(m, "Press a letter between A and Z to identify the " + kind.word);
    for (;;) {
      say_at(m, 6, 1, Role::menu_text, "Enter " + kind.word + " to create [A-Z] :  ");
      const InputResult r = input_text(m, 1, "A");
      if (r.key == key_esc) return {pick::escaped, {}, 0};
      if (r.text.empty()) {
        beep(m);
        continue;
      }
      // Upper-casing clears bit 5, which turns "b" into "B" but a digit into a control character;
      // is_letter() then refuses that.
      const std::string letter = first_letter_upper(r.text);
      if (!is_letter(letter) || definition_exists(m, kind, letter)) {
        beep(m);
        continue;
      }
      return {pick::new_letter, letter, 0};
    }
  }
  const std::string row24 = kind.select_only ? "Press the letter of the " + kind.word + " to select"
                                             : "Press an unused letter to create a new " + kind.word;
  ListScreen list(m, kind, letters, kind.verb + " " + kind.word + "  [A-Z]  ", row24);
  for (;;) {
    const ListChoice c = list.select();
    if (c.escaped) return {pick::escaped, {}, 0};
    // A listed entry is accepted whatever its character, so a file ending in a digit can be opened
    // although a new one must be A to Z.
    if (c.position > 0) return {pick::existing, c.letter, c.position};
    // The letter is not in the list; the disk is asked again so that a file made meanwhile is not
    // taken for a free letter.
    if (kind.select_only || !is_letter(c.letter) || definition_exists(m, kind, c.letter)) {
      beep(m);
      continue;
    }
    return {pick::new_letter, c.letter, 0};
  }
}

bool erase_definition(Module& m, const DefinitionKind& kind) {
  const std::string letters = collect_letters(m, kind.code);
  if (letters.empty()) {
    frame(m, kind, 0, 1);
    say_at(m, 6, 1, Role::notice, "No " + kind.word + " files found!");
    at(m, 8, 1);
    press_enter(m);
    return false;
  }
  ListScreen list(m, kind, letters, "Erase " + kind.word + "  [A-Z]  ", "Select the " + kind.word + " to erase");
  ListChoice c;
  for (;;) {
    c = list.select();
    if (c.escaped) return false;
    // Only an entry in use can be erased; another character beeps and the same page comes back.
    if (c.position > 0) break;
    beep(m);
  }
  at(m, 24, 1);
  blank_line(m);
  say(m, "Once " + kind.word + " " + c.letter + " is erased, it is gone forever!   Are you sure ");
  // Esc comes back as its key string and so counts as a refusal, like "N".
  if (ask_yes_no(m, "") != "Y") return false;

  const std::filesystem::path file = m.platform.dos.resolve(definition_file_name(m.shared(), kind.code, c.letter));
  std::error_code ec;
  std::filesystem::remove(file, ec);
  // A file that is already gone is not an error.
  if (ec && ec != std::errc::no_such_file_or_directory)
    raise_error(runtime_error_from_errno(ec.value()), loc::erase_definition_file);
  return true;
}

bool change_id(Module& m, const DefinitionKind& kind, std::string& letter) {
  // Uses the uncapped search, so no used letter is missed. This dialog only chooses: it renames no
  // file, and `letter` stays untouched when false is returned.
  const std::string letters = letters_in_use(m, kind.code);
  new_screen(m, "C h a n g e   I D");
  say_at(m, 24, 1, Role::prompt, "Select your " + kind.possessive + " new ID letter");
  std::string free_letters;
  for (char c = 'A'; c <= 'Z'; ++c)
    if (letters.find(c) == std::string::npos) free_letters += c;
  if (free_letters.empty()) {
    say_at(m, 6, 1, Role::notice, "No Free ID's");
    at(m, 25, 1);
    press_enter(m);
    return false;
  }
  say_at(m, 6, 1, Role::hot, "Available ID's");
  // One leading blank, then three cells a letter: letter k stands in column 3k + 2, and the bar
  // over columns 3k + 1 to 3k + 3 has it in the middle. All 26 letters take 79 columns.
  std::string display = " ";
  for (char c : free_letters) {
    display += c;
    display += "  ";
  }
  say_at(m, 8, 1, Role::menu_text, display);

  const int n = static_cast<int>(free_letters.size());
  int k = 0;
  // No bar is drawn yet; afterwards this is the item whose bar must be recoloured when k moves,
  // and other keys cause no redraw.
  int drawn = -1;
  for (;;) {
    if (drawn != k) {
      if (drawn >= 0) {
        at(m, 8, 3 * drawn + 1);
        m.count = 3;
        colour_cells(m, Role::menu_text);
      }
      at(m, 8, 3 * k + 1);
      m.count = 3;
      colour_cells(m, Role::selection_bar);
      drawn = k;
    }
    const std::string key = read_key_string(m);
    // Both directions wrap around, and with a single free letter the bar stays where it is.
    if (last_key_is(m, key_role::left) || last_key_is(m, key_role::previous_field)) {
      k = k == 0 ? n - 1 : k - 1;
    } else if (last_key_is(m, key_role::right) || last_key_is(m, key_role::next_field)) {
      k = k == n - 1 ? 0 : k + 1;
    } else if (last_key_is(m, key_role::quit)) {
      // Returns when the user decides to stay, and the loop then goes on with the same bar
      // position.
      abandon_question(m);
    } else if (key == key_esc) {
      return false;
    } else if (last_key_confirms(m)) {
      letter = std::string(1, free_letters[static_cast<std::size_t>(k)]);
      return true;
    } else if (key.size() == 1) {
      const std::string typed = upper(key);
      const auto pos = free_letters.find(typed[0]);
      if (is_letter(typed) && pos != std::string::npos) {
        letter = typed;
        return true;
      }
    }
  }
}

}  // namespace kv
