// The print definition screen of a form: records per page, headings, numbers, spacing, blanks.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "common/definition_letters.hpp"
#include "common/screen_kit.hpp"
#include "form/form_designer.hpp"

namespace kv {

namespace {

// The yes/no texts, indexed by the setting's value.
constexpr const char* yes_no_text[] = {"N", "Y"};

// The kind decides how an entry is shown, checked and stored, and which member lookup is valid for
// it.
enum class Kind { number, heading, yes_no };

struct PrintItem {
  int row;
  const char* label;
  Kind kind;
  int input_length;
  int lo, hi;  // numbers
  const char* help;
};

// The order is fixed by code elsewhere: number_member(), heading_member() and shown() go by
// position, with the headings at 2 to 4. A row added or moved here needs the same change there.
constexpr PrintItem print_items[] = {
    {4, "Number of records per page                [1.. ] : ", Kind::number, 2, 1, 99,
     "Enter the number of records to print on each page"},
    {5, "Number of header lines                    [0..3] : ", Kind::number, 1, 0, 3,
     "Enter the number of header lines to print at the top of each page"},
    {6, "Main Heading  : ", Kind::heading, 60, 0, 0, "Enter the main header text"},
    {7, "Sub-heading 1 : ", Kind::heading, 60, 0, 0, "Enter the sub-header 1 text"},
    {8, "Sub-heading 2 : ", Kind::heading, 60, 0, 0, "Enter the sub-header 2 text"},
    {9, "Print page numbers                         [Y/N] : ", Kind::yes_no, 1, 0, 1,
     "Specify if you want page numbers printed at the top of each page"},
    {10, "Print record numbers                       [Y/N] : ", Kind::yes_no, 1, 0, 1,
     "Specify if you want record numbers printed before each record"},
    {11, "Number of spaces to skip between records [0..50] : ", Kind::number, 2, 0, 50,
     "Enter the number of spaces to skip between records"},
    {12, "Suppress blank lines WITHIN form           [Y/N] : ", Kind::yes_no, 1, 0, 1,
     "Specify if blank lines should be supressed"},
    {13, "Suppress blank lines AT END of form        [Y/N] : ", Kind::yes_no, 1, 0, 1,
     "Specify if blank lines at end of form should be supressed"},
};
// Must equal the number of rows in print_items, as the drawing loop and the wrap in step() count
// by it.
constexpr int item_total = 10;

// Shows the settings as a table-driven list and edits one at a time. run() passes the current item
// to edit(), which repeats the input until take() accepts it and stores it straight into the form,
// then picks the next item from the ending key. There is no working copy, so leaving with Esc
// keeps the entries already taken, just as F10 does.
struct PrintDefinitionScreen {
  FormDesigner& d;
  FormDefinition& f;

  Module& m() { return d.m; }

  // Null for the headings at 2 to 4, so the kind must be checked before the pointer is used.
  int* number_member(int i) {
    int* members[] = {&f.records_per_page, &f.header_lines, nullptr, nullptr, nullptr,
                      &f.print_page_numbers, &f.print_record_numbers, &f.spaces_between_records,
                      &f.suppress_blank_within, &f.suppress_blank_at_end};
    return members[i];
  }
  std::string* heading_member(int i) {
    return i == 2 ? &f.main_heading : i == 3 ? &f.sub_heading_1 : &f.sub_heading_2;
  }
  // Heading i (2..4) is shown when header_lines reaches it.
  bool shown(int i) const {
    const PrintItem& p = print_items[i];
    // With header_lines 2, items 2 and 3 pass (2 >= 1, 2 >= 2) and item 4 does not (2 >= 3).
    return p.kind != Kind::heading || f.header_lines >= i - 1;
  }
  // Columns count from 1: "Main Heading  : " has 16 characters, so its value starts at column 17.
  int value_column(int i) const { return static_cast<int>(std::string_view(print_items[i].label).size()) + 1; }

  std::string value_text(int i) {
    const PrintItem& p = print_items[i];
    if (p.kind == Kind::heading) return heading_member(i)->substr(0, 60);
    const int v = *number_member(i);
    // The clamp keeps the index inside the two texts: a stored 5 shows as Y and -1 as N.
    if (p.kind == Kind::yes_no) return yes_no_text[std::clamp(v, 0, 1)];
    return std::to_string(v);
  }

  void draw_value(int i) {
    // The blank at the end wipes the last digit when a value gets shorter, as from 10 to 9.
    say_at(m(), print_items[i].row, value_column(i), Role::data_field, value_text(i) + " ");
  }

  void draw_screen() {
    Module& mm = m();
    new_screen(mm, "P r i n t   D e f i n i t i o n");
    at(mm, 25, 1);
    legend(mm, "F10", "Continue    ");
    legend(mm, "F9", "Change ID");
    for (int i = 0; i < item_total; ++i) {
      if (!shown(i)) continue;
      say_at(mm, print_items[i].row, 1, Role::menu_text, print_items[i].label);
      draw_value(i);
    }
  }

  // The entry taken into item i; false when it is refused.
  bool take(int i, const std::string& answer) {
    const PrintItem& p = print_items[i];
    if (p.kind == Kind::heading) {
      // An empty answer leaves the heading as it was, and for the other kinds an empty entry also
      // counts as taken without a change.
      if (!answer.empty()) *heading_member(i) = answer;
      return true;
    }
    const std::string entry = trim_left(trim_right(answer));
    if (entry.empty()) return true;
    if (p.kind == Kind::yes_no) {
      const std::string a = first_letter_upper(entry);
      if (a != "Y" && a != "N") return false;
      *number_member(i) = a == "Y" ? 1 : 0;
      return true;
    }
    const long v = std::strtol(entry.c_str(), nullptr, 10);
    // The limits come from the item's table row: 0 is refused for records per page and 51 for the
    // spaces between records.
    if (v < p.lo || v > p.hi) return false;
    *number_member(i) = static_cast<int>(v);
    return true;
  }

  // Edits item i until an entry is taken; the key that ended it.
  std::string edit(int i) {
    Module& mm = m();
    const PrintItem& p = print_items[i];
    const int highlight = p.kind == Kind::heading ? 15 : 50;
    for (;;) {
      at(mm, 24, 1);
      set_colours(mm, Role::menu_text);
      blank_line(mm);
      if (d.shared().show_descriptions) say_at(mm, 24, 1, Role::prompt, p.help);
      at(mm, p.row, 1);
      mm.count = highlight;
      colour_cells(mm, Role::selection_bar);
      at(mm, p.row, value_column(i));
      const InputResult in = input_text(mm, p.input_length, value_text(i));
      at(mm, p.row, 1);
      mm.count = highlight;
      colour_cells(mm, Role::menu_text);
      const bool taken = take(i, in.text);
      // Drawn from the form whether or not the entry was taken, so a refused one gives way to the
      // stored value. The key that ended a refused entry is dropped, so even F10 does not leave
      // until the entry is accepted.
      draw_value(i);
      if (taken) return in.key;
      beep(mm);
    }
  }

  int step(int i, int by) {
    do {
      // Adding item_total keeps the sum from going negative: from 0 by -1 gives 9, the last item.
      // With no header lines, a step down from 1 passes over 2 to 4 and stops at 5. The loop ends
      // because only headings can be hidden.
      i = (i + by + item_total) % item_total;
    } while (!shown(i));
    return i;
  }

  void run() {
    Module& mm = m();
    draw_screen();
    int i = 0;
    for (;;) {
      // Remembered to notice a change in the number of header lines, which makes heading rows
      // appear or vanish and so needs the whole screen drawn again.
      const int header_lines = f.header_lines;
      const std::string key = edit(i);
      if (f.header_lines != header_lines) draw_screen();
      if (d.last_key_was_f(10) || key == key_esc) return;
      if (d.last_key_was_f(9)) {
        // change_id() works on a copy, and the active letter changes only when it reports success.
        // Either way the screen is drawn again and editing starts over at the first item.
        std::string letter = d.shared().active_form_letter;
        if (change_id(mm, form_kind(letter, false), letter)) d.shared().active_form_letter = letter;
        draw_screen();
        i = 0;
        continue;
      }
      // Any other ending key leaves `i` alone, so the same item is edited again.
      if (d.last_key_was(key_role::up))
        i = step(i, -1);
      else if (d.last_key_was(key_role::down) || key == key_enter)
        i = step(i, 1);
    }
  }
};

}  // namespace

void print_definition(FormDesigner& d) {
  PrintDefinitionScreen screen{d, d.form};
  screen.run();
}

}  // namespace kv
