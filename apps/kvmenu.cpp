// kvmenu: the main program stand-in.
#include "expr/function_table.hpp"
#include "kvmenu/main_menu.hpp"

int main(int argc, char** argv) {
  return kv::run_app(argc, argv,
                     {"KVMENU", "the main program: opens a database and starts the design modules",
                      "[[--db] FILE.DBF] [--index A.NDX[,B.NDX...]]", true, {"--db", "--index"}, "--db"},
                     [](kv::Platform& p) {
                       kv::apply_expression_defaults(p.shared);
                       kv::run_main_program(p);
                     });
}
