// Short aliases: their form, their stability, and host files reached through them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "platform/cp437.hpp"
#include "platform/dos.hpp"
#include "platform/runtime.hpp"
#include "platform/short_aliases.hpp"
#include "support/temp_drive.hpp"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::read_host_file;
using test::TempDrive;

std::map<std::string, std::string> names_of(const std::vector<std::string>& hosts) {
  std::vector<std::string> dos = dos_names_of(hosts);
  std::map<std::string, std::string> out;
  for (std::size_t i = 0; i < hosts.size(); ++i) out[hosts[i]] = dos[i];
  return out;
}

std::string alias_alone(const std::string& host) { return dos_names_of({host})[0]; }

// An alias of the form: the first characters of `prefix` (as many as the number leaves room
// for, at most six), "~", a number, then "." and `ext` unless `ext` is empty.
bool alias_shape(const std::string& alias, const std::string& prefix, const std::string& ext) {
  const std::size_t tilde = alias.find('~');
  if (tilde == std::string::npos) return false;
  const std::size_t dot = alias.find('.', tilde);
  const std::string digits = alias.substr(tilde + 1, dot == std::string::npos ? std::string::npos : dot - tilde - 1);
  if (digits.empty() || digits[0] == '0' || digits.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const std::size_t room = std::min<std::size_t>({6, 7 - digits.size(), prefix.size()});
  if (alias.substr(0, tilde) != prefix.substr(0, room)) return false;
  return ext.empty() ? dot == std::string::npos : dot != std::string::npos && alias.substr(dot + 1) == ext;
}

TEST(ShortAliases, FormOfAnAlias) {
  struct Case {
    const char* host;
    const char* prefix;  // the valid characters of the base
    const char* ext;
  } cases[] = {
      {"INNAKLKVT20180904.dbf", "INNAKLKVT20180904", "DBF"},
      {"my data.json", "MYDATA", "JSO"},  // blank dropped, extension cut to three
      {"caf\xE9.dbf", "CAF", "DBF"},      // a byte that is not UTF-8 is dropped
      {"m\xC3\xBC"
       "ller report.txt",
       "M\x81LLERREPORT", "TXT"},             // ü is CP437 0x81
      {"+++", "", ""},                         // nothing valid is left of the name
      {".profile", "PROFILE", ""},             // leading dots go
      {"archive.tar.gz", "ARCHIVETAR", "GZ"},  // the extension is after the last dot
      {"x\xE2\x82\xAC.txt", "X", "TXT"},      // the euro sign is not CP437
      {"trail.", "TRAIL", ""},
  };
  for (const auto& c : cases) {
    std::string alias = alias_alone(c.host);
    EXPECT_TRUE(alias_shape(alias, c.prefix, c.ext)) << c.host << " -> " << alias;
    EXPECT_EQ(dos_short_name(cp437_to_utf8(alias)), alias) << "not a DOS name: " << alias;
  }
  EXPECT_EQ(alias_alone("customer.dbf"), "CUSTOMER.DBF");  // a DOS name stands for itself
}

TEST(ShortAliases, SameContentsSameAliasesInAnyOrder) {
  std::vector<std::string> hosts;
  for (int i = 0; i < 300; ++i) hosts.push_back("INNAKLKVT2018" + std::to_string(1000 + i) + ".dbf");
  hosts.push_back("Innaklkvt20181000.dbf");  // a case variant of the first
  auto first = names_of(hosts);
  std::reverse(hosts.begin(), hosts.end());
  EXPECT_EQ(names_of(hosts), first);
  std::set<std::string> distinct;
  for (const auto& [host, dos] : first) {
    EXPECT_FALSE(dos.empty()) << host;
    distinct.insert(dos);
  }
  EXPECT_EQ(distinct.size(), first.size());
}

TEST(ShortAliases, AMemoFileKeepsTheNumberOfItsDataFile) {
  for (const auto& [dbf, memo] : std::vector<std::pair<std::string, std::string>>{
           {"INNAKLKVT20180904.dbf", "INNAKLKVT20180904.dbt"},
           {"Sales Export.DBF", "sales export.fpt"}}) {  // any case of the base
    auto names = names_of({dbf, memo, "unrelated long name.dbf"});
    std::string a = names[dbf], b = names[memo];
    EXPECT_EQ(a.substr(0, a.size() - 3), b.substr(0, b.size() - 3)) << a << " " << b;
  }
}

// Two long names whose aliases would be the same when each is alone.
std::pair<std::string, std::string> colliding_pair() {
  std::map<std::string, std::string> seen;
  for (int i = 0;; ++i) {
    std::string host = "Longname" + std::to_string(i) + ".txt";
    std::string alias = alias_alone(host);
    auto [it, fresh] = seen.emplace(alias, host);
    if (!fresh) return {it->second, host};
  }
}

TEST(ShortAliases, CollisionsResolvedInByteOrderOfTheNames) {
  auto [a, b] = colliding_pair();
  const std::string first = std::min(a, b), second = std::max(a, b);
  auto names = names_of({second, first});
  EXPECT_EQ(names[first], alias_alone(first));  // the earlier name keeps the alias
  EXPECT_NE(names[second], names[first]);
  EXPECT_FALSE(names[second].empty());
  // A real file with that name takes it from both.
  auto with_real = names_of({first, second, alias_alone(first)});
  EXPECT_EQ(with_real[alias_alone(first)], alias_alone(first));
  EXPECT_NE(with_real[first], alias_alone(first));
}

TEST(ShortAliases, AddingAFileLeavesTheOtherAliases) {
  // Daily exports sharing their first characters, and names of every other kind.
  std::vector<std::string> hosts = {"Annual report 2023.pdf", "x.txt", "budget-final-v2.xlsx",
                                    "photo 001.jpeg"};
  for (int d = 1; d <= 200; ++d) hosts.push_back("export_2024_" + std::to_string(1000 + d) + ".dbf");
  auto before = names_of(hosts);
  for (const char* added : {"export_2024_0999.dbf", "Annual report 2022.pdf", "X.TXT.bak",
                            "export_2024_1100.dbt", "zzz long name.dbf", "photo 000.jpeg"}) {
    std::vector<std::string> more = hosts;
    more.push_back(added);
    auto after = names_of(more);
    for (const auto& [host, dos] : before) EXPECT_EQ(after[host], dos) << host << " after " << added;
  }
}

TEST(ShortAliases, CaseVariantsOfADosName) {
  auto exact = names_of({"x.txt", "X.TXT", "X.txt"});
  EXPECT_EQ(exact["X.TXT"], "X.TXT");  // the exact upper-case spelling
  EXPECT_NE(exact["x.txt"], exact["X.txt"]);
  EXPECT_EQ(exact["x.txt"].substr(0, 2), "X~");
  auto smallest = names_of({"x.txt", "X.txt"});
  EXPECT_EQ(smallest["X.txt"], "X.TXT");  // else the smallest in byte order
  EXPECT_EQ(smallest["x.txt"].substr(0, 2), "X~");
}

// The host files of the DOS names a search lists.
std::vector<std::string> listed(DosNamespace& dos, const std::string& pattern) {
  std::vector<std::string> out;
  for (;;) {
    std::string entry(38, ' ');
    dos.find_file(pattern, entry);
    if (entry[1] == ' ') return out;
    std::string name = entry.substr(1, 8), ext = entry.substr(9, 3);
    name.erase(name.find_last_not_of(' ') + 1);
    ext.erase(ext.find_last_not_of(' ') + 1);
    out.push_back(ext.empty() ? name : name + "." + ext);
  }
}

TEST(ShortAliases, HostFilesReachedThroughTheirAliases) {
  TempDrive t;
  t.dir.write("INNAKLKVT20180904.dbf", "data");
  t.dir.write("INNAKLKVT20180904.dbt", "memo");
  t.dir.write("Long Directory Name/inside.txt", "inside");
  t.dir.write("caf\xE9.dbf", "latin-1 name");
  auto dbf = listed(t.dos, "*.DBF");
  ASSERT_EQ(dbf.size(), 2u);
  for (const auto& alias : dbf) EXPECT_NE(alias.find('~'), std::string::npos) << alias;
  const std::string inn = dbf[0].rfind("IN", 0) == 0 ? dbf[0] : dbf[1];
  const std::string caf = inn == dbf[0] ? dbf[1] : dbf[0];
  EXPECT_EQ(read_host_file(t.dos.resolve(inn)), "data");
  EXPECT_EQ(read_host_file(t.dos.resolve(caf)), "latin-1 name");
  const std::string memo = inn.substr(0, inn.size() - 3) + "DBT";
  EXPECT_EQ(listed(t.dos, "*.DBT"), std::vector<std::string>{memo});
  EXPECT_EQ(read_host_file(t.dos.resolve(memo)), "memo");

  // Directories: resolved, made current, shown by their aliases.
  auto host_dir = t.dir.path() / "Long Directory Name";
  auto dos_dir = t.dos.dos_path_of(host_dir / "inside.txt");
  ASSERT_TRUE(dos_dir.has_value());
  ASSERT_EQ(dos_dir->substr(0, 3), "C:\\");
  ASSERT_GT(dos_dir->size(), 14u);
  EXPECT_TRUE(alias_shape(dos_dir->substr(3, dos_dir->size() - 14), "LONGDIRECTORYNAME", "")) << *dos_dir;
  EXPECT_EQ(dos_dir->substr(dos_dir->size() - 11), "\\INSIDE.TXT");
  EXPECT_EQ(t.dos.resolve(*dos_dir), host_dir / "inside.txt");
  std::string dir_alias = dos_dir->substr(3, dos_dir->rfind('\\') - 3);
  ASSERT_EQ(t.dos.change_directory("\\" + dir_alias), 0);
  std::string current;
  ASSERT_EQ(t.dos.current_directory(0, current), 0);
  EXPECT_EQ(current, dir_alias);
  EXPECT_EQ(listed(t.dos, "*.*"), std::vector<std::string>{"INSIDE.TXT"});

  // Writing by alias writes the host file; a file the system creates keeps its real name.
  write_file_atomically(t.dos.resolve("\\" + inn), "new data", 1);
  EXPECT_EQ(t.dir.read("INNAKLKVT20180904.dbf"), "new data");
  EXPECT_EQ(t.dos.resolve("\\" + inn.substr(0, inn.size() - 3) + "RPA"),
            t.dir.path() / (inn.substr(0, inn.size() - 3) + "RPA"));
}

TEST(ShortAliases, AnAliasOfARenamedFileReachesNoOtherFile) {
  TempDrive t;
  t.dir.write("first long name.txt", "first");
  t.dir.write("second long name.txt", "second");
  auto before = listed(t.dos, "*.TXT");
  ASSERT_EQ(before.size(), 2u);
  std::string first_alias;
  for (const auto& a : before)
    if (read_host_file(t.dos.resolve(a)) == "first") first_alias = a;
  ASSERT_FALSE(first_alias.empty());
  fs::rename(t.dir.path() / "first long name.txt", t.dir.path() / "renamed long name.txt");
  fs::path host = t.dos.resolve(first_alias);
  EXPECT_FALSE(fs::exists(host)) << host;  // opening it gives "file not found"
  EXPECT_EQ(read_host_file(t.dos.resolve(listed(t.dos, "SEC*.TXT").at(0))), "second");
}

TEST(ShortAliases, ThousandsOfLongNamesEachListedAndReached) {
  // Names sharing their first characters, so that numbers collide and move on.
  TempDrive t;
  constexpr int count = 3000;
  for (int i = 0; i < count; ++i)
    t.dir.write("INNAKLKVT2018" + std::to_string(100000 + i) + ".dbf", std::to_string(i));
  const auto aliases = listed(t.dos, "*.DBF");
  ASSERT_EQ(aliases.size(), static_cast<std::size_t>(count));
  EXPECT_EQ(std::set<std::string>(aliases.begin(), aliases.end()).size(), aliases.size());
  std::error_code ec;
  const DirectoryNames names = DirectoryNames::read(t.dir.path(), ec);
  ASSERT_FALSE(ec);
  std::set<std::string> hosts;
  for (const auto& alias : aliases) {
    const DirectoryEntryName* e = names.find_dos(alias);
    ASSERT_NE(e, nullptr) << alias;
    hosts.insert(e->host);
  }
  EXPECT_EQ(hosts.size(), aliases.size());  // every alias its own file
  for (std::size_t k = 0; k < aliases.size(); k += 500)  // and the DOS namespace agrees
    EXPECT_EQ(t.dos.resolve(aliases[k]), t.dir.path() / names.find_dos(aliases[k])->host);
}

}  // namespace
}  // namespace kv
