// kvexpr: compiles and checks one equation from the command line and prints code, type, width.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "dbservice/db_error.hpp"
#include "dbservice/dbf_file.hpp"
#include "expr/equation_checker.hpp"
#include "expr/equation_parser.hpp"
#include "expr/function_table.hpp"
#include "platform/cp437.hpp"
#include "platform/runtime.hpp"
#include "platform/shared_block.hpp"

namespace {

// Compiles one equation against a table of fields, checks the compiled code and prints that code
// with its type and width. run() reads the whole command line before it builds the shared block,
// so --db, --shared and --field may be given in any order. The block starts from the defaults or
// from a shared block file, --db replaces its fields and --field adds more behind them. Parsing
// and checking follow, each ending the run with status 1 on an error. Bad usage and unreadable
// files reach main as UsageError and give status 2.
constexpr const char* usage_line =
    "usage: kvexpr [--db FILE.DBF] [--shared FILE] [--field NAME:TYPE:LENGTH:DECIMALS ...] "
    "[--] EQUATION";

struct UsageError {
  std::string message;
  bool show_usage = true;  // false for a file that cannot be read
};

void print_help() {
  std::cout << usage_line << "\n\n"
            << "Compiles EQUATION as a computed field would be, checks it on sample values and\n"
            << "prints its compiled code (bytes in decimal), its type letter, its width and\n"
            << "decimals. A parse or check error prints \"Error : \" and the message, status 1.\n\n"
            << "  --db FILE.DBF   use the fields of this dBASE III file\n"
            << "  --shared FILE   use the field and function tables of this shared block file\n"
            << "                  (default $KV_SHARED when set, else the standalone tables)\n"
            << "  --field NAME:TYPE:LENGTH:DECIMALS\n"
            << "                  add a field (type C, N, D, L or M)\n"
            << "  --              end of options: the next argument is the equation\n"
            << "  --help, --version\n";
}

// Reads an unsigned decimal number; a sign, a blank or an empty text is refused. The limit of four
// characters keeps the result at 9999 or less, so it also fits the 16-bit casts in add_field.
int parse_int(std::string_view text, std::string_view what) {
  if (text.empty() || text.size() > 4) throw UsageError{"bad " + std::string(what)};
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') throw UsageError{"bad " + std::string(what)};
    v = v * 10 + (c - '0');
  }
  return v;
}

void add_field(kv::SharedBlock& shared, const std::string& name, char type, int length,
               int decimals) {
  if (shared.field_count >= kv::max_table_fields) throw UsageError{"too many fields"};
  // Fields are numbered from 1: the count is raised first and then used as the index, so the first
  // field goes to slot 1 and slot 0 is not written. The limit is tested before the increment for
  // the same reason.
  auto i = static_cast<std::size_t>(++shared.field_count);
  shared.field_name[i] = name;
  shared.field_type[i] = static_cast<std::int16_t>(type);
  shared.field_length[i] = static_cast<std::int16_t>(length);
  shared.field_decimals[i] = static_cast<std::int16_t>(decimals);
}

// NAME:TYPE:LENGTH:DECIMALS
void add_field_text(kv::SharedBlock& shared, std::string_view field) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // Cuts at each colon and keeps empty parts, so "AGE::3:0" still gives four parts and fails later
  // on its empty type. The text after the last colon is added below the loop.
  for (std::size_t at; (at = field.find(':', start)) != std::string_view::npos; start = at + 1)
    parts.emplace_back(field.substr(start, at - start));
  parts.emplace_back(field.substr(start));
  if (parts.size() != 4) throw UsageError{"--field wants NAME:TYPE:LENGTH:DECIMALS"};
  std::string name = parts[0];
  // Folded to capitals before the tests, which then need to accept only A to Z; the error message
  // still shows the name as typed.
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  bool name_ok = !name.empty() && name.size() <= 10 && name[0] >= 'A' && name[0] <= 'Z';
  for (char c : name)
    name_ok = name_ok && ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
  if (!name_ok) throw UsageError{"bad field name: " + parts[0]};
  // Clearing bit 0x20 makes an ASCII letter a capital: 'n' (0x6E) becomes 'N' (0x4E). A type that
  // is not one character long becomes '?', which is not in the list, so a single test refuses both
  // cases.
  char type = parts[1].size() == 1 ? static_cast<char>(parts[1][0] & ~0x20) : '?';
  if (std::string_view("CNDLM").find(type) == std::string_view::npos)
    throw UsageError{"bad field type: " + parts[1]};
  int length = parse_int(parts[2], "field length");
  int decimals = parse_int(parts[3], "field decimals");
  if (length < 1 || length > 254) throw UsageError{"bad field length: " + parts[2]};
  add_field(shared, name, type, length, decimals);
}

void use_database(kv::SharedBlock& shared, const std::string& path) {
  kv::db::TableInfo info;
  try {
    info = kv::db::describe_table(path);
  } catch (const kv::db::DbError& e) {
    throw UsageError{"cannot read " + path + " (result " + std::to_string(e.result) +
                         ", detail " + std::to_string(e.detail) + ")",
                     false};
  }
  // Names are cleared over the whole table, not just up to the old count, so none of a loaded
  // block's names remain behind the new fields. The zero count makes add_field start again at slot
  // 1.
  for (int i = 1; i <= kv::max_table_fields; ++i) shared.field_name[static_cast<std::size_t>(i)].clear();
  shared.field_count = 0;
  for (const auto& f : info.fields) add_field(shared, f.name, f.type, f.length, f.decimals);
}

std::string code_line(const std::string& code) {
  std::string line = "code:";
  // Where char is signed, a code above 127 would print as a negative number without the cast: byte
  // 225 would show as -31.
  for (char c : code) line += " " + std::to_string(static_cast<unsigned char>(c));
  return line;
}

int run(int argc, char** argv) {
  std::string db, shared_file, equation;
  std::vector<std::string> field_texts;
  bool have_equation = false;
  bool options_end = false;  // after "--" an argument is the equation even when it starts with "-"
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (!options_end && a == "--") {
      options_end = true;
      continue;
    }
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw UsageError{std::string(a) + " needs a value"};
      return argv[++i];
    };
    // Once "--" has been seen, the argument is taken before the option tests, so even "--help" is
    // an equation here.
    if (options_end) {
      if (have_equation) throw UsageError{"one equation only (quote it)"};
      equation = a;
      have_equation = true;
      continue;
    }
    if (a == "--help") {
      print_help();
      return 0;
    }
    if (a == "--version") {
      std::cout << "KVEXPR " << KV_VERSION << "\n";
      return 0;
    }
    if (a == "--db") db = value();
    else if (a == "--shared") shared_file = value();
    else if (a == "--field") field_texts.push_back(value());
    else if (a.starts_with("--")) throw UsageError{"unknown option " + std::string(a)};
    else if (have_equation) throw UsageError{"one equation only (quote it)"};
    else {
      equation = a;
      have_equation = true;
    }
  }
  if (!have_equation) throw UsageError{"no equation given"};

  kv::SharedBlock shared = kv::default_shared_block();
  // The environment is asked only when --shared was not given, and an empty KV_SHARED counts as
  // unset.
  if (shared_file.empty())
    if (const char* env = std::getenv("KV_SHARED"); env && *env) shared_file = env;
  if (!shared_file.empty()) {
    try {
      shared = kv::load_shared_block(shared_file);
    } catch (const kv::SharedBlockError& e) {
      throw UsageError{e.message, false};
    }
  }
  kv::apply_expression_defaults(shared);
  // --db has to come before the --field entries, since it empties the field table and would wipe
  // them out.
  if (!db.empty()) use_database(shared, db);
  for (const auto& text : field_texts) add_field_text(shared, text);

  // The system's strings are CP437; a terminal types UTF-8.
  if (auto cp437 = kv::utf8_to_cp437(equation)) equation = *cp437;
  const kv::ExpressionContext context{shared, 0, kv::clock_from_environment()->today()};
  kv::CompiledEquation compiled = kv::compile_equation(context, equation);
  // Code 1 is the empty equation, which gets its own text on stderr; the other parse errors go to
  // stdout in the "Error : " form, as the check errors do.
  if (compiled.parse_error == 1) {
    std::cerr << "KVEXPR: the equation is empty\n";
    return 1;
  }
  if (compiled.parse_error != 0) {
    std::cout << kv::cp437_to_utf8("Error : " + kv::parse_error_message(compiled.parse_error)) << "\n";
    return 1;
  }
  kv::EquationCheck check = kv::check_equation(context, compiled.code);
  if (check.check_error != 0) {
    std::cout << kv::cp437_to_utf8("Error : " + kv::check_error_message(check.check_error)) << "\n";
    return 1;
  }
  std::cout << code_line(compiled.code) << "\n"
            << "type: " << static_cast<char>(check.type) << "\n"
            << "width: " << check.width << " decimals: " << check.decimals << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const UsageError& e) {
    std::cerr << "KVEXPR: " << e.message;
    if (e.show_usage) std::cerr << " (" << usage_line << ")";
    std::cerr << "\n";
    return 2;
  }
}
