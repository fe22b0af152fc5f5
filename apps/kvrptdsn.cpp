// KVRPTDSN: the report designer.
#include "common/module.hpp"
#include "report/report_designer.hpp"

// Builds a report designer on the module from run_module, inside the platform run_app sets up, and
// runs it.
int main(int argc, char** argv) {
  return kv::run_app(argc, argv, {"KVRPTDSN", "report designer", "", false}, [](kv::Platform& p) {
    kv::run_module(p, [](kv::Module& m) {
      kv::ReportDesigner designer(m);
      kv::report_designer(designer);
    });
  });
}
