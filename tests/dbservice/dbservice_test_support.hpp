// Helpers for the database service tests: temp dirs, fixed clock, shell-out readers, dumps.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "dbservice/dbf_file.hpp"
#include "dbservice/dbt_file.hpp"
#include "platform/runtime.hpp"

namespace kv::test_db {

// A fresh directory removed at the end of the test.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::random_device rd;
    // Two random draws make the name, so tests running at the same time do not share a directory.
    // create_directories accepts one that already exists and would not report a clash.
    path = std::filesystem::temp_directory_path() /
           ("kv_db_test_" + std::to_string(rd()) + "_" + std::to_string(rd()));
    std::filesystem::create_directories(path);
  }
  ~TempDir() {
    // The error_code overload reports a failed removal instead of throwing. A throw from a
    // destructor would end the whole test program.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path operator/(const std::string& name) const { return path / name; }
};

inline std::string read_file(const std::filesystem::path& p) {
  // A file that cannot be opened reads as an empty string, with no error raised here.
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
inline void write_file(const std::filesystem::path& p, const std::string& bytes) {
  // Replaces whatever the file held. The directory must already exist, since opening the stream
  // does not create it.
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

// Runs a command, returns its stdout; `status` gets the exit status.
inline std::string run(const std::string& command, int& status) {
  std::string out;
  // popen goes through the shell, so quotes and redirections in the command work. Only stdout is
  // captured; a caller that wants error text adds 2>&1.
  FILE* f = ::popen(command.c_str(), "r");
  if (!f) {
    status = -1;
    return out;
  }
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  int rc = ::pclose(f);
  // An end by signal gives -1, the same as a failed popen, so a status of 0 means a normal,
  // successful exit.
  status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

inline bool have_python_module(const char* module) {
  if (!std::filesystem::exists("/usr/bin/python3")) return false;
  int status = 0;
  // The import is tried in the same interpreter that runs the dump scripts; a module installed
  // only for another Python does not count.
  run(std::string("/usr/bin/python3 -c 'import ") + module + "' 2>/dev/null", status);
  return status == 0;
}
inline bool have_perl_xbase() {
  int status = 0;
  // A missing perl also gives a nonzero status, so it needs no check of its own.
  run("perl -MXBase -e 1 2>/dev/null", status);
  return status == 0;
}

// The canonical dump, the same from every reader: "F|NAME:T:len:dec|...", "N|count", then
// the live records ("L|hex|hex...") and then the deleted ones ("D|..."), each value normalised
// (C right-trimmed, N printed with its decimals, D as YYYY-MM-DD, L as T/F, M the memo text,
// empty for no value) and given as hex of its latin-1 bytes.
inline const char* dbfread_dump_script = R"PY(
import sys, dbfread
t = dbfread.DBF(sys.argv[1], encoding='latin-1', recfactory=None)
# Other dialects as the system shows them: F as N, a 4-byte memo field 10 wide, no _NullFlags.
shown = [f.type != '0' for f in t.fields]
def kind(f): return ('N' if f.type == 'F' else f.type, 10 if f.type == 'M' else f.length)
print("F|" + "|".join("%s:%s:%d:%d" % ((f.name.upper(),) + kind(f) + (f.decimal_count,)) for f, s in zip(t.fields, shown) if s))
print("N|%d" % t.header.numrecords)
def norm(f, v):
    if v is None: return ""
    if f.type in 'NF': return "%.*f" % (f.decimal_count, v)
    if f.type == 'D': return v.isoformat()
    if f.type == 'L': return "T" if v else "F"
    return v
def out(tag, r):
    print(tag + "".join("|" + norm(f, v).encode('latin-1').hex() for f, (_, v), s in zip(t.fields, r, shown) if s))
for r in t: out("L", r)
for r in t.deleted: out("D", r)
)PY";

// Crash tests: a child test of the same executable run over a copy of the files, under strace
// where a kill is injected.

// A fresh copy of every file of `from` in `to`.
inline void copy_dir(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::filesystem::remove_all(to);
  std::filesystem::create_directories(to);
  for (const auto& e : std::filesystem::directory_iterator(from))
    std::filesystem::copy_file(e.path(), to / e.path().filename());
}

// Runs the test `filter` of this executable as a child with `dir_variable` naming `dir`, under
// strace when `strace_args` is given, its output into `log` (/dev/null when empty); the exit
// status.
inline int run_crash_child(const std::string& dir_variable, const std::filesystem::path& dir,
                           const std::string& filter, const std::string& strace_args,
                           const std::filesystem::path& log = {}) {
  // The leak checker cannot run under ptrace.
  std::string cmd = "ASAN_OPTIONS=detect_leaks=0 " + dir_variable + "=" + dir.string() + " ";
  if (!strace_args.empty()) cmd += "strace -f -qq " + strace_args + " ";
  cmd += std::filesystem::read_symlink("/proc/self/exe").string() + " --gtest_filter=" + filter +
         " >" + (log.empty() ? std::string("/dev/null") : log.string()) + " 2>&1";
  int status = 0;
  run(cmd, status);
  return status;
}

// The data file of `dir` as dbfread reads it (dbfread_dump_script), or "reader failed: ...".
inline std::string reader_dump(const std::filesystem::path& dir) {
  const auto script = dir.parent_path() / "dump.py";
  write_file(script, dbfread_dump_script);
  int status = 0;
  std::string out = run(
      "/usr/bin/python3 " + script.string() + " " + (dir / "CUSTOMER.DBF").string() + " 2>&1", status);
  return status == 0 ? out : "reader failed: " + out;
}

inline const char* xbase_dump_script = R"PL(
use XBase;
my $t = XBase->new(name => shift) or die XBase->errstr;
my @n = $t->field_names; my @y = $t->field_types; my @l = $t->field_lengths; my @d = $t->field_decimals;
print "F|", join("|", map { "$n[$_]:$y[$_]:$l[$_]:" . ($d[$_] || 0) } 0 .. $#n), "\n";
print "N|", $t->last_record + 1, "\n";
my (@live, @del);
for my $i (0 .. $t->last_record) {
  my ($del, @v) = $t->get_record($i); defined $del or die $t->errstr;
  my $s = "";
  for my $k (0 .. $#v) {
    my $v = $v[$k]; my $x;
    if (!defined $v) { $x = "" }
    elsif ($y[$k] eq 'N') { $x = ($v =~ /^\s*$/) ? "" : sprintf("%.*f", $d[$k] || 0, $v) }
    elsif ($y[$k] eq 'D') { $x = ($v =~ /^(\d{4})(\d\d)(\d\d)$/) ? "$1-$2-$3" : "" }
    elsif ($y[$k] eq 'L') { $x = $v ? "T" : "F" }
    elsif ($y[$k] eq 'C') { ($x = $v) =~ s/[ \0]+$//; }
    else { $x = $v }
    $s .= "|" . unpack("H*", $x);
  }
  if ($del) { push @del, "D$s" } else { push @live, "L$s" }
}
print "$_\n" for @live, @del;
)PL";

inline std::string hex(std::string_view s) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  // The unsigned type keeps bytes above 0x7F from becoming negative indexes: 0xE9 splits into 14
  // and 9 and gives "e9".
  for (unsigned char c : s) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

// A value as dbfread gives it, normalised as in the scripts.
inline std::string normalise(const dbf::Field& f, std::string_view raw, db::MemoFile* memo) {
  auto trim = [](std::string_view s, std::string_view chars) {
    auto b = s.find_first_not_of(chars);
    // Text made up wholly of the given characters yields an empty view; without this check substr
    // would throw on npos.
    if (b == std::string_view::npos) return std::string_view();
    return s.substr(b, s.find_last_not_of(chars) - b + 1);
  };
  switch (f.type) {
    case 'C': {
      // The length 2 is needed because the literal starts with NUL and would otherwise count as
      // empty. Leading blanks are part of the value and stay.
      auto e = raw.find_last_not_of(std::string_view("\0 ", 2));
      return std::string(e == std::string_view::npos ? std::string_view() : raw.substr(0, e + 1));
    }
    case 'N': {
      // Blanks go first, then asterisks, so a field filled with asterisks counts as having no
      // value, like a blank one.
      std::string t(trim(trim(raw, " \t\r\n"), "*"));
      if (t.empty()) return "";
      // Room for the largest double: 309 digits before the point, a sign, the point, 88 decimals
      // and the final NUL make 400.
      char buf[400];
      std::snprintf(buf, sizeof buf, "%.*f", f.decimals, std::strtod(t.c_str(), nullptr));
      return buf;
    }
    case 'D': {
      std::string d(raw);
      // The size test also catches an empty field, in which no non-digit is found. "19900315"
      // becomes "1990-03-15"; month and day are not checked for range.
      if (d.find_first_not_of("0123456789") == std::string::npos && d.size() == 8 &&
          d != "00000000")
        return d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2);
      return "";
    }
    case 'L': {
      // An empty field counts as a blank. Blank, "?" and other letters end up as no value, which
      // is distinct from F.
      char c = raw.empty() ? ' ' : raw[0];
      if (std::string_view("TtYy").find(c) != std::string_view::npos) return "T";
      if (std::string_view("FfNn").find(c) != std::string_view::npos) return "F";
      return "";
    }
    case 'M':
      return memo ? memo->read_reference(raw) : std::string();
  }
  return "";
}

// The memo file beside a data file (.dbt or .fpt in either case), if any.
inline std::filesystem::path memo_path_for(const std::filesystem::path& dbf) {
  // The first match wins, so a .dbt is preferred to an .fpt when both lie beside the table.
  for (const char* ext : {".dbt", ".DBT", ".fpt", ".FPT"}) {
    auto p = dbf;
    p.replace_extension(ext);
    if (std::filesystem::exists(p)) return p;
  }
  return {};
}

inline std::string our_dump(const std::filesystem::path& path) {
  auto t = db::DbfTable::open(path);
  std::optional<db::MemoFile> memo;
  if (dbf::has_memo(t.fields())) {
    auto mp = memo_path_for(path);
    // The memo kind comes from the table's dialect, because the extension does not settle it:
    // dBASE III and IV both use .dbt. With no memo file the optional stays empty and memo values
    // dump as empty.
    if (!mp.empty()) memo.emplace(db::MemoFile::open(mp, false, dbf::memo_kind(t.dialect())));
  }
  std::string out = "F";
  for (const auto& f : t.fields())
    out += "|" + f.name + ":" + f.type + ":" + std::to_string(f.length) + ":" +
           std::to_string(f.decimals);
  out += "\nN|";
  out += std::to_string(t.record_count());
  out += '\n';
  // Records are read in file order but the dump lists live ones first, so the two groups are
  // collected apart and joined at the end.
  std::string live, deleted;
  for (std::uint32_t r = 1; r <= t.record_count(); ++r) {
    auto rec = t.read(r);
    std::string line = t.deleted(rec) ? "D" : "L";
    for (const auto& f : t.fields()) {
      line += '|';
      line += hex(normalise(f, db::DbfTable::field(rec, f), memo ? &*memo : nullptr));
    }
    (t.deleted(rec) ? deleted : live) += line + "\n";
  }
  return out + live + deleted;
}

inline std::string script_dump(const char* interpreter, const char* script,
                               const std::filesystem::path& file, int& status) {
  // The directory must outlive the run below, because the interpreter reads the script from it. A
  // file also spares quoting a script that holds both kinds of quotes.
  TempDir dir;
  auto sp = dir / "dump.script";
  write_file(sp, script);
  // Error output is merged in so that a failing script's message reaches the caller's assertion.
  // The paths stand in single quotes and must not contain one themselves.
  return run(std::string(interpreter) + " '" + sp.string() + "' '" + file.string() + "' 2>&1",
             status);
}

}  // namespace kv::test_db
