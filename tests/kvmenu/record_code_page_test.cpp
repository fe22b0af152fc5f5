// The record screens in the database's code page: the language byte's or the one named with
// --codepage (remembered per database), shown, typed, searched, and the bytes kept when not typed.
#include <gtest/gtest.h>

#include <filesystem>

#include "dbservice/dbf_file.hpp"
#include "dbservice/dbservice_test_support.hpp"
#include "dbservice/dbt_file.hpp"
#include "expr/function_table.hpp"
#include "kvmenu/main_menu.hpp"
#include "kvmenu/record_code_page.hpp"
#include "kvmenu/records.hpp"
#include "support/headless_platform.hpp"

namespace kv {
namespace {

namespace fs = std::filesystem;

// Line `row` (from 1) of the screen as UTF-8, each cell's glyph where it has one.
std::string shown_row(const test::HeadlessPlatform& hp, int row) {
  const std::string d = hp.dump();
  std::size_t at = 0;
  for (int r = 1; r < row; ++r) at = d.find('\n', at) + 1;
  std::string line = d.substr(at, d.find('\n', at) - at);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// C:\DATA\CUSTOMER as NAME C10 and NOTE M10 with the language byte given; record i holds
// names[i - 1] and, for the first, the memo `memo` (bytes of that code page).
struct CodePageFixture {
  test::HeadlessPlatform hp;
  fs::path dbf = hp.drive_dir('C') / "DATA" / "CUSTOMER.DBF";
  fs::path dbt = hp.drive_dir('C') / "DATA" / "CUSTOMER.DBT";

  CodePageFixture(std::uint8_t language, std::vector<std::string> names, const std::string& memo = "") {
    db::DbfTable::create(dbf, {{"NAME", 'C', 10, 0}, {"NOTE", 'M', 10, 0}}, {1990, 1, 1});
    db::MemoFile::create(dbt);
    {
      auto m = db::MemoFile::open(dbt, true);
      auto t = db::DbfTable::open(dbf, db::DbfTable::Access::read_append);
      for (std::size_t i = 0; i < names.size(); ++i) {
        std::string rec = names[i];
        rec.resize(10, ' ');
        rec += i == 0 && !memo.empty() ? m.append_reference(memo) : std::string(10, ' ');
        t.append(rec);
      }
      t.close();
      m.close();
    }
    std::string b = test_db::read_file(dbf);
    b[29] = static_cast<char>(language);
    test_db::write_file(dbf, b);
    SharedBlock& s = hp.shared();
    s.field_name[1] = "NAME";
    s.field_type[1] = 'C';
    s.field_length[1] = 10;
    s.field_name[2] = "NOTE";
    s.field_type[2] = 'M';
    s.field_length[2] = 10;
    s.field_count = 2;
    apply_expression_defaults(s);
    hp.platform().shared_file = (hp.drive_dir('C') / "KV" / "kvshared.json").string();
  }
  bool run(std::string_view script) {
    hp.set_keys(script);
    Module m(hp.platform());
    try {
      records_menu(m);
      return true;
    } catch (const ScriptExhausted&) {
      return false;
    }
  }
  std::string name(std::uint32_t n) {
    auto t = db::DbfTable::open(dbf);
    return std::string(t.read(n)).substr(1, 10);
  }
};

constexpr std::uint8_t cp1251_byte = 0xC9, cp1252_byte = 0x03;
// "Гирич" and "Петров" in cp1251.
const std::string girich = "\xC3\xE8\xF0\xE8\xF7";
const std::string petrov = "\xCF\xE5\xF2\xF0\xEE\xE2";

TEST(RecordCodePage, TheLanguageBytesCodePageIsShownInEveryScreen) {
  CodePageFixture f(cp1251_byte, {"abc", girich}, petrov + "\r\n" + girich);
  EXPECT_FALSE(f.run("v<PgDn>"));
  EXPECT_EQ(shown_row(f.hp, 2), "NAME       : Гирич");
  EXPECT_FALSE(f.run("b"));
  EXPECT_EQ(shown_row(f.hp, 4), "  Гирич      memo");
  EXPECT_FALSE(f.run("v<F3>"));
  EXPECT_EQ(shown_row(f.hp, 3).rfind("│Петров   ", 0), 0u) << shown_row(f.hp, 3);
  EXPECT_EQ(shown_row(f.hp, 4).rfind("│Гирич   ", 0), 0u) << shown_row(f.hp, 4);
  // The cp1252 byte 0xE9 is "é" (CP437's 0x82), not CP437's own 0xE9 "Θ".
  CodePageFixture w(cp1252_byte, {"caf\xE9"});
  EXPECT_FALSE(w.run("v"));
  EXPECT_EQ(shown_row(w.hp, 2), "NAME       : café");
  EXPECT_EQ(w.hp.text(2, 17, 1), "\x82");
}

TEST(RecordCodePage, TypedCharactersAreStoredAsTheCodePagesBytesAndOthersRefused) {
  CodePageFixture f(cp1251_byte, {"abc"});
  EXPECT_TRUE(f.run("cГирич<F10><Esc>"));
  EXPECT_EQ(f.name(1), girich + "     ");
  // "é" is no letter of cp1251: a beep, and the field as it was.
  const int beeps = f.hp.count_events("beep");
  EXPECT_TRUE(f.run("c<End>é<F10><Esc>"));
  EXPECT_EQ(f.hp.count_events("beep"), beeps + 1);
  EXPECT_EQ(f.name(1), girich + "     ");
  CodePageFixture w(cp1252_byte, {"x"});
  EXPECT_TRUE(w.run("cüß<F10><Esc>"));
  EXPECT_EQ(w.name(1), "\xFC\xDF        ");
  // Enter, a Browse cell and the memo window take them the same way.
  EXPECT_TRUE(f.run("eПетров<F10><Esc>"));
  EXPECT_EQ(f.name(2), petrov + "    ");
  EXPECT_TRUE(f.run("b<Enter>Гирич<Enter><F10><Esc>"));
  EXPECT_EQ(f.name(1), girich + "     ");
  EXPECT_TRUE(f.run("c<Tab><Enter>Петров<F10><F10><Esc>"));
  auto t = db::DbfTable::open(f.dbf);
  auto memo = db::MemoFile::open(f.dbt, false);
  EXPECT_EQ(memo.read_reference(std::string(t.read(1)).substr(11, 10)), petrov);
}

TEST(RecordCodePage, FieldsNotTypedIntoKeepTheirBytes) {
  // Bytes that are no letter of cp1251 (0x98) and a NUL: moving over them changes nothing.
  CodePageFixture f(cp1251_byte, {std::string("a\x98") + '\0' + "b", "x"});
  const std::string before = test_db::read_file(f.dbf);
  EXPECT_TRUE(f.run("c<Tab><Tab><PgDn><PgUp><F10><Esc>"));
  EXPECT_EQ(test_db::read_file(f.dbf).substr(32), before.substr(32));
}

TEST(RecordCodePage, SearchFindsTheCodePagesLettersWhateverTheirCase) {
  CodePageFixture f(cp1251_byte, {"abc", "x", girich});
  EXPECT_FALSE(f.run("v<F4>гИРИЧ<Enter>"));
  EXPECT_NE(f.hp.row_text(23).find(" Record 3 of 3 "), std::string::npos) << f.hp.row_text(23);
  EXPECT_FALSE(f.run("v<F4>Жук<Enter>"));
  EXPECT_EQ(shown_row(f.hp, 24), "No record holds \"Жук\"");
  // The equation of F6 takes them too, so that its text compares with the data.
  EXPECT_FALSE(f.run("v<F6>NAME = \"Гирич\"<Enter>"));
  EXPECT_NE(f.hp.row_text(23).find(" Record 3 of 3 "), std::string::npos) << f.hp.trimmed_row(24);
}

TEST(RecordCodePage, KvmenuCodepageIsRememberedForItsDatabase) {
  test::HeadlessPlatform hp;
  hp.platform().shared_file = (hp.drive_dir('C') / "KV" / "kvshared.json").string();
  const fs::path data = hp.drive_dir('C') / "DATA";
  fs::create_directories(data);
  const fs::path fixtures = fs::path(KV_FIXTURES_DIR) / "dbf";
  fs::copy_file(fixtures / "INNAKLKVT20180904.dbf", data / "INNAKLKVT20180904.dbf");
  fs::copy_file(fixtures / "INNAKLKVT20180904.dbt", data / "INNAKLKVT20180904.dbt");
  hp.shared().db_name.clear();
  auto run = [&](std::vector<std::string> args) {
    hp.set_keys("wv");
    hp.platform().args = std::move(args);
    hp.shared().db_name.clear();
    EXPECT_THROW(run_main_program(hp.platform()), ScriptExhausted);
  };
  const std::string file = (data / "INNAKLKVT20180904.dbf").string();
  // The file names no code page: its bytes show as CP437.
  run({file});
  EXPECT_EQ(shown_row(hp, 9), "VO         : ├.┬.├Φ≡Φ≈");
  run({file, "--codepage", "1251"});
  EXPECT_EQ(shown_row(hp, 9), "VO         : Г.В.Гирич");
  run({file});
  EXPECT_EQ(shown_row(hp, 9), "VO         : Г.В.Гирич");
  hp.platform().args = {file, "--codepage", "1234"};
  EXPECT_THROW(run_main_program(hp.platform()), UsageError);

  // One line a database; naming another page replaces the old one.
  const std::string pages = code_pages_file(hp.platform().shared_file);
  remember_code_page(pages, (data / "OTHER.DBF").string(), 866);
  remember_code_page(pages, file, 1252);
  EXPECT_EQ(remembered_code_page(pages, file), 1252);
  EXPECT_EQ(remembered_code_page(pages, (data / "OTHER.DBF").string()), 866);
  EXPECT_EQ(remembered_code_page(pages, (data / "NONE.DBF").string()), 0);
  EXPECT_EQ(code_pages_file(""), "");
}

}  // namespace
}  // namespace kv
