// The computed fields editor driven by key scripts, the help lists and record 1 of the settings file.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "expr/computed_fields.hpp"
#include "expr/database_settings.hpp"
#include "common/screen_kit.hpp"
#include "expr/function_table.hpp"
#include "expression_fixture.hpp"
#include "platform/console.hpp"
#include "support/module_fixture.hpp"

namespace kv {
namespace {

const std::vector<test::FieldSpec> db_fields = {
    {"A", 'N', 5, 0}, {"NAME", 'C', 20, 0}, {"CITY", 'C', 10, 0}};
constexpr std::size_t base = 3;

struct EditorFixture : test::ModuleFixture {
  ComputedFields fields;
  HelpListPositions help;

  EditorFixture() {
    apply_expression_defaults(hp.shared());
    test::set_fields(hp.shared(), db_fields);
  }
  SharedBlock& s() { return hp.shared(); }
  void computed(int i, const char* name, const char* equation) {
    s().field_name[base + static_cast<std::size_t>(i)] = name;
    fields.entry[static_cast<std::size_t>(i)].equation = equation;
  }
  // Runs the editor to its end; false when the script ran out first.
  bool edit(std::string_view script) {
    keys(script);
    try {
      edit_computed_fields(m, fields, help);
      return true;
    } catch (const ScriptExhausted&) {
      return false;
    }
  }
  int beeps() const { return hp.count_events("beep"); }
};

TEST(ComputedFieldsEditor, RefusesDatabaseFieldNamesAndCompilesTheEquation) {
  EditorFixture f;
  ASSERT_TRUE(f.edit("city<Enter>total<Enter>a*2<Enter><F10>"));
  EXPECT_EQ(f.beeps(), 1);  // CITY is a database field
  EXPECT_EQ(f.s().field_name[base + 1], "TOTAL");
  EXPECT_EQ(f.fields.count, 1);
  EXPECT_EQ(f.fields.entry[1].equation, "a*2");
  EXPECT_EQ(test::bytes_of(f.fields.entry[1].code),
            (std::vector<int>{245, 'N', 0, 1, 243, 0, 0, 0, 0, 0, 0, 0, 0, 0x82, 160}));
  EXPECT_EQ(f.s().field_type[base + 1], 'N');
  EXPECT_EQ(f.s().field_length[base + 1], 8);
  EXPECT_EQ(f.hp.text(3, 1, 10), "TOTAL     ");
  EXPECT_EQ(f.hp.text(3, 15, 4), "a*2 ");
  EXPECT_TRUE(f.m.unsaved_changes);
}

TEST(ComputedFieldsEditor, EscInTheEquationPutsEverythingBack) {
  EditorFixture f;
  f.computed(1, "TOTAL", "A*2");
  f.s().field_type[base + 1] = 'N';
  f.s().field_length[base + 1] = 8;
  // An unchanged name passes; the new text and its error are both undone by Esc.
  ASSERT_TRUE(f.edit("<Enter>'abc'+1<Enter><Esc>"));
  EXPECT_EQ(f.fields.entry[1].equation, "A*2");
  EXPECT_EQ(f.s().field_type[base + 1], 'N');
  EXPECT_EQ(f.s().field_length[base + 1], 8);
  EXPECT_EQ(f.beeps(), 1);  // the error of 'abc'+1
  EXPECT_EQ(f.hp.text(3, 15, 4), "A*2 ");
}

TEST(ComputedFieldsEditor, ParseErrorKeepsEditingAndDownNeedsAName) {
  EditorFixture f;
  // Down or Enter on an empty entry asks again, without a sound; Y does not exist yet (the
  // one beep); F5 then empties the equation.
  ASSERT_TRUE(f.edit("<Down><Enter>x<Enter>y+1<Enter><F5><F10>"));
  EXPECT_EQ(f.beeps(), 1);
  EXPECT_EQ(f.s().field_name[base + 1], "X");
  EXPECT_EQ(f.fields.count, 1);
  EXPECT_EQ(f.fields.entry[1].equation, "");
  // No equation: leaving gives length 1 and type C.
  EXPECT_EQ(f.s().field_length[base + 1], 1);
  EXPECT_EQ(f.s().field_type[base + 1], 'C');
}

TEST(ComputedFieldsEditor, LeavingRecompilesInEntryOrder) {
  // X becomes a text; leaving finds that Y's equation no longer fits and stays in it.
  const char* change_x = "<Enter>name<Enter><F10>";
  {
    EditorFixture f;
    f.computed(1, "X", "A+1");
    f.computed(2, "Y", "X*2");
    EXPECT_FALSE(f.edit(change_x));
    EXPECT_EQ(f.s().field_type[base + 1], 'C');
    EXPECT_EQ(f.hp.trimmed_row(24), "Error : Operand type mis-match");
  }
  EditorFixture f;
  f.computed(1, "X", "A+1");
  f.computed(2, "Y", "X*2");
  ASSERT_TRUE(f.edit(std::string(change_x) + "x+'a'<F10>"));
  EXPECT_EQ(f.beeps(), 1);
  EXPECT_EQ(f.fields.entry[2].equation, "x+'a'");
  EXPECT_EQ(f.s().field_type[base + 2], 'C');
  EXPECT_EQ(f.s().field_length[base + 2], 21);
  EXPECT_EQ(f.fields.count, 2);
}

TEST(ComputedFieldsEditor, LeavingRefusesANameThatNowDuplicatesAField) {
  EditorFixture f;
  f.computed(1, "CITY", "1");  // e.g. a definition written before the database changed
  EXPECT_FALSE(f.edit("<F10>"));
  EXPECT_GE(f.beeps(), 1);
}

TEST(HelpLists, FieldListBoxAndInsertion) {
  EditorFixture f;
  f.s().field_name[4] = "TOTAL";
  f.s().field_type[4] = 'N';
  f.s().field_name[5] = "TAX";
  f.s().field_type[5] = 'N';
  f.keys("<Down><Enter>");
  TextAndCursor r = pick_field_name(f.m, f.help, 2, "1+2", 2, {});
  EXPECT_EQ(r.text, "1+NAME2");
  EXPECT_EQ(r.cursor, 6);
  EXPECT_EQ(f.hp.text(3, 30, 1), " ");  // the screen under the box is back

  // Opens on the line after the last pick; left open when the script runs out.
  f.keys("");
  EXPECT_THROW(pick_field_name(f.m, f.help, 2, "", 0), ScriptExhausted);
  // 3 fields and 2 computed fields: 5 lines in a box of height 7 at row 3, column 30.
  EXPECT_EQ(f.hp.text(3, 30, 18), "\xDA" + std::string(16, '\xC4') + "\xBF");
  EXPECT_EQ(f.hp.text(9, 30, 18), "\xC0" + std::string(16, '\xC4') + "\xD9");
  EXPECT_EQ(f.hp.text(5, 31, 13), " NAME      ,C");
  EXPECT_EQ(f.hp.text(8, 31, 13), " TAX       ,N");
  EXPECT_EQ(f.hp.attr(6, 31), role_attribute(f.s(), Role::selection_bar));  // CITY, line 3
  EXPECT_EQ(f.hp.attr(5, 31), role_attribute(f.s(), Role::menu_text));
}

TEST(HelpLists, FunctionListInsertsTheTextUpToTheBlank) {
  EditorFixture f;
  f.keys("<End><Up><Up><Up><Up><Up><Up><Up><Up><Up><Up><Enter>");
  TextAndCursor r = pick_function(f.m, f.help, "AB", 1);
  EXPECT_EQ(r.text, "ASTR(B");
  EXPECT_EQ(r.cursor, 5);
  f.keys("<Enter>");  // opens on the line picked last
  EXPECT_EQ(pick_function(f.m, f.help, "", 0).text, "STR(");
  f.keys("<Home><PgDn><Enter>");  // 13 lines on
  EXPECT_EQ(pick_function(f.m, f.help, "", 5).text, ".OR.");
  f.keys("<Esc>");
  EXPECT_EQ(pick_function(f.m, f.help, "x", 1).text, "x");
  EXPECT_EQ(f.help.function_line, 1);
  EXPECT_EQ(insert_at_cursor("abc", -1, "Z").text, "Zabc");
  EXPECT_EQ(insert_at_cursor("abc", 9, "Z").text, "abcZ");
  const auto& lines = function_help_lines();
  EXPECT_EQ(lines[0], "+        -- add/concatenate");
  EXPECT_EQ(lines[15], "ABS(     -- absolute value; n=ABS(n)");
  EXPECT_EQ(lines[71], "ZBLANK(  -- num to char, blank if 0; c=ZBLANK(n)");
}

std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(DatabaseSettings, RecordOneKeepsEveryOtherByte) {
  test::ModuleFixture f;
  std::string file;
  for (int i = 0; i < 512; ++i) file += static_cast<char>(i * 7);
  f.hp.write_file('C', "DATA/CUSTOMER.DRF", file);
  SharedBlock& s = f.hp.shared();
  s.report_letter = "B";
  s.active_form_letter = "";
  s.label_letter = "C";
  s.drf_string_1 = "XY";
  s.drf_string_2 = "";
  s.drf_word_1 = -2;
  s.drf_word_2 = 300;
  EXPECT_TRUE(update_database_settings(f.m));
  std::string expected = file;
  expected[58] = '\xFE';
  expected[59] = '\xFF';
  expected[60] = 44;
  expected[61] = 1;
  expected[84] = ' ';
  expected[85] = 'B';
  expected[86] = 'C';
  expected[87] = ' ';
  expected[88] = 'X';
  EXPECT_EQ(read_all(f.hp.drive_dir('C') / "DATA" / "CUSTOMER.DRF"), expected);
}

TEST(DatabaseSettings, AMissingFileStartsAsTheBuilderStartsOne) {
  test::ModuleFixture f;
  SharedBlock& s = f.hp.shared();
  s.report_letter = "B";
  EXPECT_TRUE(update_database_settings(f.m));
  const std::string got = read_all(f.hp.drive_dir('C') / "DATA" / "CUSTOMER.DRF");
  ASSERT_EQ(got.size(), 256u);
  std::string fresh;
  fill_new_settings_record(fresh, s, Date{1990, 2, 1});
  EXPECT_EQ(got, updated_settings_record(s, fresh));
  EXPECT_EQ(RecordFile::get_int16(got, 0), s.colours[colour::menu_fg]);  // never colour 0 on 0
  EXPECT_EQ(got.substr(64, 10), "02-01-1990");
  EXPECT_EQ(got[85], 'B');
}

}  // namespace
}  // namespace kv
