// KVLBLDSN: the mail label designer.
#include "common/module.hpp"
#include "expr/function_table.hpp"
#include "label/label_designer.hpp"

int main(int argc, char** argv) {
  return kv::run_app(argc, argv, {"KVLBLDSN", "mail label designer", "", false}, [](kv::Platform& p) {
    // Started without the main program: the expression language's own tables.
    if (p.shared.function_names.empty()) kv::apply_expression_defaults(p.shared);
    kv::run_module(p, [](kv::Module& m) {
      kv::LabelDesigner designer(m);
      kv::label_designer(designer);
    });
  });
}
