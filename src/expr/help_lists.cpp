// The pick list box and the F1 field name and F2 function lists built on it.
#include "expr/help_lists.hpp"

#include <algorithm>

#include "common/screen_kit.hpp"
#include "platform/primitives.hpp"

namespace kv {
namespace {

// Single-line frame, CP437.
constexpr char top_left = '\xDA', top_right = '\xBF', bottom_left = '\xC0', bottom_right = '\xD9';
constexpr char horizontal = '\xC4', vertical = '\xB3';
constexpr char placed_mark = '\x10';

// The first cell is kept for the mark, so inner - 1 cells remain for the text. Longer lines are
// cut and shorter ones padded, which also wipes what an earlier line left in the row.
std::string line_cells(const std::string& line, bool marked, int inner) {
  std::string s(1, marked ? placed_mark : ' ');
  s += line;
  s.resize(static_cast<std::size_t>(std::max(inner, 0)), ' ');
  return s;
}

}  // namespace

// A width that is too small or runs past the screen resets the left edge as well, even a valid
// one, because the default width is meant for column 30. Height and top are handled the same way.
// The minimum of 3 leaves at least one cell and one row inside the frame, which the scrolling in
// pick_list() relies on.
PickBox fit_pick_box(PickBox b) {
  if (b.left < 1 || b.left > 75) b.left = 30;
  if (b.top < 1 || b.top > 20) b.top = 3;
  if (b.width < 3 || b.left + b.width - 1 > screen_cols) {
    b.left = 30;
    b.width = 20;
  }
  if (b.height < 3 || b.top + b.height - 1 > screen_rows) {
    b.top = 3;
    b.height = 15;
  }
  return b;
}

// Returns the 1-based number of the chosen line, or 0 when the list is empty or Esc is pressed.
// marked is indexed from 0 like lines and may be shorter; lines beyond its end are unmarked.
int pick_list(Module& m, const std::vector<std::string>& lines, PickBox box, int start_line,
              const std::vector<bool>& marked) {
  if (lines.empty()) {
    beep(m);
    return 0;
  }
  box = fit_pick_box(box);
  const int count = static_cast<int>(lines.size());
  const int inner = box.width - 2;
  const int visible = box.height - 2;
  auto is_marked = [&](int i) { return i < static_cast<int>(marked.size()) && marked[static_cast<std::size_t>(i)]; };

  std::vector<std::string> under;
  // The cells under the box are saved row by row before the frame is drawn, and put back in the
  // same order at the end. m.count is overwritten on the way and not restored.
  for (int r = 0; r < box.height; ++r) {
    at(m, box.top + r, box.left);
    m.count = box.width;
    under.push_back(save_cells(m));
  }
  Video v = m.video();
  show_cursor(v, false);
  const std::string edge(static_cast<std::size_t>(inner), horizontal);
  say_at(m, box.top, box.left, Role::menu_text, top_left + edge + top_right);
  say_at(m, box.top + box.height - 1, box.left, Role::menu_text, bottom_left + edge + bottom_right);
  for (int r = 1; r <= visible; ++r) {
    say_at(m, box.top + r, box.left, Role::menu_text, std::string(1, vertical));
    say_at(m, box.top + r, box.left + box.width - 1, Role::menu_text, std::string(1, vertical));
  }

  // The clamp accepts a remembered position of 0 or one past the end of the list.
  int current = std::clamp(start_line, 1, count) - 1;
  int first = 0;
  int picked = 0;
  for (;;) {
    // The window moves only as far as needed to show the current line. With 13 visible rows and
    // first at 0, going to index 13 makes first 1.
    if (current < first) first = current;
    if (current >= first + visible) first = current - visible + 1;
    for (int r = 0; r < visible; ++r) {
      int i = first + r;
      std::string cells = i < count ? line_cells(lines[static_cast<std::size_t>(i)], is_marked(i), inner)
                                    : std::string(static_cast<std::size_t>(inner), ' ');
      say_at(m, box.top + 1 + r, box.left + 1, i == current ? Role::selection_bar : Role::menu_text,
             cells);
    }
    read_key_string(m);
    if (last_key_confirms(m)) {
      picked = current + 1;
      break;
    }
    if (m.last_key == key_esc) break;
    // Movement stops at both ends instead of wrapping round. A page step moves the bar by the
    // number of visible rows, and the window follows at the next redraw.
    if (last_key_is(m, key_role::up) || last_key_is(m, key_role::previous_field)) current = std::max(current - 1, 0);
    else if (last_key_is(m, key_role::down) || last_key_is(m, key_role::next_field)) current = std::min(current + 1, count - 1);
    else if (last_key_is(m, key_role::page_up)) current = std::max(current - visible, 0);
    else if (last_key_is(m, key_role::page_down)) current = std::min(current + visible, count - 1);
    // Home and End, and the key table's first and last item keys.
    else if (last_key_is(m, key_role::row_start) || last_key_is(m, key_role::first_item)) current = 0;
    else if (last_key_is(m, key_role::row_end) || last_key_is(m, key_role::last_item)) current = count - 1;
    else beep(m);
  }
  for (int r = 0; r < box.height; ++r) {
    at(m, box.top + r, box.left);
    restore_cells(m, under[static_cast<std::size_t>(r)]);
  }
  return picked;
}

// cursor is the number of characters before the insertion point, and the returned one stands just
// behind the piece. "A+B" with cursor 2 and piece "ABS(" gives "A+ABS(B" and cursor 6. A position
// outside the text inserts at the nearer end.
TextAndCursor insert_at_cursor(std::string_view text, int cursor, std::string_view piece) {
  TextAndCursor out{std::string(text), cursor + static_cast<int>(piece.size())};
  if (cursor >= static_cast<int>(text.size())) out.text += piece;
  else if (cursor <= 0) out.text.insert(0, piece);
  else out.text.insert(static_cast<std::size_t>(cursor), piece);
  return out;
}

TextAndCursor pick_field_name(Module& m, HelpListPositions& positions, int computed_count,
                              std::string_view text, int cursor, const FieldListOptions& options) {
  const SharedBlock& s = m.shared();
  const int fields = std::clamp(s.field_count + computed_count, 0, max_table_fields);
  std::vector<std::string> lines;
  std::vector<bool> marked;
  for (int n = 1; n <= fields; ++n) {
    std::string name = s.field_name[static_cast<std::size_t>(n)];
    // Padding to 10 lines up the type letters. Longer names keep their full length.
    name.resize(std::max<std::size_t>(name.size(), 10), ' ');
    lines.push_back(name + "," + static_cast<char>(s.field_type[static_cast<std::size_t>(n)]));
    // placed is indexed by field number, so its entry 0 is not used, while marked follows the
    // lines and starts at 0.
    marked.push_back(n < static_cast<int>(options.placed.size()) && options.placed[static_cast<std::size_t>(n)]);
  }
  // The two extra rows are the frame. Five fields make a box 7 rows high, and from 13 fields on it
  // stays at 15 and scrolls.
  const int height = static_cast<int>(lines.size()) + 2 < 15 ? static_cast<int>(lines.size()) + 2 : 15;
  // After the last field was picked, the remembered line lies one past the end, and the list
  // starts again at 1.
  const int start = positions.field_line > static_cast<int>(lines.size()) ? 1 : positions.field_line;
  const int picked = pick_list(m, lines, PickBox{3, 30, options.width, height}, start, marked);
  if (picked == 0) {
    positions.field_line = 1;
    return {std::string(text), cursor};
  }
  // The next call starts one line further down, so fields can be picked in sequence with the
  // confirm key alone. Cancelling goes back to the first line.
  positions.field_line = picked + 1;
  // Lines follow the field numbers, so picked is the field number itself. The name comes from the
  // table, without the padding and type letter of the displayed line.
  return insert_at_cursor(text, cursor, trim_right(s.field_name[static_cast<std::size_t>(picked)]));
}

TextAndCursor pick_function(Module& m, HelpListPositions& positions, std::string_view text,
                            int cursor) {
  std::vector<std::string> lines;
  const auto& help = function_help_lines();
  for (int i = 0; i < function_help_line_count; ++i) {
    lines.emplace_back(help[static_cast<std::size_t>(i)]);
    // The help lines are also copied to the shared block, counted from 1, before the list opens,
    // so they are there even after a cancel.
    m.shared().list_text[static_cast<std::size_t>(i + 1)] = lines.back();
  }
  const int picked = pick_list(m, lines, PickBox{3, 15, 60, 15}, positions.function_line);
  if (picked == 0) {
    positions.function_line = 1;
    return {std::string(text), cursor};
  }
  // Unlike the field list, this one reopens on the same function.
  positions.function_line = picked;
  std::string_view line = help[static_cast<std::size_t>(picked - 1)];
  // Only the part before the first space is inserted; a line without a space goes in whole.
  return insert_at_cursor(text, cursor, line.substr(0, line.find(' ')));
}

}  // namespace kv
