// Module frame: start, the database and program directories, and the way back to the main program.
#include <gtest/gtest.h>

#include "common/error_handler.hpp"
#include "common/locations.hpp"
#include "common/screen_kit.hpp"
#include "support/module_fixture.hpp"

namespace kv {
namespace {

using test::ModuleFixture;

// The DOS call takes a drive number that counts from A as 1, so 'C' becomes 3. The result has
// neither the drive nor a leading backslash, and the root directory comes back as an empty string.
std::string current_dir(ModuleFixture& f, char drive) {
  std::string dir;
  EXPECT_EQ(f.hp.platform().dos.current_directory(drive - 'A' + 1, dir), 0);
  return dir;
}

// The path may come with or without a backslash at either end and in either case; each form must
// end in the same directory, and a lone backslash means the root.
TEST(ModuleFrame, DatabaseDirectory) {
  struct Case {
    const char* db_path;
    const char* current;
  } cases[] = {{"\\", ""}, {"\\DATA\\", "DATA"}, {"DATA", "DATA"}, {"DATA\\", "DATA"}, {"\\data", "DATA"}};
  for (const auto& c : cases) {
    ModuleFixture f;
    f.hp.shared().db_path = c.db_path;
    // Starting in C:\KV makes the bare "DATA" case telling: taken relative to the current
    // directory it would mean KV\DATA, but the expected result is DATA under the root.
    ASSERT_EQ(f.hp.platform().dos.change_directory("C:\\KV"), 0);
    change_to_database_directory(f.m);
    EXPECT_EQ(current_dir(f, 'C'), c.current) << "db_path " << c.db_path;
  }
  ModuleFixture none;
  none.hp.shared().db_path = "";
  ASSERT_EQ(none.hp.platform().dos.change_directory("C:\\KV"), 0);
  change_to_database_directory(none.m);
  EXPECT_EQ(current_dir(none, 'C'), "KV") << "an empty db_path changes nothing";
}

TEST(ModuleFrame, DatabaseDirectoryMissingRaisesPathError) {
  ModuleFixture f;
  f.hp.shared().db_path = "\\NOWHERE\\";
  try {
    change_to_database_directory(f.m);
    FAIL() << "expected the path error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.code, err::path_access);
    EXPECT_EQ(e.location, loc::database_directory);
  }
  EXPECT_EQ(current_dir(f, 'C'), "KV") << "back in the program directory";
}

TEST(ModuleFrame, ProgramDirectoryMissingRaisesPathError) {
  ModuleFixture f;
  // The program directory raises the same path_access code as the database directory does, so the
  // handler treats both alike.
  f.hp.shared().program_path = "\\GONE";
  try {
    change_to_program_directory(f.m);
    FAIL() << "expected the path error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.code, err::path_access);
  }
}

TEST(ModuleFrame, ReturnWithoutDrivePrefixStartsPlainKvmenu) {
  ModuleFixture f;
  f.hp.make_program('C', "KV/kvmenu");
  f.hp.shared().db_path = "\\DATA\\";
  // Leaves the program directory first, so that the later check for "KV" proves the way out
  // changes back. The program stands in KV, and the plain name is started from there.
  change_to_database_directory(f.m);
  bool closed = false;
  f.m.close_all_files = [&] { closed = true; };
  EXPECT_THROW(return_to_main_program(f.m), ExitProgram);
  EXPECT_TRUE(closed);
  EXPECT_EQ(f.hp.events(), std::vector<std::string>{"start KVMENU"});
  EXPECT_EQ(f.hp.text(1, 24, 33), "L o a d i n g   M a i n   M e n u");
  EXPECT_EQ(f.hp.trimmed_row(6), "Please Wait");
  EXPECT_TRUE(f.hp.attrs_are(6, 1, 11, 0x17));
  // Row 23 is a full-width rule of character 196, which the fixture's block supplies since this
  // test sets no rule_char.
  EXPECT_EQ(f.hp.row_text(23), std::string(80, static_cast<char>(196)));
  EXPECT_EQ(current_dir(f, 'C'), "KV");
  EXPECT_FALSE(f.hp.platform().screen.cursor_visible);
  EXPECT_EQ(f.hp.platform().screen.cursor_row, 1);
  EXPECT_EQ(f.hp.platform().screen.cursor_col, 1);
}

TEST(ModuleFrame, OnlyTheMainProgramIsStarted) {
  // Whatever main_program holds, the program started is KVMENU (a block once named "PWNED").
  ModuleFixture f;
  f.hp.make_program('C', "KV/kvmenu");
  // This program exists as well, so a start that followed main_program would succeed and show up
  // in the events instead of failing unnoticed.
  f.hp.make_program('C', "KV/pwned");
  f.hp.shared().main_program = "PWNED";
  EXPECT_THROW(return_to_main_program(f.m), ExitProgram);
  EXPECT_EQ(f.hp.events(), std::vector<std::string>{"start KVMENU"});
}

TEST(ModuleFrame, DrivePrefixFallbackAndProgramDiskNotice) {
  // Nothing to start anywhere: B:KVMENU, then plain KVMENU, then the notice; after Enter only
  // plain starts are tried.
  ModuleFixture f("<Enter>");
  f.hp.shared().menu_drive = "B";
  // The program drive appears in the text of the notice; the prefix of the first start comes from
  // menu_drive.
  f.hp.shared().program_drive = "C:";
  // The script holds one Enter, which confirms the first notice. The second notice finds no key
  // left, and ScriptExhausted ends what would otherwise go on asking.
  EXPECT_THROW(return_to_main_program(f.m), ScriptExhausted);
  EXPECT_EQ(f.hp.events(), (std::vector<std::string>{"start B:KVMENU", "start KVMENU", "beep", "start KVMENU",
                                                     "beep"}));
  EXPECT_EQ(f.hp.text(1, 35, 11), "N o t i c e");
  EXPECT_EQ(f.hp.trimmed_row(6), "Please put PROGRAM DISK #1 in drive C:");
  EXPECT_TRUE(f.hp.attrs_are(6, 1, 38, 0x4F));
  EXPECT_EQ(f.hp.trimmed_row(8), "Press Enter to Continue");

  // The program appears on C: while the notice is up: the next plain start succeeds.
  ModuleFixture g("<Enter>");
  g.hp.shared().menu_drive = "B";
  // Stands in for the real start and logs the name before it counts. The first plain start
  // therefore sees a count of 1 and fails, and the second sees 2 and succeeds, so the one Enter in
  // the script is enough.
  g.m.start_program = [&](const std::string& name) {
    g.hp.console().log_event("start " + name);
    return name == "KVMENU" && g.hp.count_events("start KVMENU") == 2;
  };
  EXPECT_THROW(return_to_main_program(g.m), ExitProgram);
  EXPECT_EQ(g.hp.events(), (std::vector<std::string>{"start B:KVMENU", "start KVMENU", "beep", "start KVMENU"}));
}

TEST(ModuleFrame, DrivePrefixStartFound) {
  ModuleFixture f;
  f.hp.make_program('C', "KV/kvmenu");
  f.hp.shared().menu_drive = "C";
  EXPECT_THROW(return_to_main_program(f.m), ExitProgram);
  EXPECT_EQ(f.hp.events(), std::vector<std::string>{"start C:KVMENU"});
}

TEST(ModuleFrame, OnlyTheMainProgramOfTheInstallationIsStarted) {
  // A kvmenu on the menu drive or in the current directory that is not the one beside the
  // module is never started: the way back goes on to the plain start from the program directory.
  ModuleFixture f;
  f.hp.make_program('B', "kvmenu");
  f.hp.make_program('C', "DATA/kvmenu");
  f.hp.make_program('C', "KV/kvmenu");
  f.hp.shared().menu_drive = "B";
  ASSERT_EQ(f.hp.platform().dos.change_directory("C:\\DATA"), 0);
  EXPECT_THROW(return_to_main_program(f.m), ExitProgram);
  EXPECT_EQ(f.hp.events(), (std::vector<std::string>{"start B:KVMENU", "start KVMENU"}));
  EXPECT_EQ(current_dir(f, 'C'), "KV");

  // Without one beside it, the notice: never the other one.
  ModuleFixture g("<Enter>");
  g.hp.make_program('C', "DATA/kvmenu");
  g.hp.shared().program_path = "KV";  // relative: taken from the root all the same
  ASSERT_EQ(g.hp.platform().dos.change_directory("C:\\DATA"), 0);
  EXPECT_THROW(return_to_main_program(g.m), ScriptExhausted);
  EXPECT_EQ(g.hp.trimmed_row(6), "Please put PROGRAM DISK #1 in drive C:");
}

TEST(ModuleFrame, ProgramDirectoryGoneOnTheWayOut) {
  ModuleFixture f("<Enter>");
  f.hp.shared().program_path = "\\GONE";
  // This copy is in the root of C:, not in KV, and the expected notice shows that the start does
  // not find it there.
  f.hp.make_program('C', "kvmenu");
  // The single Enter is used up by the path error message, so the notice that follows runs out of
  // keys.
  EXPECT_THROW(return_to_main_program(f.m), ScriptExhausted);
  // "Path error " was shown and confirmed, then the start went on to the notice.
  EXPECT_EQ(f.hp.shared().db_path, "");
  EXPECT_EQ(f.hp.trimmed_row(6), "Please put PROGRAM DISK #1 in drive C:");
}

TEST(ModuleFrame, LowestFreeMemoryNeverGrows) {
  struct Case {
    int before;
    bool lowered;
  } cases[] = {{0x7FFF, true}, {100, false}, {0, false}};
  // The stored value is replaced when the memory free now is smaller. 0x7FFF is the largest value
  // the 16-bit field holds, so it gives way to the measured one; 100 and 0 are already lower and
  // stay. Zero is thus an ordinary value here, not a mark for "not measured yet".
  for (const auto& c : cases) {
    ModuleFixture f;
    f.hp.make_program('C', "KV/kvmenu");
    const auto free_now = static_cast<int>(f.hp.platform().memory.largest_free_block());
    f.hp.shared().lowest_free_memory = static_cast<std::int16_t>(c.before);
    EXPECT_THROW(return_to_main_program(f.m), ExitProgram);
    EXPECT_EQ(f.hp.shared().lowest_free_memory, c.lowered ? free_now : c.before) << "before " << c.before;
    EXPECT_EQ(load_shared_block(f.hp.platform().shared_file).lowest_free_memory, f.hp.shared().lowest_free_memory);
  }
}

TEST(ModuleFrame, StandaloneEndsWithoutNotice) {
  ModuleFixture f;
  f.hp.shared().main_program = "";
  // A marker value: finding it in the file afterwards proves that the block is saved even when
  // there is no main program to start.
  f.hp.shared().report_letter = "Q";
  // An empty main_program means there is nothing to go back to, so the module ends with status 0,
  // without a start, a beep or a notice.
  try {
    return_to_main_program(f.m);
    FAIL();
  } catch (const ExitProgram& e) {
    EXPECT_EQ(e.status, 0);
  }
  EXPECT_TRUE(f.hp.events().empty());
  EXPECT_EQ(load_shared_block(f.hp.platform().shared_file).report_letter, "Q");
}

TEST(ModuleFrame, NeedCurrentDatabase) {
  // With a database nothing is shown and nothing read.
  ModuleFixture with;
  need_current_database(with.m);
  EXPECT_TRUE(with.hp.events().empty());

  // Without one: one line, Enter, and the way out (no definition file can be named ".RPA").
  ModuleFixture f("<Enter>");
  f.hp.make_program('C', "KV/kvmenu");
  f.hp.shared().db_name.clear();
  EXPECT_THROW(need_current_database(f.m), ExitProgram);
  EXPECT_EQ(f.hp.events(), (std::vector<std::string>{"beep", "start KVMENU"}));
  EXPECT_EQ(f.hp.text(1, 24, 33), "L o a d i n g   M a i n   M e n u");
  // With an empty script the call stops while its message is still up. In the run above, the
  // loading screen has already replaced that text.
  ModuleFixture g("");
  g.hp.shared().db_name.clear();
  EXPECT_THROW(need_current_database(g.m), ScriptExhausted);
  EXPECT_EQ(g.hp.trimmed_row(6), "There is no current database: open one from the main menu first");
  EXPECT_EQ(g.hp.trimmed_row(8), "Press Enter to Continue");
}

TEST(ModuleFrame, ModuleStart) {
  ModuleFixture f;
  f.hp.platform().screen.cursor_visible = true;
  f.hp.shared().field_count = 2;
  // Slots 1 to 148 hold names, counted from 1 like the fields. With field_count 2, module start
  // must keep 1 and 2 and empty 3 to 148; the checks take both sides of that border and the last
  // slot.
  for (int i = 1; i <= 148; ++i) f.hp.shared().field_name[static_cast<std::size_t>(i)] = "F" + std::to_string(i);
  // The cursor and this flag are set to the opposite of what module start must leave, so a start
  // that skipped them would be noticed.
  f.m.unsaved_changes = true;
  module_start(f.m);
  EXPECT_FALSE(f.hp.platform().screen.cursor_visible);
  EXPECT_EQ(f.hp.shared().field_name[2], "F2");
  EXPECT_EQ(f.hp.shared().field_name[3], "");
  EXPECT_EQ(f.hp.shared().field_name[148], "");
  EXPECT_FALSE(f.m.unsaved_changes);
  EXPECT_TRUE(f.m.error_handler_armed);

  ModuleFixture bad;
  bad.hp.shared().field_count = 500;  // out of range: nothing beyond the table to empty
  bad.hp.shared().field_name[148] = "LAST";
  module_start(bad.m);
  EXPECT_EQ(bad.hp.shared().field_name[148], "LAST");
}

// The name is drive, path, database name, a dot, the two-letter kind and the letter, joined as
// they are. No backslash is added, so db_path must bring its own at the end. An empty path leaves
// "C:CUSTOMER.LBZ", which DOS looks up in the current directory of drive C.
TEST(ModuleFrame, DefinitionFileName) {
  SharedBlock s;
  s.db_drive = "C:";
  s.db_path = "\\DATA\\";
  s.db_name = "CUSTOMER";
  EXPECT_EQ(definition_file_name(s, "RP", "A"), "C:\\DATA\\CUSTOMER.RPA");
  s.db_path = "";
  EXPECT_EQ(definition_file_name(s, "LB", "Z"), "C:CUSTOMER.LBZ");
}

}  // namespace
}  // namespace kv
