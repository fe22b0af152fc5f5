// Test helper: the letter module over a headless platform with a small field table, run on
// key scripts, and the editor's lines read back.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "expr/function_table.hpp"
#include "letter/letter_editor.hpp"
#include "support/module_fixture.hpp"

namespace kv::letter::test {

inline constexpr char mark = hard_return;    // shown in expectations as "\x14"
inline constexpr char hyphen = soft_hyphen;  // "\xAD"

struct LetterRun {
  kv::test::ModuleFixture f;
  LetterModule l{f.m};

  // NAME C20, AMOUNT N8.2, DATE D8, NOTES M10, PAID L1, in C:\DATA\CUSTOMER.
  LetterRun() {
    SharedBlock& s = f.hp.shared();
    s.main_program.clear();  // standalone: leaving ends the run
    apply_expression_defaults(s);
    struct Spec { const char* name; char type; int length, decimals; };
    const Spec fields[] = {{"NAME", 'C', 20, 0}, {"AMOUNT", 'N', 8, 2}, {"DATE", 'D', 8, 0},
                           {"NOTES", 'M', 10, 0}, {"PAID", 'L', 1, 0}};
    int n = 0;
    for (const Spec& x : fields) {
      const auto i = static_cast<std::size_t>(++n);
      s.field_name[i] = x.name;
      s.field_type[i] = static_cast<std::int16_t>(x.type);
      s.field_length[i] = static_cast<std::int16_t>(x.length);
      s.field_decimals[i] = static_cast<std::int16_t>(x.decimals);
    }
    s.field_count = static_cast<std::int16_t>(n);
    initialise_letter(l);
  }

  // The editor's lines 1..last_line.
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (int i = 1; i <= l.text.last_line; ++i) out.push_back(l.text.line(i));
    return out;
  }
  void set_lines(const std::vector<std::string>& text) {
    l.text = LetterBuffer{};
    for (std::size_t i = 0; i < text.size(); ++i) l.text.line(static_cast<int>(i) + 1) = text[i];
    l.text.last_line = static_cast<int>(text.size());
  }

  // The editor on the current buffer until the script runs out (3) or the module leaves (0).
  int edit(std::string_view script) {
    f.keys(script);
    try {
      run_editor(l);
    } catch (const ScriptExhausted&) {
      return 3;
    } catch (const ExitProgram& e) {
      return e.status;
    }
  }
  // The whole module from its options menu.
  int run(std::string_view script) {
    f.keys(script);
    try {
      letter_module_main(l);
    } catch (const ScriptExhausted&) {
      return 3;
    } catch (const ExitProgram& e) {
      return e.status;
    }
  }

  std::string row(int r) const { return f.hp.trimmed_row(r); }
  std::string file(const std::string& relative) const {
    std::ifstream in(f.hp.drive_dir('C') / relative, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  int beeps() const { return f.hp.count_events("beep"); }
};

// The script text for a key-table role.
inline std::string key(LetterRun& r, int role) { return kv::test::role_key(r.f.hp.shared(), role); }

}  // namespace kv::letter::test
