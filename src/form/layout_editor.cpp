// The form layout editor: the page on rows 1 to 22, typing, items, line commands and drawing.
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/screen_kit.hpp"
#include "form/form_designer.hpp"

namespace kv {

namespace {

// Drawn in each cell an item covers, so a field shows on the page as a run of marks and not as its
// name or a value.
constexpr char item_mark = 22;

// Holds references into the designer and no state of its own, so a change made here lands at once
// in the designer's form, and the cursor, page shown and insert mode outlast this object. run() is
// the loop: wait_for_key() finds the item under the cursor, one key is read, and a handler changes
// the form and redraws what it touched.
struct LayoutEditor {
  FormDesigner& d;
  FormEditorState& e;
  FormDefinition& f;

  explicit LayoutEditor(FormDesigner& designer)
      : d(designer), e(designer.editor), f(designer.form) {}

  Module& m() { return d.m; }
  CursorPlace& cur() { return e.cursor; }
  // Page and row count from 1 and are not checked here, so the cursor has to be clamped before it
  // is used as an index.
  std::string& text(int page, int row) {
    return f.page_text[static_cast<std::size_t>(page)][static_cast<std::size_t>(row)];
  }
  FormItem& item(int i) { return f.items[static_cast<std::size_t>(i)]; }
  // A number outside 0 to max_table_fields takes the name at the nearer end instead of reading
  // past the array.
  std::string field_name(int n) const {
    return d.shared().field_name[static_cast<std::size_t>(std::clamp(n, 0, max_table_fields))];
  }

  // --- Drawing ---

  // Rows `from` .. `to` of the page: blanks, the row texts, then the items' cells there.
  void draw_rows(int from, int to) {
    Video v = m().video();
    const Colours menu = role_colours(d.shared(), Role::menu_text);
    const Colours hot = role_colours(d.shared(), Role::hot);
    const Colours editor = role_colours(d.shared(), Role::editor);
    for (int row = from; row <= to; ++row) {
      fill_blanks(v, row, 1, menu.fg, menu.bg, form_columns);
      const std::string& t = text(e.page_shown, row);
      put_text(v, row, 1, hot.fg, hot.bg, std::string_view(t).substr(0, form_columns));
    }
    // The items are drawn after the row texts, so their marks cover text lying in the same cells.
    for (int i = 1; i <= f.item_count; ++i) {
      const FormItem& t = item(i);
      // An item that starts above `from` still counts when its last cell reaches into the range,
      // so a redraw of row 6 also restores an item running from row 5 to row 7.
      if (t.page != e.page_shown || t.row > to || last_cell(t).row < from) continue;
      for (int k = 0; k < t.length; ++k) {
        const CellPosition c = item_cell(t, k);
        // Leaving the loop here relies on item_cell() giving the cells in row order; cells above
        // the range are skipped one by one instead.
        if (c.row > to) break;
        if (c.row < from || c.column > form_columns) continue;
        put_text(v, c.row, c.column, editor.fg, editor.bg, std::string(1, item_mark));
      }
    }
  }

  void legend_line() {
    Module& mm = m();
    at(mm, 25, 1);
    set_colours(mm, Role::menu_text);
    blank_line(mm);
    at(mm, 25, 1);
    legend(mm, "F1", "Fields ");
    legend(mm, "F2", "Fields w/name ");
    legend(mm, "F5", "Options ");
    legend(mm, "F6", "Printer ");
    legend(mm, "F7", "Draw ");
    legend(mm, "F8", "Calc. flds ");
    legend(mm, "F9", "Line ");
    legend(mm, "F10", "Save");
  }

  void blank_row(int row, Role role) {
    Module& mm = m();
    at(mm, row, 1);
    set_colours(mm, role);
    blank_line(mm);
  }

  // The whole page, row 23, the items and the legend.
  void draw_page() {
    Module& mm = m();
    // Must be set before draw_rows(), which takes its text and items from page_shown and not from
    // the cursor.
    e.page_shown = cur().page;
    draw_rows(1, form_rows);
    // The two runs of 23 cover columns 1 to 23 and 57 to 79; position_status() writes from column
    // 24 between them.
    const std::string rule_run(23, static_cast<char>(d.shared().rule_char));
    say_at(mm, 23, 1, Role::rule, rule_run);
    say_at(mm, 23, 57, Role::rule, rule_run);
    mm.caps_shown = mm.num_shown = mm.ins_shown = -1;
    show_status_indicators(mm, e.insert_mode);
    blank_row(24, Role::warning);
    legend_line();
  }

  void position_status() {
    // Pads to two places, so row 5 is written as " 5". The text keeps one width, and going from
    // row 10 to row 9 leaves no old digit behind.
    auto two = [](int v) {
      std::string s = std::to_string(v);
      return s.size() < 2 ? " " + s : s;
    };
    say_at(m(), 23, 24, Role::menu_text,
           " Page : " + std::to_string(cur().page) + "   Row : " + two(cur().row) +
               "   Col : " + two(cur().column) + " ");
  }

  void item_status() {
    Module& mm = m();
    const char rc = static_cast<char>(d.shared().rule_char);
    if (e.item_under_cursor == 0) {
      say_at(mm, 23, 1, Role::rule, std::string(20, rc));
      return;
    }
    // The rule characters go down first, so a 4-letter name shown after an 8-letter one leaves no
    // tail of the old name.
    say_at(mm, 23, 1, Role::rule, std::string(10, rc));
    say_at(mm, 23, 1, Role::marked, field_name(item(e.item_under_cursor).field_number));
  }

  void cursor_shape() {
    Video v = m().video();
    const bool snow = d.shared().snow_check != 0;
    if (e.insert_mode)
      shape_cursor(v, 0, snow ? 7 : 13);
    else
      shape_cursor(v, snow ? 7 : 12, snow ? 7 : 13);
  }

  // Only row and column are limited here; move() limits the page itself.
  void clamp_cursor() {
    cur().row = std::clamp(cur().row, 1, form_rows);
    cur().column = std::clamp(cur().column, 1, form_columns);
  }

  // Rows 24 and 25 blanked, `message` on row 24 in `role` colours, a beep, Enter awaited.
  void tell(std::string_view message, Role role, bool beep_first) {
    Module& mm = m();
    blank_row(24, Role::menu_text);
    blank_row(25, Role::menu_text);
    // The flag decides only whether the beep comes before or after the message; one beep sounds
    // either way.
    if (beep_first) beep(mm);
    say_at(mm, 24, 1, role, message);
    if (!beep_first) beep(mm);
    at(mm, 25, 1);
    press_enter(mm);
    blank_row(24, Role::warning);
    legend_line();
  }

  // --- Typing ---

  void type(char c) {
    // A copy is kept because typed_character() is handed the live cursor, while the redraw has to
    // start on the row where the character was typed.
    const CursorPlace before = cur();
    const EditResult r = typed_character(f, cur(), c, e.insert_mode);
    for (int k = 0; k < r.beeps; ++k) beep(m());
    // The beeps have already sounded by now; a refused character needs no redraw.
    if (r.refused) return;
    // The cursor row and whatever the row's items reach below it.
    int to = before.row;
    // Extends the redraw to the last row of items that start on this row or the next. Typing on
    // row 5 before an item that wraps down to row 7 redraws rows 5 to 7, not the whole page.
    for (int i = 1; i <= f.item_count; ++i) {
      const FormItem& t = item(i);
      if (t.page == before.page && t.row >= before.row && t.row <= before.row + 1)
        to = std::max(to, std::min(last_cell(t).row, form_rows));
    }
    // When items moved, the next row is redrawn as well, even if no item reaches it any more, so
    // that old marks there are wiped.
    if (r.moved_items) to = std::max(to, std::min(before.row + 1, form_rows));
    draw_rows(before.row, to);
  }

  void backspace_key() {
    const EditResult r = backspace(f, cur());
    for (int k = 0; k < r.beeps; ++k) beep(m());
    if (!r.refused) draw_page();
  }

  void delete_key() {
    // On an item the whole item goes, and the usage counts are passed along with it. Elsewhere
    // delete_character() runs once, in the loop's initialiser, and the number of beeps it returns
    // drives the loop.
    if (e.item_under_cursor != 0)
      remove_item(f, d.usage, e.item_under_cursor);
    else
      for (int k = delete_character(f, cur()).beeps; k > 0; --k) beep(m());
    draw_page();
  }

  // --- Fields ---

  int find_field(const std::string& name) {
    // Numbers 1 to field_count are database fields and the computed fields follow, so a name used
    // twice gives the database field. The limit keeps the search inside the name array; 0 means
    // not found.
    const int end = std::min<int>(d.shared().field_count + f.computed_count, max_table_fields);
    for (int n = 1; n <= end; ++n)
      if (field_name(n) == name) return n;
    return 0;
  }

  // A number typed on row 25 after `prompt`; nullopt after Esc.
  std::optional<int> ask_width(const std::string& prompt, int initial) {
    Module& mm = m();
    blank_row(25, Role::menu_text);
    say_at(mm, 25, 1, Role::menu_text, prompt);
    InputResult in = input_text_confirmed(mm, 3, std::to_string(initial));
    if (in.key == key_esc) return std::nullopt;
    // atol() gives 0 for empty or non-numeric text, which the callers refuse with a beep because
    // it is below 1. The clamp keeps the value within int whatever was typed.
    return static_cast<int>(std::clamp(std::atol(trim_left(in.text).c_str()), -1L, 999L));
  }

  // Steps of choosing a field; the item to place (its column behind the name for F2), or
  // nullopt when nothing is placed.
  std::optional<FormItem> choose_field(bool with_name) {
    // Builds the item without changing the form; place_field() does that afterwards. Esc goes back
    // one question at a time: from window width to display width, from there to the field list,
    // and from the list out with nullopt.
    Module& mm = m();
    // No item fits on the last row: refused before any question.
    if (f.item_count >= d.item_capacity() || cur().row >= form_rows) {
      beep(mm);
      return std::nullopt;
    }
    // Repeats only after Esc at the display width; each pass starts with a new list and a new
    // item.
    for (;;) {
      blank_row(24, Role::menu_text);
      blank_row(25, Role::menu_text);
      FieldListOptions options;
      options.width = 16;
      // Indexed by field number, hence the extra slot for number 0. A field counts as placed when
      // its usage is above 0.
      options.placed.resize(max_table_fields + 1);
      for (int n = 0; n <= max_table_fields; ++n)
        options.placed[static_cast<std::size_t>(n)] = d.usage[static_cast<std::size_t>(n)] > 0;
      const TextAndCursor picked = pick_field_name(mm, d.help, f.computed_count, "", 0, options);
      const int n = picked.text.empty() ? 0 : find_field(picked.text);
      if (n == 0) return std::nullopt;
      const auto fi = static_cast<std::size_t>(n);
      const std::string name = field_name(n);
      // The name and its colon. "TOTAL" takes 6 cells, so with the cursor in column 10 the item
      // starts in column 16.
      const int name_part = with_name ? static_cast<int>(name.size()) + 1 : 0;
      if (name_part + cur().column > form_columns) {
        beep(mm);
        return std::nullopt;
      }
      FormItem t;
      t.page = cur().page;
      t.row = cur().row;
      t.column = cur().column + name_part;
      t.field_number = n;
      const int type = d.shared().field_type[fi];
      // A date has width 10 whatever its stored length; other types use the stored length, but at
      // least 1, so that a length of 0 still gives a visible item.
      const int default_width = type == 'D' ? 10 : std::max<int>(d.shared().field_length[fi], 1);
      t.length = t.window = std::min(default_width, max_form_item_length);
      // The widths are measured from the cursor column (F2 checks a block with its name after).
      const int col = cur().column;
      // The widths are asked only when the field comes near the right edge. A field of 20 in
      // column 50 gives 70 and is taken as it is; in column 60 it gives 80, and both questions
      // follow.
      if (default_width + col >= form_columns) {
        bool back_to_list = false;
        for (;;) {  // display width
          auto length = ask_width("Enter display width for " + name + " : ", t.length);
          if (!length) {
            back_to_list = true;
            break;
          }
          if (*length < 1) {
            beep(mm);
            continue;
          }
          // The window starts out equal to the new length, so plain Enter at the next question
          // keeps the item at full width.
          t.length = t.window = *length;
          bool back_to_length = false;
          for (;;) {  // window width
            // The window may be 1 up to the display width. A narrower window must also end on the
            // row: from column 60 a window of 21 ends in column 80 and passes, while 22 is
            // refused. A window equal to the length skips that check.
            auto window = ask_width("Enter window width for " + name + " : ", t.window);
            if (!window) {
              back_to_length = true;
              break;
            }
            // A block reaches column 80 at most, as typing may push it.
            if (*window < 1 || *window > t.length ||
                (*window != t.length && col + *window - 1 > form_columns)) {
              beep(mm);
              continue;
            }
            t.window = *window;
            break;
          }
          if (!back_to_length) break;
        }
        if (back_to_list) continue;
      }
      // The sum may reach 21 of the 22 rows. A block of 3 rows on row 18 gives 21 and passes; one
      // of 4 rows gives 22 and is refused.
      const int rows_below = is_block_item(t) ? block_rows(t) : wrap_count(t);
      legend_line();
      if (t.row + rows_below > form_rows - 1) {
        beep(mm);
        return std::nullopt;
      }
      // Starting values by field type; only numeric fields take over the decimals of the field.
      t.format = type == 'D' ? "1" : "N";
      t.justification = type == 'N' ? 2 : 0;
      t.decimals = type == 'N' ? d.shared().field_decimals[fi] : 0;
      return t;
    }
  }

  void place_item(const FormItem& t) {
    // When add_item() refuses, the cursor stays where it was; otherwise it ends just behind the
    // item's last cell, ready for more typing.
    if (!add_item(f, d.usage, t, d.item_capacity())) return;
    CursorPlace& c = cur();
    c.row = t.row;
    // A block's last row holds what the full rows above leave over: length 25 and window 10 in 3
    // rows leave 25 - 20 = 5 cells, so from column 20 the cursor goes to column 25.
    int last_row_cells = t.length;
    if (is_block_item(t)) {
      c.row += block_rows(t) - 1;
      last_row_cells = t.length - t.window * (block_rows(t) - 1);
    }
    c.column = t.column + last_row_cells;
    // Carries an item that runs over the right edge into the next row. Column 70 and length 30
    // give 100, which becomes column 20 one row further down.
    while (c.column > form_columns) {
      ++c.row;
      c.column -= form_columns;
    }
    clamp_cursor();
  }

  void place_field(bool with_name) {
    std::optional<FormItem> t = choose_field(with_name);
    if (t && with_name) {
      const std::string name = field_name(t->field_number);
      const int col = cur().column;
      // choose_field() measured the window from the cursor column, without the name in front of
      // it, so a block has to be checked again with the name and colon added.
      if (is_block_item(*t) && t->window + col + static_cast<int>(name.size()) + 1 > form_columns) {
        beep(m());
        t.reset();
      } else {
        std::string& row = text(cur().page, cur().row);
        // The row is padded first so that the replacement lies wholly inside it: "TOTAL" in column
        // 10 needs 15 characters, and "TOTAL:" then overwrites columns 10 to 15. Text there is
        // replaced, not pushed along. This has to happen before place_item() moves the cursor.
        if (row.size() < static_cast<std::size_t>(col) + name.size())
          row.resize(static_cast<std::size_t>(col) + name.size(), ' ');
        row.replace(static_cast<std::size_t>(col - 1), name.size() + 1, name + ":");
        row.resize(std::min<std::size_t>(row.size(), form_columns));
        // Writing the name puts text on this page, so the page must count as part of the form.
        f.page_count = std::max(f.page_count, cur().page);
      }
    }
    if (t) place_item(*t);
    // Needed even when nothing was placed, since the list and the prompts have written over the
    // screen.
    draw_page();
  }

  // --- Line commands ---

  void line_prompt() {
    Module& mm = m();
    blank_row(25, Role::menu_text);
    say_at(mm, 25, 1, Role::menu_text, "Line Commands: ");
    const std::pair<const char*, const char*> choices[] = {
        {"I", "nsert, "}, {"D", "elete, "}, {"F", "ill, "},
        {"L", "eft, "},   {"C", "enter, "}, {"R", "ight"}};
    for (auto [hot, rest] : choices) {
      say_as(mm, Role::hot, hot);
      say_as(mm, Role::menu_text, rest);
    }
  }

  // Runs after the command has been tried. Values other than these two show nothing, so the result
  // of a successful command can be passed in as well.
  void line_refused(LineRefusal why) {
    if (why == LineRefusal::multi_line_field)
      tell("Cannot scroll a multi-line field across a page boundary", Role::warning, false);
    if (why == LineRefusal::form_full)
      tell("No room for another line: the form already fills 7 pages", Role::warning, false);
  }

  void fill() {
    Module& mm = m();
    blank_row(25, Role::menu_text);
    say_at(mm, 24, 1, Role::hot, "Press the character to fill the line.");
    for (;;) {
      // The keys that leave are tested first: Backspace is a one-character string too and would
      // otherwise fill the line with itself. Other keys fill only when their string is exactly one
      // character long.
      const std::string k = read_key_string(mm);
      if (k == key_esc || k == key_enter || k == "\b") break;
      if (d.last_key_was(key_role::quit)) {
        abandon_question(mm);
        continue;
      }
      if (k.size() != 1) {
        beep(mm);
        continue;
      }
      fill_line(f, cur(), k[0]);
      break;
    }
    draw_page();
  }

  // adjust_line() both checks and changes the line; false brings up the notice. The redraw at the
  // end also removes the notice from row 24.
  void adjust(Adjust how) {
    if (!adjust_line(f, cur(), how)) {
      Module& mm = m();
      blank_row(25, Role::menu_text);
      beep(mm);
      say_at(mm, 24, 1, Role::notice, "The line to be adjusted may only contain text.");
      at(mm, 25, 1);
      press_enter(mm);
    }
    draw_page();
  }

  void line_commands() {
    Module& mm = m();
    line_prompt();
    for (;;) {
      const std::string k = read_key_string(mm);
      if (k == key_esc) {
        legend_line();
        return;
      }
      if (d.last_key_was(key_role::quit)) {
        // The question uses the screen, so the prompt has to be written again before the next key.
        abandon_question(mm);
        line_prompt();
        continue;
      }
      const std::string a = k.size() == 1 ? first_letter_upper(k) : k;
      if (a == "I" || a == "D") {
        legend_line();
        // Exactly one of the two commands runs. Its result is reported before the redraw, so the
        // message is read with the old page still on screen.
        const LineRefusal why = a == "I" ? insert_line(f, cur()) : delete_line(f, d.usage, cur());
        line_refused(why);
        draw_page();
        return;
      }
      if (a == "F" || a == "L" || a == "C" || a == "R") legend_line();
      if (a == "F") return fill();
      if (a == "L") return adjust(Adjust::left);
      if (a == "C") return adjust(Adjust::centre);
      if (a == "R") return adjust(Adjust::right);
      beep(mm);
    }
  }

  // --- Drawing lines ---

  void draw_prompt() {
    Module& mm = m();
    blank_row(25, Role::menu_text);
    say_at(mm, 25, 1, Role::menu_text, "Select line type:  ");
    // The spacing behind types A to F; the last is empty because " G" below brings its own space.
    const char* separators[] = {"  ", " ", " ", " ", " ", ""};
    for (int t = 0; t < 6; ++t) {
      say_as(mm, Role::hot, std::string(1, static_cast<char>('A' + t)));
      say_as(mm, Role::menu_text,
             ": " + std::string(1, static_cast<char>(line_characters[static_cast<std::size_t>(t)])) +
                 separators[t]);
    }
    say_as(mm, Role::hot, " G");
    say_as(mm, Role::menu_text, ": (Space)");
  }

  // Paints on the screen only and leaves the form alone, so a preview can be taken back by
  // restoring the saved cells.
  void show_figure(int type, int r1, int c1, int r2, int c2) {
    Video v = m().video();
    const Colours hot = role_colours(d.shared(), Role::hot);
    for (const FigureCell& c : figure_cells(type, r1, c1, r2, c2))
      put_text(v, c.row, c.column, hot.fg, hot.bg, std::string(1, c.c));
  }

  void draw_command() {
    Module& mm = m();
    draw_prompt();
    int type = -1;
    while (type < 0) {
      const std::string k = read_key_string(mm);
      if (k == key_esc) {
        legend_line();
        return;
      }
      if (d.last_key_was(key_role::quit)) {
        abandon_question(mm);
        beep(mm);
        continue;
      }
      const std::string a = k.size() == 1 ? first_letter_upper(k) : k;
      if (a.size() == 1 && a[0] >= 'A' && a[0] <= 'G') {
        // Letters A to G become types 0 to 6; type 6 is the one the prompt offers as a space.
        type = a[0] - 'A';
      } else {
        beep(mm);
      }
    }
    // The start is fixed here and the moving end lives in r2 and c2. The editor's own cursor is
    // not moved by pointing.
    const int r1 = cur().row, c1 = cur().column;
    int r2 = r1, c2 = c1;
    std::vector<std::string> saved;
    for (int row = 1; row <= form_rows; ++row) {
      at(mm, row, 1);
      // save_cells() is given nothing but the module, so position and count must be set in it
      // before each row is saved. Row n ends up in saved[n - 1].
      mm.count = form_columns;
      saved.push_back(save_cells(mm));
    }
    auto put_back = [&] {
      for (int row = 1; row <= form_rows; ++row) {
        at(mm, row, 1);
        restore_cells(mm, saved[static_cast<std::size_t>(row - 1)]);
      }
    };
    blank_row(25, Role::menu_text);
    say_at(mm, 25, 1, Role::hot, "Point to ending position and press ENTER");
    for (;;) {
      Video v = mm.video();
      set_cursor(v, r2, c2);
      show_cursor(v, true);
      const std::string k = read_key_string(mm);
      bool moved = true;
      if (d.last_key_was(key_role::up)) --r2;
      else if (d.last_key_was(key_role::down)) ++r2;
      else if (d.last_key_was(key_role::left)) --c2;
      else if (d.last_key_was(key_role::right)) ++c2;
      else if (d.last_key_was(key_role::first_item)) r2 = 1;
      else if (d.last_key_was(key_role::last_item)) r2 = form_rows;
      else if (d.last_key_was(key_role::row_start)) c2 = 1;
      else if (d.last_key_was(key_role::row_end)) c2 = form_columns;
      else if (d.last_key_was(key_role::next_field)) c2 += 40;
      else if (d.last_key_was(key_role::previous_field)) c2 -= 40;
      else moved = false;
      if (moved) {
        // Limited after the move, so a jump of 40 from column 50 stops at column 80 instead of 90.
        r2 = std::clamp(r2, 1, form_rows);
        c2 = std::clamp(c2, 1, form_columns);
        // Held keys: no preview until the keys waiting are read.
        if (!key_waiting(v)) {
          // The clean page goes back first; without it the previews of earlier end points would
          // stay on screen beside the new one.
          put_back();
          show_figure(type, r1, c1, r2, c2);
        }
        continue;
      }
      if (k == key_esc) {
        put_back();
        break;
      }
      if (d.last_key_was(key_role::quit)) {
        abandon_question(mm);
        continue;
      }
      if (k == key_enter) {
        // Only Enter writes the figure into the form. The preview is still on screen then, and
        // draw_page() below replaces it with what the form really holds.
        if (!draw_figure(f, cur().page, type, r1, c1, r2, c2)) beep(mm);
        break;
      }
      beep(mm);
    }
    draw_page();
  }

  // --- Save ---

  void save() {
    Module& mm = m();
    // A form that holds text but no field is refused as well. The notice takes over the screen, so
    // the page is drawn again before editing goes on.
    if (!form_has_fields(f)) {
      beep(mm);
      new_screen(mm, "N o t i c e");
      say_at(mm, 6, 1, Role::notice, "An empty form cannot be saved!");
      at(mm, 25, 1);
      press_enter(mm);
      clear_screen(mm);
      draw_page();
      return;
    }
    save_form(d);
    return_to_main_program(mm);
  }

  // --- The loop ---

  void wait_for_key() {
    Module& mm = m();
    // Found afresh before each key, because the last one may have moved the cursor or removed and
    // shifted items. Delete, "+" and "-" use this index without looking it up again.
    e.item_under_cursor = item_at(f, cur().page, cur().row, cur().column);
    item_status();
    position_status();
    Video v = mm.video();
    set_cursor(v, cur().row, cur().column);
    show_cursor(v, true);
    show_status_indicators(mm, e.insert_mode);
    // The lock indicators follow the keyboard while the editor waits; a headless console
    // reports its lock changes with the keys themselves.
    while (!mm.platform.console->headless() && !key_waiting(v)) {
      // Polls about every 20 ms and only tests for a key; the key itself is left for
      // read_key_string() in run().
      show_status_indicators(mm, e.insert_mode);
      mm.platform.console->present(mm.platform.screen);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // True when the key was a move (the cursor clamped afterwards).
  bool move(const std::string& k) {
    // True means the key was handled, even if the limits kept the cursor in place. Left in column
    // 1 and Up on row 1 stay there; nothing wraps to another row or page.
    CursorPlace& c = cur();
    if (k == key_enter) {
      ++c.row;
      c.column = 1;
    } else if (d.last_key_was(key_role::up)) {
      --c.row;
    } else if (d.last_key_was(key_role::down)) {
      ++c.row;
    } else if (d.last_key_was(key_role::left)) {
      --c.column;
    } else if (d.last_key_was(key_role::right)) {
      ++c.column;
    } else if (d.last_key_was(key_role::page_up) || d.last_key_was(key_role::page_down)) {
      c.page += d.last_key_was(key_role::page_up) ? -1 : 1;
      if (c.page < 1 || c.page > form_page_limit) beep(m());
      // Limited before the page is drawn, since it indexes page_text. Past either end there is a
      // beep and the page stays, but the column still goes to 1.
      c.page = std::clamp(c.page, 1, form_page_limit);
      c.column = 1;
    } else if (d.last_key_was(key_role::row_start)) {
      c.column = 1;
    } else if (d.last_key_was(key_role::row_end)) {
      std::string& t = text(c.page, c.row);
      // Trims the blanks off the stored row itself, not a copy, so that the target is one past the
      // last visible character: 12 characters give column 13.
      t = trim_right(t);
      int target = static_cast<int>(t.size()) + 1;
      for (int i = 1; i <= f.item_count; ++i) {
        const FormItem& it = item(i);
        // Items starting on this row count by their window: one in column 20 with window 10 moves
        // the target to column 30 if the text ends earlier.
        if (it.page == c.page && it.row == c.row) target = std::max(target, it.column + it.window);
      }
      c.column = target;
    } else if (d.last_key_was(key_role::next_field)) {
      c.column += 40;
    } else if (d.last_key_was(key_role::previous_field)) {
      c.column -= 40;
    } else if (d.last_key_was(key_role::first_item)) {
      c.row = 1;
      c.column = 1;
    } else if (d.last_key_was(key_role::last_item)) {
      c.row = form_rows;
      c.column = form_columns;
    } else {
      return false;
    }
    clamp_cursor();
    // Moves within a page need no redraw; only a change of page does.
    if (c.page != e.page_shown) draw_page();
    return true;
  }

  void run() {
    Module& mm = m();
    cursor_shape();
    clear_screen(mm);
    draw_page();
    for (;;) {
      wait_for_key();
      const std::string k = read_key_string(mm);
      bool command = true;
      if (d.last_key_was_f(1) || d.last_key_was_f(2)) {
        place_field(d.last_key_was_f(2));
      } else if (d.last_key_was_f(3) || d.last_key_was_f(4)) {
        beep(mm);
      } else if (d.last_key_was_f(5) || d.last_key_was_f(6) || d.last_key_was_f(8)) {
        // These commands open screens of their own, so the page, the cursor shape and the legend
        // are all set up again afterwards.
        if (d.last_key_was_f(5)) field_options(d);
        if (d.last_key_was_f(6)) print_definition(d);
        if (d.last_key_was_f(8)) open_computed_fields(d);
        clear_screen(mm);
        cursor_shape();
        draw_page();
      } else if (d.last_key_was_f(7)) {
        draw_command();
      } else if (d.last_key_was_f(9)) {
        line_commands();
      } else if (d.last_key_was_f(10)) {
        save();
      } else {
        command = false;
      }
      if (command) continue;
      // Off an item, "+" and "-" fall through to the branches below and are typed as ordinary
      // characters.
      if ((k == "+" || k == "-") && e.item_under_cursor != 0) {
        if (!grow_item(f, e.item_under_cursor, k == "+" ? 1 : -1)) beep(mm);
        draw_page();
      } else if (move(k)) {
      } else if (k == "\b") {
        backspace_key();
      } else if (d.last_key_was(key_role::insert)) {
        e.insert_mode = !e.insert_mode;
        cursor_shape();
        show_status_indicators(mm, e.insert_mode);
      } else if (d.last_key_was(key_role::del)) {
        delete_key();
      } else if (k.size() == 1 && static_cast<unsigned char>(k[0]) >= 32 &&
                 static_cast<unsigned char>(k[0]) <= 254) {
        // Codes 32 to 254 count as text. The test above goes through unsigned char because, where
        // char is signed, code 200 would read as -56 and be turned away.
        type(k[0]);
      } else if (d.last_key_was(key_role::quit)) {
        abandon_question(mm);
      } else if (k == key_esc) {
        // Leaves without writing the file; the changes remain in the designer's form, and within
        // this editor only F10 saves.
        return;
      } else {
        beep(mm);
      }
    }
  }
};

}  // namespace

// Returns when Esc ends the loop. The editor object can be made anew on each call, as cursor and
// mode are kept in the designer.
void layout_editor(FormDesigner& d) {
  LayoutEditor editor(d);
  editor.run();
}

}  // namespace kv
