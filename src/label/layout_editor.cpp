// The label layout editor: the framed label with its previews, typing, fields and line commands.
#include <algorithm>
#include <string>

#include "common/screen_kit.hpp"
#include "label/label_designer.hpp"
#include "platform/primitives.hpp"

namespace kv {

namespace {

constexpr char item_mark = 22;
constexpr char shade = static_cast<char>(176);
// With a height of 20 the frame ends on row 22, just above the status line on row 23. The previews
// stop earlier, at this row.
constexpr int last_preview_row = 20;

// The editor works directly on the designer's label and cursor state through references, so
// changes are seen by the other screens at once and the designer must outlive it.
struct LayoutEditor {
  LabelDesigner& d;
  LabelEditorState& e;
  LabelDefinition& l;

  explicit LayoutEditor(LabelDesigner& designer)
      : d(designer), e(designer.editor), l(designer.label) {}

  Module& m() { return d.m; }
  SharedBlock& s() { return d.shared(); }
  char rule_char() { return static_cast<char>(s().rule_char); }
  const std::string& text(int row) { return l.lines[static_cast<std::size_t>(row)]; }

  // --- Drawing ---

  void put(int row, int col, Role role, std::string_view t) {
    const Colours c = role_colours(s(), role);
    Video v = m().video();
    put_text(v, row, col, c.fg, c.bg, t);
  }

  // Text line `row` from screen column 2, padded to the label width, with the items over it.
  void draw_line(int row) {
    // The text is cut and padded to exactly the label width, so redrawing a row also wipes what
    // was there before, such as the marks of an item that was moved or shortened.
    std::string t = text(row).substr(0, static_cast<std::size_t>(l.width));
    t.resize(static_cast<std::size_t>(l.width), ' ');
    put(row + 1, 2, Role::hot, t);
    for (int i = 1; i <= l.item_count; ++i) {
      const LabelItem& it = l.items[static_cast<std::size_t>(i)];
      if (it.row != row) continue;
      // An item may print past the label's edge, but its marks stop there. On a label 30 wide, an
      // item at column 25 with print width 10 shows 6 marks.
      const int cells = std::min(it.print_width, l.width - it.column + 1);
      if (cells > 0) put(row + 1, it.column + 1, Role::hot, std::string(static_cast<std::size_t>(cells), item_mark));
    }
  }

  // A shade bar of `width` cells from `col`, cut at screen column 80.
  void shade_bar(int row, int col, int width) {
    // A bar starting at column 70 with width 30 is cut to 11 cells. One that would start beyond
    // the screen gives a count of 0 or less and draws nothing.
    const int cells = std::min(width, screen_cols - col + 1);
    if (cells > 0) put(row, col, Role::rule, std::string(static_cast<std::size_t>(cells), shade));
  }

  void draw_frame() {
    const auto w = static_cast<std::size_t>(l.width);
    put(1, 1, Role::rule, "\xC9" + std::string(w, rule_char()) + "\xBB");
    for (int r = 1; r <= l.height; ++r) {
      put(r + 1, 1, Role::rule, "\xBA");
      put(r + 1, l.width + 2, Role::rule, "\xBA");
    }
    put(l.height + 2, 1, Role::rule, "\xC8" + std::string(w, rule_char()) + "\xBC");
    // The next labels of the sheet: to the right when several stand across, and below.
    const int right = l.width + l.columns_between + 2;
    if (l.across >= 2)
      for (int r = 2; r <= l.height + 1; ++r) shade_bar(r, right, l.width);
    // The same reckoning for rows: height 5 and 1 line between put the label on rows 2 to 6 and
    // the next one from row 8.
    const int below = l.height + l.lines_between + 2;
    for (int r = below; r < below + l.height && r <= last_preview_row; ++r) {
      shade_bar(r, 2, l.width);
      if (l.across >= 2) shade_bar(r, right, l.width);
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
    legend(mm, "F6", "Definition ");
    legend(mm, "F8", "Calc. flds ");
    legend(mm, "F9", "Line ");
    legend(mm, "F10", "Save");
  }

  // Row 23: the field of the item under the cursor, the row and the column.
  void status_line() {
    // This refreshes the item that the delete key, the resize keys and the name display refer to.
    // It has to run after each move or edit and before the next key is handled; otherwise the
    // index could name another item.
    e.item_under_cursor = label_item_at(l, e.row, e.column);
    // The rule is drawn first to wipe the name shown for the previous cursor position, as nothing
    // else is written here when no item lies under the cursor.
    put(23, 1, Role::rule, std::string(20, rule_char()));
    if (e.item_under_cursor != 0) {
      const LabelItem& it = l.items[static_cast<std::size_t>(e.item_under_cursor)];
      // An item without a field has number 0, so the clamp keeps the index inside the table and
      // entry 0 is shown for it.
      std::string name = s().field_name[static_cast<std::size_t>(std::clamp(it.field_number, 0, max_table_fields))];
      name.resize(10, ' ');
      put(23, 1, Role::marked, name);
    }
    // Two characters are enough, since a row is at most 20 and a column at most 78.
    auto last_two = [](int v) {
      const std::string t = number_text(v);
      return t.substr(t.size() >= 2 ? t.size() - 2 : 0);
    };
    put(23, 24, Role::menu_text, " Row : " + last_two(e.row) + "   Col : " + last_two(e.column));
  }

  void draw_all() {
    Module& mm = m();
    clear_screen(mm);
    draw_frame();
    for (int r = 1; r <= l.height; ++r) draw_line(r);
    put(23, 1, Role::rule, std::string(23, rule_char()));
    put(23, 45, Role::rule, std::string(35, rule_char()));
    // The screen was just cleared, so the remembered indicator states no longer match it; -1 is
    // set for all three before they are shown again.
    mm.caps_shown = mm.num_shown = mm.ins_shown = -1;
    show_status_indicators(mm, e.insert_mode);
    legend_line();
    status_line();
  }

  void cursor_shape() { shape_editor_cursor(m(), e.insert_mode); }

  // --- Moving (every edge wraps to the other edge of the same row or column) ---

  void wrap_column() {
    // The remainder matters after a field is placed, when the cursor can jump several columns past
    // the edge: on a label 30 wide, column 35 becomes 5 and column 31 becomes 1. The row stays the
    // same.
    if (e.column > l.width) e.column = (e.column - 1) % l.width + 1;
    if (e.column < 1) e.column = l.width;
  }
  void wrap_row() {
    // Rows change by one step at a time, so a plain jump to the other edge is enough here.
    if (e.row > l.height) e.row = 1;
    if (e.row < 1) e.row = l.height;
  }

  // --- Typing ---

  void type(char c) {
    // A beep means an item at the last column could not move; the character has been entered all
    // the same, and the cursor still advances.
    if (!type_label_character(l, e.row, e.column, c, e.insert_mode)) beep(m());
    ++e.column;
    wrap_column();
    // The whole row is redrawn because insert mode moves the text and items behind the cursor, not
    // just the typed cell.
    draw_line(e.row);
  }

  void backspace() {
    if (e.column == 1) {
      beep(m());
      return;
    }
    // With the cursor at column 5, character 4 is removed and the items from column 5 on move
    // left. An item that starts at column 4 stays where it is.
    if (!delete_label_character(l, e.row, e.column - 1, e.column)) beep(m());
    --e.column;
    draw_line(e.row);
  }

  void delete_key() {
    // An item covers the text under it, so the first press removes the item and leaves the text
    // alone. Text is deleted when no item lies under the cursor.
    if (e.item_under_cursor != 0) {
      delete_label_item(l, d.usage, e.item_under_cursor);
      // The full redraw also runs status_line(), which replaces the index of the item just
      // deleted.
      draw_all();
      return;
    }
    if (!delete_label_character(l, e.row, e.column, e.column)) beep(m());
    draw_line(e.row);
  }

  void resize_item(int by) {
    // The caller must have found an item under the cursor, as index 0 is the unused element. The
    // width stops at 1 and 999 without a beep, and a shrunk item uncovers the text below it on the
    // redraw.
    LabelItem& it = l.items[static_cast<std::size_t>(e.item_under_cursor)];
    it.print_width = std::clamp(it.print_width + by, label_range::print_width.lo, label_range::print_width.hi);
    draw_line(e.row);
  }

  // --- Fields ---

  void blank_prompt_rows() {
    Module& mm = m();
    at(mm, 24, 1);
    // On the 80-column screen, 160 cells from row 24, column 1 cover rows 24 and 25 completely.
    mm.count = 160;
    set_colours(mm, Role::menu_text);
    blank_cells(mm);
  }

  // The computed fields follow the database fields in the table, so the sum is the last entry in
  // use.
  int table_end() { return std::min<int>(s().field_count + l.computed_count, max_table_fields); }

  int field_by_name(const std::string& name) {
    // Without this test an empty name, which means nothing was picked, could match an entry with
    // an empty name.
    if (name.empty()) return 0;
    for (int k = 1; k <= table_end(); ++k)
      if (s().field_name[static_cast<std::size_t>(k)] == name) return k;
    return 0;
  }

  void memo_refused() {
    Module& mm = m();
    blank_prompt_rows();
    beep(mm);
    say_at(mm, 24, 1, Role::notice, "Memo fields may not be selected in a Mail Label!");
    at(mm, 25, 1);
    press_enter(mm);
    blank_prompt_rows();
  }

  // The print width for `field` at the cursor: the default when it fits, else asked on row 25.
  // 0 after Esc.
  int print_width_for(int field) {
    Module& mm = m();
    const int width = default_print_width(s(), field);
    // On a label 30 wide with the cursor at column 10, a default of 18 is taken without asking (29
    // is below 30), while 19 brings up the prompt.
    if (width + e.column + 1 < l.width) return width;
    const std::string& name = s().field_name[static_cast<std::size_t>(field)];
    for (;;) {
      at(mm, 25, 1);
      set_colours(mm, Role::menu_text);
      blank_line(mm);
      const std::string prompt = "Enter display width for " + name + " : ";
      say_at(mm, 25, 1, Role::hot, prompt);
      at(mm, 25, 1 + static_cast<int>(prompt.size()));
      InputResult in = input_text(mm, 3, std::to_string(width));
      if (in.key == key_esc) return 0;
      const std::string entry = trim_right(in.text);
      // An empty answer takes the offered width.
      const long v = entry.empty() ? width : std::atol(trim_left(entry).c_str());
      if (v >= 1) return static_cast<int>(std::min<long>(v, label_range::print_width.hi));
      beep(mm);
    }
  }

  struct Choice {
    int field = 0;
    int width = 0;
  };
  // F1 and F2: a field from the list and its print width; field 0 when nothing was chosen.
  Choice choose_field() {
    Module& mm = m();
    // A full label is refused before the list opens. The callers rely on this: add_item() does not
    // look at the result of add_label_item(), and the name text must not be written for an item
    // that cannot follow.
    if (l.item_count >= max_label_items) {
      beep(mm);
      return {};
    }
    Choice c;
    for (;;) {
      blank_prompt_rows();
      FieldListOptions options;
      options.width = 16;
      TextAndCursor picked = pick_field_name(mm, d.help, l.computed_count, "", 0, options);
      // The list hands back a name, which is turned into a table number here. Number 0 covers a
      // cancelled choice and ends the loop.
      c.field = field_by_name(picked.text);
      if (c.field == 0) break;
      // A memo field is refused before anything is asked or written for it.
      if (s().field_type[static_cast<std::size_t>(c.field)] == 'M') {
        memo_refused();
        c.field = 0;
        break;
      }
      c.width = print_width_for(c.field);
      // Esc at the width prompt gives 0, which leads back to the field list and not out of the
      // command.
      if (c.width != 0) break;
    }
    legend_line();
    return c;
  }

  void add_item(const Choice& c) {
    add_label_item(l, d.usage, new_label_item(s(), c.field, e.row, e.column, c.width));
    // The cursor goes to the column behind the item. An item 10 wide at column 25 of a label 30
    // wide leads to 35, which wraps to 5.
    e.column += c.width;
    wrap_column();
  }

  void place_field() {
    Choice c = choose_field();
    if (c.field != 0) add_item(c);
    draw_all();
  }

  void place_field_with_name() {
    Choice c = choose_field();
    if (c.field != 0) {
      const std::string& name = s().field_name[static_cast<std::size_t>(c.field)];
      // The item after "NAME:" must still start on the label.
      if (e.column + static_cast<int>(name.size()) + 1 > l.width) {
        beep(m());
      } else {
        // The cursor must move behind the colon before add_item(), which places the item at the
        // cursor.
        write_into_label_line(l, e.row, e.column, name + ":");
        e.column += static_cast<int>(name.size()) + 1;
        add_item(c);
      }
    }
    draw_all();
  }

  // --- Line commands ---

  void line_prompt() {
    Module& mm = m();
    at(mm, 25, 1);
    set_colours(mm, Role::menu_text);
    blank_line(mm);
    say_at(mm, 25, 1, Role::menu_text, "Line Commands : ");
    say_as(mm, Role::hot, "I");
    say_as(mm, Role::menu_text, "nsert, ");
    say_as(mm, Role::hot, "D");
    say_as(mm, Role::menu_text, "elete");
  }

  void line_commands() {
    Module& mm = m();
    line_prompt();
    for (;;) {
      const std::string k = read_key_string(mm);
      if (k == key_esc) break;
      if (d.last_key_was(key_role::quit)) {
        abandon_question(mm);
        line_prompt();
        continue;
      }
      const std::string a = upper(k);
      if (a == "I" || a == "D") {
        if (a == "I")
          insert_label_line(l, d.usage, e.row);
        else
          delete_label_line(l, d.usage, e.row);
        // The full redraw brings back the key legend too, so this path returns past the
        // legend_line() that the Esc path needs.
        draw_all();
        return;
      }
      beep(mm);
    }
    legend_line();
  }

  // --- Saving ---

  bool label_has_field() {
    // Items whose field was lost when the label was bound have number 0 and do not count, nor does
    // plain text: a label with text alone is treated as empty.
    for (int i = 1; i <= l.item_count; ++i)
      if (l.items[static_cast<std::size_t>(i)].field_number != 0) return true;
    return false;
  }

  void empty_label_refused() {
    Module& mm = m();
    beep(mm);
    clear_screen(mm);
    say_at(mm, 10, 20, Role::notice, "An empty label cannot be saved!");
    at(mm, 12, 20);
    press_enter(mm);
    // The message took the whole screen, so the label is drawn anew, with the cursor back at the
    // first cell.
    e.row = 1;
    e.column = 1;
    cursor_shape();
    draw_all();
  }

  // --- The loop ---

  [[noreturn]] void run() {
    Module& mm = m();
    // The cursor position is kept in the designer's state, so it is brought inside the label
    // before anything uses it as a row or column index.
    e.row = std::clamp(e.row, 1, l.height);
    e.column = std::clamp(e.column, 1, l.width);
    cursor_shape();
    draw_all();
    // The loop has no exit of its own: the program leaves from within a call made by dispatch().
    // The status line comes first in each round so that the key is handled with the item now under
    // the cursor.
    for (;;) {
      status_line();
      Video v = mm.video();
      // The frame takes row 1 and column 1 of the screen, hence the offset of one in both
      // directions.
      set_cursor(v, e.row + 1, e.column + 1);
      show_cursor(v, true);
      const std::string k = read_editor_key(mm, e.insert_mode);
      show_cursor(v, false);
      dispatch(k);
    }
  }

  void dispatch(const std::string& k) {
    Module& mm = m();
    // Special keys are tested before printable characters, so the order of these tests decides
    // what a key does.
    for (int n = 1; n <= 10; ++n)
      if (d.last_key_was_f(n)) return function_key(n);
    // Plus and minus change the print width while the cursor is on an item. Elsewhere they fall
    // through to the end and are typed as text.
    if ((k == "+" || k == "-") && e.item_under_cursor != 0) return resize_item(k == "+" ? 1 : -1);
    // Enter moves to the start of the next row and, from the last row, back to the first; it does
    // not split or insert a line.
    if (k == key_enter) {
      ++e.row;
      e.column = 1;
      return wrap_row();
    }
    if (k == "\b") return backspace();
    if (k == key_esc || d.last_key_was(key_role::quit)) {
      abandon_question(mm);
      return legend_line();
    }
    if (d.last_key_was(key_role::insert)) {
      e.insert_mode = !e.insert_mode;
      cursor_shape();
      return show_status_indicators(mm, e.insert_mode);
    }
    if (d.last_key_was(key_role::del)) return delete_key();
    if (d.last_key_was(key_role::up)) {
      --e.row;
      return wrap_row();
    }
    if (d.last_key_was(key_role::down)) {
      ++e.row;
      return wrap_row();
    }
    if (d.last_key_was(key_role::left)) {
      --e.column;
      return wrap_column();
    }
    if (d.last_key_was(key_role::right)) {
      ++e.column;
      return wrap_column();
    }
    if (d.last_key_was(key_role::row_start)) {
      e.column = 1;
      return;
    }
    if (d.last_key_was(key_role::row_end)) {
      std::string& t = l.lines[static_cast<std::size_t>(e.row)];
      // The trailing blanks are really removed from the stored line, not just skipped for the
      // cursor.
      t = trim_right(t);
      // Past the line's end, but never beyond the label's last column.
      e.column = std::clamp(label_row_end(l, e.row), 1, l.width);
      return;
    }
    if (d.last_key_was(key_role::first_item)) {
      e.row = 1;
      e.column = 1;
      return;
    }
    if (d.last_key_was(key_role::last_item)) {
      e.row = l.height;
      e.column = l.width;
      return;
    }
    // The casts to unsigned let characters above 127 through; as signed values they would be
    // negative and fail the lower bound.
    if (k.size() == 1 && static_cast<unsigned char>(k[0]) >= 32 && static_cast<unsigned char>(k[0]) <= 254)
      return type(k[0]);
    beep(mm);
  }

  void function_key(int n) {
    Module& mm = m();
    switch (n) {
      case 1: return place_field();
      case 2: return place_field_with_name();
      case 5:
        edit_label_field_options(d);
        return draw_all();
      case 6:
        edit_label_definition(d);
        // The definition screen may have left another cursor shape, so the one for the current
        // insert mode is set again before the label is redrawn with its possibly changed geometry.
        cursor_shape();
        return draw_all();
      case 8:
        edit_label_computed_fields(d);
        return draw_all();
      case 9: return line_commands();
      case 10:
        // The test comes before saving, so a label without fields never replaces a stored one.
        // After a save the editor is left for the main program; control is not expected back here,
        // as it would run on into the beep.
        if (!label_has_field()) return empty_label_refused();
        save_label(d);
        return_to_main_program(mm);
      default: beep(mm);
    }
  }
};

}  // namespace

// The call does not come back to its caller, because run() does not return.
void label_layout_editor(LabelDesigner& d) {
  LayoutEditor editor(d);
  editor.run();
}

}  // namespace kv
