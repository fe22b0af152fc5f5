// The main program stand-in: the shared block it fills from a data file, and its main menu.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kvmenu/main_menu.hpp"
#include "kvmenu/open_database.hpp"
#include "kvmenu/record_store.hpp"
#include "support/headless_platform.hpp"
#include "support/temp_drive.hpp"

namespace kv {
namespace {

// The tests below copy these files onto the drive of their own test platform and open the copies,
// so each can choose the name and place of a file.
const std::filesystem::path fixtures = std::filesystem::path(KV_FIXTURES_DIR) / "dbf";

TEST(OpenDatabase, FillsTheSharedBlockInTheDosNamespace) {
  test::HeadlessPlatform hp;
  // A host path in the wrong case, directories included, is found and described in upper
  // case; the DOS name leads back to the same file.
  std::filesystem::path data = hp.drive_dir('C') / "home" / "Me" / "data";
  std::filesystem::create_directories(data);
  std::filesystem::copy_file(fixtures / "test.dbf", data / "Customer.dbf");
  // The data file has a memo field (NOTE, type M), and dBASE keeps memo text in a DBT beside the
  // DBF under the same base name, so both are copied and renamed alike.
  std::filesystem::copy_file(fixtures / "test.dbt", data / "Customer.dbt");

  open_database(hp.platform(),
                (hp.drive_dir('C') / "HOME" / "me" / "Data" / "CUSTOMER.DBF").string());
  const SharedBlock& s = hp.shared();
  EXPECT_EQ(s.db_drive, "C:");
  EXPECT_EQ(s.db_path, "\\HOME\\ME\\DATA\\");
  EXPECT_EQ(s.db_name, "CUSTOMER");
  // This compares the files themselves, not their spelling, so the resolved path may differ in
  // case from the one built here.
  EXPECT_TRUE(std::filesystem::equivalent(
      hp.platform().dos.resolve(s.db_drive + s.db_path + s.db_name + ".DBF"),
      data / "Customer.dbf"));
  // An assertion, because the loop below relies on five fields. The tables of the block count
  // fields from 1 and these arrays from 0, hence i + 1.
  ASSERT_EQ(s.field_count, 5);
  const char* names[] = {"ID", "MSG", "NOTE", "BOOLEAN", "DATES"};
  const char types[] = {'N', 'C', 'M', 'L', 'D'};
  const int lengths[] = {5, 254, 10, 1, 8};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(s.field_name[i + 1], names[i]);
    EXPECT_EQ(s.field_type[i + 1], types[i]);
    EXPECT_EQ(s.field_length[i + 1], lengths[i]);
    EXPECT_EQ(s.field_decimals[i + 1], 0);
  }
  EXPECT_EQ(s.field_name[6], "");
  // The field widths alone, 278 in all: the deletion mark that starts a dBASE record on disk is
  // not counted.
  EXPECT_EQ(s.record_length, 5 + 254 + 10 + 1 + 8);
  EXPECT_EQ(s.record_count, 3);
  EXPECT_NE(s.module_request, 0);
}

TEST(OpenDatabase, RefusesWhatIsNotADataFile) {
  test::HeadlessPlatform hp;
  hp.write_file('C', "DATA/NOTADB.DBF", "this is plain text, not a data file at all....");
  std::string path = (hp.drive_dir('C') / "DATA" / "NOTADB.DBF").string();
  // FAIL returns from the test when nothing is thrown. An exception of another type passes the
  // catch and fails the test as well.
  try {
    open_database(hp.platform(), path);
    FAIL() << "opened a text file";
  } catch (const OpenDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("not a dBASE III data file"), std::string::npos)
        << e.what();
  }
  EXPECT_THROW(open_database(hp.platform(), path + ".MISSING"), OpenDatabaseError);
  // A data file the modules could not spell as NAME.DBF, even under an alias.
  std::filesystem::path dir = hp.drive_dir('C') / "DATA";
  // The content is that of a good data file, so only the name can be at fault: another extension,
  // no dot at all, and a .DBF that is not the last extension.
  for (const char* name : {"PEOPLE.DAT", "people dbf", "PEOPLE.DBF.OLD"}) {
    SCOPED_TRACE(name);
    std::filesystem::copy_file(fixtures / "people.dbf", dir / name);
    try {
      open_database(hp.platform(), (dir / name).string());
      FAIL() << "opened";
    } catch (const OpenDatabaseError& e) {
      EXPECT_NE(std::string(e.what()).find("must end in .DBF"), std::string::npos) << e.what();
    }
  }
}

TEST(OpenDatabase, OtherDialectsOpenAndUnknownTypesAreNamed) {
  test::HeadlessPlatform hp;
  const std::filesystem::path dialects = std::filesystem::path(KV_SOURCE_DIR) / "tests/fixtures/dialects";
  const std::filesystem::path dir = hp.drive_dir('C');
  for (const char* f : {"foxpro.dbf", "vfptime.dbf"}) std::filesystem::copy_file(dialects / f, dir / f);
  std::filesystem::copy_file(dialects / "foxpro.fpt", dir / "FOXPRO.FPT");
  // RecordStore::open below is given the platform and no path, so the database has to be opened
  // here first.
  open_database(hp.platform(), (dir / "foxpro.dbf").string());
  EXPECT_EQ(hp.shared().field_count, 6);
  EXPECT_EQ(hp.shared().field_type[3], 'N');  // RATE, an F field
  EXPECT_EQ(hp.shared().field_length[6], 10);
  // The record screens read its records and FPT memos, and change nothing.
  RecordStore store = RecordStore::open(hp.platform());
  EXPECT_FALSE(store.writable());
  // The record is kept in a named string because the memo call below takes a view into it.
  const std::string first = store.read(1);
  // The store counts its fields from 0, so [5] is the sixth field, the one the shared block holds
  // at index 6. Its 10 characters in the record are the reference by which the memo is found.
  const auto& note = store.fields()[5];
  EXPECT_EQ(store.memo(std::string_view(first).substr(static_cast<std::size_t>(note.offset), 10)),
            "A short memo");
  store.close();
  try {
    open_database(hp.platform(), (dir / "vfptime.dbf").string());
    FAIL() << "opened";
  } catch (const OpenDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("field STAMP is of type T, which the system cannot show"),
              std::string::npos)
        << e.what();
  }
}

TEST(OpenDatabase, AnyHostNameOpensUnderItsAlias) {
  test::HeadlessPlatform hp;
  std::filesystem::path dir = hp.drive_dir('C') / "Long Folder Name";
  std::filesystem::create_directories(dir);
  // None of these fits a DOS name of eight characters and an extension: the first is too long, the
  // second has a dot within its base name, and the third is long and has a blank.
  for (const char* name : {"INNAKLKVT20180904.dbf", "A.B.DBF", "customers 2024.DbF"}) {
    SCOPED_TRACE(name);
    std::filesystem::copy_file(fixtures / "people.dbf", dir / name);
    open_database(hp.platform(), (dir / name).string());
    const SharedBlock& s = hp.shared();
    EXPECT_NE(s.db_name.find('~'), std::string::npos) << s.db_name;
    EXPECT_LE(s.db_name.size(), 8u);
    // The folder travels under an alias too. Only its start is checked, not what follows the
    // tilde.
    EXPECT_EQ(s.db_path.substr(0, 5), "\\LON~") << s.db_path;
    EXPECT_EQ(s.field_count, 2);
    // What the modules build from the description reaches the host file.
    EXPECT_EQ(hp.platform().dos.resolve(s.db_drive + s.db_path + s.db_name + ".DBF"), dir / name);
  }
}

TEST(OpenDatabase, RefusesWhatTheModulesWouldRefuseAndKeepsTheBlock) {
  // A directory so deep that its DOS path passes 255 characters cannot be a path the modules
  // accept (a name that is no DOS name travels under its alias).
  test::HeadlessPlatform hp;
  std::filesystem::path dir = hp.drive_dir('C');
  // Each name is a valid DOS name of eight characters, so no alias shortens it. With the
  // backslashes that makes 30 x 9 = 270 characters, past the limit of 255.
  for (int i = 10; i < 40; ++i) dir /= "DIRECT" + std::to_string(i);  // 30 x "\\DIRECTnn"
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(fixtures / "people.dbf", dir / "PEOPLE.DBF");
  // A copy, not a reference: the comparisons after the refused open would otherwise set the block
  // against itself.
  const SharedBlock before = hp.shared();
  try {
    open_database(hp.platform(), (dir / "PEOPLE.DBF").string());
    FAIL() << "opened a database the modules cannot take";
  } catch (const OpenDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("member db_path"), std::string::npos) << e.what();
  }
  EXPECT_EQ(hp.shared().db_path, before.db_path);
  EXPECT_EQ(hp.shared().field_count, before.field_count);
}

TEST(OpenDatabase, SaysWhatAPathIsWhenItIsNoFile) {
  test::HeadlessPlatform hp;
  const std::filesystem::path dir = hp.drive_dir('C') / "DATA";
  // The directory and the pipe both end in .DBF, so their refusal cannot come from the name.
  // /dev/null has no such ending, and the message must still say that it is a device.
  std::filesystem::create_directories(dir / "SUB.DBF");
  ASSERT_EQ(::mkfifo((dir / "PIPE.DBF").c_str(), 0600), 0);
  struct Case {
    std::string path;
    const char* says;
  } cases[] = {
      {(dir / "SUB.DBF").string(), "a directory, not a data file"},
      {(dir / "PIPE.DBF").string(), "a named pipe (FIFO), not a data file"},  // and no wait for a writer
      {"/dev/null", "a device, not a data file"},
      {(dir / "NONE.DBF").string(), "file not found"},
  };
  for (const auto& c : cases) {
    try {
      open_database(hp.platform(), c.path);
      // Unlike FAIL, this does not leave the test, so the remaining cases are still tried.
      ADD_FAILURE() << c.path << " opened";
    } catch (const OpenDatabaseError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.path << ": " << e.what();
    }
  }
}

TEST(MainMenu, SaysWhenFieldNamesCannotBeUsed) {
  struct Case {
    std::vector<std::string> names;
    bool unusable;
  } cases[] = {
      {{"NAME", "A_1", "Z9"}, false},  {{"1ST"}, true},          {{"A B"}, true},
      {{"ABCDEFGHIJK"}, true},         {{"NAME", "NAME"}, true}, {{"A\x01"}, true},
      {{"A-B"}, true},
  };
  for (const auto& c : cases) {
    // A fresh block for each case, so no name is left over from a longer list before it. Type and
    // length are the same for every field, which leaves the names as the only difference.
    SharedBlock s = default_shared_block();
    s.field_count = static_cast<std::int16_t>(c.names.size());
    for (std::size_t i = 0; i < c.names.size(); ++i) {
      s.field_name[i + 1] = c.names[i];
      s.field_type[i + 1] = 'C';
      s.field_length[i + 1] = 5;
    }
    // dBASE names have at most ten characters, starting with a letter, then letters, digits or
    // underscores. ABCDEFGHIJK has eleven; NAME twice is refused though each is valid alone.
    EXPECT_EQ(has_unusable_field_names(s), c.unusable) << c.names[0];
  }
  // dbase_03.dbf has POINT_ID twice: the main menu says so under the database line.
  test::HeadlessPlatform hp("");
  std::filesystem::copy_file(fixtures / "dbase_03.dbf", hp.drive_dir('C') / "DATA" / "POINTS.DBF");
  hp.platform().args = {"--db", (hp.drive_dir('C') / "DATA" / "POINTS.DBF").string()};
  // The menu ends by this exception when it asks for a key and the script has none left. What it
  // drew stays on the console for the row checks.
  EXPECT_THROW(run_main_program(hp.platform()), ScriptExhausted);
  EXPECT_EQ(hp.trimmed_row(5).substr(hp.trimmed_row(5).find_first_not_of(' ')),
            "Field names the system cannot use: rename them in the Database Builder");
  test::HeadlessPlatform good("");
  std::filesystem::copy_file(fixtures / "people.dbf", good.drive_dir('C') / "DATA" / "PEOPLE.DBF");
  good.platform().args = {"--db", (good.drive_dir('C') / "DATA" / "PEOPLE.DBF").string()};
  EXPECT_THROW(run_main_program(good.platform()), ScriptExhausted);
  EXPECT_EQ(good.trimmed_row(5), "");
}

TEST(MainMenu, StartsTheChosenModuleOrSaysItIsMissing) {
  // R starts the report designer, which is there; F finds no form designer and says so.
  test::HeadlessPlatform hp("f<Enter>r");
  hp.make_program('C', "KV/kvrptdsn");
  // f fails to start its module and leaves a notice, Enter dismisses it, and r then starts the
  // report designer, which ends the main program by ExitProgram.
  EXPECT_THROW(run_main_program(hp.platform()), ExitProgram);
  auto ev = hp.events();
  ASSERT_GE(ev.size(), 2u);
  // The attempt is logged even though the program is missing, so the beep and not this event tells
  // the failed start from the good one.
  EXPECT_EQ(ev[0], "start KVFRMDSN");
  EXPECT_EQ(ev.back(), "start KVRPTDSN");
  EXPECT_EQ(hp.count_events("beep"), 1);
  EXPECT_TRUE(std::filesystem::exists(hp.platform().shared_file));
  EXPECT_EQ(hp.shared().main_program, "KVMENU");
}

TEST(MainMenu, MissingModuleNoticeStaysUntilEnter) {
  test::HeadlessPlatform hp("f");
  // The script has no Enter after f, so the keys run out while the notice is still up.
  EXPECT_THROW(run_main_program(hp.platform()), ScriptExhausted);
  EXPECT_EQ(hp.trimmed_row(24), "KVFRMDSN is not available (not built yet)");
  EXPECT_NE(hp.row_text(25).find("Press Enter to Continue"), std::string::npos);
}

TEST(MainMenu, EscAndQuitLeaveWithoutStartingAnything) {
  for (const char* script : {"<Esc>", "q", "<Quit>"}) {
    SCOPED_TRACE(script);
    test::HeadlessPlatform hp(script);
    // A key that did not leave the menu would end in ScriptExhausted instead, and fail here.
    EXPECT_THROW(run_main_program(hp.platform()), ExitProgram);
    // rfind with position 0 looks only at the start of the event, so a result of 0 means that it
    // begins with this text.
    for (const auto& e : hp.events()) EXPECT_NE(e.rfind("start KVRPTDSN", 0), 0u);
  }
}

}  // namespace
}  // namespace kv
