// Quick setup and custom layouts, divider lines, field defaults and the section re-layout.
#include "report/layout_generation.hpp"

#include <gtest/gtest.h>

#include "report/field_options.hpp"
#include "report_fixture.hpp"

namespace kv {
namespace {

using test::field;
using test::line;
using test::sec;

// Checks how divider lines, default field settings and the section layout of a report are
// generated. The tests work on three objects: a ReportDefinition, the DesignOptions that steer
// generation and a SharedBlock with the field table. This helper bundles them, fills the report
// from a list of field numbers and runs generate_layout. Lines, fields and sections are addressed
// from 1. Tests that change a finished layout first call record_previous_layout, then change a
// switch or the level count, then generate or re-lay, since text and rows are carried over from
// that record.
struct QuickSetup {
  SharedBlock shared = test::report_shared_block();
  ReportDefinition r = new_report(80);
  DesignOptions o;

  // Slots fill from 1 because the count is raised before it serves as the index. The width is set
  // first because a default can depend on it: a memo's window is the width less the columns in
  // use.
  explicit QuickSetup(std::initializer_list<int> field_numbers, int width = 80) {
    r.width = width;
    o.quick_setup = true;
    for (int n : field_numbers) {
      ReportField& f = r.fields[static_cast<std::size_t>(++r.field_count_in_report)];
      apply_field_defaults(f, n, shared, r, o.default_spaces);
    }
  }
  void generate() { generate_layout(r, o, shared); }
};

// At width 40 the name with its two blanks fills indexes 2 to 16, the rule character fills 17 to
// 38 and the corner sits at 39.
TEST(DividerLine, CarriesTheSectionNameFromPositionThree) {
  std::string d = divider_line(section::report_header, 40);
  ASSERT_EQ(d.size(), 40u);
  EXPECT_EQ(d[0], '\x1f');
  EXPECT_EQ(d[1], '\xc4');
  EXPECT_EQ(d.substr(2, 15), " Report Header ");
  EXPECT_EQ(d.find_first_not_of('\xc4', 17), 39u);
  EXPECT_EQ(d[39], '\xbf');
  EXPECT_EQ(closing_line(40), std::string(40, '\xdf'));
}

TEST(GenerateLayout, CustomReportStartsWithFourLineSections) {
  QuickSetup q({});
  q.o.quick_setup = false;
  q.generate();
  // Report header, page header, titles, detail, page footer, summary: 6 sections of 4 lines.
  const int printed[] = {1, 2, 3, 7, 11, 12};
  int start = 1;
  for (int s : printed) {
    EXPECT_EQ(sec(q.r, s).start_line, start) << "section " << s;
    EXPECT_EQ(line(q.r, start), divider_line(s, 80));
    EXPECT_EQ(line(q.r, start + 1), "");
    start += 4;
  }
  EXPECT_EQ(sec(q.r, 1).print_option, 1);
  EXPECT_EQ(sec(q.r, 2).print_option, 2);
  EXPECT_EQ(sec(q.r, 4).start_line, 0);
  EXPECT_EQ(q.r.line_count, 25);
  EXPECT_EQ(line(q.r, 25), closing_line(80));
}

// The date and page entries start at index 66 and take 14 characters, which fills the line to
// exactly 80. With header_dates 1 the date goes into the report header, so the page header's first
// text line is blank while its second still has the page number.
TEST(GenerateLayout, QuickSetupHeaderDatesOnPageOne) {
  QuickSetup q({1});
  q.o.header_dates = 1;
  q.generate();
  const SectionEntry& rh = sec(q.r, section::report_header);
  ASSERT_EQ(rh.print_option, 1);
  EXPECT_EQ(line(q.r, rh.start_line + 1).substr(66), "!Date1" + std::string(8, ' '));
  EXPECT_EQ(line(q.r, rh.start_line + 2).substr(66), "PAGE: !Page   ");
  EXPECT_EQ(line(q.r, rh.start_line + 1).size(), 80u);
  const SectionEntry& ph = sec(q.r, section::page_header);
  EXPECT_EQ(line(q.r, ph.start_line + 1), std::string(80, ' '));
  EXPECT_EQ(line(q.r, ph.start_line + 2).substr(66, 11), "PAGE: !Page");
  // Generating clears the switch, so a second call with the same options no longer takes the quick
  // setup path.
  EXPECT_FALSE(q.o.quick_setup);
}

TEST(GenerateLayout, QuickSetupWithoutDatesHasNoReportHeader) {
  QuickSetup q({1});
  q.o.header_dates = 0;
  q.generate();
  EXPECT_EQ(sec(q.r, section::report_header).print_option, 0);
  EXPECT_EQ(sec(q.r, section::report_header).start_line, 0);
  const SectionEntry& ph = sec(q.r, section::page_header);
  EXPECT_EQ(ph.start_line, 1);
  EXPECT_EQ(line(q.r, 2), std::string(80, ' '));
  EXPECT_EQ(line(q.r, 3).substr(66, 11), "PAGE: !Page");

  QuickSetup all({1});  // dates on all pages go into the page header
  // Without page numbering the page line stays in the layout as a full-width blank line.
  all.o.page_numbering = 0;
  all.generate();
  EXPECT_EQ(line(all.r, 2).substr(66, 6), "!Date1");
  EXPECT_EQ(line(all.r, 3), std::string(80, ' '));
}

// Totals are appended behind the chosen fields as further report fields: AMOUNT and QTY are
// numeric and become fields 4 and 5, NAME gets none. A total keeps its field's column and sits two
// lines below the summary divider, under the row of equals signs.
TEST(GenerateLayout, QuickSetupTotalsUnderNumericColumns) {
  QuickSetup q({2, 1, 3});  // AMOUNT (window 10), NAME (20), QTY (7)
  q.generate();
  // Detail columns: 1, 1 + 10 + 3 = 14, 14 + 20 + 3 = 37.
  const int detail_row = sec(q.r, section::detail).start_line + 1;
  ASSERT_EQ(q.r.field_count_in_report, 5);
  EXPECT_EQ(field(q.r, 1).column, 1);
  EXPECT_EQ(field(q.r, 2).column, 14);
  EXPECT_EQ(field(q.r, 3).column, 37);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(field(q.r, i).row, detail_row);
    EXPECT_EQ(field(q.r, i).summary, "V");
  }
  const SectionEntry& sum = sec(q.r, section::summary);
  const ReportField& t1 = field(q.r, 4);
  const ReportField& t2 = field(q.r, 5);
  EXPECT_EQ(t1.field_number, 2);
  EXPECT_EQ(t1.summary, "T");
  EXPECT_EQ(t1.section, section::summary);
  EXPECT_EQ(t1.row, sum.start_line + 2);
  EXPECT_EQ(t1.column, 1);
  EXPECT_EQ(t1.window, 10);
  EXPECT_EQ(t1.decimals, 2);
  EXPECT_EQ(t1.justification, 2);
  EXPECT_EQ(t2.field_number, 3);
  EXPECT_EQ(t2.column, 37);
  // The first rule ends at column 10 and the next starts at 37. The 26 blanks between them are
  // NAME's 20 columns plus a gap of 3 on either side.
  std::string rules = std::string(10, '=') + std::string(26, ' ') + std::string(7, '=');
  rules.resize(80, ' ');
  EXPECT_EQ(line(q.r, sum.start_line + 1), rules);
  EXPECT_EQ(line(q.r, sum.start_line + 2), std::string(80, ' '));

  const SectionEntry& titles = sec(q.r, section::titles);
  EXPECT_EQ(titles.line_count, 3);
  // Titles start at the left of their window, even over right-justified numbers. NAME is followed
  // by 16 blanks to fill its 20 columns and 3 for the gap, 19 together.
  std::string names = "AMOUNT    " + std::string(3, ' ') + "NAME" + std::string(19, ' ') + "QTY";
  names.resize(80, ' ');
  EXPECT_EQ(line(q.r, titles.start_line + 1), names);
  EXPECT_EQ(line(q.r, titles.start_line + 2).substr(13, 20), std::string(20, '-'));
}

// A field that starts beyond the width leaves the report, while one that starts inside and runs
// over stays. The second NAME covers columns 24 to 43, so 17 of its 20 dashes fit.
TEST(GenerateLayout, QuickSetupDropsFieldsBeyondTheWidth) {
  // At width 40: NAME at 1 (window 20), NAME at 24, AMOUNT at 47 goes.
  QuickSetup q({1, 1, 2}, 40);
  q.generate();
  ASSERT_EQ(q.r.field_count_in_report, 2);
  EXPECT_EQ(field(q.r, 2).column, 24);
  const SectionEntry& titles = sec(q.r, section::titles);
  // The second title runs past the width: cut at 40 columns.
  EXPECT_EQ(line(q.r, titles.start_line + 1).size(), 40u);
  EXPECT_EQ(line(q.r, titles.start_line + 2).substr(23), std::string(17, '-'));
  // No numeric field left: no totals, summary lines blank.
  EXPECT_EQ(line(q.r, sec(q.r, section::summary).start_line + 1), std::string(40, ' '));
}

// The test for room comes after a total has been added. At column 17 the sum 17 + 20 + 3 is 40,
// which does not exceed the width, so the total at 25 is still placed.
TEST(GenerateLayout, TotalsStopWhenTheNextWouldNotFit) {
  // Five QTY fields taking 20 characters in windows of 5: columns 1, 9, 17, 25, 33. The total at
  // 25 ends beyond the width (25 + 20 + 3 > 40), so the one at 33 is never added.
  QuickSetup q({3, 3, 3, 3, 3}, 40);
  for (int i = 1; i <= 5; ++i) {
    // The window of 5 keeps the five detail fields within 40 columns, while the length of 20 makes
    // the totals run out. With equal values the two checks could not be told apart.
    q.r.fields[static_cast<std::size_t>(i)].length = 20;
    q.r.fields[static_cast<std::size_t>(i)].window = 5;
  }
  q.generate();
  ASSERT_EQ(q.r.field_count_in_report, 5 + 4);
  EXPECT_EQ(field(q.r, 5).column, 33);
  EXPECT_EQ(field(q.r, 9).column, 25);
  EXPECT_EQ(field(q.r, 9).summary, "T");
}

// Level 1 owns sections 4 and 10, the outermost pair around the detail section 7. Levels 2 and 3
// add the inner sections 5, 6, 8 and 9.
TEST(GenerateLayout, LevelsSwitchGroupSectionsOnAndOff) {
  QuickSetup q({});
  q.o.quick_setup = false;
  q.r.level_count = 1;
  q.generate();
  EXPECT_EQ(sec(q.r, 4).print_option, 2);
  EXPECT_EQ(sec(q.r, 10).print_option, 2);
  EXPECT_EQ(sec(q.r, 5).print_option, 0);
  record_previous_layout(q.r, q.o);
  q.r.level_count = 3;
  q.generate();
  for (int s : {4, 5, 6, 8, 9, 10}) EXPECT_EQ(sec(q.r, s).print_option, 2) << s;
  record_previous_layout(q.r, q.o);
  q.r.level_count = 1;
  q.generate();
  for (int s : {5, 6, 8, 9}) EXPECT_EQ(sec(q.r, s).print_option, 0) << s;
  EXPECT_EQ(sec(q.r, 4).print_option, 2);
  EXPECT_EQ(q.o.previous_levels, 1);
}

// A field keeps its distance from its section's divider: row 14 under a detail section starting at
// 13 becomes row 10 once that section starts at 9.
TEST(Relayout, CarriesTextAndFieldsOfSectionsStillPrinted) {
  QuickSetup q({});
  q.o.quick_setup = false;
  q.generate();  // report header at 1, page header at 5, titles at 9, detail at 13
  q.r.layout_lines[6] = "page header text   ";
  q.r.layout_lines[14] = std::string(100, 'x');
  ReportField f;
  f.field_number = 1;
  f.section = section::detail;
  f.row = 14;
  f.column = 3;
  ReportField h = f;
  h.section = section::page_header;
  h.row = 6;
  q.r.fields[1] = f;
  q.r.fields[2] = h;
  q.r.field_count_in_report = 2;

  // Recording must come before the switch changes, because it captures where the sections stood.
  // It also empties the report's own lines.
  record_previous_layout(q.r, q.o);
  EXPECT_TRUE(q.o.has_layout);
  EXPECT_EQ(line(q.r, 6), "");
  q.r.sections[section::page_header].print_option = 0;
  relayout_sections(q.r, q.o);

  EXPECT_EQ(sec(q.r, section::detail).start_line, 9);
  EXPECT_EQ(line(q.r, 9), divider_line(section::detail, 80));
  EXPECT_EQ(line(q.r, 10), std::string(80, 'x'));  // cut to the width
  ASSERT_EQ(q.r.field_count_in_report, 1);         // the page header's field went with it
  EXPECT_EQ(field(q.r, 1).row, 10);
  EXPECT_EQ(q.o.previous.lines[6], "");

  // Switched on again, the page header comes back empty.
  record_previous_layout(q.r, q.o);
  // The record now describes a layout without a page header, so there is no text to bring back.
  // Its four lines push the detail section from 9 to 13 again.
  q.r.sections[section::page_header].print_option = 2;
  relayout_sections(q.r, q.o);
  EXPECT_EQ(line(q.r, 6), "");
  EXPECT_EQ(line(q.r, 14), std::string(80, 'x'));
  EXPECT_EQ(field(q.r, 1).row, 14);
}

TEST(BuildLayout, SectionsThatDoNotFitAreLeftOut) {
  ReportDefinition r = new_report(40);
  r.sections[1] = {0, 2, 100};
  r.sections[7] = {0, 2, 30};
  r.sections[12] = {0, 2, 8};
  build_layout_lines(r);
  EXPECT_EQ(sec(r, 7).print_option, 0);  // 101 + 30 would pass the 128th line
  EXPECT_EQ(sec(r, 12).start_line, 101);
  EXPECT_EQ(r.line_count, 109);
}

// Decimals 5 and format Q act as markers that show which settings a type leaves alone.
TEST(FieldDefaults, ByTypeAndColumnsInUse) {
  SharedBlock shared = test::report_shared_block();
  struct Case {
    int field_number;
    int length, justification, decimals;
    const char* format;
  };
  const Case cases[] = {
      {1, 20, 0, 5, "Q"},   // character: width, left, decimals and format unchanged
      {2, 10, 2, 2, "N"},   // numeric 8.2: width + 2, right, its decimals
      {4, 10, 2, 5, "1"},   // date: 10, right, format 1
      {6, 1, 0, 5, "Q"},    // logical: its width
      {5, 42, 0, 5, "Q"},   // memo: the width less the 38 columns in use
  };
  for (const Case& c : cases) {
    ReportDefinition r = new_report(80);
    r.field_count_in_report = 3;
    r.fields[1].window = 20;
    r.fields[2].window = 10;
    // Row 3 is the one being chosen; its old window (2) still counts as in use.
    r.fields[3].window = 2;
    r.fields[3].decimals = 5;
    r.fields[3].format = "Q";
    r.fields[3].summary = "C";
    EXPECT_EQ(columns_in_use(r, 3), 20 + 3 + 10 + 3 + 2);
    // The defaults go into a copy while the report keeps its old row, so the columns in use stay
    // at 38 during the call and the memo gets 80 - 38 = 42.
    ReportField f = r.fields[3];
    apply_field_defaults(f, c.field_number, shared, r, 3);
    SCOPED_TRACE(c.field_number);
    EXPECT_EQ(f.length, c.length);
    EXPECT_EQ(f.window, c.length);
    EXPECT_EQ(f.justification, c.justification);
    EXPECT_EQ(f.decimals, c.decimals);
    EXPECT_EQ(f.format, c.format);
    EXPECT_EQ(f.summary, "C");
    EXPECT_EQ(f.section, section::detail);
  }
  ReportDefinition empty = new_report(80);
  EXPECT_EQ(columns_in_use(empty, 3), 0);
}

// With nothing placed, the memo could take 240 columns and is held at 70. With 60 columns in use
// at width 40 the remainder is -20, which is raised to 1.
TEST(FieldDefaults, MemoWindowIsCappedAndNeverZero) {
  SharedBlock shared = test::report_shared_block();
  ReportDefinition r = new_report(240);
  ReportField f;
  apply_field_defaults(f, 5, shared, r, 3);
  EXPECT_EQ(f.window, 70);
  r.width = 40;
  r.field_count_in_report = 1;
  r.fields[1].window = 60;
  apply_field_defaults(f, 5, shared, r, 3);
  EXPECT_EQ(f.window, 1);
}

}  // namespace
}  // namespace kv
