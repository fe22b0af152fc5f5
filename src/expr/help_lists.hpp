// The help lists of equation editors: the pick list box, the field name list (F1) and the
// function list (F2), each inserting the picked text at the cursor.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "common/module.hpp"

namespace kv {

inline constexpr int function_help_line_count = 72;
// The operator lines first, then one line per function, as the list shows them.
const std::array<std::string_view, function_help_line_count>& function_help_lines();

// A box: top row, left column, width and height, frame included.
struct PickBox {
  int top = 3;
  int left = 30;
  int width = 20;
  int height = 15;
};
// Moves and resizes a box so that it fits the screen.
PickBox fit_pick_box(PickBox box);

// Shows `lines` in a framed box over the screen (put back afterwards) with line `start_line`
// highlighted; returns the picked line (1-based) or 0 for Esc. Lines marked true show code 16
// in the cell before their text.
int pick_list(Module& m, const std::vector<std::string>& lines, PickBox box, int start_line,
              const std::vector<bool>& marked = {});

// Where each list opens next time; the designer keeps one for the whole module run.
struct HelpListPositions {
  int field_line = 1;     // the line after the last pick
  int function_line = 1;  // the last pick
};

struct TextAndCursor {
  std::string text;
  int cursor = 0;  // counted from 0
};
// At or beyond the end: appended; at 0 or less: put in front; else after `cursor` characters.
// The cursor moves forward by the length of the piece.
TextAndCursor insert_at_cursor(std::string_view text, int cursor, std::string_view piece);

struct FieldListOptions {
  int width = 18;            // the form and label designers use 16
  std::vector<bool> placed;  // by field number: marked lines (form designer)
};
// The field table's names, database fields then computed fields, "NAME      ,C" a line.
TextAndCursor pick_field_name(Module& m, HelpListPositions& positions, int computed_count,
                              std::string_view text, int cursor,
                              const FieldListOptions& options = {});
// The 72 help lines (also left in the shared block's list_text); a pick inserts the line's text
// up to its first blank ("ABS(", ".AND.").
TextAndCursor pick_function(Module& m, HelpListPositions& positions, std::string_view text,
                            int cursor);

}  // namespace kv
