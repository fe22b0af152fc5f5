// The preview: rows 2 to 22 show a window on the page, moved by line, by page and sideways.
#include "kvmenu/print_preview.hpp"

#include <algorithm>

#include "common/screen_kit.hpp"
#include "platform/cp437.hpp"
#include "print/printer_codes.hpp"

namespace kv {
namespace {

constexpr int first_row = 2;
constexpr int shown_rows = 21;
constexpr int shown_cols = 80;
constexpr int sideways_step = 10;

struct PreviewState {
  // The state keeps a reference, not a copy, so the collector passed to preview_pages has to stay
  // alive until the preview returns.
  const PageCollector& pages;
  int page = 0;   // from 0
  int top = 0;    // first line shown, from 0
  int left = 0;   // first column shown, from 0
  std::vector<std::u32string> lines;  // the page's characters, one a column
};

void load_page(PreviewState& s) {
  s.lines.clear();
  if (s.pages.pages.empty()) return;
  // Printer codes take up no column on paper, so they are removed before the conversion. After it
  // one element stands for one column, which lets draw cut the line at `left` without splitting a
  // UTF-8 sequence.
  for (const std::string& l : s.pages.pages[static_cast<std::size_t>(s.page)].lines)
    s.lines.push_back(utf8_to_unicode(has_printer_codes(l) ? without_printer_codes(l) : l));
}

// The width is at least the 80 columns shown, so page_width(s) - shown_cols, the furthest sideways
// position, cannot go below 0.
int page_width(const PreviewState& s) { return std::max(shown_cols, s.pages.setup.width); }

void draw(Module& m, PreviewState& s) {
  for (int r = 0; r < shown_rows; ++r) {
    at(m, first_row + r, 1);
    set_colours(m, Role::menu_text);
    m.count = shown_cols;
    blank_cells(m);
    // Rows past the end of the page are left blank by the clearing above, which also wipes what
    // the previous page showed there.
    const auto i = static_cast<std::size_t>(s.top + r);
    if (i >= s.lines.size()) continue;
    const std::u32string& l = s.lines[i];
    // A line that ends at or left of the window is skipped. The test is needed because substr
    // throws when its start lies beyond the end of the string.
    if (static_cast<std::size_t>(s.left) < l.size())
      say_unicode_at(m, first_row + r, 1, Role::menu_text,
                     std::u32string_view(l).substr(static_cast<std::size_t>(s.left), shown_cols));
  }
  const int total = static_cast<int>(s.pages.pages.size());
  const int lines = static_cast<int>(s.lines.size());
  std::string where = "Page " + std::to_string(s.page + 1) + " of " + std::to_string(total) +
                      "   Lines " + std::to_string(lines == 0 ? 0 : s.top + 1) + "-" +
                      std::to_string(std::min(lines, s.top + shown_rows)) + " of " + std::to_string(lines);
  if (page_width(s) > shown_cols)
    where += "   Columns " + std::to_string(s.left + 1) + "-" + std::to_string(s.left + shown_cols) +
             " of " + std::to_string(page_width(s));
  at(m, 24, 1);
  set_colours(m, Role::prompt);
  m.count = 80;
  blank_cells(m);
  say_at(m, 24, 1, Role::prompt, where);
}

void legends(Module& m) {
  at(m, 25, 1);
  set_colours(m, Role::menu_text);
  m.count = 80;
  blank_cells(m);
  at(m, 25, 1);
  legend(m, "PgUp/PgDn", "Page  ");
  legend(m, "\x18\x19", "Line  ");
  legend(m, "\x1b\x1a", "Sideways  ");
  legend(m, "Home/End", "First/Last page  ");
  legend(m, "Esc", "Return");
}

}  // namespace

void preview_pages(Module& m, const PageCollector& pages, const std::string& title_text) {
  PreviewState s{pages, 0, 0, 0, {}};
  new_screen(m, title_text);
  legends(m);
  load_page(s);
  // With no pages this is 0 rather than -1, so End and PgDn leave s.page at 0.
  const int last_page = std::max(0, static_cast<int>(pages.pages.size()) - 1);
  for (;;) {
    draw(m, s);
    read_key_string(m);
    const int lines = static_cast<int>(s.lines.size());
    const int old_page = s.page;
    // Home and End leave this true, so they do not beep even when that page is already shown.
    bool moved = true;
    if (m.last_key == key_esc) return;
    if (last_key_is(m, key_role::down)) {
      moved = s.top + shown_rows < lines;
      if (moved) ++s.top;
    } else if (last_key_is(m, key_role::up)) {
      moved = s.top > 0;
      if (moved) --s.top;
    } else if (last_key_is(m, key_role::page_down)) {
      moved = s.page < last_page;
      if (moved) ++s.page;
    } else if (last_key_is(m, key_role::page_up)) {
      moved = s.page > 0;
      if (moved) --s.page;
    } else if (last_key_is(m, key_role::row_start) || last_key_is(m, key_role::first_item)) {
      s.page = 0;
    } else if (last_key_is(m, key_role::row_end) || last_key_is(m, key_role::last_item)) {
      s.page = last_page;
    } else if (last_key_is(m, key_role::right)) {
      // For a page 132 columns wide this is 52, so the steps run 0, 10, ... 50, 52. At 80 columns
      // or less it is 0 and the key only beeps.
      const int most = page_width(s) - shown_cols;
      moved = s.left < most;
      s.left = std::min(most, s.left + sideways_step);
    } else if (last_key_is(m, key_role::left)) {
      moved = s.left > 0;
      s.left = std::max(0, s.left - sideways_step);
    } else {
      moved = false;
    }
    if (!moved) beep(m);
    // draw reads s.lines and not the collector, so a new page has to be loaded before the next
    // turn. The sideways position is kept from page to page.
    if (s.page != old_page) {
      s.top = 0;
      load_page(s);
    }
  }
}

}  // namespace kv
