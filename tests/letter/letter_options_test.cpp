// The letter options menu, the new-name dialog, the list of letter files with its paging, name
// entry and drive/path/extension form, loading and saving under another name, and erasing.
#include <gtest/gtest.h>

#include <cstdio>

#include "letter_fixture.hpp"
#include "platform/dos.hpp"

namespace kv::letter::test {
namespace {

using Lines = std::vector<std::string>;
const std::string M(1, mark);

// Writes L001, L002 and so on into DATA on drive C, each with one short line. The three-digit zero
// padding makes name order and number order agree, which lets the paging tests work out a name
// from its place in the list. Calls with different extensions add to each other.
void make_letters(LetterRun& r, int count, const char* ext = "LTR") {
  for (int i = 1; i <= count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "DATA/L%03d.%s", i, ext);
    r.f.hp.write_file('C', name, "x\r\n");
  }
}

TEST(LetterOptions, MenuAndEsc) {
  LetterRun r;
  // An empty script runs out while the menu still waits for a key, and run reports 3. Esc at the
  // menu leaves the module and gives 0. The other tests read these two results the same way.
  EXPECT_EQ(r.run(""), 3);
  EXPECT_EQ(r.f.hp.text(1, 22, 37), "F o r m   L e t t e r   O p t i o n s");
  EXPECT_EQ(r.f.hp.text(6, 25, 20), "Create a Form Letter");
  EXPECT_EQ(r.f.hp.text(8, 25, 20), "Modify a Form Letter");
  EXPECT_EQ(r.f.hp.text(10, 25, 19), "Erase a Form Letter");
  EXPECT_EQ(r.row(25), "EscMain Menu");
  LetterRun e;
  EXPECT_EQ(e.run("<Esc>"), 0);
}

TEST(LetterOptions, CreateProposesTheDatabaseNameAndSavesBesideIt) {
  LetterRun r;
  EXPECT_EQ(r.run("C"), 3);
  EXPECT_EQ(r.f.hp.text(1, 17, 47), "C u r r e n t  F o r m   L e t t e r  F i l e s");
  // The prompt takes 33 cells, so the 40 read here hold the first seven letters of CUSTOMER.
  EXPECT_EQ(r.f.hp.text(24, 1, 40), "Enter name for Form Letter file: CUSTOME");
  LetterRun s;
  EXPECT_EQ(s.run("C<Enter>Dear <F10>"), 0);
  // The blank typed after "Dear" is not written: the saved line ends right after the last letter.
  EXPECT_EQ(s.file("DATA/CUSTOMER.LTR"), "Dear\r\n");
  EXPECT_EQ(s.f.m.unsaved_changes, false);
}

TEST(LetterOptions, ACreatedLetterNeedsAPathThatExists) {
  LetterRun r;
  r.l.letter_path = "\\NOWHERE\\";
  r.run("C");
  // The dialog itself cannot list a missing directory; the test open refuses a bad place too.
  LetterRun s;
  s.f.hp.write_file('C', "DATA/CUSTOMER.LTR/INSIDE", "");  // a directory where the file would be
  EXPECT_EQ(s.run("C<Enter>Y"), 3);
  EXPECT_EQ(s.row(6), "Illegal drive/path/filename");
  EXPECT_EQ(s.row(8), "Press Enter to Continue");
}

TEST(LetterOptions, FileListPages) {
  // A page holds 64 names, and the list stops at 192, which is three pages. With 200 files two
  // PgDn reach name 2 * 64 + 1 = 129, and a third changes nothing. With exactly 64 files there is
  // no second page, so PgDn stays on L001.
  struct Case {
    int files;
    const char* script;
    const char* first_name;  // row 4, column 1
    bool next_legend, prev_legend;
  } cases[] = {
      {65, "M", "L001.LTR", true, false},
      {65, "M<PgDn>", "L065.LTR", false, true},
      {64, "M<PgDn>", "L001.LTR", false, false},
      {200, "M<PgDn><PgDn>", "L129.LTR", false, true},
      {200, "M<PgDn><PgDn><PgDn>", "L129.LTR", false, true},
  };
  // Each case gets its own LetterRun, so no page position carries over. The two legends are
  // checked separately, since a page may have a neighbour on one side only.
  for (const auto& c : cases) {
    LetterRun r;
    make_letters(r, c.files);
    r.run(c.script);
    EXPECT_EQ(r.f.hp.text(4, 1, 8), c.first_name) << c.files << " " << c.script;
    EXPECT_EQ(r.row(24).find("PgDnnext page") != std::string::npos, c.next_legend) << c.files << " " << c.script;
    EXPECT_EQ(r.row(24).find("PgUpprev. page") != std::string::npos, c.prev_legend) << c.files << " " << c.script;
    EXPECT_EQ(r.row(25), "F4Change Drive/Path/Extension");
  }
  // Rows 4 to 19 give 16 names a column, so L017 opens the second column at column 21, and the
  // fourth column, at 61, ends with L064.
  LetterRun r;
  make_letters(r, 65);
  r.run("M");
  EXPECT_EQ(r.f.hp.text(19, 1, 8), "L016.LTR") << "filled column by column";
  EXPECT_EQ(r.f.hp.text(4, 21, 8), "L017.LTR");
  EXPECT_EQ(r.f.hp.text(19, 61, 8), "L064.LTR");
}

TEST(LetterOptions, NameEntryPicksListedNamesOnly) {
  LetterRun r;
  make_letters(r, 200);
  r.f.hp.write_file('C', "DATA/SALES.LTR", "Sales text\r\n");
  // The lower-case s is shown as S. In the expected string the hex escape stops before S, which is
  // no hex digit.
  r.run("Ms");
  EXPECT_EQ(r.f.hp.text(24, 1, 2), "\xDDS");
  // L193 is found on disk but beyond the 192 names the list holds; SALES is beyond it too.
  LetterRun s;
  make_letters(s, 3);
  s.f.hp.write_file('C', "DATA/SALES.LTR", "Sales text\r\n");
  EXPECT_EQ(s.run("MsALES<Enter>"), 3);
  EXPECT_EQ(s.l.letter_name, "SALES.LTR");
  EXPECT_EQ(s.lines(), Lines{"Sales text"});
  // The run that accepted a listed name serves as the baseline. The refused name in the next run
  // must add exactly one beep to that count.
  const int before = s.beeps();
  LetterRun t;
  make_letters(t, 200);
  t.run("ML193<Enter>");
  EXPECT_EQ(t.beeps(), before + 1) << "only 192 names are listed";
}

TEST(LetterOptions, NoFilesAndIllegalPath) {
  LetterRun r;
  r.run("M");
  EXPECT_EQ(r.row(8), "No `LTR' files on drive C:");
  EXPECT_EQ(r.row(10), "Press Enter to Continue");
  LetterRun e;
  EXPECT_EQ(e.run("M<Esc><Esc>"), 0) << "Esc there, then Esc on the menu";
  LetterRun p;
  // The list opens in the database directory, so a database path that does not exist is enough to
  // get the notice. It has to be set before run.
  p.f.hp.shared().db_path = "\\MISSING\\";
  p.run("M");
  EXPECT_EQ(p.row(10), "Illegal Drive/Path");
  EXPECT_EQ(p.row(12), "Press Enter to Continue");
  EXPECT_EQ(p.beeps(), 1);
}

TEST(LetterOptions, ExtensionFormChangesTheList) {
  LetterRun r;
  make_letters(r, 2);
  // L001 now exists under both extensions, so the first cell tells which of the two the list used.
  make_letters(r, 1, "TXT");
  // F4 on the list; Down twice to the extension; TXT; F10.
  r.run("M<F4><Down><Down>TXT<F10>");
  EXPECT_EQ(r.l.letter_ext, "TXT");
  EXPECT_EQ(r.f.hp.text(4, 1, 8), "L001.TXT");
  EXPECT_EQ(r.f.hp.text(4, 21, 1), " ");
  // New names then end in .TXT.
  LetterRun c;
  make_letters(c, 1, "TXT");
  // M finds no LTR files and shows the notice; Enter there opens the form, two Downs reach the
  // extension, and F10 lists L001.TXT. Esc returns to the menu, where C still uses TXT for the
  // proposed name.
  EXPECT_EQ(c.run("M<Enter><Down><Down>TXT<F10><Esc>C<Enter>x<F10>"), 0) << "no LTR files: the notice, then the form";
  EXPECT_TRUE(c.f.hp.file_exists('C', "DATA/CUSTOMER.TXT"));
}

TEST(LetterOptions, ADriveChangeGivesAWholePath) {
  LetterRun r;
  std::filesystem::create_directories(r.f.hp.drive_dir('B') / "SUB");
  // B gets a current directory of its own before C is selected again. The form then has to take
  // the path from drive B, not from the current drive.
  ASSERT_EQ(r.f.hp.platform().dos.change_directory("B:\\SUB"), 0);
  r.f.hp.platform().dos.select_drive('C');
  r.run("M<Enter>B<Enter>");
  EXPECT_EQ(r.l.letter_drive, "B:");
  EXPECT_EQ(r.l.letter_path, "\\SUB\\") << "from the root, as the dialogs hold paths";
  EXPECT_EQ(r.f.hp.text(8, 1, 16), "Path     : \\SUB\\");

  LetterRun bad;
  // Q is not mapped, so the form reports the error and the letter drive keeps its old value.
  bad.run("M<Enter>Q<Enter>");
  EXPECT_EQ(bad.f.hp.text(6, 1, 25), "Drive/Subdirectory error!");
  EXPECT_EQ(bad.l.letter_drive, "C:");
}

TEST(LetterOptions, ModifySavesUnderTheSameOrAnotherName) {
  const std::string original = "Old text\r\n\r\n";
  LetterRun same;
  same.f.hp.write_file('C', "DATA/A.LTR", original);
  EXPECT_EQ(same.run("M<Enter>New <F10>"), 3);
  EXPECT_EQ(same.f.hp.text(25, 1, 50), "Do you want to save to a different file  [Y/N] : N");
  // The first run stopped at the question. Writing the file again makes sure the second run starts
  // from the original text, whose closing blank line must survive the save.
  same.f.hp.write_file('C', "DATA/A.LTR", original);
  EXPECT_EQ(same.run("M<Enter>New <F10><Enter>"), 0);
  EXPECT_EQ(same.file("DATA/A.LTR"), "New Old text\r\n\r\n");

  LetterRun other;
  other.f.hp.write_file('C', "DATA/A.LTR", original);
  // Y asks for a name, and MEMO gets the current extension. The changed text goes to the new file
  // and the old one keeps its bytes.
  EXPECT_EQ(other.run("M<Enter>New <F10>YMEMO<Enter>"), 0);
  EXPECT_EQ(other.file("DATA/MEMO.LTR"), "New Old text\r\n\r\n");
  EXPECT_EQ(other.file("DATA/A.LTR"), original);

  LetterRun back;
  back.f.hp.write_file('C', "DATA/A.LTR", original);
  // Esc at the save question goes back to the editor, which the key legend in row 25 shows.
  back.run("M<Enter><F10><Esc>");
  EXPECT_EQ(back.row(25), "F1Fieldnames  F2Options  F3Cut Block  F4Copy Block  F5Insert Block  F10Save");
}

TEST(LetterOptions, LettersTheEditorCannotLoad) {
  LetterRun r;
  r.f.hp.write_file('C', "DATA/A.LTR", "");
  r.l.letter_name = "GONE.LTR";
  try {
    // load_letter is called directly, not through run, so the exception for a used-up script
    // reaches the test. Getting it proves that the error screen was waiting for a key.
    load_letter(r.l);
    ADD_FAILURE() << "the error screen waits for Enter";
  } catch (const ScriptExhausted&) {
  }
  EXPECT_EQ(r.row(6), "Missing/Invalid Form Letter");
  EXPECT_EQ(r.f.hp.text(1, 36, 9), "E R R O R");

  LetterRun big;
  std::string text;
  // 201 lines is one more than the editor takes. The letter is refused as a whole, not cut at 200,
  // and the buffer stays empty.
  for (int i = 0; i < 201; ++i) text += "line\r\n";
  big.f.hp.write_file('C', "DATA/BIG.LTR", text);
  big.run("M<Enter>");
  EXPECT_EQ(big.row(6), "Form Letter longer than 200 lines");
  EXPECT_EQ(big.lines(), Lines{});
  EXPECT_EQ(big.file("DATA/BIG.LTR"), text) << "the file stays as it is";
}

TEST(LetterOptions, EraseAsksWithoutADefault) {
  LetterRun r;
  r.f.hp.write_file('C', "DATA/A.LTR", "x\r\n");
  // The first Enter picks A.LTR, the second meets the question. With no default answer it is
  // refused with a beep and the file stays, unlike the save question, where Enter means N.
  r.run("E<Enter><Enter>");
  EXPECT_EQ(r.f.hp.text(24, 1, 28), "Erase letter         : A.LTR");
  EXPECT_EQ(r.f.hp.text(25, 1, 23), "Are You Sure?  [Y/N] : ");
  EXPECT_EQ(r.beeps(), 1);
  EXPECT_TRUE(r.f.hp.file_exists('C', "DATA/A.LTR"));
  LetterRun y;
  make_letters(y, 1, "TXT");
  // The extension is set to TXT through the form under M and still holds when E lists the files,
  // so Enter picks L001.TXT and Y erases it.
  y.run("M<Enter><Down><Down>TXT<F10><Esc>E<Enter>Y");
  EXPECT_FALSE(y.f.hp.file_exists('C', "DATA/L001.TXT"));
  EXPECT_EQ(y.l.letter_ext, "LTR") << "erasing initialises the module";
  EXPECT_EQ(y.f.hp.text(1, 22, 37), "F o r m   L e t t e r   O p t i o n s");
}

}  // namespace
}  // namespace kv::letter::test
