// KVFRMDSN: the form designer.
#include "common/module.hpp"
#include "form/form_designer.hpp"

// Runs the form designer on the module that run_module supplies, inside the platform that run_app
// sets up.
int main(int argc, char** argv) {
  return kv::run_app(argc, argv, {"KVFRMDSN", "form designer", "", false}, [](kv::Platform& p) {
    kv::run_module(p, [](kv::Module& m) {
      kv::FormDesigner designer(m);
      kv::form_designer(designer);
    });
  });
}
