// The report layout editor: the view over the layout lines, typing, fields and line commands.
#include <algorithm>
#include <string>
#include <vector>

#include "common/screen_kit.hpp"
#include "report/expression_links.hpp"
#include "report/layout_edits.hpp"
#include "report/report_designer.hpp"

namespace kv {

namespace {

// Screen rows 1 to 22 show the layout. Row 23 is the status row, and rows 24 and 25 are for
// prompts and the key legend.
constexpr int view_rows = 22;
constexpr char field_mark = 22;

// Works on state owned by the designer: `e` and `r` are references, so cursor, view and report
// outlive this object. After a change of cursor, lines or fields, fix_view() has to run before the
// next command, because it refreshes current_section and field_under_cursor, on which the commands
// rely.
struct LayoutEditor {
  ReportDesigner& d;
  LayoutEditorState& e;
  ReportDefinition& r;

  explicit LayoutEditor(ReportDesigner& designer) : d(designer), e(designer.editor), r(designer.report) {}

  Module& m() { return d.m; }
  int line() const { return e.top_line + e.cursor_row; }
  int column() const { return e.column_offset + e.cursor_col; }
  // Clamping sends a line number outside the layout to the first or last slot, so a caller cannot
  // index past the array.
  std::string& text(int l) { return r.layout_lines[static_cast<std::size_t>(std::clamp(l, 0, max_layout_lines))]; }
  SectionEntry& current() { return r.sections[static_cast<std::size_t>(std::clamp(e.current_section, 0, section_total))]; }

  // --- Drawing ---

  // Screen row `row` (1..22) straight from the layout text, with the fields drawn into it.
  void draw_row(int row) {
    const int l = e.top_line + row;
    const std::string empty;
    const std::string& t = l >= 1 && l <= max_layout_lines ? text(l) : empty;
    const bool divider = is_divider(t);
    const Colours c = role_colours(d.shared(), divider ? Role::rule : Role::hot);
    Video v = m().video();
    put_text_slice(v, row, 1, c.fg, c.bg, t, e.column_offset + 1, screen_cols);
    if (divider) return;
    for (int i = 1; i <= r.field_count_in_report; ++i) {
      const ReportField& f = r.fields[static_cast<std::size_t>(i)];
      if (l < f.row || l >= f.row + field_line_span(f)) continue;
      bool blocked = false;  // drawing stops at the first divider below the field's row
      for (int k = f.row + 1; k <= l && !blocked; ++k) blocked = is_divider(text(k));
      if (blocked) continue;
      // The field is clipped to the visible columns. With offset 39, a field at column 75 and
      // window 10 fills screen columns 36 to 45; one wholly outside the view gives from > to and
      // draws nothing.
      const int from = std::max(f.column - e.column_offset, 1);
      const int to = std::min(f.column + f.window - 1 - e.column_offset, screen_cols);
      if (from <= to) put_chars(v, row, from, std::string(static_cast<std::size_t>(to - from + 1), field_mark));
    }
  }

  void draw_rows() {
    for (int row = 1; row <= view_rows; ++row) draw_row(row);
  }

  void legend_line() {
    Module& mm = m();
    at(mm, 25, 1);
    set_colours(mm, Role::menu_text);
    blank_line(mm);
    at(mm, 25, 1);
    legend(mm, "F1", "Fields  ");
    legend(mm, "F2", "Title ");
    legend(mm, "F3", "Sections ");
    legend(mm, "F5", "Options ");
    legend(mm, "F6", "Defn ");
    legend(mm, "F8", "Computed fields ");
    legend(mm, "F9", "Line ");
    legend(mm, "F10", "Save");
  }

  // Redraws the rows, the rules, the legend and the field status, but neither the section status
  // nor the cursor. run() adds those two at the top of its loop, and draw_screen() adds them
  // itself.
  void draw_all() {
    Module& mm = m();
    draw_rows();
    const char rc = static_cast<char>(d.shared().rule_char);
    say_at(mm, 23, 1, Role::rule, std::string(23, rc));
    // The two rules cover columns 1 to 23 and 57 to 79, which leaves 24 to 56 to section_status().
    say_at(mm, 23, 57, Role::rule, std::string(23, rc));
    mm.caps_shown = mm.num_shown = mm.ins_shown = -1;
    show_status_indicators(mm, e.insert_mode);
    at(mm, 24, 1);
    set_colours(mm, Role::menu_text);
    blank_line(mm);
    legend_line();
    field_status();
  }

  // Every row from the state alone, as on entry: what any sequence of partial redraws must equal.
  void draw_screen() {
    clear_screen(m());
    draw_all();
    section_status();
    Video v = m().video();
    set_cursor(v, e.cursor_row, e.cursor_col);
    show_cursor(v, true);
  }

  // Row 23 from column 24: the section's name, "Col : " and the layout column.
  void section_status() {
    std::string area = "  " + std::string(section_name(e.current_section));
    // Resizing both pads and cuts, so a long section name cannot push "Col : " away from screen
    // column 46, and a shorter text overwrites what stood there before.
    area.resize(22, ' ');
    area += "Col : " + std::to_string(column());
    area.resize(33, ' ');  // up to the rule at column 57
    say_at(m(), 23, 24, Role::rule, area);
  }

  // Row 23, columns 1 to 20: the field under the cursor and its summary.
  void field_status() {
    Module& mm = m();
    // The rule goes down first to wipe the previous label, which may have been longer or may have
    // no successor.
    say_at(mm, 23, 1, Role::rule, std::string(20, static_cast<char>(d.shared().rule_char)));
    if (e.field_under_cursor == 0) return;
    const ReportField& f = r.fields[static_cast<std::size_t>(e.field_under_cursor)];
    std::string label = d.shared().field_name[static_cast<std::size_t>(std::clamp(f.field_number, 0, max_table_fields))] +
                        ":" + f.summary;
    say_at(mm, 23, 1, Role::marked, label.substr(0, 20));
  }

  void cursor_shape() { shape_editor_cursor(m(), e.insert_mode); }

  // --- The view ---

  void scroll_rows() {
    if (e.cursor_row > view_rows) {
      ++e.top_line;
      e.cursor_row = view_rows;
    } else if (e.cursor_row < 1) {
      e.top_line = std::max(e.top_line - 1, 0);
      e.cursor_row = e.top_line == 0 ? 2 : 1;
    }
  }

  // Steps 1 to 6 after every move; true when the view (top line or column offset) changed.
  bool fix_view() {
    // The order matters: column limits, sideways scrolling, line limits, vertical scrolling,
    // dividers, and last the section and field, which must be looked up at the final position.
    const int old_top = e.top_line, old_offset = e.column_offset;
    // The report width is the right limit, so the cursor cannot go on to a column that the layout
    // does not have.
    if (column() > r.width) e.cursor_col = r.width - e.column_offset;
    if (column() < 1) {
      e.cursor_col = 1;
      e.column_offset = 0;
    }
    // The view jumps by 39 columns while the layout column stays the same: offset 0 with screen
    // column 81 becomes offset 39 with screen column 42.
    if (e.cursor_col > screen_cols) {
      e.column_offset += 39;
      e.cursor_col = 42;
    } else if (e.cursor_col < 1) {
      e.column_offset -= 39;
      e.cursor_col = 39;
      // An offset below zero would show columns that do not exist, so the view returns to the left
      // edge.
      if (e.column_offset < 0) {
        e.column_offset = 0;
        e.cursor_col = 1;
      }
    }
    // The closing line is counted in line_count but is not open to the cursor, hence one less.
    const int last = r.line_count - 1;
    if (line() > last) {
      if (last > view_rows) {
        // Row 22 then falls on the last usable line: with 40 lines, 17 + 22 = 39.
        e.top_line = r.line_count - 23;
        e.cursor_row = view_rows;
      } else {
        e.top_line = 0;
        e.cursor_row = std::max(last, 1);
      }
    } else if (line() < 1) {
      e.top_line = 0;
      e.cursor_row = 2;
    }
    scroll_rows();
    // Invariant: the cursor never rests on a divider line.
    bool up = e.moving_up;
    // Steps over dividers in the direction of travel and turns round at either end. The guard ends
    // the search even if no line but dividers can be reached.
    for (int guard = 0; guard < 2 * max_layout_lines && is_divider(text(line())); ++guard) {
      if (line() <= 1) up = false;
      if (!up && line() >= last) up = true;
      e.cursor_row += up ? -1 : 1;
      scroll_rows();
    }
    // Looked up after the cursor has settled. A section of 0 means that no printed section holds
    // the line.
    e.current_section = section_of_line(r, line());
    e.field_under_cursor = field_at(r, e.current_section, line(), column());
    return e.top_line != old_top || e.column_offset != old_offset;
  }

  // Column `target` shown with an offset that is a multiple of 40.
  void show_column(int target) {
    // The inner maximum keeps the clamp range valid for a width below 1.
    target = std::clamp(target, 1, std::max(r.width, 1));
    e.column_offset = 0;
    // Column 170 ends as offset 120 and screen column 50.
    while (target > screen_cols) {
      target -= 40;
      e.column_offset += 40;
    }
    e.cursor_col = target;
  }

  void move_to_last_line() {
    e.top_line = r.line_count - 23;
    e.cursor_row = view_rows;
    if (e.top_line < 0) {
      e.top_line = 0;
      e.cursor_row = r.line_count - 1;
    }
  }

  // --- Typing ---

  // True when a field of the current section spans several lines (typing redraws every row).
  bool tall_field_here() {
    for (int i = 1; i <= r.field_count_in_report; ++i) {
      const ReportField& f = r.fields[static_cast<std::size_t>(i)];
      if (f.section == e.current_section && field_line_span(f) > 1) return true;
    }
    return false;
  }

  // Keeps fields in step with text inserted or erased on the cursor's line. Just fields that begin
  // on this line move; a tall field that begins higher up stays. With `only_above_one`, a field at
  // column 1 is left alone, because a shift to the left would put it at column 0.
  void shift_fields_on_line(int from_column, int by, bool only_above_one) {
    for (int i = 1; i <= r.field_count_in_report; ++i) {
      ReportField& f = r.fields[static_cast<std::size_t>(i)];
      if (f.row != line() || f.column < from_column) continue;
      if (only_above_one && f.column <= 1) continue;
      f.column += by;
    }
  }

  void type_character(char c) {
    std::string& t = text(line());
    const auto col = static_cast<std::size_t>(column());
    if (e.insert_mode) {
      // Inserting beyond the end of a string throws, so a short line is padded first: for column
      // 10 it grows to 9 blanks or characters.
      if (t.size() < col - 1) t.resize(col - 1, ' ');
      t.insert(col - 1, 1, c);
      // Text pushed beyond the report width is dropped.
      if (t.size() > static_cast<std::size_t>(r.width)) t.resize(static_cast<std::size_t>(r.width));
      shift_fields_on_line(column(), 1, false);
    } else {
      if (t.size() < col) t.resize(col, ' ');
      t[col - 1] = c;
    }
    // The cursor moves last, because the shift above still needs the column where the character
    // went in.
    ++e.cursor_col;
    after_text_change();
  }

  // A typed character or backspace redraws only its row unless the view or tall fields need more.
  void after_text_change() {
    // The row is kept before fix_view(), which may move the cursor away from the line that was
    // changed.
    const int row = e.cursor_row;
    if (fix_view() || tall_field_here())
      draw_rows();
    else
      draw_row(row);
    field_status();
  }

  void backspace() {
    // The test is on the screen column, so the key is also refused at the left edge of a view
    // scrolled sideways. It also guarantees a layout column of at least 2, which the `col - 2`
    // below needs.
    if (e.cursor_col == 1) {
      beep(m());
      return;
    }
    std::string& t = text(line());
    const auto col = static_cast<std::size_t>(column());
    // A line that ends before the cursor has nothing to erase, but the fields to the right still
    // move and the cursor still steps back.
    if (t.size() >= col - 1) t.erase(col - 2, 1);
    shift_fields_on_line(column(), -1, true);
    --e.cursor_col;
    after_text_change();
  }

  void delete_key() {
    // A field under the cursor goes before any text does; the characters stored beneath it stay,
    // and the next press can delete them.
    if (e.field_under_cursor != 0) {
      remove_report_field(r, e.field_under_cursor);
      fix_view();
      draw_all();
      return;
    }
    std::string& t = text(line());
    const auto col = static_cast<std::size_t>(column());
    if (t.size() >= col) t.erase(col - 1, 1);
    shift_fields_on_line(column(), -1, true);
    // The cursor keeps its column here, unlike in backspace(), because the rest of the line closes
    // up towards it.
    after_text_change();
  }

  // Needs a field under the cursor, which run() checks before the call.
  void grow_field(int by) {
    ReportField& f = r.fields[static_cast<std::size_t>(e.field_under_cursor)];
    // The window follows the length as long as the two are equal, so they must be compared before
    // the length changes. Length 10 and window 10 become 11 and 11; length 10 and window 6 become
    // 11 and 6.
    if (f.length == f.window) f.window = std::clamp(f.window + by, 1, 999);
    f.length = std::clamp(f.length + by, 1, 999);
    fix_view();
    draw_all();
  }

  // --- Fields and titles ---

  void blank_prompt_rows() {
    Module& mm = m();
    at(mm, 24, 1);
    // 160 cells from the start of row 24 cover rows 24 and 25.
    mm.count = 160;
    set_colours(mm, Role::menu_text);
    blank_cells(mm);
  }

  void place_field() {
    blank_prompt_rows();
    const int picked = pick_field_name(d);
    // A pick of 0 means that no field was chosen. With a full field list the pick is dropped as
    // well, and the screen is just restored.
    if (picked != 0 && r.field_count_in_report < max_report_fields) {
      const auto n = static_cast<std::size_t>(picked);
      const int type = d.shared().field_type[n];
      std::vector<std::string> items = {"VALUE", "UNIQUE", "COUNT"};
      // Totals and the like are offered for numbers and dates; other types can show a value or be
      // counted.
      if (type == 'N' || type == 'D')
        items.insert(items.end(), {"TOTAL", "AVERAGE", "BIGGEST", "SMALLEST"});
      const int choice = pick_from_list(d, 3, 30, 20, items, std::max(d.last_summary_pick, 1));
      if (choice != 0) d.last_summary_pick = choice;
      ReportField f;
      f.field_number = picked;
      f.row = line();
      f.column = column();
      f.section = e.current_section;
      // The first letter is the stored code, "TOTAL" giving "T". Leaving the summary list without
      // a choice still places the field, as a plain value.
      f.summary = choice != 0 ? items[static_cast<std::size_t>(choice - 1)].substr(0, 1) : "V";
      f.length = type == 'M' ? 75 : type == 'D' ? 10 : std::max<int>(d.shared().field_length[n], 1);
      // Other than for a date, the window is limited to the room left on the line: at column 70 of
      // an 80-column report, a length of 20 gets a window of 11. The length itself stays 20.
      f.window = type == 'D' ? 10 : std::clamp(f.length, 1, std::max(r.width - f.column + 1, 1));
      // The codes are those of validate_option(): 0 is left and 2 is right, so numbers line up on
      // the right.
      f.justification = type == 'N' ? 2 : 0;
      // A count is a whole number whatever the decimals of the field it counts.
      f.decimals = type == 'N' && f.summary != "C" ? d.shared().field_decimals[n] : 0;
      f.format = type == 'D' ? "1" : "N";
      // The list is numbered from 1, so the count is raised first and then used as the index.
      r.fields[static_cast<std::size_t>(++r.field_count_in_report)] = f;
      // The cursor moves just past the new field, ready for the next one, but not beyond the
      // report width.
      e.cursor_col = std::min(column() + f.window, r.width) - e.column_offset;
    }
    fix_view();
    draw_all();
  }

  void place_title() {
    blank_prompt_rows();
    const int picked = pick_field_name(d);
    if (picked != 0) {
      const auto n = static_cast<std::size_t>(picked);
      std::string& t = text(line());
      // The line is filled out so that the name has cells to land in, and is cut back to the width
      // afterwards.
      t = fit_line(t, std::max<int>(static_cast<int>(t.size()), r.width));
      put_into_line(t, column(), d.shared().field_name[n]);
      t = fit_line(t, r.width);
      const SectionEntry& s = current();
      if (line() + 1 < s.start_line + s.line_count) {
        std::string& below = text(line() + 1);
        put_into_line(below, column(), std::string(static_cast<std::size_t>(std::max<int>(d.shared().field_length[n], 0)), '-'));
        below = fit_line(below, r.width);
      }
    }
    fix_view();
    draw_all();
  }

  // --- Sections and options ---

  void after_relayout() {
    // The view is put right before drawing, because the new layout may be shorter or have a
    // divider where the cursor stood.
    fix_view();
    clear_screen(m());
    draw_all();
  }

  void sections_screen() {
    // The old lines and sections must be recorded before the screen changes the sections.
    // Recording empties the layout, and relayout_sections() fills it again from the record, so the
    // two calls belong together.
    record_previous_layout(r, d.design);
    edit_sections(d);
    relayout_sections(r, d.design);
    after_relayout();
  }

  void options_screen() {
    // The list opens at the field under the cursor, or at the first field when there is none.
    const int first = e.field_under_cursor == 0 ? 1 : e.field_under_cursor;
    record_previous_layout(r, d.design);
    edit_field_list(d, false, first);
    relayout_sections(r, d.design);
    after_relayout();
  }

  // --- Line commands ---

  void line_prompt() {
    Module& mm = m();
    at(mm, 25, 1);
    set_colours(mm, Role::menu_text);
    blank_line(mm);
    say_at(mm, 25, 1, Role::menu_text, "Line Commands : ");
    const std::pair<const char*, const char*> choices[] = {{"I", "nsert, "}, {"D", "elete, "}, {"A", "dd, "},
                                                           {"F", "ill, "},   {"L", "eft, "},   {"C", "enter, "},
                                                           {"R", "ight"}};
    for (auto [hot, rest] : choices) {
      say_as(mm, Role::hot, hot);
      say_as(mm, Role::menu_text, rest);
    }
  }

  void delete_line() {
    SectionEntry& s = current();
    // line_count includes the divider, so below 3 there is at most one content line. Deleting that
    // line switches the whole section off instead of leaving an empty one.
    if (s.line_count < 3) {
      record_previous_layout(r, d.design);
      int printed = 0;
      for (int k = 1; k <= section_total; ++k) printed += r.sections[static_cast<std::size_t>(k)].print_option > 0;
      // The last printed section is not switched off; the sections screen opens so that the user
      // can choose what is printed.
      if (printed < 2) {
        edit_sections(d);
      } else {
        // With print_option 0, relayout_sections() leaves out the section's text and removes its
        // fields.
        s.start_line = 0;
        s.print_option = 0;
      }
      relayout_sections(r, d.design);
      after_relayout();
      return;
    }
    remove_layout_line(r, line(), e.current_section);
    fix_view();
    draw_all();
  }

  // Waits for one character and writes it from the cursor to the report width. Escape, Enter and
  // backspace leave the line as it was.
  void fill() {
    Module& mm = m();
    at(mm, 24, 1);
    set_colours(mm, Role::menu_text);
    blank_line(mm);
    say_at(mm, 24, 1, Role::prompt, "Press the character to fill the line.");
    for (;;) {
      std::string k = read_key_string(mm);
      if (k == key_esc || k == key_enter || k == "\b") break;
      if (d.last_key_was(key_role::quit)) {
        abandon_question(mm);
        continue;
      }
      // Keys that arrive as more than one character, or as none, cannot fill a line.
      if (k.size() != 1) {
        beep(mm);
        continue;
      }
      fill_line(text(line()), column(), r.width, k[0]);
      break;
    }
    draw_all();
  }

  void adjust(Adjust how) {
    Module& mm = m();
    // Adjusting moves text but no fields, so a line covered by a field is refused; otherwise the
    // two would drift apart.
    if (line_has_field(r, line())) {
      at(mm, 25, 1);
      set_colours(mm, Role::menu_text);
      blank_line(mm);
      beep(mm);
      say_at(mm, 24, 1, Role::warning, "The line to be adjusted may only contain text.");
      at(mm, 25, 1);
      press_enter(mm);
      draw_all();
      return;
    }
    adjust_line(text(line()), r.width, how);
    draw_all();
  }

  void line_commands() {
    Module& mm = m();
    line_prompt();
    for (;;) {
      // A command that is carried out leaves the loop and redraws the screen; an unknown key beeps
      // and waits for another.
      std::string k = read_key_string(mm);
      if (k == key_esc) {
        legend_line();
        return;
      }
      if (d.last_key_was(key_role::quit)) {
        abandon_question(mm);
        line_prompt();
        continue;
      }
      const std::string a = first_letter_upper(k);
      if (a == "I" || a == "A") {
        const SectionEntry& s = current();
        const int at_line = a == "I" ? line() : s.start_line + s.line_count;
        if (!insert_layout_line(r, at_line, e.current_section, a == "I" ? line() : at_line - 1)) beep(mm);
        fix_view();
        draw_all();
        return;
      }
      if (a == "D") return delete_line();
      if (a == "F") return fill();
      if (a == "L") return adjust(Adjust::left);
      if (a == "C") return adjust(Adjust::centre);
      if (a == "R") return adjust(Adjust::right);
      beep(mm);
    }
  }

  // --- The loop ---

  void run() {
    Module& mm = m();
    // Each run starts from a fresh state, so cursor position and insert mode are not carried over
    // from an earlier visit.
    e = LayoutEditorState{};
    cursor_shape();
    fix_view();
    clear_screen(mm);  // nothing of the step before stays, row 23's last column neither
    draw_all();
    for (;;) {
      section_status();
      Video v = mm.video();
      set_cursor(v, e.cursor_row, e.cursor_col);
      show_cursor(v, true);
      const std::string k = read_editor_key(mm, e.insert_mode);
      // Kept from before the key is handled, because several branches below change the view
      // themselves.
      const int old_top = e.top_line, old_offset = e.column_offset;
      // Only the up key sets this again, so after every other key fix_view() first looks downwards
      // for a line that is not a divider.
      e.moving_up = false;
      bool moved = true;
      if (d.last_key_was(key_role::up)) {
        e.moving_up = true;
        --e.cursor_row;
      } else if (d.last_key_was(key_role::down)) {
        ++e.cursor_row;
      } else if (d.last_key_was(key_role::left)) {
        --e.cursor_col;
      } else if (d.last_key_was(key_role::right)) {
        ++e.cursor_col;
      } else if (d.last_key_was(key_role::row_start)) {
        e.cursor_col = 1;
        e.column_offset = 0;
      } else if (d.last_key_was(key_role::row_end)) {
        std::string& t = text(line());
        // Trailing blanks are removed from the stored line too, so the end is that of the visible
        // text.
        t = trim_right_blanks(t);
        int target = static_cast<int>(t.size()) + 1;
        for (int i = 1; i <= r.field_count_in_report; ++i) {
          const ReportField& f = r.fields[static_cast<std::size_t>(i)];
          // With 12 characters of text and a field at column 20 with window 8, the target is
          // column 28.
          if (line() >= f.row && line() < f.row + field_line_span(f)) target = std::max(target, f.column + f.window);
        }
        show_column(std::min(target, r.width));
      } else if (d.last_key_was(key_role::next_field)) {
        show_column(std::min(column() + 40, r.width));
      } else if (d.last_key_was(key_role::previous_field)) {
        show_column(std::max(column() - 40, 1));
      } else if (d.last_key_was(key_role::page_up)) {
        e.top_line -= view_rows;
        if (e.top_line < 0) {
          e.top_line = 0;
          e.cursor_row = 1;
        }
      } else if (d.last_key_was(key_role::page_down)) {
        e.top_line += view_rows;
        if (e.top_line > r.line_count) move_to_last_line();
      } else if (d.last_key_was(key_role::first_item)) {
        e.top_line = 0;
        e.cursor_row = 2;
      } else if (d.last_key_was(key_role::last_item)) {
        move_to_last_line();
      } else if (k == key_enter) {
        // Enter goes to the start of the next line; it does not split the text.
        ++e.cursor_row;
        e.cursor_col = 1;
        e.column_offset = 0;
      } else {
        moved = false;
      }
      if (moved) {
        // Home, Enter, Tab and the others set the view themselves before fix_view() sees it.
        fix_view();
        if (e.top_line != old_top || e.column_offset != old_offset) draw_rows();
        field_status();
        continue;
      }

      // The unsigned cast keeps character codes above 127 typeable, since plain char may be
      // negative.
      if (k.size() == 1 && static_cast<unsigned char>(k[0]) >= 32) {
        // Over a field, plus and minus change its size; anywhere else they are typed as text.
        if ((k == "+" || k == "-") && e.field_under_cursor != 0)
          grow_field(k == "+" ? 1 : -1);
        else
          type_character(k[0]);
        continue;
      }
      if (k == "\b") {
        backspace();
        continue;
      }
      if (d.last_key_was(key_role::insert)) {
        e.insert_mode = !e.insert_mode;
        cursor_shape();
        show_status_indicators(mm, e.insert_mode);
        continue;
      }
      if (d.last_key_was(key_role::del)) {
        delete_key();
        continue;
      }
      if (d.last_key_was_f(1)) {
        place_field();
        continue;
      }
      if (d.last_key_was_f(2)) {
        place_title();
        continue;
      }
      if (d.last_key_was_f(3)) {
        sections_screen();
        continue;
      }
      if (d.last_key_was_f(5)) {
        options_screen();
        continue;
      }
      if (d.last_key_was_f(6) || k == key_esc) {
        // The layout moves into the record, from which a later relayout_sections() rebuilds it.
        // The last key is set to Escape so that the caller sees F6 and Escape alike.
        record_previous_layout(r, d.design);
        mm.last_key = std::string(key_esc);
        return;
      }
      if (d.last_key_was_f(8)) {
        open_computed_fields(d);
        clear_screen(mm);
        fix_view();
        draw_all();
        continue;
      }
      if (d.last_key_was_f(9)) {
        line_commands();
        continue;
      }
      // Leaves with the lines still in the report and the last key untouched, which sets this exit
      // apart from Escape.
      if (d.last_key_was_f(10)) return;
      if (d.last_key_was(key_role::quit)) {
        abandon_question(mm);
        draw_all();
        continue;
      }
      beep(mm);
    }
  }
};

}  // namespace

void layout_editor(ReportDesigner& d) {
  LayoutEditor editor(d);
  editor.run();
}

// Draws from the designer's editor state as it stands, without the reset and view correction that
// run() makes.
void draw_layout_screen(ReportDesigner& d) {
  LayoutEditor editor(d);
  editor.draw_screen();
}

}  // namespace kv
