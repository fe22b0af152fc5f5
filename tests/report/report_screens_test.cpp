// Parameter, section, grouping and field list screens, and the designer from menu to save.
#include <gtest/gtest.h>

#include "expr/function_table.hpp"
#include "platform/app/app.hpp"
#include "platform/headless_console.hpp"
#include "report/report_designer.hpp"
#include "report/report_file.hpp"
#include "report_fixture.hpp"
#include "support/module_fixture.hpp"

namespace kv {
namespace {

struct Screens {
  test::ModuleFixture fx;
  ReportDesigner d{fx.m};

  Screens() {
    test::use_report_fields(fx.hp.shared());
    d.report = new_report(80);
  }
  // Runs `screen` on `keys`; true when the screen returned before the keys ran out.
  template <class F>
  bool run(const std::string& keys, F screen) {
    fx.keys(keys);
    try {
      screen(d);
      return true;
    } catch (const ScriptExhausted&) {
      return false;
    }
  }
  int beeps() const { return fx.hp.count_events("beep"); }
};

TEST(ReportParameters, RangesAndYesNoEntries) {
  struct Case {
    const char* keys;  // typed into the width prompt (the second one)
    int width;
    int beeps;
  };
  const Case cases[] = {
      {"39<Enter>", 80, 1}, {"241<Enter>", 80, 1}, {"40<Enter>", 40, 0},
      {"240<Enter>", 240, 0}, {"<#127><Enter>", 80, 0},  // an empty entry keeps the width
  };
  for (const Case& c : cases) {
    Screens s;
    EXPECT_FALSE(s.run(std::string("<Down>") + c.keys, edit_report_parameters)) << c.keys;
    EXPECT_EQ(s.d.report.width, c.width) << c.keys;
    EXPECT_EQ(s.beeps(), c.beeps) << c.keys;
  }

  Screens s;
  // Suppress blank lines "y", levels 4 refused then 0, page breaks "n", blank line 100 then 101.
  EXPECT_TRUE(s.run("<Down><Down>y<Enter>4<Enter>0<Enter>n<Enter>100<Enter><Up>101<Enter><F10>",
                    edit_report_parameters));
  EXPECT_EQ(s.d.report.suppress_blank_lines, 1);
  EXPECT_EQ(s.d.report.level_count, 0);
  EXPECT_EQ(s.d.report.page_breaks, 0);
  EXPECT_EQ(s.d.report.blank_line_every, 100);
  EXPECT_EQ(s.beeps(), 2);
  EXPECT_EQ(s.fx.hp.text(7, 54, 2), "Y ");
  EXPECT_EQ(s.fx.hp.text(10, 54, 4), "100 ");
}

TEST(ReportParameters, QuickSetupRowsShowOnlyInQuickSetup) {
  Screens custom;
  custom.run("", edit_report_parameters);
  EXPECT_EQ(custom.fx.hp.text(1, 1, 80).find("R e p o r t    P a r a m e t e r s") != std::string::npos, true);
  EXPECT_EQ(custom.fx.hp.text(6, 1, 22), "Report width (columns)");
  EXPECT_EQ(custom.fx.hp.text(6, 54, 3), "80 ");
  EXPECT_EQ(custom.fx.hp.trimmed_row(11), "");
  EXPECT_EQ(custom.fx.hp.text(24, 1, 40), "Enter description for this Report format");

  Screens quick;
  quick.d.design.quick_setup = true;
  // Down past the last prompt wraps to the first; "p" on the dates prompt stores 1.
  EXPECT_TRUE(quick.run(test::times(8, "<Down>") + "p<Enter><F10>", edit_report_parameters));
  EXPECT_EQ(quick.d.design.header_dates, 1);
  EXPECT_EQ(quick.fx.hp.text(13, 1, 16), "Dates in header:");
  EXPECT_EQ(quick.fx.hp.text(11, 54, 1), "3");
}

TEST(ReportParameters, F9ChangesTheLetterAndRedraws) {
  Screens s;
  s.d.letter = "B";
  EXPECT_TRUE(s.run("<Down><F9><Right><Right><Enter><F10>", edit_report_parameters));
  EXPECT_EQ(s.d.letter, "C");
  EXPECT_NE(s.fx.hp.row_text(1).find("R e p o r t    P a r a m e t e r s"), std::string::npos);
}

TEST(SectionParameters, CannotLeaveWithEverySectionOff) {
  Screens s;
  EXPECT_TRUE(s.run("<F10><Down>Y<F10>", edit_sections));
  EXPECT_EQ(s.beeps(), 1);
  EXPECT_EQ(s.d.report.sections[section::page_header].print_option, 2);
  EXPECT_EQ(s.fx.hp.text(7, 40, 3), ": Y");

  Screens titles;
  EXPECT_TRUE(titles.run("<Down><Down>P<Enter>Q<Enter><Esc>", edit_sections));
  EXPECT_EQ(titles.d.report.sections[section::titles].print_option, 1);
  EXPECT_EQ(titles.beeps(), 1);  // Q is no Y/N answer
  EXPECT_EQ(titles.fx.hp.text(8, 42, 1), "P");
}

// A layout one line short of full: the detail section takes 115 of the 128 lines.
void nearly_full_layout(ReportDesigner& d) {
  for (int k = 1; k <= section_total; ++k) d.report.sections[static_cast<std::size_t>(k)] = {0, 0, 4};
  d.report.sections[section::detail] = {0, 2, 115};
  build_layout_lines(d.report);
  d.design.has_layout = true;
}

TEST(SectionParameters, RefusesASectionThatWouldPass128Lines) {
  Screens s;
  nearly_full_layout(s.d);
  s.d.report.sections[section::summary].line_count = 13;  // 116 + 13 lines: one too many
  EXPECT_FALSE(s.run("<Up>Y<Enter>", edit_sections));
  EXPECT_EQ(s.beeps(), 1);
  EXPECT_EQ(s.d.report.sections[section::summary].print_option, 0);
  EXPECT_EQ(s.fx.hp.text(17, 42, 1), "N");
  EXPECT_EQ(s.fx.hp.trimmed_row(24), layout_full_message);
  // 12 lines fit exactly.
  s.d.report.sections[section::summary].line_count = 12;
  EXPECT_TRUE(s.run("<Up>Y<F10>", edit_sections));
  EXPECT_EQ(s.d.report.sections[section::summary].print_option, 2);
}

TEST(ReportParameters, RefusesLevelsWhoseSectionsWouldPass128Lines) {
  Screens s;
  nearly_full_layout(s.d);  // 116 lines; a level adds a header and a footer of 4 lines each
  EXPECT_FALSE(s.run("<Down><Down><Down>2<Enter>", edit_report_parameters));
  EXPECT_EQ(s.beeps(), 1);
  EXPECT_EQ(s.d.report.level_count, 0);
  EXPECT_EQ(s.fx.hp.text(8, 54, 1), "0");
  EXPECT_EQ(s.fx.hp.trimmed_row(24), layout_full_message);
  EXPECT_TRUE(s.run("<Down><Down><Down>1<Enter><F10>", edit_report_parameters));
  EXPECT_EQ(s.d.report.level_count, 1);
  generate_layout(s.d.report, s.d.design, s.fx.hp.shared());
  EXPECT_EQ(s.d.report.line_count, 124);
  EXPECT_EQ(s.d.report.sections[section::detail].print_option, 2);
}

TEST(Grouping, BreakFieldsAndMoving) {
  Screens s;
  s.d.report.level_count = 2;
  EXPECT_FALSE(s.run("amount<Enter>a<Enter>y<Enter>n<Enter>nope<Enter>", edit_grouping));
  EXPECT_EQ(s.d.report.levels[1], (GroupLevel{2, 1, 1, 0}));
  EXPECT_EQ(s.beeps(), 1);  // NOPE is no field
  EXPECT_EQ(s.fx.hp.text(3, 20, 10), "AMOUNT    ");
  EXPECT_EQ(s.fx.hp.text(3, 1, 10), "Subgroup 1");

  // Next from the last column of the last level comes back to that level's first column.
  Screens r;
  r.d.report.level_count = 2;
  EXPECT_TRUE(r.run("<Down><Tab><Tab><Tab><Tab>qty<F10>", edit_grouping));
  EXPECT_EQ(r.d.report.levels[2].break_field, 3);
}

TEST(Grouping, LeftAndRightCrossTheCellEdges) {
  Screens s;
  s.d.report.level_count = 1;
  // Left at the start of the titles cell goes back to the break field; Right at the end of it
  // goes on to the header column.
  EXPECT_TRUE(s.run("amount<Enter><Left>qty<Enter><Right>y<F10>", edit_grouping));
  EXPECT_EQ(s.d.report.levels[1], (GroupLevel{3, 0, 1, 0}));
  EXPECT_EQ(s.beeps(), 0);
}

TEST(FieldList, LeftAndRightCrossTheCellEdges) {
  Screens s;
  s.d.design.quick_setup = true;
  // Length "10": Right, then Right on its last character, goes to the window; Left at the start
  // of the justification goes back to it.
  EXPECT_TRUE(s.run("amount<Enter><Right><Right>6<Enter><Left>4<Enter><F10>",
                    [](ReportDesigner& d) { edit_field_list(d, true); }));
  EXPECT_EQ(s.d.report.fields[1].length, 10);
  EXPECT_EQ(s.d.report.fields[1].window, 4);
  EXPECT_EQ(s.beeps(), 0);
}

TEST(FieldList, ANamePickedWithF1IsConfirmed) {
  Screens s;
  s.d.design.quick_setup = true;
  // The first name of the list (NAME), then straight on to its length.
  EXPECT_TRUE(s.run("<F1><Enter>7<Enter><F10>", [](ReportDesigner& d) { edit_field_list(d, true); }));
  ASSERT_EQ(s.d.report.field_count_in_report, 1);
  EXPECT_EQ(s.d.report.fields[1].field_number, 1);
  EXPECT_EQ(s.d.report.fields[1].length, 7);
  EXPECT_EQ(s.beeps(), 0);
}

TEST(FieldList, F8OnAnEmptyRowOpensTheComputedFields) {
  Screens s;
  s.d.design.quick_setup = true;
  apply_expression_defaults(s.fx.hp.shared());
  EXPECT_TRUE(s.run("<F8>total<Enter>qty*2<Enter><F10><F1><Down><Down><Down><Down><Down><Down><Enter><F10>",
                    [](ReportDesigner& d) { edit_field_list(d, true); })) << s.fx.hp.dump();
  EXPECT_EQ(s.d.report.computed_count, 1);
  ASSERT_EQ(s.d.report.field_count_in_report, 1);
  EXPECT_EQ(s.d.report.fields[1].field_number, 7);  // TOTAL, after the six database fields
}

TEST(FieldList, ChoosingFieldsAppliesDefaults) {
  Screens s;
  s.d.design.quick_setup = true;
  EXPECT_TRUE(s.run("due<Down>amount<Enter><Enter><Enter><Enter><Enter>Q<Enter>$<Enter><F10>",
                    [](ReportDesigner& d) { edit_field_list(d, true); }));
  ASSERT_EQ(s.d.report.field_count_in_report, 2);
  const ReportField& due = s.d.report.fields[1];
  EXPECT_EQ(due, (ReportField{4, 0, 0, 10, 10, 2, 0, 7, "1", "V"}));
  const ReportField& amount = s.d.report.fields[2];
  EXPECT_EQ(amount.length, 10);
  EXPECT_EQ(amount.decimals, 2);
  EXPECT_EQ(amount.format, "$");
  EXPECT_EQ(s.beeps(), 1);  // "Q" is no numeric format
  EXPECT_EQ(s.fx.hp.text(3, 1, 2), "1 ");
  EXPECT_EQ(s.fx.hp.text(3, 7, 3), "DUE");
  EXPECT_EQ(s.fx.hp.text(3, 19, 6), "Detail");
  EXPECT_EQ(s.fx.hp.text(25, 66, 12), "[23 of 80]  ");
}

TEST(FieldList, LeavingNeedsAFieldInTheFirstRow) {
  Screens s;
  s.d.design.quick_setup = true;
  EXPECT_FALSE(s.run("<F10>", [](ReportDesigner& d) { edit_field_list(d, true); }));
  EXPECT_EQ(s.fx.hp.text(3, 1, 3), "1  ");
  // F6 (on to the layout) refuses it alike: a report without fields.
  EXPECT_FALSE(s.run("<F6>", [](ReportDesigner& d) { edit_field_list(d, true); }));
  // An unknown name is refused; F3 inserts before, F5 deletes, F4 moves.
  Screens q;
  q.d.design.quick_setup = true;
  EXPECT_TRUE(q.run("xyz<Enter>name<Down>qty<F3>paid<F4><Down><Down><Enter><F10>",
                    [](ReportDesigner& d) { edit_field_list(d, true); }));
  EXPECT_EQ(q.beeps(), 1);
  ASSERT_EQ(q.d.report.field_count_in_report, 3);
  EXPECT_EQ(q.d.report.fields[1].field_number, 1);  // NAME
  EXPECT_EQ(q.d.report.fields[2].field_number, 3);  // QTY
  EXPECT_EQ(q.d.report.fields[3].field_number, 6);  // PAID, moved behind the last row
}

TEST(FieldList, AnAppendedRowShowsItsNumber) {
  Screens s;
  s.d.design.quick_setup = true;
  EXPECT_FALSE(s.run("name<Down>", [](ReportDesigner& d) { edit_field_list(d, true); }));
  EXPECT_EQ(s.d.report.field_count_in_report, 2);
  EXPECT_EQ(s.fx.hp.text(4, 1, 4), "2   ");
}

TEST(FieldList, NoRowIsAppendedOnceTheColumnsExceedTheWidth) {
  Screens s;
  s.d.design.quick_setup = true;
  s.d.report.width = 40;
  // NAME + NAME take 20 + 3 + 20 = 43 columns: Down on the last row stays there.
  EXPECT_TRUE(s.run("name<Down>name<Down><Down><F10>", [](ReportDesigner& d) { edit_field_list(d, true); }));
  EXPECT_EQ(s.d.report.field_count_in_report, 2);
  EXPECT_EQ(s.fx.hp.text(25, 66, 12), "[43 of 40]  ");
  // F3 still inserts before an existing row.
  EXPECT_TRUE(s.run("<F3>qty<F10>", [](ReportDesigner& d) { edit_field_list(d, true); }));
  EXPECT_EQ(s.d.report.field_count_in_report, 3);
  EXPECT_EQ(s.d.report.fields[1].field_number, 3);
}

TEST(ReportDesigner, EscOnTheParametersAsksBeforeLosingTheReport) {
  for (const char* answer : {"N", "Y"}) {
    Screens s;
    s.fx.hp.make_program('C', "KV/kvmenu");
    s.fx.keys(std::string("CB<Enter>C<Esc>") + answer + "<F10>");
    module_start(s.fx.m);
    EXPECT_THROW(report_designer(s.d), ExitProgram) << answer;
    // "N" goes on to the layout editor, where F10 saves; "Y" leaves with nothing written.
    EXPECT_EQ(s.fx.hp.file_exists('C', "DATA/CUSTOMER.RPB"), std::string(answer) == "N") << answer;
  }
}

TEST(ReportDesigner, QuickSetupFromMenuToSavedFile) {
  Screens s;
  s.fx.hp.make_program('C', "KV/kvmenu");
  std::string settings(256, '\x07');
  s.fx.hp.write_file('C', "DATA/CUSTOMER.DRF", settings);
  s.fx.keys("CB<Enter>Q<F10>qty<F10><F10>");
  module_start(s.fx.m);
  try {
    report_designer(s.d);
    ADD_FAILURE() << "the designer returned";
  } catch (const ExitProgram&) {
  } catch (const ScriptExhausted&) {
    ADD_FAILURE() << "keys ran out\n" << s.fx.hp.dump();
  }
  EXPECT_EQ(s.fx.hp.shared().report_letter, "B");
  ASSERT_TRUE(s.fx.hp.file_exists('C', "DATA/CUSTOMER.RPB"));
  std::string bytes = test::read_host_file(s.fx.hp.drive_dir('C') / "DATA" / "CUSTOMER.RPB");
  SharedBlock table = s.fx.hp.shared();
  ReportDefinition r = parse_report(bytes, table);
  ASSERT_EQ(r.field_count_in_report, 2);  // QTY and its total
  EXPECT_EQ(r.fields[2].summary, "T");
  EXPECT_EQ(serialise_report(r, table), bytes);
  EXPECT_EQ(s.fx.hp.count_events("start KVMENU"), 1);
  // Record 1 of the settings file carries the new letter; the colours stay.
  std::string record = test::read_host_file(s.fx.hp.drive_dir('C') / "DATA" / "CUSTOMER.DRF");
  ASSERT_EQ(record.size(), 256u);
  EXPECT_EQ(record[85], 'B');
  EXPECT_EQ(record.substr(0, 16), settings.substr(0, 16));
}

TEST(ReportDesigner, EscOnTheOptionsMenuLeaves) {
  Screens s;
  s.fx.hp.make_program('C', "KV/kvmenu");
  s.fx.keys("<Esc>");
  EXPECT_THROW(report_designer(s.d), ExitProgram);
  EXPECT_FALSE(s.fx.hp.file_exists('C', "DATA/CUSTOMER.RPA"));
}

TEST(ReportDesigner, UnreadableReportFileBeepsAndLeaves) {
  Screens s;
  s.fx.hp.make_program('C', "KV/kvmenu");
  s.fx.keys("");
  EXPECT_THROW(load_report(s.d, "Q"), ExitProgram);
  EXPECT_EQ(s.beeps(), 1);
}

TEST(ReportDesigner, LoweringTheLevelsOfALoadedReportDropsTheirSections) {
  Screens s;
  ReportDefinition r = new_report(80);
  DesignOptions o;
  r.level_count = 2;
  generate_layout(r, o, s.fx.hp.shared());
  r.sections[section::group_header(1)].print_option = 0;  // switched off by the user
  build_layout_lines(r);
  s.fx.hp.write_file('C', "DATA/CUSTOMER.RPA", serialise_report(r, s.fx.hp.shared()));
  load_report(s.d, "A");
  s.d.report.level_count = 1;
  generate_layout(s.d.report, s.d.design, s.fx.hp.shared());
  EXPECT_EQ(s.d.report.sections[section::group_header(2)].print_option, 0);
  EXPECT_EQ(s.d.report.sections[section::group_footer(2)].print_option, 0);
  EXPECT_EQ(s.d.report.sections[section::group_header(1)].print_option, 0);  // kept as it was
  EXPECT_EQ(s.d.report.sections[section::group_footer(1)].print_option, 2);
}

TEST(ReportDesigner, ExistingReportOpensAsCustom) {
  Screens s;
  s.fx.hp.make_program('C', "KV/kvmenu");
  ReportDefinition r = new_report(80);
  DesignOptions o;
  generate_layout(r, o, s.fx.hp.shared());
  r.layout_lines[2] = "kept text";
  s.fx.hp.write_file('C', "DATA/CUSTOMER.RPA", serialise_report(r, s.fx.hp.shared()));
  s.fx.keys("CA<F10><F10>");
  module_start(s.fx.m);
  EXPECT_THROW(report_designer(s.d), ExitProgram);
  EXPECT_FALSE(s.d.design.quick_setup);
  EXPECT_TRUE(s.d.design.has_layout);
  std::string bytes = test::read_host_file(s.fx.hp.drive_dir('C') / "DATA" / "CUSTOMER.RPA");
  EXPECT_NE(bytes.find("\r\nkept text\r\n"), std::string::npos);
  EXPECT_EQ(s.fx.hp.shared().report_letter, "A");
}

}  // namespace
}  // namespace kv
