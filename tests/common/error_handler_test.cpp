// General error handler: the message table, the screen it shows and the way out after it.
#include <gtest/gtest.h>

#include "common/error_handler.hpp"
#include "common/screen_kit.hpp"
#include "support/module_fixture.hpp"

namespace kv {
namespace {

using test::ModuleFixture;

// Compares whole strings, spacing included, because the text for an unlisted code is built from
// numbers. A number of zero or more has a space before and after it, while a negative one has its
// minus sign in place of the first space: 5 appears as " 5 " and -3 as "-3 ".
TEST(ErrorHandler, MessageTable) {
  struct Case {
    int code;
    int location;
    const char* message;
  } cases[] = {
      {6, 1, "Number too big"},        {7, 1, "Memory Full"},
      {14, 1, "Memory Full"},          {24, 1, "Disk/Printer Error"},
      {25, 1, "Disk/Printer Error"},   {27, 1, "Out of Paper"},
      {57, 1, "Disk/Printer Error"},   {61, 1, "Disk Full"},
      {62, 1, "Incompatible File"},    {67, 1, "Disk Directory Full"},
      {70, 1, "Disk write-protected"}, {71, 1, "Disk/Printer Error"},
      {72, 1, "Disk media error"},     {75, 1, "Path error "},
      {76, 1, "Path error "},
      {5, 2130, "Internal Error:  5   [in line:  2130 ]"},
      {53, 1301, "Internal Error:  53   [in line:  1301 ]"},  // not found has no message of its own
      {0, 0, "Internal Error:  0   [in line:  0 ]"},
      {-3, 7, "Internal Error: -3   [in line:  7 ]"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(error_message(c.code, c.location), c.message) << "code " << c.code;
}

TEST(ErrorHandler, ShowsMessageWaitsThenStartsMainProgram) {
  // All three keys that end the wait must lead to the same way out, so each one runs the handler
  // in a fresh fixture.
  for (const char* key : {"<Enter>", "<Esc>", "<F10>"}) {
    ModuleFixture f(key);
    // The way out needs a program it can start; without one it would stop at the program disk
    // notice and ask for another key.
    f.hp.make_program('C', "KV/kvmenu");
    bool closed = false;
    f.m.close_all_files = [&] { closed = true; };
    at(f.m, 24, 1);
    // This prompt is longer than "Disk Full", so a row that was overwritten but not blanked would
    // still show its tail from column 10 on.
    say_as(f.m, Role::prompt, "old prompt that must go");
    set_colours(f.m, Role::data_field);
    try {
      general_error_handler(f.m, err::disk_full, 3001);
      FAIL() << "the handler never returns";
    } catch (const ExitProgram& e) {
      EXPECT_EQ(e.status, 0);
    }
    EXPECT_TRUE(closed);
    EXPECT_EQ(f.hp.trimmed_row(24), "Disk Full") << key;
    EXPECT_TRUE(f.hp.attrs_are(24, 1, 80, 0x4F)) << "row 24 in notice colours";
    EXPECT_EQ(f.hp.text(25, 1, 23), "Press Enter to Continue");
    EXPECT_TRUE(f.hp.attrs_are(25, 1, 23, 0x1E));
    // The 23 cells of the prompt and these 57 make up the 80 cells of row 25.
    EXPECT_TRUE(f.hp.attrs_are(25, 24, 57, 0x4F)) << "the rest of row 25 blanked in notice colours";
    EXPECT_EQ(f.hp.events(), std::vector<std::string>{"start KVMENU"}) << key;
    EXPECT_EQ(f.hp.count_events("beep"), 0);
    // Step 6 on: no closing screen.
    EXPECT_EQ(f.hp.row_text(1).find("L o a d i n g"), std::string::npos);
  }
}

TEST(ErrorHandler, PathErrorsEmptyDbPath) {
  struct Case {
    int code;
    bool emptied;
  } cases[] = {{75, true}, {76, true}, {61, false}, {53, false}};
  // Codes 61 and 53 are the counter-cases: the path must survive them, which also means that the
  // fixture has to start with a db_path that is not empty.
  for (const auto& c : cases) {
    ModuleFixture f("<Enter>");
    f.hp.make_program('C', "KV/kvmenu");
    EXPECT_THROW(general_error_handler(f.m, c.code, 1), ExitProgram);
    EXPECT_EQ(f.hp.shared().db_path.empty(), c.emptied) << "code " << c.code;
    // The main program reads the block as it was left.
    const SharedBlock saved = load_shared_block(f.hp.platform().shared_file);
    EXPECT_EQ(saved.db_path.empty(), c.emptied) << "code " << c.code;
  }
}

TEST(ErrorHandler, RunModuleRoutesErrorsToTheHandler) {
  ModuleFixture f("<Enter>");
  f.hp.make_program('C', "KV/kvmenu");
  f.hp.shared().field_count = 2;
  // With a field_count of 2, slot 3 is the first one past the names in use, so module start has to
  // empty it before the body runs.
  f.hp.shared().field_name[3] = "STALE";
  EXPECT_THROW(run_module(f.hp.platform(),
                          [](Module& m) {
                            EXPECT_EQ(m.shared().field_name[3], "") << "emptied at module start";
                            EXPECT_TRUE(m.error_handler_armed);
                            raise_error(err::input_past_end, 3501);
                          }),
               ExitProgram);
  EXPECT_EQ(f.hp.trimmed_row(24), "Incompatible File");
  EXPECT_EQ(f.hp.events(), std::vector<std::string>{"start KVMENU"});
}

TEST(ErrorHandler, InternalErrorWithLocation) {
  ModuleFixture f("<Enter>");
  f.hp.make_program('C', "KV/kvmenu");
  // Code 5 has no message of its own, so the text proves that both the code and the location pass
  // through run_module unchanged.
  EXPECT_THROW(run_module(f.hp.platform(), [](Module&) { raise_error(5, 2130); }), ExitProgram);
  EXPECT_EQ(f.hp.trimmed_row(24), "Internal Error:  5   [in line:  2130 ]");
}

}  // namespace
}  // namespace kv
