// The layout editor driven by key scripts: view rules, typing, fields, line commands, status.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <vector>

#include "platform/headless_console.hpp"
#include "report/report_designer.hpp"
#include "report_fixture.hpp"
#include "support/module_fixture.hpp"

namespace kv {
namespace {

using test::times;

// Passes everything to the console it wraps; runs `hook` before every key is read, with the
// number of that read (from 1).
class KeyHook : public Console {
 public:
  KeyHook(std::unique_ptr<Console> inner, std::function<void(int)> hook)
      : inner_(std::move(inner)), hook_(std::move(hook)) {}
  KeyHook(std::unique_ptr<Console> inner, int n, std::function<void()> hook)
      : KeyHook(std::move(inner), [n, hook = std::move(hook)](int read) {
          if (read == n) hook();
        }) {}
  void present(const Screen& s) override { inner_->present(s); }
  KeyCode read_key(const Screen& s) override {
    hook_(++reads_);
    return inner_->read_key(s);
  }
  bool key_waiting() override { return inner_->key_waiting(); }
  void sound(Sound s) override { inner_->sound(s); }
  LockState lock_state() override { return inner_->lock_state(); }
  void log_event(const std::string& line) override { inner_->log_event(line); }
  bool headless() const override { return inner_->headless(); }
  void shutdown() override { inner_->shutdown(); }

 private:
  std::unique_ptr<Console> inner_;
  int reads_ = 0;
  std::function<void(int)> hook_;
};

// A custom report's layout: report header lines 1-4, page header 5-8, titles 9-12, detail 13-16,
// page footer 17-20, summary 21-24, closing line 25.
struct Editor {
  test::ModuleFixture fx;
  ReportDesigner d{fx.m};

  explicit Editor(int width = 80) {
    test::use_report_fields(fx.hp.shared());
    d.report = new_report(width);
    generate_layout(d.report, d.design, fx.hp.shared());
  }
  void run(const std::string& keys) {
    fx.keys(keys);
    try {
      layout_editor(d);
    } catch (const ScriptExhausted&) {
    }
  }
  ReportField& add_field(int number, int row, int column, int window, int length, int section,
                         const char* summary = "V") {
    ReportField& f = d.report.fields[static_cast<std::size_t>(++d.report.field_count_in_report)];
    f = ReportField{number, row, column, window, length, 0, 0, section, "N", summary};
    return f;
  }
  std::string& layout(int i) { return d.report.layout_lines[static_cast<std::size_t>(i)]; }
  int line() const { return d.editor.top_line + d.editor.cursor_row; }
  int column() const { return d.editor.column_offset + d.editor.cursor_col; }
  int beeps() const { return fx.hp.count_events("beep"); }
};

TEST(LayoutEditor, ScrollsRightBy39AndStopsAtTheWidth) {
  Editor ed(132);
  std::string digits;
  for (int i = 0; i < 132; ++i) digits += static_cast<char>('0' + i % 10);
  ed.layout(2) = digits;
  ed.run(times(80, "<Right>"));
  EXPECT_EQ(ed.d.editor.column_offset, 39);
  EXPECT_EQ(ed.d.editor.cursor_col, 42);
  EXPECT_EQ(ed.column(), 81);
  EXPECT_EQ(ed.fx.hp.text(2, 1, 80), digits.substr(39, 80));
  EXPECT_NE(ed.fx.hp.row_text(23).find("Col : 81"), std::string::npos);

  ed.run(times(4, "<Tab>") + "<Right>");
  EXPECT_EQ(ed.column(), 132);
  EXPECT_EQ(ed.d.editor.column_offset, 80);

  ed.run("<Home>" + times(3, "<Left>"));
  EXPECT_EQ(ed.column(), 1);
  EXPECT_EQ(ed.d.editor.column_offset, 0);
}

TEST(LayoutEditor, VerticalMovesPassOverDividers) {
  Editor ed;
  ed.run(times(3, "<Down>"));  // 2, 3, 4, then over the page header's divider at 5
  EXPECT_EQ(ed.line(), 6);
  EXPECT_EQ(ed.d.editor.current_section, section::page_header);
  EXPECT_NE(ed.fx.hp.row_text(23).find("Page Header"), std::string::npos);
  ed.run(times(3, "<Down>") + "<Up>");
  EXPECT_EQ(ed.line(), 4);
  ed.run("<Up><Up><Up>");  // line 2 stays line 2
  EXPECT_EQ(ed.line(), 2);
  ed.run("<End><PgDn>");     // last content line: 24, the summary's
  EXPECT_EQ(ed.line(), 24);
  ed.run("<End><PgDn><Down><Down>");
  EXPECT_EQ(ed.line(), 24);  // never onto the closing line
  ed.run(test::role_key(ed.fx.hp.shared(), key_role::first_item) + "<Enter>");
  EXPECT_EQ(ed.line(), 3);
  EXPECT_EQ(ed.column(), 1);
}

TEST(LayoutEditor, InsertModeTypingShiftsFieldsAndRedrawsOneRow) {
  Editor ed;
  ReportField& f = ed.add_field(1, 2, 20, 5, 5, section::report_header);
  ed.layout(2) = "ab";
  // A mark put on another row just before "X" shows whether typing redrew more than its row.
  Screen& screen = ed.fx.hp.platform().screen;
  ed.fx.keys(times(9, "<Right>") + "<Ins>X");
  auto& console = ed.fx.hp.platform().console;
  console = std::make_unique<KeyHook>(std::move(console), 11, [&] { screen.at(10, 1).ch = '#'; });
  EXPECT_THROW(layout_editor(ed.d), ScriptExhausted);
  EXPECT_EQ(ed.layout(2), "ab       X");
  EXPECT_EQ(f.column, 21);
  EXPECT_EQ(screen.at(10, 1).ch, '#');
  EXPECT_EQ(ed.fx.hp.text(2, 1, 10), "ab       X");
  EXPECT_EQ(ed.fx.hp.text(2, 21, 5), std::string(5, '\x16'));
  EXPECT_TRUE(ed.d.editor.insert_mode);
  EXPECT_EQ(screen.cursor_shape.start, 0);

  // Overwrite mode replaces; fields stay where they are. Backspace pulls the text and the
  // fields right of the cursor one column left.
  ed.run("<Right>YZ");
  EXPECT_EQ(ed.layout(2), "aYZ      X");
  EXPECT_EQ(f.column, 21);
  ed.run("<Right>Y<BS>");
  EXPECT_EQ(ed.layout(2), "aZ      X");
  EXPECT_EQ(f.column, 20);
  EXPECT_EQ(ed.beeps(), 0);
  ed.run("<BS>");
  EXPECT_EQ(ed.beeps(), 1);
}

TEST(LayoutEditor, DelOnAFieldRemovesOnlyTheField) {
  Editor ed;
  ed.add_field(1, 2, 1, 3, 3, section::report_header);
  ed.add_field(2, 3, 1, 3, 3, section::report_header);
  ed.layout(2) = "ABCDEF";
  ed.run("<Del>");
  ASSERT_EQ(ed.d.report.field_count_in_report, 1);
  EXPECT_EQ(ed.d.report.fields[1].field_number, 2);
  EXPECT_EQ(ed.layout(2), "ABCDEF");
  ed.run("<Del>");  // no field left under the cursor: the character goes
  EXPECT_EQ(ed.layout(2), "BCDEF");
}

TEST(LayoutEditor, PlusAndMinusResizeTheField) {
  Editor ed;
  ReportField& same = ed.add_field(1, 2, 1, 10, 10, section::report_header);
  ReportField& wrapped = ed.add_field(1, 3, 1, 10, 30, section::report_header);
  ed.run("++");
  EXPECT_EQ(same.length, 12);
  EXPECT_EQ(same.window, 12);
  ed.run("<Down>+");
  EXPECT_EQ(wrapped.length, 31);
  EXPECT_EQ(wrapped.window, 10);
  ed.run("<Down>--");
  EXPECT_EQ(wrapped.length, 29);
  EXPECT_EQ(wrapped.window, 10);
  EXPECT_EQ(ed.layout(2), "");  // no text typed
}

TEST(LayoutEditor, StatusRowShowsTheFieldAndItsSummary) {
  Editor ed;
  ed.add_field(2, 2, 1, 10, 10, section::report_header, "T");
  ed.run("<Right>");
  const std::string status = ed.fx.hp.row_text(23);
  EXPECT_EQ(status.substr(0, 8), "AMOUNT:T");
  EXPECT_NE(status.find("Report Header"), std::string::npos);
  EXPECT_NE(status.find("Col : 2"), std::string::npos);
  const char rule = static_cast<char>(ed.fx.hp.shared().rule_char);
  EXPECT_EQ(status.substr(67, 4), std::string(4, rule));
  ed.run(times(10, "<Right>") + "<CapsOn><Ins>");
  EXPECT_EQ(ed.fx.hp.text(23, 1, 8), std::string(8, rule));
  EXPECT_EQ(ed.fx.hp.text(23, 68, 4), "CAPS");
  EXPECT_EQ(ed.fx.hp.text(23, 77, 3), "INS");
}

TEST(LayoutEditor, LineCommandsAdjustAndFill) {
  {
    Editor ed;
    ed.layout(2) = "   0123456789   ";
    ed.run("<F9>C");
    EXPECT_EQ(ed.layout(2), std::string(34, ' ') + "0123456789");
    ed.run("<F9>r");
    EXPECT_EQ(ed.layout(2), std::string(69, ' ') + "0123456789");  // from column 80 - 10
    ed.run("<F9>L");
    EXPECT_EQ(ed.layout(2), "0123456789");
  }
  {
    Editor ed(60);
    ed.run(times(4, "<Right>") + "<F9>F=");
    EXPECT_EQ(ed.layout(2), "    " + std::string(56, '='));
    ed.run("<F9>F<F1><Esc>");  // an extended key is refused, Esc cancels
    EXPECT_EQ(ed.beeps(), 1);
    EXPECT_EQ(ed.layout(2), "    " + std::string(56, '='));
  }
}

TEST(LayoutEditor, AdjustingALineWithAFieldIsRefused) {
  Editor ed;
  ed.add_field(1, 2, 5, 5, 5, section::report_header);
  ed.layout(2) = "  text";
  ed.run("<F9>C");
  EXPECT_EQ(ed.beeps(), 1);
  EXPECT_EQ(ed.fx.hp.text(24, 1, 46), "The line to be adjusted may only contain text.");
  EXPECT_EQ(ed.fx.hp.text(25, 1, 23), "Press Enter to Continue");
  EXPECT_EQ(ed.layout(2), "  text");
}

TEST(LayoutEditor, InsertAndAddMoveLinesFieldsAndSections) {
  Editor ed;
  ReportField& below = ed.add_field(1, 14, 1, 5, 5, section::detail);
  ed.layout(3) = "second";
  ed.run("<Down><F9>I");  // before line 3 of the report header
  EXPECT_EQ(ed.d.report.line_count, 26);
  EXPECT_EQ(ed.layout(3), "");
  EXPECT_EQ(ed.layout(4), "second");
  EXPECT_EQ(ed.d.report.sections[section::report_header].line_count, 5);
  EXPECT_EQ(ed.d.report.sections[section::page_header].start_line, 6);
  EXPECT_EQ(below.row, 15);
  ed.run("<F9>A");  // after the header's last content line (6)
  EXPECT_EQ(ed.d.report.sections[section::report_header].line_count, 6);
  EXPECT_EQ(ed.d.report.sections[section::page_header].start_line, 7);
  EXPECT_TRUE(is_divider(ed.layout(7)));
  EXPECT_EQ(below.row, 16);
  ed.run("<F9>D");  // the cursor's line goes again
  EXPECT_EQ(ed.d.report.line_count, 26);
  EXPECT_EQ(ed.layout(2), "");
  EXPECT_EQ(ed.layout(3), "second");
}

TEST(LayoutEditor, InsertAt128LinesBeeps) {
  Editor ed;
  for (int s = 1; s <= section_total; ++s) ed.d.report.sections[static_cast<std::size_t>(s)].print_option = 0;
  ed.d.report.sections[section::detail] = {0, 2, 127};
  build_layout_lines(ed.d.report);
  ASSERT_EQ(ed.d.report.line_count, 128);
  ed.run("<F9>I<F9>A");
  EXPECT_EQ(ed.beeps(), 2);
  EXPECT_EQ(ed.d.report.line_count, 128);
}

TEST(LayoutEditor, DeletingTheLastLineOfASectionSwitchesItOff) {
  Editor ed;
  ed.d.report.sections[section::page_footer].line_count = 2;
  for (auto& l : ed.d.report.layout_lines) l.clear();
  build_layout_lines(ed.d.report);  // page footer: divider 17, content 18; summary from 19
  ed.layout(14) = "detail text";
  ed.add_field(1, 18, 1, 5, 5, section::page_footer);
  ed.add_field(1, 14, 1, 5, 5, section::detail);
  ed.run(times(12, "<Down>"));  // 3 4 6 7 8 10 11 12 14 15 16 18
  ASSERT_EQ(ed.line(), 18);
  ed.run(times(12, "<Down>") + "<F9>D");
  EXPECT_EQ(ed.d.report.sections[section::page_footer].print_option, 0);
  ASSERT_EQ(ed.d.report.field_count_in_report, 1);
  EXPECT_EQ(ed.d.report.fields[1].row, 14);
  EXPECT_EQ(ed.layout(14), "detail text");
  EXPECT_EQ(ed.d.report.sections[section::summary].start_line, 17);
}

TEST(LayoutEditor, F1PlacesAFieldWithTheChosenSummary) {
  Editor ed;
  // AMOUNT (N 8.2) at column 75: its window is cut to the 6 columns left.
  ed.run(test::times(74, "<Right>") + "<F1><Down><Enter><Enter>");
  ASSERT_EQ(ed.d.report.field_count_in_report, 1);
  EXPECT_EQ(ed.d.report.fields[1], (ReportField{2, 2, 75, 6, 8, 2, 2, section::report_header, "N", "V"}));
  EXPECT_EQ(ed.column(), 80);
  EXPECT_EQ(ed.fx.hp.text(2, 75, 6), std::string(6, '\x16'));
  // The name list opens after the last pick, the summary list on its last pick; COUNT sets the
  // decimals to 0. A date takes 10 columns, and Esc in the summary list gives a value.
  ed.run("<Down><F1><Up><Enter><Down><Down><Enter>");
  EXPECT_EQ(ed.d.report.fields[2], (ReportField{2, 3, 1, 8, 8, 2, 0, section::report_header, "N", "C"}));
  EXPECT_EQ(ed.d.last_summary_pick, 3);
  ed.run("<Down><Down><F1><Down><Enter><Esc>");
  EXPECT_EQ(ed.d.report.fields[3], (ReportField{4, 4, 1, 10, 10, 0, 0, section::report_header, "1", "V"}));
  EXPECT_EQ(ed.d.last_summary_pick, 3);
  ed.run("<F1><Esc>");
  EXPECT_EQ(ed.d.report.field_count_in_report, 3);
}

TEST(LayoutEditor, F2WritesTheTitleAndItsRule) {
  Editor ed;
  ed.run("<Right><Right><F2><Enter>");  // NAME, 20 characters wide
  EXPECT_EQ(ed.layout(2), "  NAME" + std::string(74, ' '));
  EXPECT_EQ(ed.layout(3), "  " + std::string(20, '-') + std::string(58, ' '));
  ed.run("<Down><Down><F2><Up><Enter>");  // on the section's last line: no rule below
  EXPECT_EQ(ed.layout(4), "NAME" + std::string(76, ' '));
  EXPECT_EQ(ed.layout(5), divider_line(section::page_header, 80));
}

TEST(LayoutEditor, SectionChangesKeepTheTextOfTheOthers) {
  Editor ed;
  ed.layout(14) = "detail text";
  ed.add_field(1, 14, 1, 5, 5, section::detail);
  ed.add_field(1, 6, 1, 5, 5, section::page_header);
  // F3: switch the page header off, leave the section screen with F10.
  ed.run("<F3><Down>N<F10>");
  EXPECT_EQ(ed.d.report.sections[section::page_header].print_option, 0);
  EXPECT_EQ(ed.d.report.sections[section::detail].start_line, 9);
  EXPECT_EQ(ed.layout(10), "detail text");
  ASSERT_EQ(ed.d.report.field_count_in_report, 1);
  EXPECT_EQ(ed.d.report.fields[1].row, 10);
  EXPECT_TRUE(is_divider(ed.fx.hp.text(9, 1, 80)));
}

TEST(LayoutEditor, ASectionThatDoesNotFitLosesNothing) {
  Editor ed;  // six printed sections of 4 lines: 25 lines
  ed.d.report.sections[section::detail].line_count = 104;
  build_layout_lines(ed.d.report);  // 125 lines: the summary starts at 120
  ed.add_field(2, 121, 1, 10, 10, section::summary, "T");
  ed.add_field(1, 14, 1, 5, 5, section::detail);
  // Group 1 Header (4 lines) would need 129: refused; the screen is left as it stands.
  ed.run("<F3><Down><Down><Down>Y<Enter><F10>");
  EXPECT_EQ(ed.beeps(), 1);
  EXPECT_EQ(ed.d.report.line_count, 125);
  for (int s : {section::detail, section::page_footer, section::summary})
    EXPECT_EQ(ed.d.report.sections[static_cast<std::size_t>(s)].print_option, 2) << s;
  EXPECT_EQ(ed.d.report.sections[static_cast<std::size_t>(section::group_header(1))].print_option, 0);
  EXPECT_EQ(ed.d.report.field_count_in_report, 2);
  EXPECT_EQ(ed.d.report.fields[1].row, 121);
}

TEST(LayoutEditor, FunctionKeysEndOrRefuse) {
  Editor ed;
  ed.run("<F4><F7>");
  EXPECT_EQ(ed.beeps(), 2);
  ed.fx.keys("<F10>");
  layout_editor(ed.d);
  EXPECT_EQ(ed.fx.m.last_key, ed.d.key(key_role::f1 + 9));
  ed.layout(2) = "kept";
  ed.fx.keys("<F6>");
  layout_editor(ed.d);
  EXPECT_EQ(ed.fx.m.last_key, "\x1b");
  // Leaving for the parameters records the layout, which the next generate_layout rebuilds.
  EXPECT_EQ(ed.layout(2), "");
  generate_layout(ed.d.report, ed.d.design, ed.fx.hp.shared());
  EXPECT_EQ(ed.layout(2), "kept");
}

// Whatever part of the screen a key redraws, the result must be the screen a full redraw of the
// same state gives. Long random scripts over the editor's own keys (and the sub-screens that
// come straight back) check it after every key.
TEST(LayoutEditor, EveryKeyLeavesTheScreenAFullRedrawWouldShow) {
  const std::vector<std::string> alphabet = {
      "<Up>", "<Down>", "<Left>", "<Right>", "<Home>", "<End>", "<Tab>", "<S-Tab>", "<PgUp>",
      "<PgDn>", "<C-Home>", "<C-End>", "<Enter>", "<Ins>", "<BS>", "<Del>", "x", "Y", " ", "+",
      "-", "<F4>", "<F9>I", "<F9>A", "<F9>F=", "<F9>L<Enter>", "<F9>C<Enter>", "<F9>R<Enter>",
      "<F9><Esc>", "<F1><Enter><Enter>", "<F1><Down><Down><Enter><Down><Enter>", "<F2><Enter>",
      "<F8><F10>", "<F5><Esc>"};
  // Moves are the most of what users do: weight them up so that the view travels far.
  std::vector<int> weights(alphabet.size(), 1);
  for (int i = 0; i < 8; ++i) weights[static_cast<std::size_t>(i)] = 6;
  for (int seed = 1; seed <= 12; ++seed) {
    std::mt19937 random(static_cast<unsigned>(seed));
    std::discrete_distribution<int> pick(weights.begin(), weights.end());
    Editor ed(seed % 3 == 0 ? 240 : seed % 3 == 1 ? 132 : 80);
    for (int l = 2; l <= 24; ++l)
      if (!is_divider(ed.layout(l))) ed.layout(l) = std::string(static_cast<std::size_t>(l * 3), 'a' + l % 26);
    ed.add_field(2, 14, 30, 5, 20, section::detail);  // four lines tall
    ed.add_field(1, 2, 70, 20, 20, section::report_header);

    std::vector<std::string> script;
    std::vector<int> starts;  // the key reads that come from the editor's own loop
    int keys = 0;
    const KeyCode quit = 0;
    for (int i = 0; i < 400; ++i) {
      script.push_back(alphabet[static_cast<std::size_t>(pick(random))]);
      starts.push_back(keys + 1);
      keys += static_cast<int>(parse_key_script(script.back(), quit).size());
    }
    std::string text;
    for (const std::string& k : script) text += k;
    ed.fx.keys(text);

    Screen& screen = ed.fx.hp.platform().screen;
    std::size_t next = 0;
    std::string failure;
    auto& console = ed.fx.hp.platform().console;
    console = std::make_unique<KeyHook>(std::move(console), [&](int read) {
      if (!failure.empty() || next >= starts.size() || read != starts[next]) return;
      ++next;
      const Screen shown = screen;
      draw_layout_screen(ed.d);
      for (int row = 1; row <= screen_rows && failure.empty(); ++row)
        for (int col = 1; col <= screen_cols; ++col)
          if (!(shown.at(row, col) == screen.at(row, col))) {
            std::ostringstream o;
            o << "seed " << seed << ", after key " << next - 1 << " (";
            for (std::size_t k = 0; k + 1 < next; ++k) o << script[k];
            o << "): row " << row << " column " << col;
            failure = o.str();
            break;
          }
      if (failure.empty() && (shown.cursor_row != screen.cursor_row || shown.cursor_col != screen.cursor_col))
        failure = "seed " + std::to_string(seed) + ": cursor after key " + std::to_string(next - 1);
      screen = shown;
    });
    EXPECT_THROW(layout_editor(ed.d), ScriptExhausted);
    EXPECT_EQ(failure, "");
    EXPECT_EQ(next, starts.size()) << "seed " << seed << ": a sub-screen read the editor's keys";
  }
}

}  // namespace
}  // namespace kv
