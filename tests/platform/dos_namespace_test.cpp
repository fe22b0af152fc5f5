// DOS namespace: drives, current directories, case-insensitive resolution, find_file entries.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/cp437.hpp"
#include "platform/dos.hpp"
#include "platform/runtime.hpp"
#include "support/temp_drive.hpp"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::read_host_file;
using test::TempDrive;

// Turns the outcome of resolve into a number the tests can compare: 0 when it returns, the error
// code when it throws RuntimeError. 4711 is an arbitrary location, checked in the exception to
// show that the caller's value is handed through unchanged.
int error_of(const DosNamespace& dos, std::string_view path) {
  try {
    (void)dos.resolve(path, 4711);
    return 0;
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.location, 4711) << path;
    return e.code;
  }
}

TEST(DosNamespace, EmptyMapIsHostRootOnC) {
  DosNamespace dos({});
  EXPECT_TRUE(dos.drive_mapped('C'));
  EXPECT_FALSE(dos.drive_mapped('D'));
  EXPECT_EQ(dos.current_drive(), 'C');
  EXPECT_EQ(dos.resolve("C:\\"), fs::path("/"));
  // The answer is lower case because the host already has /tmp. An existing name keeps its host
  // spelling, while a missing one would come back in upper case.
  EXPECT_EQ(dos.resolve("\\TMP"), fs::path("/tmp"));
}

TEST(DosNamespace, FromEnvironmentReadsDriveVariables) {
  test::TempDir d;
  ::setenv("KV_DRIVE_D", d.path().c_str(), 1);
  // The variable is removed straight after construction so that it cannot reach later tests. The
  // mapping has to be read during this call, and D, the one drive given, becomes the current
  // drive.
  DosNamespace dos = DosNamespace::from_environment();
  ::unsetenv("KV_DRIVE_D");
  EXPECT_TRUE(dos.drive_mapped('D'));
  EXPECT_FALSE(dos.drive_mapped('C'));  // a mapping given: no default C:
  EXPECT_EQ(dos.current_drive(), 'D');
}

TEST(DosNamespace, ResolvesEachComponentIgnoringCase) {
  TempDrive t;
  t.dir.write("data/Sub/customer.dbf", "x");
  // Host paths are relative to the root of the temporary drive. Existing components come back in
  // their host spelling, and a missing last component is raised to upper case whatever case was
  // asked for.
  struct Case {
    const char* dos;
    const char* host;
  } cases[] = {
      {"C:\\DATA\\SUB\\CUSTOMER.DBF", "data/Sub/customer.dbf"},
      {"c:\\data\\sub\\Customer.Dbf", "data/Sub/customer.dbf"},
      {"\\DATA\\SUB", "data/Sub"},
      {"C:\\DATA\\SUB\\NEW.TXT", "data/Sub/NEW.TXT"},  // new files upper case
      {"C:\\DATA\\SUB\\new.txt", "data/Sub/NEW.TXT"},
      {"C:\\DATA\\.\\SUB\\..\\SUB\\CUSTOMER.DBF", "data/Sub/customer.dbf"},
      {"C:\\..\\DATA", "data"},     // ".." at the root stays there
      {"C:/DATA/SUB", "data/Sub"},  // DOS takes "/" too
  };
  for (const auto& c : cases)
    EXPECT_EQ(t.dos.resolve(c.dos), t.dir.path() / c.host) << "DOS path " << c.dos;
}

TEST(DosNamespace, ExactSpellingWinsOverOtherCases) {
  // Needs a host file system that tells upper from lower case; elsewhere the second write of each
  // pair would replace the first.
  TempDrive t;
  t.dir.write("a.txt", "lower");
  t.dir.write("A.TXT", "upper");
  t.dir.write("b.TXT", "");
  t.dir.write("B.txt", "");
  EXPECT_EQ(t.dos.resolve("A.TXT"), t.dir.path() / "A.TXT");
  EXPECT_EQ(t.dos.resolve("a.txt"), t.dir.path() / "a.txt");
  // No exact spelling: the smallest host name (byte order) is taken, always the same one.
  EXPECT_EQ(t.dos.resolve("B.TXT"), t.dir.path() / "B.txt");
}

TEST(DosNamespace, ResolveErrors) {
  TempDrive t;
  t.dir.write("FILE.TXT", "x");
  // A directory missing on the way is an error, in contrast to the last case, where just the final
  // component is missing and resolve must accept it so that new files can be created.
  EXPECT_EQ(error_of(t.dos, "C:\\NOWHERE\\X.TXT"), err::path_not_found);
  EXPECT_EQ(error_of(t.dos, "C:\\FILE.TXT\\X.TXT"), err::path_not_found);  // a file on the way
  EXPECT_EQ(error_of(t.dos, "Q:\\X.TXT"), err::disk_not_ready);
  EXPECT_EQ(error_of(t.dos, "C:\\*.TXT"), err::bad_file_name_2);
  EXPECT_EQ(error_of(t.dos, "C:\\NOWHERE"), 0);  // a missing last component is a new name
}

TEST(DosNamespace, NonAsciiNamesTravelAsCp437) {
  TempDrive t;
  t.dir.write(
      "m\xC3\xBC"
      "ller.txt",
      "x");  // "müller.txt" on the host
  // CP437 0x81 is ü; the host spelling is found from the DOS bytes.
  EXPECT_EQ(t.dos.resolve("M\x81LLER.TXT"), t.dir.path() /
                                                "m\xC3\xBC"
                                                "ller.txt");
  // The way back raises the ASCII letters, but ü stays 0x81 and does not become Ü, which is 0x9A
  // in CP437. The result is therefore the same DOS name that was resolved above.
  EXPECT_EQ(t.dos.dos_path_of(t.dir.path() / "m\xC3\xBC"
                                             "ller.txt"),
            "C:\\M\x81LLER.TXT");
}

TEST(DosNamespace, ChangeAndCurrentDirectory) {
  TempDrive t;
  t.dir.mkdir("data/sub");
  t.dir.write("data/sub/x.txt", "x");
  // The old content shows that the call really overwrites the string: the root is reported as
  // empty, without drive letter or backslash.
  std::string cur = "junk";
  ASSERT_EQ(t.dos.current_directory(0, cur), 0);
  EXPECT_EQ(cur, "");
  // The steps build on each other: each starts in the directory the one before left, so their
  // order matters. A failed change must leave the directory as it was, which is why the last rows
  // all expect DATA\SUB. "C:" alone succeeds without moving.
  struct Step {
    const char* path;
    int error;
    const char* after;
  } steps[] = {
      {"C:\\DATA", 0, "DATA"},
      {"sub", 0, "DATA\\SUB"},  // relative
      {"..", 0, "DATA"},
      {"C:SUB", 0, "DATA\\SUB"},  // drive-relative
      {".", 0, "DATA\\SUB"},
      {"\\", 0, ""},
      {"data\\SUB\\", 0, "DATA\\SUB"},  // a trailing backslash is taken too
      {"C:\\NOWHERE", dos_path_not_found, "DATA\\SUB"},
      {"\\DATA\\SUB\\X.TXT", dos_path_not_found, "DATA\\SUB"},  // a file, not a directory
      {"Q:\\", dos_invalid_drive, "DATA\\SUB"},
      {"", dos_path_not_found, "DATA\\SUB"},
      {"C:", 0, "DATA\\SUB"},
  };
  for (const auto& s : steps) {
    EXPECT_EQ(t.dos.change_directory(s.path), s.error) << "change_directory " << s.path;
    // Drive numbers count from A as 1, so 3 is C; 0 means the current drive.
    ASSERT_EQ(t.dos.current_directory(3, cur), 0);
    EXPECT_EQ(cur, s.after) << "after change_directory " << s.path;
  }
  EXPECT_EQ(t.dos.resolve("X.TXT"), t.dir.path() / "data/sub/x.txt");
  // Drive 4 is D, which is not mapped here, and 27 lies beyond Z. Both give the same error.
  EXPECT_EQ(t.dos.current_directory(4, cur), dos_invalid_drive);
  EXPECT_EQ(t.dos.current_directory(27, cur), dos_invalid_drive);
}

TEST(DosNamespace, CurrentDirectoryIsPerDrive) {
  test::TempDir c, d;
  d.mkdir("letters");
  DosNamespace dos({{'C', c.path()}, {'D', d.path()}});
  EXPECT_EQ(dos.change_directory("D:\\LETTERS"), 0);
  EXPECT_EQ(dos.current_drive(), 'C');  // DOS: a change of directory does not change drives
  std::string cur;
  ASSERT_EQ(dos.current_directory(0, cur), 0);
  EXPECT_EQ(cur, "");
  ASSERT_EQ(dos.current_directory(4, cur), 0);
  EXPECT_EQ(cur, "LETTERS");
  // A drive letter without a backslash starts from that drive's own current directory, even while
  // C is the current drive.
  EXPECT_EQ(dos.resolve("D:A.LTR"), d.path() / "letters/A.LTR");
  // The letter may be given in lower case; current_drive reports it in upper case.
  EXPECT_TRUE(dos.select_drive('d'));
  EXPECT_EQ(dos.current_drive(), 'D');
  EXPECT_EQ(dos.resolve("A.LTR"), d.path() / "letters/A.LTR");
  EXPECT_FALSE(dos.select_drive('Q'));
}

TEST(DosNamespace, DosPathOfHostPath) {
  test::TempDir c, d;
  d.mkdir("Data");
  // D starts at the Data directory inside its temporary directory, so that part of the host path
  // must not show up in the DOS path.
  DosNamespace dos({{'C', c.path()}, {'D', d.path() / "Data"}});
  // Neither this file nor the next one exists. The conversion works on the path alone and raises
  // the names to upper case.
  EXPECT_EQ(dos.dos_path_of(c.path() / "data/Customer.dbf"), "C:\\DATA\\CUSTOMER.DBF");
  EXPECT_EQ(dos.dos_path_of(d.path() / "Data/x.txt"), "D:\\X.TXT");  // the longest prefix
  EXPECT_EQ(dos.dos_path_of(c.path()), "C:\\");
  // A host path outside all mapped drives has no DOS name, which is an empty optional and not an
  // exception.
  EXPECT_EQ(dos.dos_path_of("/definitely/elsewhere"), std::nullopt);
}

TEST(DosNames, FcbExpansionAndMatching) {
  EXPECT_EQ(fcb_name("cust*.d?f"), "CUST????D?F");
  EXPECT_EQ(fcb_name("*.*"), "???????????");
  EXPECT_EQ(fcb_name("A.B"), "A       B  ");
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.DBF", "CUSTOMER.DBF", true},
      {"*.DBF", "CUSTOMER.DBT", false},
      {"*.*", "KVMENU", true},
      {"*", "KVMENU", true},
      {"*", "KVMENU.EXE", false},
      {"CUSTOMER.RP?", "CUSTOMER.RPA", true},
      {"CUSTOMER.RP?", "CUSTOMER.RP", true},
      {"CUSTOMER.RP?", "CUSTOMER.IFA", false},
      {"C?ST*.*", "COSTLY.TXT", true},
      {"CU*ER.DBF", "CUX.DBF", true},  // "*" ends the part
      {"customer.dbf", "CUSTOMER.DBF", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dos_name_matches(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

TEST(DosNames, ShortNamesOfHostFiles) {
  EXPECT_EQ(dos_short_name("kvmenu"), "KVMENU");
  EXPECT_EQ(dos_short_name("customer.dbf"), "CUSTOMER.DBF");
  EXPECT_EQ(dos_short_name("A-B_C~1.$$$"), "A-B_C~1.$$$");
  // Each name breaks the 8.3 form in its own way: customers has nine letters, html has four, and
  // others have a misplaced or second dot, or a character that is not taken. Such names get no
  // short name here; find_file gives long ones an alias.
  for (const char* bad : {"customers.dbf", "a.html", ".hidden", "a.b.c", "with space", "a+b",
                          "trail.", "", "x\xE2\x82\xAC.txt" /* euro sign: not CP437 */})
    EXPECT_EQ(dos_short_name(bad), std::nullopt) << bad;
}

// The 38 bytes of a find_file entry, laid out as a DOS directory search leaves them.
struct Entry {
  // Offsets count from 0: drive at 0, name at 1 to 8, extension at 9 to 11, attributes at 12, date
  // at 25 and size at 29. Name and extension are padded with blanks.
  std::string bytes;
  int drive() const { return static_cast<unsigned char>(bytes[0]); }
  std::string name() const { return bytes.substr(1, 8); }
  std::string ext() const { return bytes.substr(9, 3); }
  int attr() const { return static_cast<unsigned char>(bytes[12]); }
  // Reads two bytes, low byte first. The casts to unsigned char matter where char is signed: a
  // byte of 0x80 or more would otherwise turn negative and fill the upper bits.
  unsigned word(int at) const {
    return static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8);
  }
  // Two words, the low one first. A size of 1234 is 0x04D2, so word(29) gives 0x04D2 and word(31)
  // gives 0.
  unsigned long size() const { return word(29) | (static_cast<unsigned long>(word(31)) << 16); }
};

// Repeats the search until the entry comes back with a blank first name byte, meaning no match was
// left, or with 255, a critical error. That last unsuccessful call also ends the search, so the
// same pattern can be used again afterwards. The limit of 50 stops a search that would not end.
std::vector<std::string> all_names(DosNamespace& dos, const std::string& pattern) {
  std::vector<std::string> names;
  for (int i = 0; i < 50; ++i) {
    // A fresh blank entry each time makes "left untouched" recognisable. The search still goes on
    // from name to name, so its position is kept in the DosNamespace and not in the entry.
    std::string entry(38, ' ');
    dos.find_file(pattern, entry);
    if (entry[1] == ' ' || static_cast<unsigned char>(entry[1]) == 255) break;
    names.push_back(entry.substr(1, 11));
  }
  return names;
}

TEST(FindFile, EntryBytes) {
  TempDrive t;
  t.dir.write("customer.dbf", std::string(1234, 'x'));
  std::string entry(38, ' ');
  t.dos.find_file("C:*.DBF", entry);
  ASSERT_EQ(entry.size(), 38u);
  Entry e{entry};
  EXPECT_EQ(e.drive(), 3);  // C
  EXPECT_EQ(e.name(), "CUSTOMER");
  EXPECT_EQ(e.ext(), "DBF");
  EXPECT_EQ(e.attr() & 0x10, 0);  // not a directory
  EXPECT_EQ(e.attr() & 0x20, 0x20);
  EXPECT_EQ(e.size(), 1234u);
  // A DOS date word holds the years since 1980 in its upper seven bits, then four bits for the
  // month and five for the day. January 1, 2020 would be 40 << 9 | 1 << 5 | 1.
  unsigned date = e.word(25);
  EXPECT_GE(date >> 9, 40u);  // written after 2020
  EXPECT_GE((date >> 5) & 15, 1u);
  EXPECT_LE((date >> 5) & 15, 12u);
}

TEST(FindFile, SortedWildcardSearchSkipsHiddenNamesAndDirectories) {
  TempDrive t;
  for (const char* f : {"customer.rpb", "CUSTOMER.RPA", "customer.rp", "customer.ifa",
                        "customers.rpa", ".customer.rpa", "customer.rpa.bak"})
    t.dir.write(f, "");
  t.dir.mkdir("customer.rpc");  // a directory: a normal search does not find it
  // A blank sorts before the letters, so the extension RP comes first. customers.rpa is missing
  // because its alias does not match CUSTOMER.
  EXPECT_EQ(all_names(t.dos, "CUSTOMER.RP?"),
            (std::vector<std::string>{"CUSTOMERRP ", "CUSTOMERRPA", "CUSTOMERRPB"}));
  // The two long names under their aliases; the dot name is hidden.
  auto all = all_names(t.dos, "*.*");
  // Seven files were written; leaving out the dot name gives six, and the directory is not
  // counted.
  ASSERT_EQ(all.size(), 6u);
  EXPECT_EQ(all_names(t.dos, "CUS~*.RPA").size(), 1u);
  EXPECT_EQ(all_names(t.dos, "CUS~*.BAK").size(), 1u);
}

TEST(FindFile, ContinuesThenStartsAnew) {
  TempDrive t;
  t.dir.write("a.txt", "");
  t.dir.write("b.txt", "");
  std::string entry(38, ' ');
  t.dos.find_file("*.TXT", entry);
  EXPECT_EQ(entry.substr(1, 8), "A       ");
  t.dos.find_file("*.TXT", entry);
  EXPECT_EQ(entry.substr(1, 8), "B       ");
  std::string kept = entry;
  t.dos.find_file("*.TXT", entry);  // no match left: the entry stays as it was
  EXPECT_EQ(entry, kept);
  t.dos.find_file("*.TXT", entry);  // and the next call starts a new search
  EXPECT_EQ(entry.substr(1, 8), "A       ");
  std::string other(38, ' ');
  t.dos.find_file("B.*", other);  // another pattern starts its own search
  EXPECT_EQ(other.substr(1, 8), "B       ");
}

TEST(FindFile, NamesDifferingInCaseEachHaveTheirOwnName) {
  TempDrive t;
  t.dir.write("x.txt", "lower");
  t.dir.write("X.TXT", "upper");
  auto names = all_names(t.dos, "*.TXT");
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], "X       TXT");  // the exact upper-case spelling keeps the name
  // Cuts the padding off the name part and adds the extension again to get a path. This relies on
  // the alias being shorter than eight characters, so that there is a blank to find.
  const std::string alias = names[1].substr(0, names[1].find(' ')) + ".TXT";
  EXPECT_EQ(alias.substr(0, 2), "X~") << alias;
  // An alias handed out by find_file must also work in resolve, and lead to the lower-case file
  // and not to its upper-case twin.
  EXPECT_EQ(read_host_file(t.dos.resolve(alias)), "lower");
  EXPECT_EQ(read_host_file(t.dos.resolve("X.TXT")), "upper");
}

TEST(FindFile, NoMatchAndInvalidDriveLeaveTheEntry) {
  TempDrive t;
  const std::string blank(38, ' ');
  // No match, a character that is no drive letter, and a missing directory all look the same to
  // the caller: the entry keeps its blanks. An unmapped drive is told apart by the 255 in the
  // tests below.
  for (const char* pattern : {"*.DBF", "1:*.DBF", "C:\\NOWHERE\\*.DBF"}) {
    std::string entry = blank;
    t.dos.find_file(pattern, entry);
    EXPECT_EQ(entry, blank) << pattern;
  }
}

TEST(FindFile, UnmappedDriveIsACriticalError) {
  TempDrive t;
  std::string entry(38, ' ');
  t.dos.find_file("A:*.*", entry);
  EXPECT_EQ(static_cast<unsigned char>(entry[1]), 255);
  EXPECT_EQ(entry.substr(2), std::string(36, ' '));  // only byte 2 changes
}

TEST(FindFile, MissingDriveRootIsACriticalError) {
  test::TempDir d;
  // The drive is mapped, but its root does not exist on the host. That counts as a drive failure,
  // while a missing directory below an existing root is simply no match.
  DosNamespace dos({{'B', d.path() / "not-there"}});
  std::string entry(38, ' ');
  dos.find_file("B:*.*", entry);
  EXPECT_EQ(static_cast<unsigned char>(entry[1]), 255);
}

TEST(FindFile, UnreadableDirectoryIsACriticalError) {
  // Permission bits do not stop root from reading, so the error could not be produced there.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every directory";
  TempDrive t;
  fs::path locked = t.dir.mkdir("locked");
  // The file has to be written before the permissions are taken away.
  t.dir.write("locked/a.txt", "");
  fs::permissions(locked, fs::perms::none);
  std::string entry(38, ' ');
  t.dos.find_file("C:\\LOCKED\\*.*", entry);
  EXPECT_EQ(static_cast<unsigned char>(entry[1]), 255);
}

TEST(FindFile, SearchesTheDrivesCurrentDirectory) {
  TempDrive t;
  t.dir.write("data/customer.dbf", "");
  t.dir.write("other.dbf", "");
  ASSERT_EQ(t.dos.change_directory("C:\\DATA"), 0);
  // Without a backslash after the colon the search runs in DATA, the current directory; with one
  // it runs in the root. Each directory holds a different file, so a mix-up shows.
  EXPECT_EQ(all_names(t.dos, "C:*.DBF"), (std::vector<std::string>{"CUSTOMERDBF"}));
  EXPECT_EQ(all_names(t.dos, "C:\\*.DBF"), (std::vector<std::string>{"OTHER   DBF"}));
}

}  // namespace
}  // namespace kv
