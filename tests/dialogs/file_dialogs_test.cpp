// The directory dialog and the drive selection: listing, paging, the name checks, the drive
// and path form and its write test.
#include <gtest/gtest.h>

#include <cstdio>

#include "dialogs/file_dialog.hpp"
#include "support/module_fixture.hpp"

namespace kv {
namespace {

using test::ModuleFixture;

// The files are empty, since the dialog tests need just their names. DATA on drive C is where the
// fixture's current database lives, so it is the directory listed by default.
void make_names(ModuleFixture& f, int count, const char* dir = "DATA") {
  for (int i = 1; i <= count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "N%03d.DBF", i);
    f.hp.write_file('C', std::string(dir) + "/" + name, "");
  }
}

FileDialog database_dialog() {
  // Drive and path are left unset, which makes the dialog start at the current database's place. A
  // test that wants another start sets the path itself.
  FileDialog d;
  d.drive_prompt = "Select the drive for the new database";
  d.path_prompt = "Select the path for the new database";
  return d;
}

// Runs a dialog until it returns or its key script runs out.
template <class Dialog>
void run(ModuleFixture& f, FileDialog& d, Dialog dialog) {
  // When the keys run out the dialog is abandoned where it waits, and the test then examines the
  // screen as it stands. Any other exception still fails the test.
  try {
    dialog(f.m, d);
  } catch (const ScriptExhausted&) {
  }
}
void list(ModuleFixture& f, FileDialog& d) { run(f, d, directory_dialog); }
void drives(ModuleFixture& f, FileDialog& d) { run(f, d, drive_selection); }

// The names shown on rows 3 to 22.
int names_shown(ModuleFixture& f) {
  // Five columns on twenty rows make 100 places. A place counts as used when its first character
  // is not blank.
  int n = 0;
  for (int row = 3; row <= 22; ++row)
    for (int col : {1, 16, 32, 47, 64}) n += f.hp.text(row, col, 1) != " ";
  return n;
}

TEST(DirectoryDialog, EmptyDirectoryStillTakesAName) {
  ModuleFixture g("  new$ <Enter>");
  FileDialog e = database_dialog();
  list(g, e);
  EXPECT_EQ(e.name, "NEW$") << "trimmed, upper case, $ allowed";
  EXPECT_EQ(e.drive, "C:");
  EXPECT_EQ(e.path, "\\DATA\\");
  EXPECT_EQ(g.hp.text(1, 23, 35), "D a t a b a s e   D i r e c t o r y");
  EXPECT_EQ(g.hp.trimmed_row(6), "No Database files!");
  EXPECT_EQ(g.hp.trimmed_row(8), "Drive/Path : C:\\DATA\\");
  EXPECT_EQ(g.hp.text(24, 1, 30), "Enter name for new Database : ");
}

TEST(DirectoryDialog, WithoutACurrentDatabaseTheCurrentDirectoryIsThePlace) {
  ModuleFixture g("new<Enter>");
  g.m.shared().db_drive.clear();
  g.m.shared().db_path.clear();
  std::string dir;
  // DOS numbers drives from 1 for A, so 3 asks for drive C. A return of 0 means success.
  ASSERT_EQ(g.m.platform.dos.current_directory(3, dir), 0);
  FileDialog e = database_dialog();
  list(g, e);
  EXPECT_EQ(e.name, "NEW");
  EXPECT_EQ(e.drive, "C:");
  EXPECT_EQ(e.path, normal_path(dir));
  EXPECT_EQ(g.hp.trimmed_row(8), "Drive/Path : C:" + normal_path(dir));
}

TEST(DirectoryDialog, IllegalNamesAreRefused) {
  // The script ends before the Enter that the message asks for, so the message is still on row 25
  // when it is checked.
  ModuleFixture f("a-b<Enter>");
  FileDialog d = database_dialog();
  list(f, d);
  EXPECT_EQ(f.hp.text(25, 1, 45), "Illegal Name!         Press Enter to Continue");
  EXPECT_EQ(f.hp.count_events("beep"), 1);
  ModuleFixture blank("   <Enter>");
  FileDialog e = database_dialog();
  list(blank, e);
  EXPECT_EQ(blank.hp.count_events("beep"), 1) << "an empty name beeps";
}

TEST(DirectoryDialog, PagesOfAHundred) {
  // 150 names fill one page and leave 50 for the second. The last page offers only the way back,
  // the first only the way forward.
  ModuleFixture f("<PgDn>");
  make_names(f, 150);
  FileDialog d = database_dialog();
  list(f, d);
  EXPECT_EQ(names_shown(f), 50);
  EXPECT_EQ(f.hp.trimmed_row(25), "F4Change Drive/Path    PgUpPrev Page");

  // With no keys at all the dialog draws its first page and stops at the first wait.
  ModuleFixture first("");
  make_names(first, 150);
  list(first, d);
  EXPECT_EQ(names_shown(first), 100);
  EXPECT_EQ(first.hp.trimmed_row(25), "F4Change Drive/Path    PgDnNext Page");

  ModuleFixture hundred("<PgDn>");
  make_names(hundred, 100);
  FileDialog h = database_dialog();
  list(hundred, h);
  EXPECT_EQ(names_shown(hundred), 100) << "exactly 100 names: the next page key keeps page one";
  // A full single page is the boundary case: neither page key is offered.
  EXPECT_EQ(hundred.hp.trimmed_row(25), "F4Change Drive/Path");
}

TEST(DirectoryDialog, CurrentDatabaseRefusedOnlyInItsOwnDirectory) {
  ModuleFixture f("customer<Enter>");
  f.hp.write_file('C', "DATA/CUSTOMER.DBF", "");
  FileDialog d = database_dialog();
  list(f, d);
  EXPECT_EQ(f.hp.text(25, 1, 43), "You may NOT overwrite Current Database.    ");

  ModuleFixture other("customer<Enter>");
  // The text file makes the directory exist without adding a database to the list. The same name
  // then passes, because the refusal depends on the directory too.
  other.hp.write_file('C', "OTHER/X.TXT", "");
  FileDialog e = database_dialog();
  e.path = "\\OTHER\\";
  list(other, e);
  EXPECT_EQ(e.key, "\r");
  EXPECT_EQ(e.name, "CUSTOMER");
}

TEST(DirectoryDialog, ListedNameAsksBeforeOverwriting) {
  // The keys end at the question, which shows its default answer N.
  ModuleFixture f("n001<Enter>");
  make_names(f, 3);
  FileDialog d = database_dialog();
  list(f, d);
  EXPECT_EQ(f.hp.text(24, 1, 34), "Overwrite existing file  [Y/N] : N");
  ModuleFixture no("n001<Enter><Enter>");
  make_names(no, 3);
  FileDialog n = database_dialog();
  list(no, n);  // Enter keeps the default N: the list and the entry again
  // The entry field is eight wide and keeps the typed name: four characters and four underscores.
  EXPECT_EQ(no.hp.trimmed_row(24), "Enter name for new Database : N001____");
  EXPECT_EQ(names_shown(no), 3);
  // The y takes effect without an Enter after it.
  ModuleFixture yes("n001<Enter>y");
  make_names(yes, 3);
  FileDialog e = database_dialog();
  list(yes, e);
  EXPECT_EQ(e.name, "N001");
  EXPECT_EQ(e.key, "\r");
}

TEST(DriveSelection, DriveLetterAndPath) {
  // The digit is refused and the drive field stays open, so b can follow at once. F10 then accepts
  // the form with the typed path.
  ModuleFixture f("1<Enter>b<Enter>data<F10>");
  // Writing a file creates the directory on B; without it the path would be reported as
  // unreadable.
  f.hp.write_file('B', "DATA/X.DBF", "");
  FileDialog d = database_dialog();
  drives(f, d);
  EXPECT_EQ(f.hp.count_events("beep"), 1) << "1 is no drive";
  EXPECT_EQ(d.drive, "B:");
  EXPECT_EQ(d.path, "\\DATA\\");
  // F10 arrives as an extended key, a NUL followed by the scan code 0x44, which is the letter D.
  // The explicit length keeps the NUL from ending the string.
  EXPECT_EQ(d.key, std::string("\0D", 2));
  EXPECT_FALSE(f.hp.file_exists('B', "DATA/KV.TST")) << "the write test leaves nothing";
  EXPECT_EQ(f.hp.text(1, 26, 29), "D r i v e   S e l e c t i o n");
}

TEST(DriveSelection, PathThatDoesNotExistIsReportedAndRestored) {
  // Down leaves the drive as it is and moves on to the path.
  ModuleFixture f("<Down>nowhere<F10>");
  FileDialog d = database_dialog();
  drives(f, d);
  EXPECT_EQ(f.hp.trimmed_row(24), "Error reading drive/path: C:\\NOWHERE\\");
  EXPECT_EQ(d.path, "\\DATA\\") << "back to the restore point";
  // The Enter acknowledges the error and the second F10 accepts the restored place unchanged.
  ModuleFixture again("<Down>nowhere<F10><Enter><F10>");
  FileDialog a = database_dialog();
  drives(again, a);
  EXPECT_EQ(a.key, std::string("\0D", 2)) << "the form starts again and the old place passes";
  EXPECT_EQ(a.path, "\\DATA\\");
}

TEST(DriveSelection, UnmappedDriveIsADriveError) {
  // Unlike the digit in the earlier test, q is a letter, but no drive stands behind it. The error
  // shows as soon as the drive is entered, before any path is typed.
  ModuleFixture f("q<Enter>");
  FileDialog d = database_dialog();
  drives(f, d);
  EXPECT_EQ(f.hp.trimmed_row(24), "Drive Error");
  ModuleFixture again("q<Enter><Enter>");
  FileDialog a = database_dialog();
  drives(again, a);
  EXPECT_EQ(a.drive, "C:") << "back to the restore point";
}

TEST(DriveSelection, EscPutsBackTheStartingPlace) {
  // Drive B has already been taken when Esc comes, so the form must undo an accepted field and not
  // just the one being edited.
  ModuleFixture f("b<Enter><Esc>");
  FileDialog d = database_dialog();
  drives(f, d);
  EXPECT_EQ(d.key, "\x1b");
  EXPECT_EQ(d.drive, "C:");
  EXPECT_EQ(d.path, "\\DATA\\");
}

TEST(DirectoryDialog, F4ListsTheNewPlace) {
  // F4 opens the drive form from within the list, and F10 there returns to the list. The names
  // exist only in OTHER, so a count of 2 shows that the new directory was read.
  ModuleFixture f("<F4><Down>other<F10>");
  make_names(f, 2, "OTHER");
  FileDialog d = database_dialog();
  list(f, d);
  EXPECT_EQ(names_shown(f), 2);
  EXPECT_EQ(d.path, "\\OTHER\\");
}

TEST(FileDialog, NormalPath) {
  // The result is trimmed, in upper case, and has a backslash at both ends. An empty path and a
  // lone backslash both give the root as a single backslash, not two.
  EXPECT_EQ(normal_path(" data "), "\\DATA\\");
  EXPECT_EQ(normal_path(""), "\\");
  EXPECT_EQ(normal_path("\\a\\b"), "\\A\\B\\");
  EXPECT_EQ(normal_path("\\"), "\\");
}

}  // namespace
}  // namespace kv
