// Shared block: standalone defaults, the JSON file round trip and its errors.
#include "platform/shared_block.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/cp437.hpp"
#include "platform/keys.hpp"
#include "support/temp_drive.hpp"

namespace kv {
namespace {

// Pins the values a module starts with when no other program has handed it a block. The checks on
// names also fix the index base: month_name[9] is September and day_name[1] is Sunday, so both
// arrays count from 1 and code that counts from 0 would be off by one.
TEST(SharedBlockDefaults, StandaloneValues) {
  SharedBlock b = default_shared_block();
  EXPECT_EQ(b.max_fields, 128);
  EXPECT_EQ(b.rule_char, 196);
  EXPECT_EQ(b.show_descriptions, 1);
  EXPECT_EQ(b.sound_on, 1);
  EXPECT_EQ(b.show_status, 1);
  EXPECT_EQ(b.single_disk, 1);
  EXPECT_EQ(b.date_separator, "/");
  EXPECT_EQ(b.default_report_width, 80);
  EXPECT_EQ(b.lowest_free_memory, 0x7FFF);
  EXPECT_EQ(b.month_name[9], "September");
  EXPECT_EQ(b.day_name[1], "Sunday");
  EXPECT_EQ(b.day_name[4], "Wednesday");
  EXPECT_EQ(b.colours[colour::menu_bg], 1);  // the classic blue
  EXPECT_EQ(b.main_program, "");
}

TEST(SharedBlockDefaults, KeyTableHoldsTheStandardPcCodes) {
  SharedBlock b = default_shared_block();
  // An extended key is two bytes, NUL and then the scan code. The NUL comes from the count
  // constructor because std::string("\0") would stop at the NUL and give an empty string.
  auto ext = [](int scan) { return std::string(1, '\0') + static_cast<char>(scan); };
  // F1 to F10 sit in elements 1 to 10 with consecutive scan codes: n = 1 gives 58 + 1 = 59 and n =
  // 10 gives 68.
  for (int n = 1; n <= 10; ++n)
    EXPECT_EQ(b.key_code[static_cast<std::size_t>(n)], ext(58 + n)) << "F" << n;
  // Roles 11 to 29 have no arithmetic pattern, so each is listed. Role 15, Tab, is the one plain
  // single byte here; the others are NUL plus a scan code.
  struct Case {
    int role;
    std::string code;
  } cases[] = {{11, ext(72)},  {12, ext(80)},  {13, ext(75)},  {14, ext(77)},  {15, "\t"},
               {16, ext(15)},  {17, ext(113)}, {18, ext(73)},  {19, ext(81)},  {20, ext(79)},
               {21, ext(71)},  {22, ext(82)},  {23, ext(83)},  {24, ext(119)}, {25, ext(117)},
               {26, ext(115)}, {27, ext(116)}, {28, ext(132)}, {29, ext(118)}};
  for (const auto& c : cases)
    EXPECT_EQ(b.key_code[static_cast<std::size_t>(c.role)], c.code) << "role " << c.role;
  // Ties the table to the constant in keys.hpp, so that changing the quit key in one place alone
  // fails here.
  EXPECT_EQ(b.key_code[key_role::quit], keys::key_string(keys::quit));
}

// Sets the first and last elements of several arrays as well as awkward byte values, so that an
// index shift or a dropped end element in either the save or the load shows up.
TEST(SharedBlockFile, EveryByteRoundTrips) {
  test::TempDir d;
  // Bytes 1 to 255 in members that may hold control characters, NUL in a key code.
  std::string all;
  for (int i = 1; i < 256; ++i) all.push_back(static_cast<char>(i));
  SharedBlock b = default_shared_block();
  // Cuts the 255 bytes over elements 1 to 4. Element 1 gets bytes 1 to 64, and element 4 starts at
  // offset 192 and gets the 63 bytes left, 193 to 255.
  for (std::size_t i = 0; i < 4; ++i) b.list_text[i + 1] = all.substr(i * 64, 64);
  b.field_name[1] = "NAME";
  // 148 is the last field and 11 bytes is the longest name that loads; a name of 12 is refused in
  // MembersOutsideTheirLimitsAreRefused. The bytes 1 to 11 include tab and line feed.
  b.field_name[148] = all.substr(0, 11);
  b.field_length[148] = 5;
  // colours counts from 0, unlike the name arrays, so 27 is the last of its 28 elements.
  b.colours[27] = 6;
  // The explicit length 2 keeps the leading NUL, which would otherwise end the string at once.
  b.key_code[17] = std::string("\0\x71", 2);
  // 0xB000 is 45056, above the signed 16-bit maximum of 32767, so it is held as -20480 and must
  // come back with the same bits.
  b.screen_segment = static_cast<std::int16_t>(0xB000);
  // Must return as 65535. Reading it back as a signed 16-bit number would give -1 and fail the
  // comparison below.
  b.memo_segment = 0xFFFF;
  b.field_list_segment[1] = 0x1234;
  b.index_segment[5] = 0x4321;
  b.database_description[5] = "last";
  b.main_program = "KVMENU";
  // Too large for 16 bits, so this member must not go through the 16-bit range check that refuses
  // 70000 for rule_char.
  b.record_count_32 = 100000;
  b.dbmake_counter = 3;
  const std::string file = (d.path() / "kvshared.json").string();
  save_shared_block(b, file);
  SharedBlock c = load_shared_block(file);
  std::string back;
  for (std::size_t i = 1; i <= 4; ++i) back += c.list_text[i];
  EXPECT_EQ(test::hex_bytes(back), test::hex_bytes(all));
  EXPECT_EQ(c.field_name[148], all.substr(0, 11));
  EXPECT_EQ(c.field_name[1], "NAME");
  EXPECT_EQ(c.field_length[148], 5);
  EXPECT_EQ(c.colours, b.colours);
  EXPECT_EQ(c.key_code, b.key_code);
  EXPECT_EQ(c.screen_segment, b.screen_segment);
  EXPECT_EQ(c.memo_segment, 0xFFFF);
  EXPECT_EQ(c.field_list_segment[1], 0x1234);
  EXPECT_EQ(c.index_segment[5], 0x4321);
  EXPECT_EQ(c.database_description[5], "last");
  EXPECT_EQ(c.main_program, "KVMENU");
  EXPECT_EQ(c.record_count_32, 100000);
  EXPECT_EQ(c.dbmake_counter, 3);
  EXPECT_EQ(c.month_name, b.month_name);
}

TEST(SharedBlockFile, LayoutOfTheFile) {
  test::TempDir d;
  SharedBlock b = default_shared_block();
  b.db_drive = "C:";
  b.rule_char = 205;
  b.field_name[1] = "NAME";
  b.db_name = "\xC4\x10";
  const std::string file = (d.path() / "s.json").string();
  save_shared_block(b, file);
  // Parsed directly instead of with load_shared_block, because a mistake made alike in writing and
  // reading would cancel out in a round trip.
  auto j = nlohmann::json::parse(test::read_host_file(file));
  EXPECT_EQ(j["db_drive"], "C:");
  EXPECT_EQ(j["rule_char"], 205);
  EXPECT_EQ(j["field_name"].size(), 148u);  // elements 1..148, no element 0
  // JSON arrays count from 0, so entry 0 of the file is element 1 of the block. In the same way
  // key_code entries 16 and 14 below are roles 17 and 15.
  EXPECT_EQ(j["field_name"][0], "NAME");
  EXPECT_EQ(j["month_name"].size(), 12u);
  EXPECT_EQ(j["day_name"].size(), 7u);
  EXPECT_EQ(j["list_text"].size(), 72u);
  EXPECT_EQ(j["key_code"].size(), 29u);
  EXPECT_EQ(j["colours"].size(), 28u);  // all 28, from the first
  EXPECT_EQ(j["index_name"].size(), 5u);
  EXPECT_EQ(j["database_description"].size(), 5u);
  EXPECT_EQ(j["db_name"], "\u2500\u25BA");              // the CP437 glyphs as Unicode
  EXPECT_EQ(j["key_code"][16], std::string("\0q", 2));  // quit: NUL + scan code 113 ("q")
  EXPECT_EQ(j["key_code"][14], "\u25CB");               // Tab, code 9, as its PC glyph
}

TEST(SharedBlockFile, MissingMembersKeepDefaultsAndUnknownKeysAreIgnored) {
  test::TempDir d;
  // 47104 is 0xB800, written in the file as a positive number although it exceeds 32767. The
  // arrays are deliberately shorter than the members they fill.
  auto file = d.write("s.json",
                      R"({"db_name": "CUSTOMER", "field_name": ["NAME", "CITY"], "colours": [7],
                          "someone_elses": {"x": 1}, "screen_segment": 47104})");
  SharedBlock b = load_shared_block(file.string());
  SharedBlock def = default_shared_block();
  EXPECT_EQ(b.db_name, "CUSTOMER");
  EXPECT_EQ(b.field_name[1], "NAME");
  EXPECT_EQ(b.field_name[2], "CITY");
  EXPECT_EQ(b.field_name[3], "");
  // The single colour lands in element 0, while the first field name above lands in element 1;
  // each array keeps its own base when loaded.
  EXPECT_EQ(b.colours[0], 7);
  EXPECT_EQ(b.colours[1], def.colours[1]);
  EXPECT_EQ(b.key_code, def.key_code);
  EXPECT_EQ(b.max_fields, 128);
  // The cast undoes the sign: 47104 is held as -18432, which would not compare equal to 0xB800.
  EXPECT_EQ(static_cast<std::uint16_t>(b.screen_segment), 0xB800);
}

TEST(SharedBlockFile, ControlCharactersAreTakenAsTheirBytes) {
  test::TempDir d;
  // The raw string leaves the escapes for the JSON parser to decode. NUL and ';' (59) make the F1
  // code. Saving writes Tab as a glyph, but loading must also take the control character itself.
  auto file = d.write("s.json", R"({"key_code": ["\u0000;", "\r"]})");
  SharedBlock b = load_shared_block(file.string());
  EXPECT_EQ(b.key_code[1], std::string("\0;", 2));
  EXPECT_EQ(b.key_code[2], "\r");
}

TEST(SharedBlockFile, ErrorsAreOneLineMessages) {
  test::TempDir d;
  struct Case {
    const char* json;
    // Only a part of the message is matched, so its other wording may change. Element numbers in
    // messages follow the block's own base: the second field_length is reported as [2].
    const char* says;
  } cases[] = {
      {"{\"db_name\": \n", "malformed JSON"},
      {"[1, 2]", "not a JSON object"},
      {R"({"db_name": 5})", "member db_name: expected a string"},
      {R"({"rule_char": "x"})", "member rule_char: expected an integer"},
      {R"({"rule_char": 1.5})", "member rule_char: expected an integer"},
      {R"({"rule_char": 70000})", "16-bit range"},
      {R"({"field_name": "NAME"})", "member field_name: expected an array"},
      {R"({"day_name": ["1","2","3","4","5","6","7","8"]})", "more than 7 elements"},
      {R"({"field_length": [1, "x"]})", "member field_length[2]: expected an integer"},
      {R"({"db_name": "\u20AC"})", "outside the PC character set"},
  };
  for (const auto& c : cases) {
    auto file = d.write("bad.json", c.json);
    try {
      load_shared_block(file.string());
      // Reached only when the load did not throw. It records a failure without leaving the loop,
      // so the remaining cases still run.
      ADD_FAILURE() << "no error for " << c.json;
    } catch (const SharedBlockError& e) {
      EXPECT_NE(e.message.find(c.says), std::string::npos) << c.json << " gave: " << e.message;
      // The first case has a line feed in its input, which must not be carried into the message.
      EXPECT_EQ(e.message.find('\n'), std::string::npos) << e.message;
    }
  }
  try {
    load_shared_block((d.path() / "missing.json").string());
    ADD_FAILURE() << "no error for a missing file";
  } catch (const SharedBlockError& e) {
    EXPECT_NE(e.message.find("cannot read"), std::string::npos) << e.message;
  }
  // A directory in place of the file is a message too, not an escaping stream exception.
  std::filesystem::create_directory(d.path() / "dir.json");
  // On Linux a directory can be opened for reading and fails only at the read, so a check of the
  // open alone would not catch it.
  try {
    load_shared_block((d.path() / "dir.json").string());
    ADD_FAILURE() << "no error for a directory";
  } catch (const SharedBlockError& e) {
    EXPECT_NE(e.message.find("cannot read"), std::string::npos) << e.message;
  }
}

TEST(SharedBlockFile, MembersOutsideTheirLimitsAreRefused) {
  // The block comes from outside: a value that would reach a file name, an array index or a
  // program start is refused with the member's name.
  test::TempDir d;
  // Each refusal must name the member at fault. Some limits depend on another member: a
  // field_count of 129 would fit the 148 elements but exceeds the default max_fields of 128.
  // Indexes again follow each array's base, so key_code[1] is the empty first entry while
  // colours[1] is the second entry, 9.
  struct Case {
    const char* json;
    const char* member;  // "" when the block is valid
  } cases[] = {
      {R"({"db_name": "CUSTOMER.DBF\u0000"})", "member db_name:"},
      {R"({"db_name": "CUSTOMERS"})", "member db_name:"},
      {R"({"db_name": "CUST OM"})", "member db_name:"},
      {R"({"db_name": "CUSTOMER", "db_path": "\\HOME\\ME\\DATA\\", "db_drive": "c:"})", ""},
      {R"({"db_path": "\\"})", ""},
      {R"({"db_path": "DATA"})", ""},
      {R"({"db_path": "\\DA\u0001TA\\"})", "member db_path:"},
      {R"({"db_path": "\\..\\SECRET\\"})", "member db_path:"},
      {R"({"db_path": "\\DATA\\\\X"})", "member db_path:"},
      {R"({"program_path": "/usr/bin/"})", "member program_path:"},
      {R"({"db_drive": "CC"})", "member db_drive:"},
      {R"({"menu_drive": "B:"})", "member menu_drive:"},
      {R"({"field_count": 149})", "member field_count:"},
      {R"({"field_count": 129})", "member field_count:"},
      {R"({"field_count": -1})", "member field_count:"},
      {R"({"max_fields": 200})", "member max_fields:"},
      {R"({"field_count": 2, "field_type": [67, 88], "field_name": ["A", "B"]})", "member field_type[2]:"},
      {R"({"field_count": 1, "field_type": [67], "field_name": ["1ST NAME\u0001AB"]})", ""},
      {R"({"field_name": ["A", "ABCDEFGHIJKL"]})", "member field_name[2]:"},
      {R"({"field_name": ["A\u0000"]})", "member field_name[1]:"},
      {R"({"field_length": [1000]})", "member field_length[1]:"},
      {R"({"report_letter": "AB"})", "member report_letter:"},
      {R"({"label_letter": "?"})", "member label_letter:"},
      {R"({"key_code": ["", "x"]})", "member key_code[1]:"},
      {R"({"colours": [15, 9]})", "member colours[1]:"},
      {R"({"index_count": 6})", "member index_count:"},
      {R"({"index_name": ["..\\X.NDX"]})", "member index_name[1]:"},
      {R"({"default_report_width": 0})", "member default_report_width:"},
      {R"({"date_separator": "//"})", "member date_separator:"},
      {R"({"month_name": ["Jan\nuary"]})", "member month_name[1]:"},
      {R"({"main_program": "PWNED", "program_path": "\\EVIL\\"})", "member main_program:"},
      {R"({"main_program": "KVMENU"})", ""},
  };
  for (const auto& c : cases) {
    auto file = d.write("block.json", c.json);
    try {
      load_shared_block(file.string());
      EXPECT_STREQ(c.member, "") << c.json << " was accepted";
    } catch (const SharedBlockError& e) {
      // Getting here is right only for a case that names a member; for a valid block the refusal
      // itself is the failure.
      EXPECT_NE(*c.member, '\0') << c.json << " was refused: " << e.message;
      if (*c.member) {
        EXPECT_NE(e.message.find(c.member), std::string::npos) << c.json << " gave: " << e.message;
      }
      EXPECT_EQ(e.message.find('\n'), std::string::npos) << e.message;
    }
  }
  // An empty string means no complaint. The defaults must pass, since a file that omits members is
  // loaded on top of them.
  EXPECT_EQ(check_shared_block(default_shared_block()), "");
}

TEST(SharedBlockFile, SaveReplacesAtomically) {
  test::TempDir d;
  // This text is not JSON, so the load below can succeed only if the save replaced the whole
  // contents.
  auto file = d.write("s.json", "old");
  save_shared_block(default_shared_block(), file.string());
  EXPECT_NO_THROW(load_shared_block(file.string()));
  int files = 0;
  // Counts the directory entries: a temporary file left beside the target would make it 2. The
  // cast to void only quiets the unused variable warning.
  for (const auto& e : std::filesystem::directory_iterator(d.path())) (void)e, ++files;
  EXPECT_EQ(files, 1);
  // The parent directory does not exist, and save reports that as its own error type instead of
  // creating it.
  EXPECT_THROW(save_shared_block(default_shared_block(), (d.path() / "no/dir.json").string()),
               SharedBlockError);
}

}  // namespace
}  // namespace kv
