// The label definition screen with its ranges, and the pre-defined label sizes.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

#include "common/definition_letters.hpp"
#include "common/screen_kit.hpp"
#include "label/label_designer.hpp"
#include "platform/primitives.hpp"

namespace kv {

namespace {

// The place of an entry in the prompts table is also the number that value_of and value_text take,
// so the order of the table and the cases of value_of must change together.
struct Prompt {
  int row;
  std::string_view label;
  int value_col;
  // Also the number of blanks written after a restored value, to wipe out a refused answer.
  int width;  // input width
  std::string_view help;
  // The description's {0, 0} is not consulted: edit_label_definition handles entry 0 before it
  // looks at a range.
  LabelRange range;
};

// Entry 0 is the description; the others are numbers.
constexpr std::array<Prompt, 9> prompts = {{
    {4, "Enter Label Description : ", 27, 40, "Enter description for this Mail Label format", {0, 0}},
    {6, "Label width (columns)                                  [10-78] : ", 66, 2,
     "Enter width for Label", label_range::width},
    {7, "Label height (lines)                                    [1-20] : ", 66, 2,
     "Enter height for Label", label_range::height},
    {8, "Number of Labels across                                 [1- 6] : ", 66, 1,
     "Enter number of Labels to print across", label_range::across},
    {9, "Number of columns between Labels                        [1-20] : ", 66, 2,
     "Enter number of columns to skip between Labels", label_range::columns_between},
    {10, "Number of lines between Labels                          [0-15] : ", 66, 2,
     "Enter number of lines to skip between Labels", label_range::lines_between},
    {11, "First print column                                      [1-40] : ", 66, 2,
     "Enter number of columns to indent to first Label", label_range::first_column},
    {12, "Page eject after how many rows of Labels (0=continuous) [0-99] : ", 66, 2,
     "Enter number of rows of Labels per page;  0=Continuous", label_range::page_eject},
    {13, "Number of copies of each Label                         [1-999] : ", 66, 3,
     "Enter number of Labels printed for each record", label_range::copies},
}};
constexpr int last_prompt = static_cast<int>(prompts.size()) - 1;

// The pointer leads into the label passed in, so the same number can address the live label or a
// trial copy. Entry 0 has no number and gives null; callers must deal with the description first,
// as they use the result without a test.
int* value_of(LabelDefinition& l, int i) {
  switch (i) {
    case 1: return &l.width;
    case 2: return &l.height;
    case 3: return &l.across;
    case 4: return &l.columns_between;
    case 5: return &l.lines_between;
    case 6: return &l.first_column;
    case 7: return &l.page_eject;
    case 8: return &l.copies;
    default: return nullptr;
  }
}

std::string value_text(LabelDefinition& l, int i) {
  return i == 0 ? l.description : std::to_string(*value_of(l, i));
}

// The run-time's numeric value of an answer, rounded to a whole number; 0 without digits.
long answer_value(const std::string& entry) {
  // Parsing stops at the first character that does not fit, so "12x" gives 12, and "12.5" is
  // rounded away from zero to 13.
  const double v = std::strtod(entry.c_str(), nullptr);
  // strtod also accepts words such as "inf" and "nan" and gives infinity on overflow. lround has
  // no usable result for these, so they must be caught before it.
  if (!std::isfinite(v) || std::fabs(v) > 1e6) return -1;  // beyond every range
  return std::lround(v);
}

void draw_label(Module& m, const Prompt& p, bool current) {
  at(m, p.row, 1);
  set_colours(m, current ? Role::selection_bar : Role::menu_text);
  // The label texts are 26 and 65 characters long, each ending in a blank. The cut to 25 or 64
  // drops that last blank, so the bar stops one column before the input field.
  std::string t(p.label);
  // The bar covers the description's 25 columns or the other labels' 64.
  if (current) t.resize(p.value_col == 27 ? 25 : 64);
  say(m, t);
}

// Writes just the characters of `value`. When a longer text may stand there, the caller appends
// the blanks that erase its rest.
void show_value(Module& m, const Prompt& p, const std::string& value) {
  say_at(m, p.row, p.value_col, Role::data_field, value);
}

// Rebuilds the screen from d.label, with no label highlighted; the loop in edit_label_definition
// sets the bar again. It is needed after each step that wrote over the screen: the losses
// question, the change of ID and the choice of a size.
void draw_screen(LabelDesigner& d) {
  Module& m = d.m;
  new_screen(m, "L a b e l   D e f i n i t i o n");
  at(m, 25, 1);
  legend(m, "F10", "Continue  ");
  legend(m, "F9", "Change ID  ");
  legend(m, "F1", "Pre-defined Mail Label Sizes");
  for (int i = 0; i <= last_prompt; ++i) {
    const Prompt& p = prompts[static_cast<std::size_t>(i)];
    draw_label(m, p, false);
    show_value(m, p, value_text(d.label, i));
  }
}

void help_line(Module& m, std::string_view help, Role role = Role::prompt) {
  at(m, 24, 1);
  set_colours(m, Role::prompt);
  // The line is blanked first, as a short text would leave the end of a longer one standing. The
  // blanking keeps the prompt colour even when the text is a warning.
  blank_line(m);
  say_at(m, 24, 1, role, help);
}

std::string counted(int n, std::string_view one) {
  return std::to_string(n) + " " + std::string(one) + (n == 1 ? "" : "s");
}

// Before a smaller label takes items and text away: how much, and whether to go on. The
// question is the abandon question's, on its rows.
bool losses_accepted(LabelDesigner& d) {
  // The new sizes are already in d.label, but items and text are still complete here. The count is
  // therefore what fit_to_geometry would remove if it ran now.
  const GeometryLosses losses = geometry_losses(d.label);
  if (!losses.any()) return true;
  Module& m = d.m;
  // With 2 items and 1 line lost this becomes "2 fields and the text of 1 line"; with no items it
  // starts at "the text of".
  std::string what;
  if (losses.items > 0) what = counted(losses.items, "field");
  if (losses.lines > 0)
    what += (what.empty() ? "" : " and ") + std::string("the text of ") + counted(losses.lines, "line");
  help_line(m, "The new size removes " + what + " outside the label", Role::warning);
  at(m, 25, 1);
  set_colours(m, Role::menu_text);
  blank_line(m);
  say_at(m, 25, 1, Role::hot, "Are you sure you want to lose them ");
  const bool yes = ask_yes_no(m, "") == "Y";
  // The question took the place of the help line and of the key legend on row 25, so the screen is
  // redrawn for either answer.
  draw_screen(d);
  return yes;
}

// `after` makes the row of labels wider than the printing takes, and wider than `before` did
// (a label read that way may still be narrowed step by step).
bool widened_past_printing(const LabelDefinition& before, const LabelDefinition& after) {
  // With 5 labels across, 2 columns between them and first column 1, width 46 takes 5 * 46 + 4 * 2
  // = 238 columns and passes; width 47 takes 243, more than 240, and is refused unless the row was
  // at least that wide before.
  const int columns = label_row_columns(after);
  return columns > widest_printed_label_row && columns > label_row_columns(before);
}

// Leaving: the cursor, the items and the text lines inside the new geometry.
void fit_to_geometry(LabelDesigner& d) {
  LabelEditorState& e = d.editor;
  e.row = std::min(e.row, d.label.height);
  e.column = std::min(e.column, d.label.width);
  // Takes d.usage along, so that the counts drop together with the deleted items.
  fit_label_to_geometry(d.label, d.usage);
}

// Labels across, first column, page eject and copies are not part of a size, so a choice leaves
// them as they were.
struct PredefinedSize {
  std::string_view letter, text;
  int width, height, lines_between, columns_between;
};
constexpr std::array<PredefinedSize, 4> sizes = {{
    {"A..", " 3 2/10 in. x  11/12 in. Cheshire", 32, 5, 1, 2},
    {"B..", " 3 1/2 in.  x  15/16 in.         ", 35, 5, 1, 2},
    {"C..", " 4 in.      x  15/16 in.         ", 40, 8, 1, 2},
    {"D..", " 5 2/10 in. x  2 15/16 in.       ", 50, 17, 1, 2},
}};

}  // namespace

void choose_predefined_size(LabelDesigner& d) {
  Module& m = d.m;
  new_screen(m, "P r e - d e f i n e d   L a b e l   S i z e s ");
  Video v = m.video();
  show_cursor(v, false);
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    // Gives rows 6, 8, 10 and 12. The menu's first_row, row_step, item_count and hot_letters below
    // repeat this layout and must follow a change of the table.
    const int row = 6 + 2 * static_cast<int>(i);
    say_at(m, row, 25, Role::hot, sizes[i].letter);
    say_as(m, Role::menu_text, sizes[i].text);
  }
  Menu menu;
  menu.item_count = 4;
  menu.first_row = 6;
  menu.row_step = 2;
  menu.first_col = 25;
  menu.hot_letters = "ABCD";
  menu.flags = menu_flag::hot_menu;
  menu_select(m, menu);
  // Anything but 1 to 4 counts as no choice and leaves the label alone; it also keeps the index
  // below inside the table.
  if (menu.choice_number < 1 || menu.choice_number > 4) return;
  const PredefinedSize& s = sizes[static_cast<std::size_t>(menu.choice_number - 1)];
  // The size is tried on a copy, so a refusal leaves d.label untouched.
  LabelDefinition chosen = d.label;
  chosen.width = s.width;
  chosen.height = s.height;
  chosen.lines_between = s.lines_between;
  chosen.columns_between = s.columns_between;
  if (widened_past_printing(d.label, chosen)) {
    beep(m);  // the row of labels across would not print
    return;
  }
  // Items and texts are not fitted here. In edit_label_definition that waits until the user
  // leaves, after the losses question.
  d.label = std::move(chosen);
}

void edit_label_definition(LabelDesigner& d) {
  Module& m = d.m;
  draw_screen(d);
  int i = 0;
  std::string notice;  // shown once instead of the help line
  for (;;) {
    const Prompt& p = prompts[static_cast<std::size_t>(i)];
    draw_label(m, p, true);
    if (notice.empty()) help_line(m, p.help);
    else help_line(m, notice, Role::warning);
    notice.clear();
    at(m, p.row, p.value_col);
    set_colours(m, Role::data_field);
    InputResult r = input_templated(m, p.width, "", value_text(d.label, i));
    draw_label(m, p, false);
    // A blank answer keeps the old value, for the description too. The trimmed text serves this
    // test and the number; the description itself is stored with its leading blanks.
    const std::string entry = trim_left(trim_right(r.text));
    if (!entry.empty()) {
      if (i == 0) {
        d.label.description = trim_right(r.text);
      } else {
        const long v = answer_value(entry);
        // The value goes into a copy first, because the width of the whole row depends on several
        // values together and d.label must stay valid if it is refused.
        LabelDefinition tried = d.label;
        if (p.range.holds(v)) *value_of(tried, i) = static_cast<int>(v);
        // A row wider than the printing takes is refused as it is set, when this value made it so.
        const bool too_wide = p.range.holds(v) && widened_past_printing(d.label, tried);
        // After a refusal the same prompt is asked again and the key that ended the input is
        // ignored, so F10 on a bad value does not leave the screen.
        if (!p.range.holds(v) || too_wide) {
          beep(m);
          if (too_wide)
            notice = "A row of " + std::to_string(tried.across) + " labels would be " +
                     std::to_string(label_row_columns(tried)) + " columns wide: at most " +
                     std::to_string(widest_printed_label_row) + " can be printed";
          // The old value is put back with blanks behind it: 5 after a refused "99" is written as
          // "5" and two blanks, which covers both digits.
          show_value(m, p, value_text(d.label, i) + std::string(static_cast<std::size_t>(p.width), ' '));
          continue;
        }
        *value_of(d.label, i) = static_cast<int>(v);
      }
    }
    // The description is filled up to 40 columns; the min keeps the unsigned subtraction from
    // wrapping when the text is longer. Three blanks are enough behind a number, as the widest
    // number field has 3 columns.
    show_value(m, p, value_text(d.label, i) + (i == 0 ? std::string(40 - std::min<std::size_t>(40, d.label.description.size()), ' ') : std::string("   ")));
    // Esc leaves just as F10 does: values already accepted stay in the label.
    if (r.key == key_esc || d.last_key_was_f(10)) {
      if (losses_accepted(d)) break;
      i = 1;  // back to the width
      continue;
    }
    if (d.last_key_was_f(9)) {
      change_id(m, label_kind(d.letter), d.letter);
      d.shared().label_letter = d.letter;
      draw_screen(d);
      i = 0;
      continue;
    }
    if (d.last_key_was_f(1)) {
      choose_predefined_size(d);
      draw_screen(d);
      i = 0;
      continue;
    }
    // The prompts form a ring: down or Enter on the last goes to the description, up on the
    // description goes to the last. A key without a meaning here asks the same prompt again.
    if (r.key == key_enter || d.last_key_was(key_role::down))
      i = i == last_prompt ? 0 : i + 1;
    else if (d.last_key_was(key_role::up))
      i = i == 0 ? last_prompt : i - 1;
  }
  // Reached only when nothing is lost or the loss was accepted. Up to here a label made smaller by
  // mistake can be made larger again without losing items or text.
  fit_to_geometry(d);
  Video v = m.video();
  show_cursor(v, false);
}

}  // namespace kv
