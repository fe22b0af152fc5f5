// Labels on the records: one label's lines, the items' justification, and the sheet
// geometry (across, gaps, copies, a used first sheet, page ejects, the alignment pattern).
#include <gtest/gtest.h>

#include "print/label_job.hpp"
#include "print_fixture.hpp"

namespace kv {
namespace {

using test::PrintFixture;

// Label printing is checked at three levels: justify_item places one value in its width,
// compose_label builds the lines of one label, and run_label_print lays labels out on sheets. The
// sheet tests fill a definition, let name_label_fields complete it from the field table, write it
// under a letter and then print by that letter; the steps depend on that order. Rows, columns and
// the items array count from 1, while the texts passed to compose_label count from 0.
LabelItem item(int row, int column, int field, int width, int just = label_just::left) {
  LabelItem i;
  i.row = row;
  i.column = column;
  i.field_number = field;
  i.print_width = width;
  i.justification = just;
  return i;
}

std::string utf8(const std::u32string& s) {
  // Each character is narrowed to one byte, which is enough for the ASCII texts compared here.
  std::string out;
  for (char32_t c : s) out += static_cast<char>(c);
  return out;
}

TEST(ComposeLabel, SuppressedItemsCloseUpTheirLineAndEmptyAddressLinesCloseUp) {
  LabelDefinition d;
  d.width = 16;
  d.height = 5;
  d.item_count = 4;
  d.items[1] = item(1, 1, 1, 12, label_just::suppress);  // company
  d.items[2] = item(2, 1, 1, 10, label_just::suppress);  // an empty second address line
  d.items[3] = item(3, 1, 1, 8, label_just::suppress);   // city, then ", " and the state
  d.items[4] = item(3, 11, 1, 2);
  // The comma stands in column 9, after the 8 columns of the city. "Ames" leaves 4 of them blank;
  // closing them up pulls the comma and the state left, giving "Ames, IA".
  d.lines[3] = "        , ";
  d.lines[5] = "Att: desk";  // text only: it stays, moved up
  // The first text belongs to items[1], so the list runs one position behind the items.
  std::vector<std::u32string> texts = {U"Acme", U"", U"Ames", U"IA"};
  std::vector<std::u32string> label = compose_label(d, texts);
  ASSERT_EQ(label.size(), 5u);
  const char* want[] = {"Acme            ", "Ames, IA        ", "                ", "Att: desk       ",
                        "                "};
  for (int r = 0; r < 5; ++r) EXPECT_EQ(utf8(label[static_cast<std::size_t>(r)]), want[r]) << "line " << r + 1;
}

TEST(JustifyItem, PlacesTheValueInItsWidth) {
  struct Case {
    // Suppress returns the bare value, shorter than the width; the other modes pad to it. Numbers
    // arrive right-aligned, so left and suppress must first strip their leading blanks.
    std::u32string text;
    int just;
    bool number;
    std::u32string want;
  } cases[] = {
      {U"Ames", label_just::left, false, U"Ames    "},
      {U"Ames", label_just::centre, false, U"  Ames  "},
      {U"Ames", label_just::right, false, U"    Ames"},
      {U"Ames    ", label_just::suppress, false, U"Ames"},
      {U"    12.50", label_just::left, true, U"12.50    "},
      {U"    12.50", label_just::suppress, true, U"12.50"},
      {U"    12.50", label_just::right, true, U"    12.50"},
      {U"Ames Iowa City", label_just::left, false, U"Ames Iow"},  // cut to the width
  };
  for (const Case& c : cases) {
    // The number literals are 9 characters wide and the text cases use 8, so the width follows the
    // kind of value.
    const int width = c.number ? 9 : 8;
    EXPECT_EQ(utf8(justify_item(c.text, width, c.just, c.number)), utf8(c.want)) << utf8(c.text) << " " << c.just;
  }
}

// The sample's first companies are "Acme Hardware Supply", "Bayside Marine", "Cedar Valley Farms".
struct Sheet {
  // The cases below fill these members by position, so their order must match the initialisers.
  const char* name;
  int across, columns_between, lines_between, first_column, page_eject, copies, start_at;
  std::uint32_t last_record;
  std::string want;
};

TEST(LabelSheet, GeometryOfRowsAndPages) {
  // Two copies of two records at three across run on over the row end: A A B, then B. Starting at
  // label 3 with two across skips the whole first row, which prints as an empty line; that row
  // counts towards the two rows of the page, so the third record goes to the next page. A first
  // column of 3 indents each row by two blanks.
  const Sheet sheets[] = {
      {"two across, indent and gaps", 2, 2, 1, 3, 0, 1, 1, 3,
       "  Acme Hardw  Bayside Ma\n\n  Cedar Vall\n\n"},
      {"copies fill the row", 3, 1, 0, 1, 0, 2, 1, 2, "Acme Hardw Acme Hardw Bayside Ma\nBayside Ma\n"},
      {"a used sheet and a page eject", 2, 2, 0, 1, 2, 1, 3, 3,
       "\nAcme Hardw  Bayside Ma\n\fCedar Vall\n"},
      {"one across, continuous", 1, 5, 2, 1, 0, 1, 1, 2, "Acme Hardw\n\n\nBayside Ma\n\n\n"},
  };
  for (const Sheet& s : sheets) {
    SCOPED_TRACE(s.name);
    PrintFixture f;
    LabelDefinition d;
    d.width = 10;
    d.height = 1;
    d.across = s.across;
    d.columns_between = s.columns_between;
    d.lines_between = s.lines_between;
    d.first_column = s.first_column;
    d.page_eject = s.page_eject;
    d.copies = s.copies;
    d.item_count = 1;
    d.items[1] = item(1, 1, f.field("COMPANY"), 10);
    // Printing finds a field by the name stored in its item, so the names are filled in before the
    // file is written.
    name_label_fields(d, f.p.shared);
    write_label_file(f.p.dos, f.p.shared, d, "A");
    LabelRequest request;
    request.letter = "A";
    request.records.last_record = s.last_record;
    request.start_at = s.start_at;
    PageCollector pages;
    LabelOutcome out = run_label_print(f.p.dos, f.p.shared, request, Date{1990, 6, 15}, "12:00:00", pages);
    EXPECT_EQ(out.warnings, std::vector<std::string>{});
    std::string text;
    for (std::size_t i = 0; i < pages.pages.size(); ++i) {
      // Page breaks show as form feeds only when the job reports paginated output; continuous
      // labels run on without a mark.
      if (i > 0 && pages.setup.paginated) text += '\f';
      for (const std::string& l : pages.pages[i].lines) text += l + "\n";
    }
    EXPECT_EQ(text, s.want);
  }
}

TEST(LabelSheet, TestPatternShowsTheLayoutWithXForFields) {
  PrintFixture f;
  LabelDefinition d;
  d.width = 14;
  d.height = 2;
  d.across = 2;
  d.columns_between = 2;
  d.lines_between = 0;
  d.page_eject = 1;
  d.item_count = 1;
  d.items[1] = item(1, 5, f.field("COMPANY"), 20);  // runs past the label: cut at its edge
  d.lines[1] = "To:";
  name_label_fields(d, f.p.shared);
  write_label_file(f.p.dos, f.p.shared, d, "T");
  LabelRequest request;
  request.letter = "T";
  request.test_pattern = true;
  PageCollector pages;
  run_label_print(f.p.dos, f.p.shared, request, Date{1990, 6, 15}, "12:00:00", pages);
  ASSERT_EQ(pages.pages.size(), 1u);
  // The field would need columns 5 to 24, but the label ends at 14, leaving 10 X's. Two blanks
  // separate the labels, and the second line comes out empty with its blanks trimmed.
  EXPECT_EQ(pages.pages[0].lines, (std::vector<std::string>{"To: XXXXXXXXXX  To: XXXXXXXXXX", ""}));
}

TEST(LabelSheet, BadDefinitionsAreRefusedOrMarked) {
  PrintFixture f;
  LabelDefinition d;
  d.item_count = 1;
  d.items[1] = item(1, 1, f.field("COMPANY"), 10);
  name_label_fields(d, f.p.shared);
  LabelRequest request;
  request.letter = "W";
  PageCollector pages;
  // Missing, then too wide for a page (6 across of 78 columns), then a field that is gone.
  try {
    run_label_print(f.p.dos, f.p.shared, request, Date{1990, 6, 15}, "", pages);
    FAIL() << "printed a label that does not exist";
  } catch (const PrintError& e) {
    EXPECT_NE(e.message.find("label W does not exist"), std::string::npos) << e.message;
  }
  // Six labels of 78 columns already take 468 columns, well over the limit of 240 that the message
  // names.
  d.width = 78;
  d.across = 6;
  write_label_file(f.p.dos, f.p.shared, d, "W");
  try {
    run_label_print(f.p.dos, f.p.shared, request, Date{1990, 6, 15}, "", pages);
    FAIL() << "printed a row wider than a page";
  } catch (const PrintError& e) {
    EXPECT_NE(e.message.find("CUSTOMER.LBW"), std::string::npos) << e.message;
    EXPECT_NE(e.message.find("more than the 240"), std::string::npos) << e.message;
  }
  d.width = 10;
  d.across = 1;
  // Only the name is changed and the field number stays valid, which shows that the lookup goes by
  // name.
  d.items[1].field_name = "GONE";
  write_label_file(f.p.dos, f.p.shared, d, "W");
  request.records.last_record = 1;
  // A separate collector keeps the pages of this run apart from those passed to the refused runs.
  PageCollector marked;
  LabelOutcome out = run_label_print(f.p.dos, f.p.shared, request, Date{1990, 6, 15}, "", marked);
  ASSERT_EQ(marked.pages.size(), 1u);
  // The mark fills the item's print width of 10, so the layout around a lost field keeps its
  // columns.
  EXPECT_EQ(marked.pages[0].lines.front(), "??????????");
  ASSERT_FALSE(out.warnings.empty());
  EXPECT_NE(out.warnings[0].find("GONE"), std::string::npos) << out.warnings[0];
}

}  // namespace
}  // namespace kv
