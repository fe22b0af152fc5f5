// kvindex: creates, rebuilds, checks, lists and searches the index files of a database.
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbservice/db_error.hpp"
#include "dbservice/dbf_file.hpp"
#include "eval/index_key.hpp"
#include "expr/function_table.hpp"
#include "kvmenu/index_table.hpp"
#include "kvmenu/open_database.hpp"
#include "platform/app/app.hpp"
#include "platform/cp437.hpp"

namespace {

// Runs one action on the index files beside a database: create, rebuild, check, list or seek.
// parse() makes sure exactly one action is named and that its options suit it; main then opens the
// database and gathers platform, table and field definitions into one Database for run(). Index
// names are looked up beside the database, and texts from the command line are converted to CP437
// before use. Failure and the library errors end with status 1 and a message, UsageError with
// status 2.
constexpr const char* usage_line =
    "usage: kvindex --db FILE.DBF (--create NAME.NDX --key EXPR [--unique] | --reindex NAME.NDX "
    "| --check NAME.NDX | --list | --seek NAME.NDX KEY)";

struct UsageError {
  std::string message;
};
// A failure to report with status 1.
struct Failure {
  std::string message;
};

void print_help() {
  std::cout
      << usage_line << "\n\n"
      << "Index files (.NDX) of a dBASE III database. Index names are looked up beside the\n"
      << "database in any case (a long name or its short alias); \".NDX\" is added when a\n"
      << "name has no extension.\n\n"
      << "  --db FILE.DBF          the database\n"
      << "  --create NAME.NDX      write a new index (replacing one of that name) ...\n"
      << "  --key EXPR             ... on this key: a character (at most 100 characters),\n"
      << "                         numeric or date expression of the fields\n"
      << "  --unique               ... holding only the first record of each key\n"
      << "  --reindex NAME.NDX     rebuild an index from its own key expression\n"
      << "  --check NAME.NDX       status 0 when the index holds every record once with the\n"
      << "                         key its data gives, in key order; else status 1 and a line\n"
      << "                         naming the first record that differs\n"
      << "  --list                 every index beside the database: key, type, entries, check\n"
      << "  --seek NAME.NDX KEY    the numbers of the records whose key starts with KEY\n"
      << "                         (a number or MM/DD/YYYY date for those keys); status 1\n"
      << "                         when there are none\n"
      << "  --help, --version\n\n"
      << "Status: 0 done, 1 a failure or a difference (message on stderr), 2 bad usage.\n";
}

struct Options {
  std::string db, action, index, key, seek;
  bool unique = false;
};

Options parse(int argc, char** argv) {
  Options o;
  // Refuses a second action, even the same one given twice, because o.action is already filled.
  auto set_action = [&](std::string a) {
    if (!o.action.empty()) throw UsageError{"one of --create, --reindex, --check, --list, --seek"};
    o.action = std::move(a);
  };
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw UsageError{a + " needs a value"};
      return argv[++i];
    };
    if (a == "--db")
      o.db = value();
    else if (a == "--create" || a == "--reindex" || a == "--check") {
      set_action(a);
      o.index = value();
    } else if (a == "--seek") {
      set_action(a);
      o.index = value();
      // --seek takes two arguments, and the two value() calls must stay in this order: the index
      // name, then the key.
      o.seek = value();
    } else if (a == "--list")
      set_action(a);
    else if (a == "--key")
      o.key = value();
    else if (a == "--unique")
      o.unique = true;
    else
      throw UsageError{"unknown option " + a};
  }
  if (o.db.empty()) throw UsageError{"--db is needed"};
  if (o.action.empty())
    throw UsageError{"--create, --reindex, --check, --list or --seek is needed"};
  if (o.action == "--create" && o.key.empty()) throw UsageError{"--create needs --key"};
  if (o.action != "--create" && (!o.key.empty() || o.unique))
    throw UsageError{"--key and --unique are for --create"};
  return o;
}

// Throws UsageError from inside run() too, after the database is open. That is why main catches
// UsageError in both of its try blocks.
std::string cp437(const std::string& utf8) {
  auto c = kv::utf8_to_cp437(utf8);
  if (!c) throw UsageError{"not a text of the PC character set: " + utf8};
  return *c;
}

std::string type_text(const kv::IndexKey& k) {
  // Only character keys show a length, such as "C 20"; the other types print as their letter
  // alone.
  if (k.value_type == 'C') return "C " + std::to_string(k.length);
  return std::string(1, static_cast<char>(k.value_type));
}

// An aggregate that main fills by position, so the order of the members must match the initializer
// there.
struct Database {
  kv::Platform p;
  kv::db::DbfTable table;
  kv::SharedBlock fields;
};

kv::IndexFileName existing(kv::Platform& p, const std::string& name) {
  auto f = kv::find_index_beside(p, cp437(name));
  if (!f) throw Failure{"Index " + name + ": there is no such file beside the database"};
  return *f;
}

std::string failure_of(const kv::db::DbError& e) {
  // The meaning of detail depends on result. For a bad format it is an index failure code with a
  // text of its own, so this test has to come before those that read detail as an error number.
  if (e.result == kv::db::result::bad_format) return kv::ndx::failure_text(e.detail);
  if (e.detail == kv::err::disk_full) return "the disk is full";
  if (e.result == kv::db::result::file_error && e.detail == kv::db::detail::in_use)
    return "This database is in use in another session";
  return "run-time error " + std::to_string(e.detail);
}

int run(const Options& o, Database& d) {
  kv::Platform& p = d.p;
  if (o.action == "--create") {
    auto f = kv::new_index_beside(p, cp437(o.index));
    if (!f) throw Failure{"Index " + o.index + ": not a DOS file name of 8 + 3 characters"};
    kv::IndexKey key;
    try {
      // The key is compiled before build_index is called, so a bad expression ends the run while
      // an index of that name is still untouched.
      key = kv::compile_index_key(d.fields, cp437(o.key));
    } catch (const kv::IndexError& e) {
      throw Failure{kv::cp437_to_utf8(e.message)};
    }
    kv::build_index(f->host, d.table, d.fields, key, o.unique);
    std::cout << f->dos << ": " << d.table.record_count() << " records on "
              << kv::cp437_to_utf8(key.expression) << "\n";
    return 0;
  }
  if (o.action == "--reindex") {
    kv::IndexFileName f = existing(p, o.index);
    kv::ndx::Header h;
    try {
      // Only the key expression and the unique flag are taken from the old file; the entries are
      // made afresh from the table.
      h = kv::db::NdxFile::read_header(f.host);
    } catch (const kv::db::DbError& e) {
      throw Failure{"Index " + f.dos + ": " + failure_of(e) + "; create it again with --create"};
    }
    kv::IndexKey key;
    try {
      // The header's expression is passed on as it stands, without the cp437() conversion that
      // text from the command line needs.
      key = kv::compile_index_key(d.fields, h.expression);
    } catch (const kv::IndexError& e) {
      throw Failure{"Index " + f.dos + ": " + kv::cp437_to_utf8(e.message)};
    }
    kv::build_index(f.host, d.table, d.fields, key, h.unique);
    std::cout << f.dos << ": rebuilt, " << d.table.record_count() << " records\n";
    return 0;
  }
  if (o.action == "--check") {
    kv::IndexFileName f = existing(p, o.index);
    // The lambda is called at once, so that index is initialised directly from open_index while an
    // IndexError can still be turned into a Failure.
    kv::OpenIndex index = [&] {
      try {
        return kv::open_index(f.host, d.fields, false);
      } catch (const kv::IndexError& e) {
        throw Failure{kv::cp437_to_utf8(e.message)};
      }
    }();
    std::string problem = kv::check_index(index, d.table, d.fields);
    // check_index answers with an empty text when the index agrees with the data. A difference is
    // a result rather than a failure, so it goes to stdout, with status 1.
    if (!problem.empty()) {
      std::cout << f.dos << ": " << kv::cp437_to_utf8(problem) << "\n";
      return 1;
    }
    std::cout << f.dos << ": clean, " << index.file.entry_count() << " entries\n";
    return 0;
  }
  if (o.action == "--list") {
    for (const auto& f : kv::indexes_beside(p)) {
      std::cout << f.dos;
      // The try block sits inside the loop so that an index that raises IndexError gets its own
      // remark and the listing goes on with the next one. The file name is already printed, and
      // either branch completes its line.
      try {
        kv::OpenIndex index = kv::open_index(f.host, d.fields, false);
        std::string problem = kv::check_index(index, d.table, d.fields);
        std::cout << "  key " << kv::cp437_to_utf8(index.key.expression) << "  type "
                  << type_text(index.key) << (index.file.header().unique ? " unique" : "")
                  << "  entries " << index.file.entry_count() << "  "
                  << (problem.empty() ? "clean" : "differs: " + kv::cp437_to_utf8(problem)) << "\n";
      } catch (const kv::IndexError& e) {
        std::cout << "  not usable: " << kv::cp437_to_utf8(e.message) << "\n";
      }
    }
    return 0;
  }
  // --seek
  kv::IndexFileName f = existing(p, o.index);
  kv::OpenIndex index = [&] {
    try {
      return kv::open_index(f.host, d.fields, false);
    } catch (const kv::IndexError& e) {
      throw Failure{kv::cp437_to_utf8(e.message)};
    }
  }();
  auto key = kv::seek_key(index.key, cp437(o.seek));
  if (!key) throw Failure{"\"" + o.seek + "\" is not a key of " + f.dos};
  // Character keys match on their beginning, the other types only on the whole key. With the
  // sought key "SM", "SMITH" matches and "SNOW" does not, as only the first two characters are
  // compared.
  const bool prefix = index.key.type == kv::ndx::KeyType::character;
  int found = 0;
  // Matching entries stand side by side in key order, so the walk starts where seek lands and
  // stops at the first entry that differs. The test is needed on the first entry too, in case seek
  // lands on a different key.
  for (bool on = index.file.seek(*key); on; on = index.file.next()) {
    const std::string& k = index.file.current().key;
    bool match = prefix ? k.compare(0, key->size(), *key) == 0
                        : kv::ndx::compare_keys(index.key.type, k, *key) == 0;
    if (!match) break;
    std::cout << index.file.current().record << "\n";
    ++found;
  }
  // Finding no record gives status 1 without a message, so a script can test for a key.
  return found ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (kv::help_or_version(argc, argv, "kvindex", print_help)) return 0;
  Options o;
  try {
    o = parse(argc, argv);
  } catch (const UsageError& e) {
    std::cerr << "kvindex: " << e.message << "\n" << usage_line << "\n";
    return 2;
  }
  try {
    kv::Platform p = kv::tool_platform();
    kv::apply_expression_defaults(p.shared);
    kv::open_database(p, o.db);
    // The path is put together from the names in p.shared, so open_database has to run first.
    const auto path =
        p.dos.resolve(p.shared.db_drive + p.shared.db_path + p.shared.db_name + ".DBF");
    auto table = kv::db::DbfTable::open(path);
    auto fields = kv::shared_for_fields(table.fields());
    // The moves come last because path needed p and fields needed table; after this line only d
    // may be used.
    Database d{std::move(p), std::move(table), std::move(fields)};
    return run(o, d);
  } catch (const UsageError& e) {
    std::cerr << "kvindex: " << e.message << "\n";
    return 2;
  } catch (const Failure& e) {
    std::cerr << "kvindex: " << e.message << "\n";
    return 1;
  } catch (const kv::OpenDatabaseError& e) {
    std::cerr << "kvindex: " << e.what() << "\n";
    return 1;
  } catch (const kv::db::DbError& e) {
    std::cerr << "kvindex: " << failure_of(e) << "\n";
    return 1;
  } catch (const kv::RuntimeError& e) {
    std::cerr << "kvindex: run-time error " << e.code << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "kvindex: " << e.what() << "\n";
    return 1;
  }
}
