// The layout editor under long random key scripts: after every command the rows on the screen
// are what a full drawing of the page shows, and at the end the form is whole (rows of at most
// 80 characters, every item on its page, usage counts right).
#include <gtest/gtest.h>

#include <random>

#include "form/form_designer.hpp"
#include "form_fixture.hpp"
#include "platform/app/app.hpp"
#include "platform/headless_console.hpp"
#include "support/module_fixture.hpp"

namespace kv {
namespace {

// One whole command of the editor as key-script text: it ends back in the editor's loop.
std::string random_command(std::mt19937& rng) {
  static const char* const moves[] = {"<Up>", "<Down>", "<Left>", "<Right>", "<Home>", "<End>",
                                      "<Tab>", "<S-Tab>", "<PgUp>", "<PgDn>", "<C-Home>",
                                      "<C-End>", "<Enter>"};
  static const char* const edits[] = {"<BS>", "<Del>", "<Ins>", "+", "-", "a", "Z", " ", "#200",
                                      "<F3>"};
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  switch (pick(10)) {
    case 0: case 1: case 2: return moves[pick(13)];
    case 3: case 4: {
      std::string s = edits[pick(10)];
      return s == "#200" ? "<#200>" : s;
    }
    case 5: return std::string(1, static_cast<char>('a' + pick(26)));
    case 6: {  // a line command
      static const char* const line[] = {"i", "d", "l", "c", "r", "f*", "f<Esc>"};
      std::string s = "<F9>" + std::string(line[pick(7)]);
      // A refusal or an adjusted line with an item waits for Enter.
      return s + "<Enter>";
    }
    case 7: {  // a figure
      std::string s = "<F7>" + std::string(1, static_cast<char>('a' + pick(7)));
      for (int k = pick(6); k > 0; --k) s += moves[pick(12)];
      return s + (pick(4) == 0 ? "<Esc>" : "<Enter>");
    }
    case 8: {  // a field, its width asked when it is long
      std::string s = pick(2) ? "<F1>" : "<F2>";
      for (int k = pick(4); k > 0; --k) s += "<Down>";
      return s + "<Enter>" + "<Enter><Enter>";
    }
    default: return pick(2) ? "<PgDn>" : "<PgUp>";
  }
}

TEST(FormEditor, RandomKeysKeepTheFormWholeAndTheScreenTrue) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    test::ModuleFixture fx;
    const SharedBlock fields = test::form_shared_block();
    SharedBlock& s = fx.hp.shared();
    s.field_name = fields.field_name;
    s.field_type = fields.field_type;
    s.field_length = fields.field_length;
    s.field_decimals = fields.field_decimals;
    s.field_count = fields.field_count;
    s.field_length[1] = 120;  // NAME asks for its widths
    FormDesigner d(fx.m);
    d.form.item_count = 3;
    d.form.items[1] = {1, 2, 70, 2, 8, 8, 2, 2, "N"};
    d.form.items[2] = {1, 4, 20, 1, 60, 20, 0, 0, "N"};
    d.form.items[3] = {2, 1, 1, 3, 5, 5, 2, 0, "N"};
    d.form.page_count = 2;
    d.form.page_text[1][2] = "Amount:";
    d.usage = count_usage(d.form);
    fx.m.unsaved_changes = true;

    std::mt19937 rng(seed);
    auto run = [&](const std::string& keys) {
      fx.keys(keys);
      try {
        layout_editor(d);
      } catch (const ScriptExhausted&) {
      }
    };
    for (int k = 0; k < 150; ++k) {
      const std::string command = random_command(rng);
      run(command);
      std::vector<std::string> shown;
      for (int r = 1; r <= 22; ++r) shown.push_back(fx.hp.row_text(r));
      run("");  // the editor draws the whole page when it starts
      for (int r = 1; r <= 22; ++r)
        ASSERT_EQ(fx.hp.row_text(r), shown[static_cast<std::size_t>(r - 1)])
            << "seed " << seed << ", command " << k << " " << command << ", row " << r;
    }
    const FormDefinition& f = d.form;
    ASSERT_LE(f.item_count, form_item_capacity(s)) << seed;
    for (int p = 1; p <= form_page_limit; ++p)
      for (int r = 1; r <= form_rows; ++r) {
        const std::string& t = f.page_text[static_cast<std::size_t>(p)][static_cast<std::size_t>(r)];
        ASSERT_LE(t.size(), 80u) << seed;
        if (t.find_first_not_of(' ') != std::string::npos) {
          ASSERT_LE(p, f.page_count) << seed;
        }
      }
    for (int i = 1; i <= f.item_count; ++i) {
      const FormItem& t = f.items[static_cast<std::size_t>(i)];
      ASSERT_TRUE(t.page >= 1 && t.page <= f.page_count && t.row >= 1 && t.column >= 1 &&
                  t.column <= 80 && t.length >= 1 && t.window >= 1)
          << seed << " item " << i;
      ASSERT_TRUE(item_within_page(t)) << seed << " item " << i;
    }
    ASSERT_EQ(d.usage, count_usage(f)) << seed;
    const CursorPlace c = d.editor.cursor;
    ASSERT_TRUE(c.row >= 1 && c.row <= 22 && c.column >= 1 && c.column <= 80) << seed;

  }
}

}  // namespace
}  // namespace kv
