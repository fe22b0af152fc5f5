// KVLTRDSN: the form letter editor.
#include "common/module.hpp"
#include "letter/letter_editor.hpp"

int main(int argc, char** argv) {
  return kv::run_app(argc, argv, {"KVLTRDSN", "form letter editor", "", false}, [](kv::Platform& p) {
    kv::run_module(p, [](kv::Module& m) {
      kv::letter::LetterModule letter(m);
      kv::letter::letter_module_main(letter);
    });
  });
}
