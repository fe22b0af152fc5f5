// KVLBLDSN: the mail label designer.
#include "common/module.hpp"
#include "label/label_designer.hpp"

int main(int argc, char** argv) {
  return kv::run_app(argc, argv, {"KVLBLDSN", "mail label designer", "", false}, [](kv::Platform& p) {
    kv::run_module(p, [](kv::Module& m) {
      kv::LabelDesigner designer(m);
      kv::label_designer(designer);
    });
  });
}
