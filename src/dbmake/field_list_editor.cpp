// The field list editor: the table of names, types, lengths and decimal places with its inputs,
// row movements, insert, move, delete and save.
#include <algorithm>

#include "common/screen_kit.hpp"
#include "dbmake/database_builder.hpp"
#include "dbmake/value_conversion.hpp"

namespace kv::dbmake {

namespace {

// Edits the shared block's field table in place, one cell at a time, until the list passes the
// checks for saving. edit_field_list runs the loop: the current column's input stores an accepted
// value and returns the key that ended it, and that key picks the next movement or row operation.
// Between steps current_row equals window_first + window_offset, so code that changes one has to
// adjust the others before it draws. draw_counter also refreshes table_full, and apply_defaults
// fills in lengths still at 0. edited_fields then collects the rows for the caller.
constexpr int window_rows = 18;
constexpr char right_arrow = 26;
// 205 does not fit a signed char, hence the cast.
constexpr char double_line = static_cast<char>(205);

bool is_key(const DatabaseBuilder& b, std::string_view key, int role) {
  return key == b.m.shared().key_code[static_cast<std::size_t>(role)];
}
// Relies on the function keys having consecutive roles: F10 is f1 + 9.
bool is_f(const DatabaseBuilder& b, std::string_view key, int n) {
  return is_key(b, key, key_role::f1 + n - 1);
}
const std::string& key_for(const DatabaseBuilder& b, int role) {
  return b.m.shared().key_code[static_cast<std::size_t>(role)];
}

std::string& name_of(DatabaseBuilder& b, int row) { return b.shared().field_name[static_cast<std::size_t>(row)]; }
std::int16_t& type_of(DatabaseBuilder& b, int row) { return b.shared().field_type[static_cast<std::size_t>(row)]; }
std::int16_t& length_of(DatabaseBuilder& b, int row) { return b.shared().field_length[static_cast<std::size_t>(row)]; }
std::int16_t& decimals_of(DatabaseBuilder& b, int row) { return b.shared().field_decimals[static_cast<std::size_t>(row)]; }

// The origin travels with the other values, so a shifted or moved row still knows which old field
// it came from.
struct Row {
  std::string name;
  std::int16_t type, length, decimals;
  int origin;
};
Row get_row(DatabaseBuilder& b, int i) {
  return {name_of(b, i), type_of(b, i), length_of(b, i), decimals_of(b, i),
          b.origin[static_cast<std::size_t>(i)]};
}
void put_row(DatabaseBuilder& b, int i, const Row& r) {
  name_of(b, i) = r.name;
  type_of(b, i) = r.type;
  length_of(b, i) = r.length;
  decimals_of(b, i) = r.decimals;
  b.origin[static_cast<std::size_t>(i)] = r.origin;
}
// Leaves an unnamed Character row with origin 0, which ties it to no old field. Length 0 marks a
// length that apply_defaults still has to fill in.
void clear_row(DatabaseBuilder& b, int i, int length = 0) {
  put_row(b, i, Row{"", static_cast<std::int16_t>(type_character), static_cast<std::int16_t>(length), 0, 0});
}

// Summed afresh on each call, so the total follows any edit without a counter to keep in step.
int chars_used(DatabaseBuilder& b) {
  int used = 0;
  for (int i = 1; i <= b.rows_in_use && i <= max_rows; ++i) used += length_of(b, i);
  return used;
}
int chars_available(DatabaseBuilder& b) { return std::max(0, max_record_chars - chars_used(b)); }
// The row's own length counts as free because a new one would replace it: with a limit of 4000,
// 3990 used and a length of 20, the row may take up to 30.
int room_for(DatabaseBuilder& b, int row) { return length_of(b, row) + max_record_chars - chars_used(b); }
int largest_length(DatabaseBuilder& b, int row) {
  return std::min(room_for(b, row), max_length(type_of(b, row)));
}

// A leading blank from number_text is cut off, so that messages and input fields begin with the
// first digit.
std::string digits(long n) {
  std::string t = number_text(n);
  return t[0] == ' ' ? t.substr(1) : t;
}

// The window covers screen rows 3 to 20, for offsets 0 to 17.
int screen_row(const DatabaseBuilder& b) { return 3 + b.window_offset; }

void draw_row(DatabaseBuilder& b, int row) {
  Module& m = b.m;
  const int srow = 3 + row - b.window_first;
  // Rows outside the window are skipped, so callers need not check: with window_first 5, row 5
  // goes to screen row 3, row 22 to screen row 20, and row 23 is not drawn.
  if (srow < 3 || srow > 20) return;
  set_colours(m, Role::menu_text);
  at(m, srow, 1);
  blank_line(m);
  // The line is already blank here, which is how a dropped or deleted row disappears from the
  // screen.
  if (row > b.rows_in_use) return;
  if (b.move_row == row) say_at(m, srow, 1, Role::hot, std::string(1, right_arrow));
  say_at(m, srow, 3, Role::menu_text, digits(row));
  say_at(m, srow, 14, Role::menu_text, name_of(b, row));
  say_at(m, srow, 31, Role::menu_text, type_name(type_of(b, row)));
  say_at(m, srow, 47, Role::menu_text, digits(length_of(b, row)));
  if (type_of(b, row) == type_numeric) say_at(m, srow, 61, Role::menu_text, digits(decimals_of(b, row)));
  // Recoloured last, since writing the row number would reset the colours of the bar's cells.
  if (row == b.current_row) {
    at(m, srow, 3);
    m.count = 3;
    colour_cells(m, Role::selection_bar);
  }
}

void draw_table(DatabaseBuilder& b) {
  for (int i = 0; i < window_rows; ++i) draw_row(b, b.window_first + i);
}

void draw_counter(DatabaseBuilder& b) {
  Module& m = b.m;
  const int used = chars_used(b);
  // Callers that test table_full run this function first; the flag is only as fresh as the last
  // call.
  b.table_full = b.rows_in_use >= max_rows || used >= max_record_chars;
  say_at(m, 22, 1, Role::menu_text, "Char. Used = ");
  // Blanking comes first so that a shorter number leaves no digits of the longer one before it.
  m.count = 5;
  blank_cells(m);
  say_at(m, 22, 14, Role::hot, number_text(used));
  say_as(m, Role::menu_text, "   Char. Available = ");
  // The column just after the label, kept because blanking and writing the number both start
  // there.
  const int col = m.col;
  m.count = 5;
  blank_cells(m);
  say_at(m, 22, col, Role::hot, number_text(chars_available(b)) + "   ");
}

void draw_legend(DatabaseBuilder& b) {
  Module& m = b.m;
  set_colours(m, Role::menu_text);
  at(m, 25, 1);
  blank_line(m);
  at(m, 25, 1);
  legend(m, "F3", "Insert  ");
  legend(m, "F4", "Move  ");
  legend(m, "F5", "Delete  ");
  legend(m, "F10", "Save");
}

void message(DatabaseBuilder& b, std::string_view text) {
  Module& m = b.m;
  set_colours(m, Role::menu_text);
  at(m, 24, 1);
  blank_line(m);
  say_at(m, 24, 1, Role::prompt, text);
}

void draw_screen(DatabaseBuilder& b) {
  Module& m = b.m;
  clear_screen(m);
  title(m, b.started_with_database ? "R e c o n f i g u r e   D a t a b a s e"
                                   : "C r e a t e   D a t a b a s e");
  say_at(m, 2, 3, Role::hot,
         "Num.       Fieldname        Field Type      Field Len     Decimal Place");
  draw_table(b);
  say_at(m, 21, 1, Role::rule, std::string(80, double_line));
  say_at(m, 23, 1, Role::rule, std::string(80, double_line));
  draw_counter(b);
  draw_legend(b);
}

void apply_defaults(DatabaseBuilder& b, int row) {
  // A type change to Date or Memo can take the record past 4000: the room is then none, never
  // a negative length.
  const int room = std::max(0, room_for(b, row));
  const int type = type_of(b, row);
  // The default itself is lowered, not just this row's length, so later rows start from the
  // smaller value too: with a default of 10 and room for 3, both the default and a new row's
  // length become 3.
  if (type == type_numeric && room < b.default_n) b.default_n = room;
  if (type == type_character && room < b.default_c) b.default_c = room;
  // A length that is already set stays as it is. With no room left a Character or Numeric row
  // remains at 0, which move_down and save_list refuse.
  if (length_of(b, row) == 0) {
    if (type == type_numeric) length_of(b, row) = static_cast<std::int16_t>(b.default_n);
    else if (type == type_character) length_of(b, row) = static_cast<std::int16_t>(b.default_c);
    else length_of(b, row) = static_cast<std::int16_t>(fixed_length(type));
  }
}

// --- Row movements ---

void move_down(DatabaseBuilder& b) {
  // Refreshes table_full before the test below.
  draw_counter(b);
  const int cur = b.current_row;
  if (cur == b.rows_in_use && b.table_full) return;
  // The bar does not go down from a row without a name or a length, so no new row is started below
  // an incomplete one.
  if (name_of(b, cur).empty() || length_of(b, cur) == 0) return;
  if (cur == b.rows_in_use) {
    if (b.rows_in_use >= max_rows) return;
    ++b.rows_in_use;
    // The new row is emptied before it becomes current, as its table entry may hold values from an
    // earlier use.
    clear_row(b, b.rows_in_use);
  }
  // The row being left lowers the defaults to its own room if need be; the second call then gives
  // the row below its length.
  apply_defaults(b, cur);
  b.current_row = cur + 1;
  apply_defaults(b, b.current_row);
  // On the window's last line the table scrolls by one and all of it is redrawn. Elsewhere only
  // the rows the bar leaves and enters change.
  if (b.window_offset == window_rows - 1) {
    ++b.window_first;
    draw_table(b);
  } else {
    ++b.window_offset;
    draw_row(b, cur);
    draw_row(b, b.current_row);
  }
  draw_counter(b);
}

// An empty last row is dropped when the cursor leaves it upwards.
bool drop_empty_last_row(DatabaseBuilder& b) {
  // Row 1 stays even when empty, so the table has at least one row. After a drop current_row is
  // one past the end, and the caller has to move it up.
  const int cur = b.current_row;
  if (cur != b.rows_in_use || cur == 1 || !name_of(b, cur).empty()) return false;
  clear_row(b, cur);
  --b.rows_in_use;
  const int srow = screen_row(b);
  set_colours(b.m, Role::menu_text);
  at(b.m, srow, 1);
  blank_line(b.m);
  return true;
}

void move_up(DatabaseBuilder& b) {
  const int cur = b.current_row;
  if (cur == 1) return;
  // A dropped row must not get defaults again, or its old entry would hold a length although it is
  // no longer in use.
  if (!drop_empty_last_row(b)) apply_defaults(b, cur);
  b.current_row = cur - 1;
  if (b.window_offset == 0) {
    --b.window_first;
    draw_table(b);
  } else {
    --b.window_offset;
    draw_row(b, cur);
    draw_row(b, b.current_row);
  }
  draw_counter(b);
}

void page_up(DatabaseBuilder& b) {
  drop_empty_last_row(b);
  b.current_col = 1;
  // Steps by 17 rows, one less than the window, and makes the new row the top line: from row 30
  // the bar goes to row 13.
  b.current_row = std::max(1, b.current_row - (window_rows - 1));
  b.window_first = b.current_row;
  b.window_offset = 0;
  draw_table(b);
  draw_counter(b);
}

void page_down(DatabaseBuilder& b) {
  apply_defaults(b, b.current_row);
  b.current_col = 1;
  int target = b.current_row + (window_rows - 1);
  // A target past the end adds one empty row and stops there: from row 5 of 10 the target 22
  // becomes row 11.
  if (target > b.rows_in_use && b.rows_in_use < max_rows) {
    ++b.rows_in_use;
    clear_row(b, b.rows_in_use);
    target = b.rows_in_use;
  }
  b.current_row = std::min({target, b.rows_in_use, max_rows});
  apply_defaults(b, b.current_row);
  b.window_first = b.current_row;
  b.window_offset = 0;
  draw_table(b);
  draw_counter(b);
}

// --- F3, F5, F4 ---

void insert_row(DatabaseBuilder& b) {
  draw_counter(b);
  if (b.rows_in_use >= max_rows || b.table_full) return;
  // Copied from the bottom up, so that each row is read before the one above overwrites it. The
  // rows_in_use test above keeps i + 1 within the table.
  for (int i = b.rows_in_use; i >= b.current_row; --i) put_row(b, i + 1, get_row(b, i));
  ++b.rows_in_use;
  // Has to come before the length is worked out: until then the shifted row is still here as a
  // duplicate and chars_used would count it twice.
  clear_row(b, b.current_row);
  // A new row is of type Character, so its default applies as far as room allows: with a default
  // of 10 and 6 characters free it gets 6.
  length_of(b, b.current_row) =
      static_cast<std::int16_t>(std::max(0, std::min(b.default_c, max_record_chars - chars_used(b))));
  b.current_col = 1;
  draw_table(b);
  draw_counter(b);
}

void delete_row(DatabaseBuilder& b) {
  const int cur = b.current_row;
  if (cur == b.rows_in_use) {
    // Clearing the name is what makes move_up drop the row. A sole row 1 is kept instead, empty
    // and with length 1.
    clear_row(b, cur, 1);
    if (cur == 1) {
      draw_row(b, cur);
      draw_counter(b);
      return;
    }
    move_up(b);
    return;
  }
  // Rows below close the gap from the top down; the bar keeps its row number and so stands on the
  // row that followed the deleted one.
  for (int i = cur; i < b.rows_in_use; ++i) put_row(b, i, get_row(b, i + 1));
  clear_row(b, b.rows_in_use);
  --b.rows_in_use;
  b.current_col = 1;
  draw_table(b);
  draw_counter(b);
}

void move_row(DatabaseBuilder& b) {
  Module& m = b.m;
  if (name_of(b, b.current_row).empty()) {
    beep(m);
    return;
  }
  set_colours(m, Role::menu_text);
  at(m, 24, 1);
  blank_line(m);
  Video v = m.video();
  show_cursor(v, false);
  at(m, 25, 1);
  blank_line(m);
  say_at(m, 25, 1, Role::menu_text, "Move bar to new position and press ");
  say_as(m, Role::selection_bar, "ENTER");
  // From here current_row is only the bar choosing a place, while move_row remembers the row to be
  // moved and gives it the arrow in draw_row.
  b.move_row = b.current_row;
  draw_row(b, b.move_row);
  for (;;) {
    const std::string key = read_key_string(m);
    if (key == key_esc) break;
    if (key == key_enter) {
      const int from = b.move_row;
      int target = b.current_row;
      if (target == from) break;
      // Held aside because closing the gap overwrites the row's place. After that the last row is
      // a free slot for the shift below.
      const Row moved = get_row(b, from);
      const int n = b.rows_in_use;
      if (from == n) {
        clear_row(b, n);
      } else {
        for (int i = from; i < n; ++i) put_row(b, i, get_row(b, i + 1));
        clear_row(b, n);
      }
      // Taking out a row above the target shifted the target up by one. The window follows, or the
      // offset when the window already starts at row 1, so that row, window and offset still
      // agree.
      if (from < target) {
        --target;
        if (b.window_first > 1) --b.window_first;
        else --b.window_offset;
      }
      // Opens a gap at the target, bottom row first. The moved row lands just above the row the
      // bar was on: in A B C D, moving A with the bar on C gives B A C D, and moving D with the
      // bar on B gives A D B C.
      for (int i = n; i > target; --i) put_row(b, i, get_row(b, i - 1));
      put_row(b, target, moved);
      b.current_row = target;
      break;
    }
    if (is_key(b, key, key_role::up)) move_up(b);
    else if (is_key(b, key, key_role::down)) move_down(b);
    else if (is_key(b, key, key_role::page_up) && b.current_row != 1) page_up(b);
    else if (is_key(b, key, key_role::page_down) && b.current_row < b.rows_in_use) page_down(b);
    else if (is_key(b, key, key_role::quit)) builder_abandon(b);
    else beep(m);
  }
  // Reached after Esc and after Enter alike. Clearing move_row before the redraw removes the
  // arrow.
  b.move_row = 0;
  b.current_col = 1;
  draw_table(b);
  draw_counter(b);
  show_cursor(v, true);
  draw_legend(b);
}

// F10: true when the list may be written.
bool save_list(DatabaseBuilder& b) {
  int n = b.rows_in_use;
  while (n > 0 && trim_right(trim_left(name_of(b, n))).empty()) --n;
  // At least one named row is needed; otherwise the editor goes on.
  if (n == 0) {
    beep(b.m);
    return false;
  }
  if (n < b.rows_in_use) {
    for (int i = n + 1; i <= b.rows_in_use; ++i) clear_row(b, i);
    b.rows_in_use = n;
    if (b.current_row > n) {
      b.current_row = n;
      // Keeps the bar on the same screen line where possible: with offset 5 and 20 rows left the
      // window starts at 15; with 3 rows left it starts at 1 and the offset becomes 2.
      b.window_first = std::max(1, n - b.window_offset);
      b.window_offset = n - b.window_first;
    }
    draw_table(b);
    draw_counter(b);
  }
  // A name the editor would refuse (a database made elsewhere may hold one): the cursor goes to
  // it, where the name column's message says what a name may be, and the user renames it.
  for (int i = 1; i <= n; ++i) {
    const std::string& name = name_of(b, i);
    const CheckedName checked = check_field_name(name);
    // The stored name has to equal what check_field_name returns, so one that the check would
    // alter is refused as well.
    bool usable = checked.check == NameCheck::ok && checked.name == name &&
                  static_cast<int>(name.size()) <= max_name_length;
    // Compared with earlier rows only, so of two equal names the cursor goes to the later one.
    for (int k = 1; k < i && usable; ++k) usable = name_of(b, k) != name;
    if (usable) continue;
    beep(b.m);
    b.current_row = i;
    b.current_col = 1;
    // The window stays if the row is visible; otherwise the row becomes its top line.
    if (i < b.window_first || i >= b.window_first + window_rows) b.window_first = i;
    b.window_offset = i - b.window_first;
    draw_table(b);
    draw_counter(b);
    return false;
  }
  int total = 0;
  for (int i = 1; i <= n; ++i) {
    // A row that got no room has no length: no field can be made of it.
    if (trim_right(trim_left(name_of(b, i))).empty() || length_of(b, i) < 1) {
      beep(b.m);
      return false;
    }
    total += length_of(b, i);
  }
  // show_type sets a type's length without looking at the room, so the total is checked once more
  // before writing.
  if (total < 1 || total > max_record_chars) {
    beep(b.m);
    return false;
  }
  return true;
}

// --- The inputs of the four columns; each returns the key that ended it. ---

std::string name_input(DatabaseBuilder& b) {
  Module& m = b.m;
  const int row = b.current_row, srow = screen_row(b);
  message(b, "The fieldname must begin with A-Z, and may contain 0-9 or _");
  for (;;) {
    at(m, srow, 14);
    set_colours(m, Role::selection_bar);
    InputResult r = input_templated(m, max_name_length, "", name_of(b, row));
    if (r.key == key_esc) {
      // Returns only when the user declines to leave; the input then starts over with the stored
      // name.
      builder_abandon(b);
      continue;
    }
    std::string key = r.key;
    std::string name = name_of(b, row);
    if (!r.text.empty()) {
      const CheckedName checked = check_field_name(r.text);
      bool duplicate = false;
      // Compares the checked form of the name and skips the row itself, so confirming an unchanged
      // name is no duplicate.
      for (int i = 1; i <= b.rows_in_use && checked.check == NameCheck::ok; ++i)
        duplicate = duplicate || (i != row && name_of(b, i) == checked.name);
      if (checked.check != NameCheck::ok || checked.name.empty() || duplicate) {
        beep(m);
        continue;
      }
      name = checked.name;
    }
    // An empty entry keeps the stored name, so the name is still empty below only if the row had
    // none.
    name_of(b, row) = name;
    if (name.empty()) {
      const bool allowed = is_f(b, key, 10) || is_f(b, key, 5) || key == key_esc;
      // Leaving an unnamed last row becomes Up, and move_up then drops that row. An unnamed row
      // further up can be left only with F5 or F10; other keys ask again.
      if (!allowed && row == b.rows_in_use) {
        key = key_for(b, key_role::up);
      } else if (!allowed) {
        continue;
      }
    }
    std::string shown = name;
    // Padded to the full field width so that the whole input field is overwritten in menu colours.
    shown.resize(max_name_length, ' ');
    say_at(m, srow, 14, Role::menu_text, shown);
    return key;
  }
}

void show_type(DatabaseBuilder& b, int type) {
  Module& m = b.m;
  const int row = b.current_row, srow = screen_row(b);
  type_of(b, row) = static_cast<std::int16_t>(type);
  // The length is settled before the decimals, because the limit for a Numeric row's decimals
  // depends on it.
  length_of(b, row) = static_cast<std::int16_t>(length_for_type(type, length_of(b, row)));
  if (type != type_numeric) decimals_of(b, row) = 0;
  else decimals_of(b, row) = static_cast<std::int16_t>(std::min<int>(decimals_of(b, row), max_decimals(length_of(b, row))));
  at(m, srow, 31);
  set_colours(m, Role::selection_bar);
  // Twelve blanks clear a longer type name before the new one is written.
  m.count = 12;
  blank_cells(m);
  say_at(m, srow, 31, Role::selection_bar, type_name(type));
}

std::string type_input(DatabaseBuilder& b) {
  Module& m = b.m;
  const int row = b.current_row;
  message(b, "Possible field types are: Character, Numeric, Date, Logical, Memo");
  // Shows the present type in bar colours, and passes it through the same length and decimals
  // rules as a new choice.
  show_type(b, type_of(b, row));
  std::string key;
  for (;;) {
    key = read_key_string(m);
    if (key == key_space) {
      show_type(b, next_type(type_of(b, row)));
    } else if (key.size() == 1 && type_from_letter(static_cast<unsigned char>(key[0]))) {
      // Each choice is stored at once, so the key that ends the input only says where to go next.
      show_type(b, type_from_letter(static_cast<unsigned char>(key[0])));
    } else if (key == key_enter || (!key.empty() && key[0] == '\0') || key == "\t" ||
               is_key(b, key, key_role::previous_field) || key == key_esc) {
      break;
    }
  }
  // Takes the bar colours off the type and shows the length, which may have changed with it; the
  // counter changes for the same reason.
  draw_row(b, row);
  draw_counter(b);
  return key;
}

std::string length_input(DatabaseBuilder& b) {
  Module& m = b.m;
  const int row = b.current_row, srow = screen_row(b);
  message(b, "Valid field lengths are 1-" + digits(largest_length(b, row)));
  for (;;) {
    at(m, srow, 47);
    InputResult r = input_text(m, 3, digits(length_of(b, row)));
    if (trim_right(r.text).empty()) {
      beep(m);
      continue;
    }
    if (r.key == key_esc) {
      builder_abandon(b);
      continue;
    }
    const long value = leading_whole_number(r.text);
    // Only the type's own limit is tested here. A value within it that exceeds the record's room
    // is handled separately below.
    if (value < 1 || value > max_length(type_of(b, row))) {
      beep(m);
      continue;
    }
    // With a limit of 4000, 3995 used and a present length of 10, the room is 15: a value of 20
    // gives -5, and the row is marked for deletion instead of being asked for again.
    if (length_of(b, row) + max_record_chars - chars_used(b) - value < 0) {
      beep(m);
      b.delete_next = true;
      return r.key;
    }
    // The accepted length becomes the default for rows added later.
    if (type_of(b, row) == type_numeric) b.default_n = static_cast<int>(value);
    else b.default_c = static_cast<int>(value);
    length_of(b, row) = static_cast<std::int16_t>(value);
    std::string shown = digits(value);
    shown.resize(3, ' ');
    say_at(m, srow, 47, Role::menu_text, shown);
    // A shorter length may leave less room for decimals, so they are cut down to the new limit.
    if (decimals_of(b, row) > max_decimals(static_cast<int>(value)))
      decimals_of(b, row) = static_cast<std::int16_t>(max_decimals(static_cast<int>(value)));
    draw_row(b, row);
    draw_counter(b);
    return r.key;
  }
}

std::string decimals_input(DatabaseBuilder& b) {
  Module& m = b.m;
  const int row = b.current_row, srow = screen_row(b);
  // Fixed for the whole input, as the length cannot change while the decimals are being entered.
  const int most = max_decimals(length_of(b, row));
  message(b, most == 0 ? std::string("No room for decimal place  ")
                       : "Valid decimal places are 0-" + digits(most));
  for (;;) {
    at(m, srow, 61);
    InputResult r = input_text(m, 2, digits(decimals_of(b, row)));
    // Blanks alone are refused, while an entirely empty entry keeps the stored value.
    if (!r.text.empty() && trim_right(r.text).empty()) {
      beep(m);
      continue;
    }
    if (r.key == key_esc) {
      builder_abandon(b);
      continue;
    }
    if (!r.text.empty()) {
      const long value = leading_whole_number(r.text);
      if (value < 0 || value > most) {
        beep(m);
        continue;
      }
      decimals_of(b, row) = static_cast<std::int16_t>(value);
    }
    std::string shown = digits(decimals_of(b, row));
    shown.resize(2, ' ');
    say_at(m, srow, 61, Role::menu_text, shown);
    return r.key;
  }
}

}  // namespace

std::vector<FieldEntry> edited_fields(DatabaseBuilder& b) {
  SharedBlock& s = b.shared();
  int n = b.rows_in_use;
  while (n > 0 && trim_right(trim_left(s.field_name[static_cast<std::size_t>(n)])).empty()) --n;
  // Rows count from 1 and the entries from 0. The origins are kept in the builder, apart from the
  // field arrays, so they are added in a second pass.
  std::vector<FieldEntry> out = fields_of(s, n);
  for (int i = 1; i <= n; ++i)
    out[static_cast<std::size_t>(i - 1)].origin = b.origin[static_cast<std::size_t>(i)];
  return out;
}

void edit_field_list(DatabaseBuilder& b) {
  Module& m = b.m;
  b.window_first = 1;
  b.window_offset = 0;
  b.current_row = 1;
  b.current_col = 1;
  b.move_row = 0;
  // Gives an empty first row its default length before the counter is first drawn.
  apply_defaults(b, 1);
  draw_screen(b);
  Video v = m.video();
  show_cursor(v, true);
  for (;;) {
    // Set on each pass, so that builder_abandon asks before leaving instead of going at once.
    m.unsaved_changes = true;
    const int row = b.current_row;
    // Moving to another row or changing the type can leave the column past the type's last one,
    // and a row without a name has to get one first.
    if (b.current_col > last_column(type_of(b, row)) || name_of(b, row).empty()) b.current_col = 1;
    draw_row(b, row);
    std::string key;
    switch (b.current_col) {
      case 1: key = name_input(b); break;
      case 2: key = type_input(b); break;
      case 3: key = length_input(b); break;
      default: key = decimals_input(b); break;
    }
    if (b.delete_next) {
      b.delete_next = false;
      // A length that did not fit is turned into F5, whatever key ended the input, so the row goes
      // through delete_row like any other.
      key = key_for(b, key_role::f1 + 4);
    }
    if (key == key_enter) {
      // Enter walks through the row's columns and on to the next row. If move_down refuses, the
      // cursor returns to column 1 of the same row.
      ++b.current_col;
      if (b.current_col > last_column(type_of(b, b.current_row))) {
        move_down(b);
        b.current_col = 1;
      }
      // A row that has just been named may still have length 0; it gets its default before the
      // counter is drawn.
      apply_defaults(b, b.current_row);
      draw_counter(b);
      continue;
    }
    if (is_f(b, key, 5)) delete_row(b);
    else if (is_f(b, key, 10)) {
      // The one normal return. A refused save keeps the loop running, with the cursor on the
      // offending row if a name was at fault.
      if (save_list(b)) return;
    } else if (key == key_esc) builder_abandon(b);
    else if (is_key(b, key, key_role::page_up) && b.current_row != 1) page_up(b);
    else if (is_key(b, key, key_role::page_down) && b.current_row < b.rows_in_use) page_down(b);
    else if (is_f(b, key, 3)) insert_row(b);
    else if (is_f(b, key, 4)) move_row(b);
    else if (is_key(b, key, key_role::quit)) builder_abandon(b);
    else if (is_key(b, key, key_role::up)) move_up(b);
    else if (is_key(b, key, key_role::down)) move_down(b);
    else if (is_key(b, key, key_role::left) || is_key(b, key, key_role::previous_field)) {
      // Stepping left from column 1 goes to the first column of the row above, not to its last.
      if (--b.current_col < 1) {
        move_up(b);
        b.current_col = 1;
      }
    } else if (is_key(b, key, key_role::right) || is_key(b, key, key_role::next_field)) {
      if (++b.current_col > last_column(type_of(b, b.current_row))) {
        move_down(b);
        b.current_col = 1;
      }
    }
  }
}

}  // namespace kv::dbmake
