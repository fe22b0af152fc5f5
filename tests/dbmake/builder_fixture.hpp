// Test helper: a database builder run over a headless platform, with a current database made
// by the engine and dumps of what is on disk afterwards.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dbmake/database_builder.hpp"
#include "dbmake/resident_database.hpp"
#include "dbservice/database_service.hpp"
#include "dbservice/dbservice_test_support.hpp"
#include "support/headless_platform.hpp"

namespace kv::dbmake::test {

struct Builder {
  kv::test::HeadlessPlatform hp;
  std::unique_ptr<db::DatabaseService> service;

  Builder() {
    hp.shared().main_program.clear();  // standalone: leaving ends the run
    hp.shared().module_request = 0;
    hp.shared().field_count = 0;
    Platform& p = hp.platform();
    service = std::make_unique<db::DatabaseService>(p.memory, p.dos, *p.clock);
  }
  SharedBlock& shared() { return hp.shared(); }
  std::filesystem::path data_dir() { return hp.drive_dir('C') / "DATA"; }

  // C:\DATA\<name>.DBF with these fields and records (values as stored; for M the memo text,
  // blank for none), made current in the shared block.
  void make_database(const std::vector<FieldEntry>& fields,
                     const std::vector<std::vector<std::string>>& records,
                     const std::string& name = "CUSTOMER") {
    std::vector<dbf::Field> f;
    for (const auto& s : fields) f.push_back({s.name, static_cast<char>(s.type), s.length, s.decimals, 0});
    const auto dbf_path = data_dir() / (name + ".DBF");
    db::DbfTable::create(dbf_path, f, Date{1990, 1, 1});
    std::optional<db::MemoFile> memo;
    if (has_memo(fields)) {
      db::MemoFile::create(data_dir() / (name + ".DBT"));
      memo.emplace(db::MemoFile::open(data_dir() / (name + ".DBT"), true));
    }
    {
      auto t = db::DbfTable::open(dbf_path, db::DbfTable::Access::read_append);
      for (const auto& r : records) {
        std::string data;
        for (std::size_t i = 0; i < fields.size(); ++i) {
          std::string v = i < r.size() ? r[i] : std::string();
          if (fields[i].type == 'M')
            v = v.empty() ? std::string(10, ' ') : memo->append_reference(v);
          v.resize(static_cast<std::size_t>(fields[i].length), ' ');
          data += v;
        }
        t.append(data);
      }
      t.close();
    }
    if (memo) memo->close();
    store_fields(shared(), fields);
    shared().db_name = name;
    shared().module_request = 1;
    shared().record_count = static_cast<std::int16_t>(records.size());
  }

  // Runs the module on a key script: 0 when it left, 3 when the script ran out.
  int run(std::string_view script) {
    hp.set_keys(script);
    open_current_database(hp.platform(), *service);
    try {
      run_module(hp.platform(), [&](Module& m) { run_database_builder(m, *service); });
    } catch (const ExitProgram& e) {
      return e.status;
    } catch (const ScriptExhausted&) {
      return 3;
    }
  }

  std::string dump(const std::string& file) { return test_db::our_dump(data_dir() / file); }
  bool exists(const std::string& file) { return std::filesystem::exists(data_dir() / file); }
  std::string row(int r) { return hp.trimmed_row(r); }
};

// Keys that type one row of the field list editor, from its name column on.
inline std::string field_keys(const std::string& name, char type, int length = 0, int decimals = 0) {
  std::string k = name + "<Enter>" + std::string(1, static_cast<char>(type + 32)) + "<Enter>";
  if (type == 'C' || type == 'N') k += std::to_string(length) + "<Enter>";
  if (type == 'N') k += std::to_string(decimals) + "<Enter>";
  return k;
}

// The dump of a data file as /usr/bin/python3's dbfread reads it ("" when unavailable).
inline std::string dbfread_dump(const std::filesystem::path& dbf, int& status) {
  const auto script = dbf.parent_path() / "dump.py";
  test_db::write_file(script, test_db::dbfread_dump_script);
  return test_db::run("/usr/bin/python3 " + script.string() + " " + dbf.string() + " 2>&1", status);
}

}  // namespace kv::dbmake::test
