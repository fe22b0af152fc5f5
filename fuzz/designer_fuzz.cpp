// Fuzz target: a whole designer driven headless on arbitrary key bytes, on a small database of
// every field type. The first byte picks the designer; each further byte is a key (0 and the
// next byte an extended key). A run ends when the keys are used up or the module leaves; any
// crash, sanitizer report or hang is a fault. A new module is one entry at the end of
// `designers` (at the end, so that the first byte of the corpus keeps naming the same designer).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/module.hpp"
#include "dbmake/database_builder.hpp"
#include "dbmake/field_table.hpp"
#include "dbmake/resident_database.hpp"
#include "dbservice/database_service.hpp"
#include "dbservice/dbf_file.hpp"
#include "dbservice/dbt_file.hpp"
#include "platform/headless_console.hpp"
#include "expr/function_table.hpp"
#include "form/form_designer.hpp"
#include "label/label_designer.hpp"
#include "letter/letter_editor.hpp"
#include "report/report_designer.hpp"

namespace {

namespace fs = std::filesystem;

struct Designer {
  const char* name;
  void (*run)(kv::Platform& p);
};

const Designer designers[] = {
    {"KVRPTDSN",
     [](kv::Platform& p) {
       kv::run_module(p, [](kv::Module& m) {
         kv::ReportDesigner d(m);
         kv::report_designer(d);
       });
     }},
    {"KVLTRDSN",
     [](kv::Platform& p) {
       kv::run_module(p, [](kv::Module& m) {
         kv::letter::LetterModule letter(m);
         kv::letter::letter_module_main(letter);
       });
     }},
    {"KVLBLDSN",
     [](kv::Platform& p) {
       kv::run_module(p, [](kv::Module& m) {
         kv::LabelDesigner d(m);
         kv::label_designer(d);
       });
     }},
    {"KVDBMAKE",
     [](kv::Platform& p) {
       kv::db::DatabaseService service(p.memory, p.dos, *p.clock);
       kv::dbmake::open_current_database(p, service);
       kv::run_module(p, [&](kv::Module& m) { kv::dbmake::run_database_builder(m, service); });
     }},
    {"KVFRMDSN",
     [](kv::Platform& p) {
       kv::run_module(p, [](kv::Module& m) {
         kv::FormDesigner d(m);
         kv::form_designer(d);
       });
     }},
};
constexpr std::size_t designer_count = sizeof designers / sizeof designers[0];

// Drive C: of one fuzzing process: C:\DATA holds the database, C:\KV the programs.
struct Drive {
  fs::path root;
  Drive() {
    // Memory-backed when the machine has it: the modules sync what they write.
    std::error_code ec;
    const fs::path base = fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0
                                ? fs::path("/dev/shm")
                                : fs::temp_directory_path();
    std::string t = (base / "kv-designer-fuzz-XXXXXX").string();
    if (!::mkdtemp(t.data())) std::abort();
    root = t;
  }
  ~Drive() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

const std::vector<kv::dbmake::FieldEntry> fields = {
    {"NAME", 'C', 20, 0, 0}, {"AMOUNT", 'N', 8, 2, 0}, {"DUE", 'D', 8, 0, 0},
    {"PAID", 'L', 1, 0, 0},  {"NOTES", 'M', 10, 0, 0},
};

// A fresh CUSTOMER database of two records, one with a memo.
void make_database(const fs::path& data) {
  std::error_code ec;
  fs::remove_all(data, ec);
  fs::create_directories(data);
  std::vector<kv::dbf::Field> f;
  for (const auto& e : fields) f.push_back({e.name, static_cast<char>(e.type), e.length, e.decimals, 0});
  kv::db::DbfTable::create(data / "CUSTOMER.DBF", f, kv::Date{1990, 1, 1});
  kv::db::MemoFile::create(data / "CUSTOMER.DBT");
  auto memo = kv::db::MemoFile::open(data / "CUSTOMER.DBT", true);
  auto t = kv::db::DbfTable::open(data / "CUSTOMER.DBF", kv::db::DbfTable::Access::read_append);
  t.append("Smith               " "  123.45" "19900131" "T" + memo.append_reference("a memo\r\nof two lines"));
  t.append("Jones               " "    1.00" "19860230" "?" "          ");
  t.close();
  memo.close();
}

std::vector<kv::ScriptItem> keys_of(const std::uint8_t* data, std::size_t size) {
  std::vector<kv::ScriptItem> keys;
  for (std::size_t i = 0; i < size; ++i) {
    kv::KeyCode k = data[i];
    if (k == 0 && i + 1 < size) k = kv::extended_key(data[++i]);
    keys.push_back({kv::ScriptItem::Kind::key, k});
  }
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static Drive drive;
  const Designer& designer = designers[data[0] % designer_count];
  const fs::path c = drive.root / "C";
  fs::create_directories(c / "KV");
  make_database(c / "DATA");

  kv::SharedBlock shared = kv::default_shared_block();
  shared.db_drive = "C:";
  shared.db_path = "\\DATA\\";
  shared.db_name = "CUSTOMER";
  shared.program_drive = "C:";
  shared.program_path = "\\KV\\";
  shared.main_program = "KVMENU";
  kv::dbmake::store_fields(shared, fields);
  shared.module_request = 1;
  shared.record_count = shared.record_count_32 = 2;
  kv::apply_expression_defaults(shared);

  kv::Platform p{kv::Screen{},
                 std::make_unique<kv::HeadlessConsole>(keys_of(data + 1, size - 1)),
                 kv::DosNamespace({{'C', c}}),
                 kv::MemoryBlocks(400 * 1024),
                 std::make_unique<kv::FixedClock>(kv::Date{1990, 2, 1}),
                 shared,
                 (drive.root / "kvshared.json").string(),
                 (c / "KV").string(),
                 {}};
  std::error_code ec;
  fs::remove(p.shared_file, ec);
  try {
    designer.run(p);
  } catch (const kv::ScriptExhausted&) {
  } catch (const kv::ExitProgram&) {
  }
  // Whatever the keys did, the block the module leaves loads again.
  if (fs::exists(p.shared_file)) {
    try {
      kv::load_shared_block(p.shared_file);
    } catch (const kv::SharedBlockError& e) {
      std::fprintf(stderr, "%s left a block that does not load: %s\n", designer.name, e.message.c_str());
      __builtin_trap();
    }
  }
  return 0;
}
