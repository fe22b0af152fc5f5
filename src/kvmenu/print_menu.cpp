// The Print menu: the report chosen by letter, laid out with a progress line, then shown,
// written as text or written as PDF.
#include "kvmenu/print_menu.hpp"

#include <ctime>

#include "common/definition_letters.hpp"
#include "common/screen_kit.hpp"
#include "kvmenu/print_preview.hpp"
#include "platform/cp437.hpp"
#include "print/output_file.hpp"
#include "print/pdf_writer.hpp"
#include "print/report_job.hpp"
#include "print/text_writer.hpp"

namespace kv {
namespace {

struct Item {
  const char* text;
  const char* description;
};

constexpr int first_row = 6, row_step = 2, first_col = 30, bar_width = 21;

// An options menu of the main program's look; 0 for Esc, else the item's number.
int choose(Module& m, const char* title_text, const std::vector<Item>& items, const char* esc_label) {
  new_screen(m, title_text);
  Menu menu;
  menu.item_count = static_cast<int>(items.size());
  menu.first_row = first_row;
  menu.row_step = row_step;
  menu.first_col = first_col;
  menu.bar_width = bar_width;
  menu.flags = menu_flag::options_menu;
  for (std::size_t i = 0; i < items.size(); ++i) {
    at(m, first_row + row_step * static_cast<int>(i), first_col);
    menu_item(m, items[i].text);
    menu.hot_letters += items[i].text[0];
    menu.item_description.emplace_back(items[i].description);
  }
  at(m, 25, 1);
  legend(m, "Esc", esc_label);
  for (;;) {
    menu_select(m, menu);
    if (menu.choice_number != 0) return menu.choice_number;
    if (m.last_key == key_esc || last_key_is(m, key_role::quit)) return 0;
  }
}

// Row 24 in notice colours, then Enter.
void notice(Module& m, const std::string& text, bool warning = true) {
  at(m, 24, 1);
  set_colours(m, Role::notice);
  m.count = 80;
  blank_cells(m);
  say_at(m, 24, 1, Role::notice, text.substr(0, 79));
  if (warning) beep(m);
  at(m, 25, 1);
  set_colours(m, Role::menu_text);
  m.count = 80;
  blank_cells(m);
  at(m, 25, 1);
  press_enter(m);
}

std::string time_now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buffer[16];
  std::strftime(buffer, sizeof buffer, "%H:%M:%S", &tm);
  return buffer;
}

// The records read so far on row 24, shown at once.
void show_progress(Module& m, std::uint32_t read, std::uint32_t total) {
  at(m, 24, 1);
  set_colours(m, Role::wait);
  m.count = 80;
  blank_cells(m);
  say_at(m, 24, 1, Role::wait, " Wait  Records read: " + std::to_string(read) + " of " + std::to_string(total) + " ");
  m.platform.console->present(m.platform.screen);
}

// The file name for an output, asked on row 24; empty after Esc.
std::string ask_file_name(Module& m, const std::string& initial) {
  at(m, 24, 1);
  set_colours(m, Role::prompt);
  m.count = 80;
  blank_cells(m);
  say_at(m, 24, 1, Role::prompt, "File name : ");
  set_colours(m, Role::menu_text);
  InputResult r = input_text_confirmed(m, 60, initial);
  if (r.key == key_esc) return {};
  return trim_right(trim_left(r.text));
}

void print_report_to(Module& m, const std::string& letter, int destination) {
  SharedBlock shared = m.shared();  // the report's computed fields join this copy's table only
  ReportRequest request;
  request.letter = letter;
  Platform& p = m.platform;
  std::string dos_name;
  if (destination > 1) {
    const std::string stem = shared.db_drive + shared.db_path + shared.db_name;
    dos_name = ask_file_name(m, stem + (destination == 2 ? ".TXT" : ".PDF"));
    if (dos_name.empty()) return;
  }
  try {
    ReportJob job(p.dos, shared, request, p.clock->today(), time_now());
    auto progress = [&m](std::uint32_t read, std::uint32_t total) { show_progress(m, read, total); };
    ReportOutcome outcome;
    if (destination == 1) {
      PageCollector pages;
      outcome = job.run(pages, progress);
      if (!outcome.warnings.empty()) notice(m, outcome.warnings.front());
      preview_pages(m, pages, "R e p o r t   " + letter);
      return;
    }
    std::string host;
    try {
      host = p.dos.resolve(dos_name).string();
    } catch (const RuntimeError& e) {
      notice(m, dos_name + ": cannot be written (error " + std::to_string(e.code) + ")");
      return;
    }
    OutputFile out(host);
    if (destination == 2) {
      TextWriter writer(out, false);
      outcome = job.run(writer, progress);
    } else {
      PdfWriter writer(out, Paper::letter);
      outcome = job.run(writer, progress);
    }
    out.commit();
    if (!outcome.warnings.empty()) notice(m, outcome.warnings.front());
    notice(m, std::to_string(outcome.pages) + (outcome.pages == 1 ? " page" : " pages") + " written to " + dos_name,
           false);
  } catch (const PrintError& e) {
    notice(m, e.message);
  }
}

void print_a_report(Module& m) {
  if (m.shared().db_name.empty()) {
    notice(m, "No database open");
    return;
  }
  DefinitionKind kind = report_kind(m.shared().report_letter);
  kind.verb = "Print";
  kind.select_only = true;
  DefinitionChoice c = pick_definition(m, kind);
  if (c.result == pick::none_to_select) {
    notice(m, "No reports have been designed for this database");
    return;
  }
  if (c.result != pick::existing) return;
  const int destination = choose(m, "R e p o r t   O u t p u t",
                                 {{"Screen", "Show the report page by page"},
                                  {"Text File", "Write the report to a text file"},
                                  {"PDF File", "Write the report to a PDF file"}},
                                 "Print Menu");
  if (destination == 0) return;
  print_report_to(m, c.letter, destination);
}

}  // namespace

void print_menu(Module& m) {
  const std::vector<Item> items = {{"Report", "Print a report on the records of the current database"},
                                   {"Labels", "Print mailing labels"},
                                   {"Form Letters", "Print form letters"},
                                   {"Active Form", "Print records through the active form"}};
  for (;;) {
    const int choice = choose(m, "P r i n t", items, "Main Menu");
    if (choice == 0) return;
    if (choice == 1) print_a_report(m);
    else notice(m, std::string(items[static_cast<std::size_t>(choice - 1)].text) + ": not built yet");
  }
}

}  // namespace kv
