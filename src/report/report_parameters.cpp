// The report parameters, grouping parameters and section parameters screens.
#include <algorithm>
#include <array>
#include <string>

#include "common/definition_letters.hpp"
#include "common/screen_kit.hpp"
#include "report/field_options.hpp"
#include "report/report_designer.hpp"

namespace kv {

namespace {

// Runs three full-screen editors that change a report definition in memory: general parameters,
// grouping levels and printed sections. Each draws its screen from the stored values, then loops:
// prompt for one value, compare the entry with the text of the stored one, check it, store it,
// redraw it, and let the key pressed choose the next cell. The first screen is driven by a table
// of prompts whose index also selects the stored value. Entries go straight into the designer's
// definition, so leaving with Esc drops just the entry being typed and keeps those accepted before
// it.
enum class Rule { text, number, yes_no, letters };

// One row of the parameters screen: where label and value stand, the help shown on row 24, and the
// rule an entry must meet. lo and hi count for Rule::number, both ends included. For Rule::letters
// the position of a letter in `letters` is the code that gets stored, so reordering the string
// changes the meaning of saved values.
struct Prompt {
  int row;
  std::string_view label;
  std::string_view hot;  // capitals of the label shown in hot colours ("NPA"), or empty
  int value_col;
  int width;
  std::string_view help;
  Rule rule;
  int lo = 0, hi = 0;            // number range
  std::string_view letters = {};  // Rule::letters: the accepted first characters
};

// Blanks row 24 before writing, since a shorter text would otherwise leave the tail of a longer
// one behind it.
void help_line(Module& m, std::string_view help) {
  at(m, 24, 1);
  set_colours(m, Role::prompt);
  blank_line(m);
  say_at(m, 24, 1, Role::prompt, help);
}

// A refusal that needs words: the beep, and the reason on row 24 in place of the help text
// until the next entry ends.
void refuse_with(Module& m, std::string_view why) {
  // The caller has to skip its next help_line call, or the reason is overwritten before it can be
  // read.
  beep(m);
  at(m, 24, 1);
  set_colours(m, Role::prompt);
  blank_line(m);
  say_at(m, 24, 1, Role::warning, why);
}

// Draws the label as a bar while its value is being edited and in menu colours otherwise. The hot
// capitals are put on top in the second case only, so that the bar stays in one colour.
void draw_label(Module& m, const Prompt& p, bool current) {
  at(m, p.row, 1);
  set_colours(m, current ? Role::selection_bar : Role::menu_text);
  say(m, p.label);
  if (current || p.hot.empty()) return;
  // The choice capitals stand out in hot colours.
  const Colours hot = role_colours(m.shared(), Role::hot);
  Video v = m.video();
  std::size_t from = 0;
  // The search resumes after the last hit, so `hot` must list its capitals in label order. For
  // "Dates in header: None / Page 1 / All" and "NPA" the hits are at 17, 24 and 33, which are
  // columns 18, 25 and 34. A capital that is not found ends the search.
  for (char c : p.hot) {
    auto pos = p.label.find(c, from);
    if (pos == std::string_view::npos) break;
    put_text(v, p.row, 1 + static_cast<int>(pos), hot.fg, hot.bg, std::string(1, c));
    from = pos + 1;
  }
}

// Cuts or pads the value to exactly `width` cells, so that a short value wipes out whatever a
// longer or refused entry left in the cell.
void show_value(Module& m, int row, int col, int width, std::string_view value) {
  at(m, row, col);
  set_colours(m, Role::menu_text);
  std::string text(value.substr(0, static_cast<std::size_t>(width)));
  text.resize(static_cast<std::size_t>(width), ' ');
  say(m, text);
}

std::string yes_no_text(int v) { return v == 0 ? "N" : "Y"; }
// Turns a stored code back into its letter: 1 in "NPA" gives "P". A code outside the string gives
// "?" instead of reading past its end.
std::string letter_text(std::string_view letters, int v) {
  return v >= 0 && v < static_cast<int>(letters.size()) ? std::string(1, letters[static_cast<std::size_t>(v)])
                                                         : std::string("?");
}

// Judges one entry against a prompt's rule; the stored code, or -1 when refused.
int judge(const Prompt& p, const std::string& entry) {
  // 0 is a valid code, so callers must test for a negative result and not for zero.
  switch (p.rule) {
    case Rule::number: {
      // The range is tested on the long value before narrowing, so a number too large for int
      // cannot wrap into the allowed range.
      long v = numeric_value(entry);
      return v >= p.lo && v <= p.hi ? static_cast<int>(v) : -1;
    }
    case Rule::yes_no: {
      std::string c = first_letter_upper(entry);
      if (c == "Y") return 1;
      if (c == "N") return 0;
      return -1;
    }
    case Rule::letters: {
      std::string c = first_letter_upper(entry);
      // An entry without a first letter must not reach c[0], so it is treated as not found. "p"
      // becomes "P", found at position 1 of "NPA", and 1 is returned.
      auto pos = c.empty() ? std::string_view::npos : p.letters.find(c[0]);
      return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
    }
    // The description is stored directly by edit_report_parameters and does not pass through here;
    // the case completes the switch.
    case Rule::text:
      return 0;
  }
  return -1;
}

// The order is shared with parameter_value: entry i here describes the value that i selects there.
// It also decides what is shown, because the screen takes the first 6 or all 9 entries; a prompt
// for quick setup alone therefore belongs at the end.
const std::array<Prompt, 9>& parameter_prompts() {
  static const std::array<Prompt, 9> prompts = {{
      {4, "Report description : ", "", 22, 40, "Enter description for this Report format", Rule::text},
      {6, "Report width (columns)                   [40-240]  : ", "", 54, 3, "Enter width for Report",
       Rule::number, 40, 240},
      {7, "Suppress blank lines                        [Y/N]  : ", "", 54, 1,
       "Specify if blank lines should be suppressed", Rule::yes_no},
      {8, "Levels of Grouping/Subgrouping              [0-3]  : ", "", 54, 1, "Specify levels of grouping",
       Rule::number, 0, 3},
      {9, "Page breaks                                 [Y/N]  : ", "", 54, 1,
       "Specify if report should be paginated", Rule::yes_no},
      {10, "Blank line after how many records         [0-100]  : ", "", 54, 3,
       "Enter number of records between blank lines;  0=no empty lines", Rule::number, 0, 100},
      {11, "Default spaces between fields             [1..10]  : ", "", 54, 2,
       "Enter number of columns to skip between fields", Rule::number, 1, 10},
      {12, "Page numbering                              [Y/N]  : ", "", 54, 1,
       "Specify if page number should be printed", Rule::yes_no},
      {13, "Dates in header: None / Page 1 / All               : ", "NPA", 54, 1,
       "Specify if current date should be printed", Rule::letters, 0, 0, "NPA"},
  }};
  return prompts;
}

// Gives the place where prompt i is stored, so that one path can both show and change it. Index 0
// is the description, which is text and has no int; it gives nullptr and callers must handle it
// beforehand.
int* parameter_value(ReportDesigner& d, int i) {
  switch (i) {
    case 1: return &d.report.width;
    case 2: return &d.report.suppress_blank_lines;
    case 3: return &d.report.level_count;
    case 4: return &d.report.page_breaks;
    case 5: return &d.report.blank_line_every;
    case 6: return &d.design.default_spaces;
    case 7: return &d.design.page_numbering;
    case 8: return &d.design.header_dates;
    default: return nullptr;
  }
}

// Produces the text shown for prompt i. The same text fills the input field and is what an entry
// is compared with to see whether anything changed.
std::string parameter_text(ReportDesigner& d, int i) {
  const Prompt& p = parameter_prompts()[static_cast<std::size_t>(i)];
  if (i == 0) return d.report.description;
  int v = *parameter_value(d, i);
  if (p.rule == Rule::yes_no) return yes_no_text(v);
  if (p.rule == Rule::letters) return letter_text(p.letters, v);
  // The first character is cut off, which relies on number_text putting one character ahead of the
  // digits.
  return number_text(v).substr(1);
}

void draw_parameters(ReportDesigner& d, int shown) {
  Module& m = d.m;
  new_screen(m, "R e p o r t    P a r a m e t e r s");
  at(m, 25, 1);
  legend(m, "F10", "Continue   ");
  legend(m, "F9", "Change ID ");
  for (int i = 0; i < shown; ++i) {
    const Prompt& p = parameter_prompts()[static_cast<std::size_t>(i)];
    draw_label(m, p, false);
    show_value(m, p.row, p.value_col, p.width, parameter_text(d, i));
  }
}

}  // namespace

// Edits the parameters until Esc or F10. F10 stores the entry first and leaves only if it was
// accepted; a refused entry returns to the same prompt.
void edit_report_parameters(ReportDesigner& d) {
  Module& m = d.m;
  // Rows 11 to 13 belong to quick setup.
  const int shown = d.design.quick_setup ? 9 : 6;
  draw_parameters(d, shown);
  int i = 0;
  // Set after a refusal with words, so that the next pass leaves row 24 alone. It is cleared there
  // at once, and the help text returns on the pass after.
  bool keep_message = false;
  for (;;) {
    const Prompt& p = parameter_prompts()[static_cast<std::size_t>(i)];
    draw_label(m, p, true);
    if (!keep_message) help_line(m, p.help);
    keep_message = false;
    at(m, p.row, p.value_col);
    InputResult r = input_text(m, p.width, parameter_text(d, i));
    draw_label(m, p, false);
    const bool esc = r.key == key_esc;
    std::string entry = trim_right(r.text);
    // An empty entry keeps the old value. Leading blanks are ignored in the comparison, so a
    // number that was merely shifted within its field counts as unchanged.
    if (!esc && !entry.empty() && trim_left(entry) != trim_left(parameter_text(d, i))) {
      if (i == 0) {
        // Taken from the raw text and not from `entry`, with at most 40 characters to match the
        // prompt's width. Leading blanks are kept, trailing ones removed.
        d.report.description = r.text.substr(0, 40);
        d.report.description = trim_right(d.report.description);
      } else {
        int v = judge(p, entry);
        if (v < 0) {
          beep(m);
          show_value(m, p.row, p.value_col, p.width, parameter_text(d, i));
          continue;
        }
        // More levels switch their group sections on: refused when the layout has no room.
        if (i == 3 && v > d.report.level_count &&
            layout_lines_needed(sections_for_levels(d.report, d.design, v)) > max_layout_lines) {
          refuse_with(m, layout_full_message);
          show_value(m, p.row, p.value_col, p.width, parameter_text(d, i));
          keep_message = true;
          continue;
        }
        *parameter_value(d, i) = v;
      }
    }
    show_value(m, p.row, p.value_col, p.width, parameter_text(d, i));
    if (esc || d.last_key_was_f(10)) return;
    // Reached after the entry has been stored, so F9 does not lose it. The parameters screen must
    // be drawn again because Change ID puts up its own, and editing restarts at the first prompt.
    if (d.last_key_was_f(9)) {
      change_id(m, report_kind(d.letter), d.letter);
      draw_parameters(d, shown);
      i = 0;
      continue;
    }
    // The list wraps at both ends: with 6 prompts, up from 0 goes to 5 and Enter on 5 goes to 0. A
    // key that matches neither branch stays on the prompt.
    if (d.last_key_was(key_role::up) || d.last_key_was(key_role::previous_field))
      i = i == 0 ? shown - 1 : i - 1;
    else if (r.key == key_enter || d.last_key_was(key_role::down) || d.last_key_was(key_role::next_field))
      i = i == shown - 1 ? 0 : i + 1;
  }
}

// --- Grouping ---

namespace {

// Screen columns of the four values of a level, indexed by `col` in edit_grouping. draw_grouping
// writes the same columns as literals, so the two must be changed together.
constexpr std::array<int, 4> group_cols = {20, 40, 50, 65};

void draw_grouping(ReportDesigner& d) {
  Module& m = d.m;
  new_screen(m, "G r o u p i n g    P a r a m e t e r s");
  at(m, 25, 1);
  legend(m, "F10", "Continue  ");
  legend(m, "F8", "Computed fields");
  say_at(m, 2, 1, Role::menu_text,
         "Level              Break Field         Titles    Page/Header    Page/Footer");
  for (int l = 1; l <= d.report.level_count; ++l) {
    const GroupLevel& g = d.report.levels[static_cast<std::size_t>(l)];
    say_at(m, 2 + l, 1, Role::menu_text, level_name(l));
    // The stored number is clamped before it is used as an index, so a value out of range shows
    // some field name instead of reading outside the table.
    auto bf = static_cast<std::size_t>(std::clamp(g.break_field, 0, max_table_fields));
    show_value(m, 2 + l, 20, 10, d.shared().field_name[bf]);
    show_value(m, 2 + l, 40, 1, letter_text("NAB", g.titles_reprint));
    show_value(m, 2 + l, 50, 1, yes_no_text(g.header_new_page));
    show_value(m, 2 + l, 65, 1, yes_no_text(g.footer_new_page));
  }
}

// Gives the text of one cell just as draw_grouping shows it. edit_grouping uses it to fill the
// input, to detect a change and to restore the cell after a refusal.
std::string group_value(ReportDesigner& d, const GroupLevel& g, int col) {
  switch (col) {
    case 0: return d.shared().field_name[static_cast<std::size_t>(std::clamp(g.break_field, 0, max_table_fields))];
    case 1: return letter_text("NAB", g.titles_reprint);
    case 2: return yes_no_text(g.header_new_page);
    default: return yes_no_text(g.footer_new_page);
  }
}

}  // namespace

// Moves over a grid of levels and four columns. It starts on level 1 without looking at
// level_count, so it needs a report with at least one level.
void edit_grouping(ReportDesigner& d) {
  Module& m = d.m;
  draw_grouping(d);
  int level = 1, col = 0;
  for (;;) {
    GroupLevel& g = d.report.levels[static_cast<std::size_t>(level)];
    const int row = 2 + level;
    const int width = col == 0 ? 10 : 1;
    at(m, 24, 1);
    set_colours(m, Role::prompt);
    blank_line(m);
    at(m, 24, 1);
    switch (col) {
      case 0:
        say_as(m, Role::prompt, "Specify break field for grouping  ");
        legend(m, "F1", "Fieldnames");
        break;
      case 1: say_as(m, Role::prompt, "Reprint titles at subgroup breaks: No, Before, After"); break;
      case 2: say_as(m, Role::prompt, "Specify if group header should start on a new page"); break;
      default: say_as(m, Role::prompt, "Specify if group footer should start on a new page"); break;
    }
    at(m, row, group_cols[static_cast<std::size_t>(col)]);
    InputResult r = input_cell(m, width, group_value(d, g, col));
    std::string entry = trim_right(r.text);
    if (col == 0 && d.last_key_was_f(1)) {
      at(m, 24, 1);
      // Starting at row 24, column 1, 160 cells cover rows 24 and 25 of an 80-column screen, which
      // clears both the prompt and the key legend before the field list opens.
      m.count = 160;
      set_colours(m, Role::menu_text);
      blank_cells(m);
      int picked = pick_field_name(d);
      draw_grouping(d);
      // 0 means that no field was picked; the same cell is asked for again with its old value.
      if (picked == 0) continue;
      entry = d.shared().field_name[static_cast<std::size_t>(picked)];
      // Both records of the key are changed to Enter, because the tests below look at one or the
      // other. The picked name then takes the same path as a typed one and the cursor moves on.
      m.last_key = std::string(key_enter);
      r.key = m.last_key;
    }
    const bool esc = r.key == key_esc;
    const bool f8 = d.last_key_was_f(8);
    bool refused = false;
    if (!esc && !entry.empty() && entry != group_value(d, g, col)) {
      if (col == 0) {
        int n = find_field(d.shared(), d.report.computed_count, entry);
        // find_field gives 0 for an unknown name. With F8 that is no refusal: the old break field
        // stays and the computed fields open, whereas a known name typed before F8 is stored.
        if (n == 0 && !f8)
          refused = true;
        else if (n != 0)
          g.break_field = n;
      } else {
        std::string c = first_letter_upper(entry);
        std::string_view letters = col == 1 ? "NAB" : "NY";
        auto pos = c.empty() ? std::string_view::npos : letters.find(c[0]);
        if (pos == std::string_view::npos) {
          refused = true;
        } else if (col == 1) {
          g.titles_reprint = static_cast<int>(pos);
        } else {
          (col == 2 ? g.header_new_page : g.footer_new_page) = static_cast<int>(pos);
        }
      }
    }
    // Redrawn before the refusal is handled, so a rejected entry is already replaced by the stored
    // value when the beep sounds.
    show_value(m, row, group_cols[static_cast<std::size_t>(col)], width, group_value(d, g, col));
    if (refused) {
      beep(m);
      continue;
    }
    if (esc || d.last_key_was_f(10)) return;
    if (f8) {
      open_computed_fields(d);
      draw_grouping(d);
      continue;
    }
    const int levels = d.report.level_count;
    if (r.key == key_enter || d.last_key_was(key_role::right) || d.last_key_was(key_role::next_field)) {
      // Past the last column the cursor goes to the first column of the next level. On the last
      // level it returns to the first column of that same level, as there is no wrap to level 1.
      if (++col > 3) {
        col = 0;
        level = std::min(level + 1, levels);
      }
    } else if (d.last_key_was(key_role::left) || d.last_key_was(key_role::previous_field)) {
      // Going left from the first column lands on the first column of the level above, not on its
      // last one.
      if (--col < 0) {
        col = 0;
        level = std::max(level - 1, 1);
      }
    } else if (d.last_key_was(key_role::up)) {
      level = std::max(level - 1, 1);
    } else if (d.last_key_was(key_role::down)) {
      level = std::min(level + 1, levels);
    }
  }
}

// --- Sections ---

namespace {

// One row of the sections screen. In "N?Y" the "?" fills position 1 so that Y is stored as 2, the
// same code that A has in "NPA"; it is not an answer.
struct SectionPrompt {
  std::string_view label;
  std::string_view letters;  // shown and entered; position = stored option
  std::string_view help;
};

const std::array<SectionPrompt, section_total + 1>& section_prompts() {
  // Entry 0 is a blank filler, so that a section number from 1 to section_total indexes the table
  // directly.
  static const std::array<SectionPrompt, section_total + 1> prompts = {{
      {"", "", ""},
      {"Report Header          [None / Page 1] ", "NP",
       "Specify if a Report Header should print at the top of the first page"},
      {"Page Header                      [Y/N] ", "N?Y",
       "Specify if a Page Header should print at the top of each page"},
      {"Titles           [None / Page 1 / All] ", "NPA",
       "Specify if Titles should print at the top of the each page or page one only"},
      {"Group 1 Header                   [Y/N] ", "N?Y", "Specify if Subgroup 1 Header should print"},
      {"Group 2 Header                   [Y/N] ", "N?Y", "Specify if Subgroup 2 Header should print"},
      {"Group 3 Header                   [Y/N] ", "N?Y", "Specify if Subgroup 3 Header should print"},
      {"Detail                           [Y/N] ", "N?Y", "Specify if Detail should print"},
      {"Group 3 Footer                   [Y/N] ", "N?Y", "Specify if Subgroup 3 Footer should print"},
      {"Group 2 Footer                   [Y/N] ", "N?Y", "Specify if Subgroup 2 Footer should print"},
      {"Group 1 Footer                   [Y/N] ", "N?Y", "Specify if Subgroup 1 Footer should print"},
      {"Page Footer      [None / Page 1 / All] ", "NPA",
       "Specify if a Page Footer should print at the top of each page"},
      {"Summary Section                  [Y/N] ", "N?Y", "Specify if a Summary should print"},
  }};
  return prompts;
}

// Turns the stored option into one letter. For "N?Y" anything but 0 reads as Y, so a stored 1
// shows as Y as well, and typing Y over it counts as no change.
std::string section_value(const ReportDefinition& r, int s) {
  const SectionPrompt& p = section_prompts()[static_cast<std::size_t>(s)];
  int v = r.sections[static_cast<std::size_t>(s)].print_option;
  if (p.letters == "N?Y") return v == 0 ? "N" : "Y";
  if (p.letters == "NPA") return letter_text("NPA", v);
  return v == 0 ? "N" : "P";
}

void draw_sections(ReportDesigner& d) {
  Module& m = d.m;
  new_screen(m, "S e c t i o n   P a r a m e t e r s");
  at(m, 25, 1);
  legend(m, "F10", "Continue");
  for (int s = 1; s <= section_total; ++s) {
    say_at(m, 5 + s, 1, Role::menu_text, section_prompts()[static_cast<std::size_t>(s)].label);
    // The colon and blank take columns 40 and 41, which puts the letter in column 42, where
    // edit_sections reads and redraws it.
    say_at(m, 5 + s, 40, Role::menu_text, ": " + section_value(d.report, s));
  }
}

}  // namespace

void edit_sections(ReportDesigner& d) {
  Module& m = d.m;
  draw_sections(d);
  int s = 1;
  bool keep_message = false;
  for (;;) {
    const SectionPrompt& p = section_prompts()[static_cast<std::size_t>(s)];
    const int row = 5 + s;
    say_at(m, row, 1, Role::selection_bar, p.label);
    if (!keep_message) help_line(m, p.help);
    keep_message = false;
    at(m, row, 42);
    InputResult r = input_text(m, 1, section_value(d.report, s));
    say_at(m, row, 1, Role::menu_text, p.label);
    std::string entry = first_letter_upper(trim_right(r.text));
    if (r.key != key_esc && !entry.empty() && entry != section_value(d.report, s)) {
      auto pos = p.letters.find(entry[0]);
      // "?" has to be refused by name, because find would locate it in "N?Y" and store 1.
      if (pos == std::string_view::npos || entry[0] == '?') {
        beep(m);
        show_value(m, row, 42, 1, section_value(d.report, s));
        continue;
      }
      // The new option is tried on a copy of all sections, and the definition is changed only if
      // the layout still fits. Switching a section off skips the test, so that is possible even
      // when the layout is full.
      SectionEntries after = d.report.sections;
      after[static_cast<std::size_t>(s)].print_option = static_cast<int>(pos);
      if (pos != 0 && layout_lines_needed(after) > max_layout_lines) {
        refuse_with(m, layout_full_message);
        show_value(m, row, 42, 1, section_value(d.report, s));
        keep_message = true;
        continue;
      }
      d.report.sections[static_cast<std::size_t>(s)].print_option = static_cast<int>(pos);
    }
    show_value(m, row, 42, 1, section_value(d.report, s));
    if (r.key == key_esc || d.last_key_was_f(10)) {
      // The screen cannot be left, by Esc or F10, while every section is off; the cursor goes back
      // to the first section instead.
      bool any = false;
      for (int k = 1; k <= section_total; ++k)
        any = any || d.report.sections[static_cast<std::size_t>(k)].print_option > 0;
      if (any) return;
      beep(m);
      s = 1;
      continue;
    }
    if (d.last_key_was(key_role::up))
      s = s == 1 ? section_total : s - 1;
    else if (r.key == key_enter || d.last_key_was(key_role::down))
      s = s == section_total ? 1 : s + 1;
  }
}

}  // namespace kv
