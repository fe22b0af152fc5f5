// Edits of the label model: usage counts, the fit to a new geometry, line commands, shifting.
#include "label/label_edits.hpp"

#include <gtest/gtest.h>

#include "label_fixture.hpp"

namespace kv {
namespace {

using test::item;
using test::line;

// A 30 x 10 label with an item at each (row, column); the field numbers count up from 1.
LabelDefinition label_with_items(std::initializer_list<std::pair<int, int>> cells) {
  LabelDefinition d;
  d.height = 10;
  int n = 0;
  for (auto [row, column] : cells) {
    ++n;
    item(d, n) = LabelItem{row, column, n, label_just::suppress, 5, 0, "N", ""};
  }
  d.item_count = n;
  return d;
}

std::vector<std::pair<int, int>> cells_of(const LabelDefinition& d) {
  std::vector<std::pair<int, int>> out;
  for (int i = 1; i <= d.item_count; ++i) out.emplace_back(item(d, i).row, item(d, i).column);
  return out;
}

TEST(LabelEdits, ANewGeometryDropsTheItemsBeyondItAndCutsTheLines) {
  struct Case {
    int height, width;
    std::vector<std::pair<int, int>> kept;
  } cases[] = {
      {10, 30, {{6, 1}, {7, 1}, {10, 30}, {1, 30}, {1, 1}, {5, 26}}},
      {5, 30, {{1, 30}, {1, 1}, {5, 26}}},  // rows 6 to 10 go, neighbours re-examined
      {10, 26, {{6, 1}, {7, 1}, {1, 1}, {5, 26}}},
      {5, 25, {{1, 1}}},
  };
  for (const Case& c : cases) {
    LabelDefinition d = label_with_items({{6, 1}, {7, 1}, {10, 30}, {1, 30}, {1, 1}, {5, 26}});
    line(d, 1) = std::string(30, 'x');
    line(d, 9) = "short";
    LabelUsage usage = count_label_usage(d);
    d.height = c.height;
    d.width = c.width;
    fit_label_to_geometry(d, usage);
    EXPECT_EQ(cells_of(d), c.kept) << c.height << " x " << c.width;
    EXPECT_EQ(usage, count_label_usage(d)) << c.height << " x " << c.width;
    EXPECT_EQ(line(d, 1), std::string(static_cast<std::size_t>(c.width), 'x'));
    EXPECT_EQ(line(d, 9), "short");
  }
}

TEST(LabelEdits, NoFieldIsNeverCounted) {
  LabelDefinition d = label_with_items({{1, 1}, {2, 1}});
  item(d, 1).field_number = 0;
  item(d, 2).field_number = 3;
  LabelUsage usage = count_label_usage(d);
  EXPECT_EQ(usage[0], 0);
  EXPECT_EQ(usage[3], 1);
  delete_label_item(d, usage, 1);
  EXPECT_EQ(usage[0], 0);
  EXPECT_EQ(d.item_count, 1);
  EXPECT_EQ(item(d, 1).field_number, 3);
}

TEST(LabelEdits, FortyItemsAtMost) {
  LabelDefinition d;
  LabelUsage usage{};
  for (int i = 1; i <= max_label_items; ++i) EXPECT_TRUE(add_label_item(d, usage, LabelItem{1, 1, 2, 3, 5, 0, "N", ""}));
  EXPECT_FALSE(add_label_item(d, usage, LabelItem{1, 1, 2, 3, 5, 0, "N", ""}));
  EXPECT_EQ(d.item_count, 40);
  EXPECT_EQ(usage[2], 40);
}

TEST(LabelEdits, InsertingAndDeletingLines) {
  LabelDefinition d = label_with_items({{5, 1}, {4, 3}, {5, 9}, {2, 1}});
  d.height = 5;
  for (int r = 1; r <= 20; ++r) line(d, r) = std::to_string(r);
  LabelUsage usage = count_label_usage(d);

  // A line inserted on the last row pushes that row's items off the label.
  insert_label_line(d, usage, 5);
  EXPECT_EQ(cells_of(d), (std::vector<std::pair<int, int>>{{4, 3}, {2, 1}}));
  EXPECT_EQ(usage[1] + usage[3], 0);
  EXPECT_EQ(line(d, 5), "");
  EXPECT_EQ(line(d, 6), "5");
  EXPECT_EQ(line(d, 20), "19");

  // A deleted line takes its items; the items and lines below move up.
  delete_label_line(d, usage, 2);
  EXPECT_EQ(cells_of(d), (std::vector<std::pair<int, int>>{{3, 3}}));
  EXPECT_EQ(line(d, 1), "1");
  EXPECT_EQ(line(d, 2), "3");
  EXPECT_EQ(line(d, 19), "19");
  EXPECT_EQ(line(d, 20), "");
  EXPECT_EQ(usage, count_label_usage(d));
}

TEST(LabelEdits, TypingShiftsTheItemsBehindTheCursor) {
  LabelDefinition d = label_with_items({{1, 5}, {1, 2}, {1, 30}, {2, 5}});
  line(d, 1) = "abcd";
  // Insert at column 3: the items at 5 and 30 are behind it; the one at 30 cannot move.
  EXPECT_FALSE(type_label_character(d, 1, 3, 'X', true));
  EXPECT_EQ(line(d, 1), "abXcd");
  EXPECT_EQ(cells_of(d), (std::vector<std::pair<int, int>>{{1, 6}, {1, 2}, {1, 30}, {2, 5}}));
  // Overwrite pads the line up to the cursor and moves nothing.
  EXPECT_TRUE(type_label_character(d, 2, 4, 'Y', false));
  EXPECT_EQ(line(d, 2), "   Y");
  // The line never grows past the label.
  line(d, 3) = std::string(30, '.');
  EXPECT_TRUE(type_label_character(d, 3, 1, 'Z', true));
  EXPECT_EQ(line(d, 3), "Z" + std::string(29, '.'));
  // Deleting pulls the items behind the cursor left; an item at column 1 stays.
  EXPECT_TRUE(delete_label_character(d, 1, 1, 2));
  EXPECT_EQ(line(d, 1), "bXcd");
  EXPECT_EQ(cells_of(d), (std::vector<std::pair<int, int>>{{1, 5}, {1, 1}, {1, 29}, {2, 5}}));
  EXPECT_FALSE(shift_items_left(d, 1, 1));
}

TEST(LabelEdits, ItemUnderACellAndTheRowEnd) {
  LabelDefinition d = label_with_items({{1, 5}, {1, 7}});
  item(d, 1).print_width = 3;  // covers 5..7, ahead of item 2 in item order
  EXPECT_EQ(label_item_at(d, 1, 4), 0);
  EXPECT_EQ(label_item_at(d, 1, 7), 1);
  EXPECT_EQ(label_item_at(d, 1, 11), 2);
  EXPECT_EQ(label_item_at(d, 1, 12), 0);
  line(d, 1) = "ab   ";
  EXPECT_EQ(label_row_end(d, 1), 12);
  EXPECT_EQ(label_row_end(d, 2), 1);
  line(d, 2) = "word  ";
  EXPECT_EQ(label_row_end(d, 2), 5);
}

TEST(LabelEdits, NewItemDefaults) {
  const SharedBlock s = test::label_shared_block();
  const LabelItem date = new_label_item(s, 4, 2, 3, default_print_width(s, 4));
  EXPECT_EQ(date, (LabelItem{2, 3, 4, label_just::suppress, 10, 0, "1", "DUE"}));
  const LabelItem amount = new_label_item(s, 6, 1, 1, default_print_width(s, 6));
  EXPECT_EQ(amount, (LabelItem{1, 1, 6, label_just::suppress, 8, 2, "N", "AMOUNT"}));
  EXPECT_EQ(new_label_item(s, 1, 1, 1, 20).decimals, 0);
}

}  // namespace
}  // namespace kv
