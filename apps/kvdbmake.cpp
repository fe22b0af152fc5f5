// KVDBMAKE, the database builder: creates a database or reconfigures the current one.
#include "common/module.hpp"
#include "dbmake/database_builder.hpp"
#include "dbmake/resident_database.hpp"
#include "dbservice/database_service.hpp"
#include "platform/app/app.hpp"

int main(int argc, char** argv) {
  return kv::run_app(argc, argv, {"KVDBMAKE", "database builder", "", false}, [](kv::Platform& p) {
    // The resident database service of the main program, with the current database open.
    kv::db::DatabaseService service(p.memory, p.dos, *p.clock);
    kv::dbmake::open_current_database(p, service);
    kv::run_module(p, [&](kv::Module& m) { kv::dbmake::run_database_builder(m, service); });
  });
}
