// kvmenu: the main program stand-in.
#include "expr/function_table.hpp"
#include "kvmenu/key_test.hpp"
#include "kvmenu/main_menu.hpp"

// Passes the program's accepted options to run_app, fills in the expression defaults and then runs
// either the key test or the main program.
int main(int argc, char** argv) {
  return kv::run_app(argc, argv,
                     {"KVMENU", "the main program: opens a database and starts the design modules",
                      "[--keytest] [[--db] FILE.DBF] [--codepage N] [--index A.NDX[,B.NDX...]]", true,
                      {"--db", "--codepage", "--index"}, "--db", {"--keytest"}},
                     [](kv::Platform& p) {
                       kv::apply_expression_defaults(p.shared);
                       // The key test returns before run_main_program, so the main program is not
                       // started along with it.
                       if (kv::take_flag(p.args, "--keytest")) {
                         kv::Module m(p);
                         kv::key_test(m);
                         return;
                       }
                       kv::run_main_program(p);
                     });
}
