// Edits of a form in memory: typing, removing characters, items, line commands and drawn lines.
// Each edit keeps the form's invariants (rows of at most 80 characters, items on pages 1 to 7)
// and reports a refusal instead of half doing it.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "form/form_definition.hpp"

namespace kv {

// How many items show each field, by field number.
using UsageCounts = std::array<int, max_table_fields + 1>;
UsageCounts count_usage(const FormDefinition& form);

struct CursorPlace {
  int page = 1;
  int row = 1;
  int column = 1;
};

// What an edit did: `refused` when nothing changed, `beeps` for every refused part.
struct EditResult {
  bool refused = false;
  int beeps = 0;
  bool moved_items = false;  // an item changed its place
};

// A typed character at the cursor; the cursor column moves on (never past 80). In insert mode the
// items of the row at or right of the cursor move one column on; one that would leave its page
// stays (a beep); a block item that would run past column 80 refuses the whole character.
EditResult typed_character(FormDefinition& form, CursorPlace& cursor, char c, bool insert_mode);
// The character before the cursor removed, the row's items at or right of the cursor one column
// back; the cursor one column back. Refused in column 1.
EditResult backspace(FormDefinition& form, CursorPlace& cursor);
// The character under the cursor removed and the row's items right of it one column back.
EditResult delete_character(FormDefinition& form, const CursorPlace& cursor);

// Adds an item at its page, row and column; false when the form holds `capacity` items.
bool add_item(FormDefinition& form, UsageCounts& usage, const FormItem& item, int capacity);
// Removes item i (1-based); the later items move one place forward.
void remove_item(FormDefinition& form, UsageCounts& usage, int i);
// Moves item `from` in front of item `before` (1-based); the items between shift by one.
void move_item_before(FormDefinition& form, int from, int before);
// "+" and "-" on an item: one-row items change length and window, block items the length,
// within 1 .. 999; refused when the item would leave its page.
bool grow_item(FormDefinition& form, int i, int by);
// True when some item shows a field (field number other than 0).
bool form_has_fields(const FormDefinition& form);

// Line commands at the cursor row of the cursor page.
enum class LineRefusal {
  none,
  multi_line_field,  // "Cannot scroll a multi-line field across a page boundary"
  form_full,         // text or an item would move past page 7
};
// Every row from the cursor row on moves down one row (row 22 of a page to row 1 of the next);
// the cursor row becomes empty. Refused, with nothing changed, when an item would be split by a
// page boundary or anything would move past page 7.
LineRefusal insert_line(FormDefinition& form, const CursorPlace& cursor);
// The cursor row's items are removed and every later row moves up one row. Refused, with nothing
// changed, when an item at row 1 of a later page would be split by the page boundary.
LineRefusal delete_line(FormDefinition& form, UsageCounts& usage, const CursorPlace& cursor);
// Columns from the cursor column to 80 become `c` (the row extended with blanks first).
void fill_line(FormDefinition& form, const CursorPlace& cursor, char c);
enum class Adjust { left, centre, right };
// False, with nothing changed, when an item has a cell on the row.
bool adjust_line(FormDefinition& form, const CursorPlace& cursor, Adjust how);

// Line types A .. G of the draw command.
inline constexpr std::array<unsigned char, 7> line_characters = {196, 205, 176, 177, 178, 219, 32};
// The figure from `start` to `end` on one page as (row, column, character) cells; empty when
// both points are the same cell. `type` is 0 .. 6 for A .. G.
struct FigureCell {
  int row = 0;
  int column = 0;
  char c = ' ';
};
std::vector<FigureCell> figure_cells(int type, int row1, int col1, int row2, int col2);
// The figure written into the page's text; false when both points are the same cell.
bool draw_figure(FormDefinition& form, int page, int type, int row1, int col1, int row2, int col2);

}  // namespace kv
