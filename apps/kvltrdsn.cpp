// KVLTRDSN: the form letter editor.
#include "common/module.hpp"
#include "expr/function_table.hpp"
#include "letter/letter_editor.hpp"

int main(int argc, char** argv) {
  return kv::run_app(argc, argv, {"KVLTRDSN", "form letter editor", "", false}, [](kv::Platform& p) {
    // Started without the main program: the expression language's own tables.
    if (p.shared.function_names.empty()) kv::apply_expression_defaults(p.shared);
    kv::run_module(p, [](kv::Module& m) {
      kv::letter::LetterModule letter(m);
      kv::letter::letter_module_main(letter);
    });
  });
}
