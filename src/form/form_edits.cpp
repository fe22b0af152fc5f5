// Edits of a form in memory: typing, removing characters, items, line commands and drawn lines.
#include "form/form_edits.hpp"

#include <algorithm>

namespace kv {

namespace {

// Seven pages of 22 rows make 154 rows in the run, so its indexes go from 0 to 153.
constexpr int row_total = form_page_limit * form_rows;

std::string& row_text(FormDefinition& f, int page, int row) {
  return f.page_text[static_cast<std::size_t>(page)][static_cast<std::size_t>(row)];
}
// Rows of all pages in one run: 0 is page 1 row 1, 22 is page 2 row 1.
std::string& row_at(FormDefinition& f, int index) {
  // Index 25 gives page 25 / 22 + 1 = 2 and row 25 % 22 + 1 = 4; row_index undoes it: (2 - 1) * 22
  // + 4 - 1 = 25.
  return row_text(f, index / form_rows + 1, index % form_rows + 1);
}
int row_index(int page, int row) { return (page - 1) * form_rows + row - 1; }

FormItem& item(FormDefinition& f, int i) { return f.items[static_cast<std::size_t>(i)]; }

bool is_blank(std::string_view t) { return t.find_first_not_of(' ') == std::string_view::npos; }

bool on_row(const FormItem& t, const CursorPlace& c) { return t.page == c.page && t.row == c.row; }

// One column on; an item that reaches column 80 goes on to column 1 of the next row when it
// fits there. `beeped` when it had to stay in column 80.
FormItem moved_right(const FormItem& t, bool& beeped) {
  FormItem c = t;
  ++c.column;
  beeped = false;
  // The test is on the new column, so an item in column 79 already wraps: 79 becomes 80 and the
  // item tries column 1 of the next row. If it does not fit there it is held in column 80. That
  // place is not tested here; typed_character checks the result again.
  if (c.column >= form_columns) {
    FormItem next = c;
    ++next.row;
    next.column = 1;
    if (item_within_page(next)) return next;
    beeped = true;
    c.column = form_columns;
  }
  return c;
}

// Items of the cursor row at or right of `from` one column back; one in column 1 stays.
int move_items_left(FormDefinition& f, const CursorPlace& cursor, int from) {
  int beeps = 0;
  for (int i = 1; i <= f.item_count; ++i) {
    FormItem& t = item(f, i);
    if (!on_row(t, cursor) || t.column < from) continue;
    // This can happen only when `from` is 1, that is for a delete in column 1; backspace passes
    // column 2 or more.
    if (t.column == 1) {
      ++beeps;
      continue;
    }
    --t.column;
  }
  return beeps;
}

}  // namespace

UsageCounts count_usage(const FormDefinition& form) {
  UsageCounts usage{};
  for (int i = 1; i <= form.item_count; ++i) {
    const int n = form.items[static_cast<std::size_t>(i)].field_number;
    // Index 0 collects the items whose field no longer exists; numbers outside the array are
    // skipped, not counted.
    if (n >= 0 && n <= max_table_fields) ++usage[static_cast<std::size_t>(n)];
  }
  return usage;
}

EditResult typed_character(FormDefinition& f, CursorPlace& cursor, char c, bool insert_mode) {
  EditResult result;
  std::string& t = row_text(f, cursor.page, cursor.row);
  const auto col = static_cast<std::size_t>(cursor.column);
  if (insert_mode) {
    // The new places are gathered first and applied after the loop, so that a refusal by a later
    // item leaves the text and the earlier items as they were.
    std::vector<std::pair<int, FormItem>> moves;
    for (int i = 1; i <= f.item_count; ++i) {
      const FormItem& it = item(f, i);
      if (!on_row(it, cursor) || it.column < cursor.column) continue;
      bool beeped = false;
      FormItem to = moved_right(it, beeped);
      if (!item_within_page(to)) {
        // A block item never runs past column 80 or below row 22: the character is refused.
        if (is_block_item(it)) return {true, 1, false};
        // The one-row item keeps its place while the character still goes in. The beep from
        // moved_right is not added as well, so one item gives one beep.
        ++result.beeps;
        continue;
      }
      result.beeps += beeped;
      moves.emplace_back(i, to);
    }
    // insert() needs a position within the string: in column 10 of a 3-character row the text is
    // first padded to 9 characters, then the character goes in at index 9.
    if (t.size() < col - 1) t.resize(col - 1, ' ');
    t.insert(col - 1, 1, c);
    // In a full row the character pushed to position 81 is dropped; text does not wrap to the next
    // row, unlike the items.
    if (t.size() > static_cast<std::size_t>(form_columns)) t.resize(form_columns);
    for (const auto& [i, to] : moves) {
      // An item held in column 80 can come back with the place it had, and that does not count as
      // a move.
      if (!(item(f, i) == to)) result.moved_items = true;
      item(f, i) = to;
    }
  } else {
    // Overwriting needs the cell itself to exist, so the row is padded to `col` characters, one
    // more than for an insert. Items stay where they are in this mode.
    if (t.size() < col) t.resize(col, ' ');
    t[col - 1] = c;
  }
  f.page_count = std::max(f.page_count, cursor.page);
  cursor.column = std::min(cursor.column + 1, form_columns);
  return result;
}

EditResult backspace(FormDefinition& f, CursorPlace& cursor) {
  if (cursor.column == 1) return {true, 1, false};
  std::string& t = row_text(f, cursor.page, cursor.row);
  const auto col = static_cast<std::size_t>(cursor.column);
  // With the cursor in column 5 the character of column 4 goes, at index 3, if the row has at
  // least 4 characters. To the right of the row's text nothing is erased, but the items and the
  // cursor still go back.
  if (t.size() >= col - 1) t.erase(col - 2, 1);
  EditResult result;
  result.beeps = move_items_left(f, cursor, cursor.column);
  result.moved_items = true;
  --cursor.column;
  return result;
}

EditResult delete_character(FormDefinition& f, const CursorPlace& cursor) {
  std::string& t = row_text(f, cursor.page, cursor.row);
  const auto col = static_cast<std::size_t>(cursor.column);
  if (t.size() >= col) t.erase(col - 1, 1);
  EditResult result;
  // The bound is the cursor column itself, so an item starting under the cursor goes back too.
  result.beeps = move_items_left(f, cursor, cursor.column);
  result.moved_items = true;
  return result;
}

bool add_item(FormDefinition& f, UsageCounts& usage, const FormItem& t, int capacity) {
  // The storage limit holds even when the caller passes a larger capacity. The item's place is not
  // checked here.
  if (f.item_count >= std::min(capacity, max_form_items)) return false;
  item(f, ++f.item_count) = t;
  if (t.field_number >= 0 && t.field_number <= max_table_fields)
    ++usage[static_cast<std::size_t>(t.field_number)];
  f.page_count = std::max(f.page_count, t.page);
  return true;
}

void remove_item(FormDefinition& f, UsageCounts& usage, int i) {
  if (i < 1 || i > f.item_count) return;
  const int n = item(f, i).field_number;
  if (n >= 0 && n <= max_table_fields && usage[static_cast<std::size_t>(n)] > 0)
    --usage[static_cast<std::size_t>(n)];
  for (int k = i; k < f.item_count; ++k) item(f, k) = item(f, k + 1);
  // The freed slot is reset because comparing two forms compares the whole array, including slots
  // beyond item_count.
  item(f, f.item_count) = FormItem{};
  --f.item_count;
}

void move_item_before(FormDefinition& f, int from, int before) {
  if (from < 1 || from > f.item_count || before < 1 || before > f.item_count || from == before)
    return;
  const FormItem moved = item(f, from);
  for (int k = from; k < f.item_count; ++k) item(f, k) = item(f, k + 1);
  // Closing the gap at `from` shifts later items down by one, so a target behind it is one lower.
  // Moving item 2 before item 5 of five: the rest closes up to 1 3 4 5, `to` is 4, and the result
  // is 1 3 4 2 5.
  const int to = before > from ? before - 1 : before;
  for (int k = f.item_count; k > to; --k) item(f, k) = item(f, k - 1);
  item(f, to) = moved;
}

bool grow_item(FormDefinition& f, int i, int by) {
  if (i < 1 || i > f.item_count) return false;
  FormItem t = item(f, i);
  // This must come before the length changes, since an item is one-row exactly while window and
  // length are equal. A block item keeps its window; if its length reaches that window, it counts
  // as a one-row item from then on.
  if (!is_block_item(t)) t.window = std::clamp(t.window + by, 1, max_form_item_length);
  t.length = std::clamp(t.length + by, 1, max_form_item_length);
  // The change is made on a copy, so a refusal leaves the form's item untouched.
  if (!item_within_page(t)) return false;
  item(f, i) = t;
  return true;
}

bool form_has_fields(const FormDefinition& f) {
  for (int i = 1; i <= f.item_count; ++i)
    if (f.items[static_cast<std::size_t>(i)].field_number != 0) return true;
  return false;
}

LineRefusal insert_line(FormDefinition& f, const CursorPlace& cursor) {
  const int last_page = std::max(f.page_count, cursor.page);
  // First every check, so that a refusal changes nothing. Below the last used page nothing
  // moves, and the form gains no page.
  int new_page_count = f.page_count;
  std::vector<std::pair<int, FormItem>> moves;
  for (int i = 1; i <= f.item_count; ++i) {
    const FormItem& t = item(f, i);
    if (t.page < cursor.page || (t.page == cursor.page && t.row < cursor.row)) continue;
    FormItem to = t;
    if (t.row == form_rows) {
      ++to.page;
      to.row = 1;
    } else {
      ++to.row;
    }
    // A block on rows 20 to 22 would end on row 23 and is refused. An item starting on row 22 is
    // tested at its new place, row 1 of the next page.
    if (last_cell(to).row > form_rows) return LineRefusal::multi_line_field;
    if (to.page > form_page_limit) return LineRefusal::form_full;
    new_page_count = std::max(new_page_count, to.page);
    moves.emplace_back(i, to);
  }
  // Text in the last row has to go somewhere: with two pages in use it opens page 3, while on page
  // 7 the command is refused. A blank last row is simply lost.
  if (!is_blank(row_text(f, last_page, form_rows))) {
    if (last_page == form_page_limit) return LineRefusal::form_full;
    new_page_count = std::max(new_page_count, last_page + 1);
  }
  for (const auto& [i, to] : moves) item(f, i) = to;
  const int from = row_index(cursor.page, cursor.row);
  // The shift runs from the bottom up, so that a row is moved on before the row above overwrites
  // it.
  for (int k = std::min(row_index(new_page_count, form_rows), row_total - 1); k > from; --k)
    row_at(f, k) = std::move(row_at(f, k - 1));
  row_at(f, from).clear();
  f.page_count = new_page_count;
  return LineRefusal::none;
}

LineRefusal delete_line(FormDefinition& f, UsageCounts& usage, const CursorPlace& cursor) {
  for (int i = 1; i <= f.item_count; ++i) {
    const FormItem& t = item(f, i);
    // Such an item would land on row 22, so it has to end in column 80 or before: column 71 with
    // length 10 gives 81 and passes, length 11 is refused. Block items are refused even when they
    // fill a single row.
    if (t.page > cursor.page && t.row == 1 &&
        (is_block_item(t) || t.column + t.length > form_columns + 1))
      return LineRefusal::multi_line_field;
  }
  // Counting down matters: remove_item moves later items one place forward, and going up would
  // skip the one that slides into slot i.
  for (int i = f.item_count; i >= 1; --i)
    if (on_row(item(f, i), cursor)) remove_item(f, usage, i);
  for (int i = 1; i <= f.item_count; ++i) {
    FormItem& t = item(f, i);
    if (t.page < cursor.page || (t.page == cursor.page && t.row < cursor.row)) continue;
    // The items of the cursor row are gone by now, so an item on row 1 here lies on a page after
    // the cursor's and its page number cannot fall to 0.
    if (t.row == 1) {
      --t.page;
      t.row = form_rows;
    } else {
      --t.row;
    }
  }
  const int last = row_index(std::max(f.page_count, cursor.page), form_rows);
  // Top to bottom here, the reverse of insert_line, so that a row is taken before it is
  // overwritten. The page count stays, even if the last page ends up empty.
  for (int k = row_index(cursor.page, cursor.row); k < last; ++k)
    row_at(f, k) = std::move(row_at(f, k + 1));
  row_at(f, last).clear();
  return LineRefusal::none;
}

void fill_line(FormDefinition& f, const CursorPlace& cursor, char c) {
  std::string& t = row_text(f, cursor.page, cursor.row);
  t.resize(form_columns, ' ');
  std::fill(t.begin() + (cursor.column - 1), t.end(), c);
  f.page_count = std::max(f.page_count, cursor.page);
}

bool adjust_line(FormDefinition& f, const CursorPlace& cursor, Adjust how) {
  for (int i = 1; i <= f.item_count; ++i) {
    const FormItem& t = item(f, i);
    // Items that start higher up and reach down into the cursor row count too.
    if (t.page == cursor.page && t.row <= cursor.row && last_cell(t).row >= cursor.row)
      return false;
  }
  std::string& t = row_text(f, cursor.page, cursor.row);
  const auto first = t.find_first_not_of(' ');
  const std::string text =
      first == std::string::npos ? std::string() : t.substr(first, t.find_last_not_of(' ') - first + 1);
  const int n = static_cast<int>(text.size());
  int start = 1;
  // Ten characters start at (81 - 10) / 2 = 35 and fill columns 35 to 44; texts of 79 or more
  // start in column 1.
  if (how == Adjust::centre) start = 80 - n <= 1 ? 1 : (form_columns + 1 - n) / 2;
  // Ten characters start in column 70 and end in column 79, leaving column 80 blank; 80 characters
  // fill the row.
  if (how == Adjust::right) start = n >= form_columns ? 1 : form_columns - n;
  std::string row(form_columns, ' ');
  row.replace(static_cast<std::size_t>(start - 1), text.size(), text);
  row.resize(form_columns);
  t = std::move(row);
  return true;
}

std::vector<FigureCell> figure_cells(int type, int row1, int col1, int row2, int col2) {
  std::vector<FigureCell> cells;
  const int r1 = std::min(row1, row2), r2 = std::max(row1, row2);
  const int c1 = std::min(col1, col2), c2 = std::max(col1, col2);
  if (r1 == r2 && c1 == c2) return cells;
  type = std::clamp(type, 0, 6);
  const char h = static_cast<char>(line_characters[static_cast<std::size_t>(type)]);
  // Types 0 and 1 have their own upright character; the other types draw both directions with the
  // same one.
  const char v = type == 0 ? '\xb3' : type == 1 ? '\xba' : h;
  if (r1 == r2) {
    for (int c = c1; c <= c2; ++c) cells.push_back({r1, c, h});
    return cells;
  }
  if (c1 == c2) {
    for (int r = r1; r <= r2; ++r) cells.push_back({r, c1, v});
    return cells;
  }
  // The right column is left to the upright loop below. Some cells still occur twice in the list,
  // and the later entry is the one that counts.
  for (int c = c1; c < c2; ++c) {
    cells.push_back({r1, c, h});
    cells.push_back({r2, c, h});
  }
  for (int r = r1; r <= r2; ++r) {
    cells.push_back({r, c1, v});
    cells.push_back({r, c2, v});
  }
  static constexpr char corners[2][4] = {{'\xda', '\xbf', '\xc0', '\xd9'},
                                         {'\xc9', '\xbb', '\xc8', '\xbc'}};
  const bool own = type <= 1;
  // The corners must come last, because draw_figure writes the cells in list order and they
  // replace the line characters put there before. Their order is top left, top right, bottom left,
  // bottom right.
  cells.push_back({r1, c1, own ? corners[type][0] : h});
  cells.push_back({r1, c2, own ? corners[type][1] : h});
  cells.push_back({r2, c1, own ? corners[type][2] : h});
  cells.push_back({r2, c2, own ? corners[type][3] : h});
  return cells;
}

bool draw_figure(FormDefinition& f, int page, int type, int row1, int col1, int row2, int col2) {
  const auto cells = figure_cells(type, row1, col1, row2, col2);
  if (cells.empty()) return false;
  for (const FigureCell& c : cells) {
    std::string& t = row_text(f, page, c.row);
    // Short rows get their full 80 characters first, so that the index below is valid.
    t.resize(form_columns, ' ');
    t[static_cast<std::size_t>(c.column - 1)] = c.c;
  }
  f.page_count = std::max(f.page_count, page);
  return true;
}

}  // namespace kv
