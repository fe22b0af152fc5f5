// The Print menu: the report chosen by letter, laid out with a progress line, then shown,
// written as text or written as PDF.
#include "kvmenu/print_menu.hpp"

#include <cctype>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "common/definition_letters.hpp"
#include "common/screen_kit.hpp"
#include "kvmenu/active_form.hpp"
#include "kvmenu/print_output.hpp"
#include "kvmenu/print_preview.hpp"
#include "kvmenu/record_code_page.hpp"
#include "kvmenu/record_selection.hpp"
#include "platform/cp437.hpp"
#include "print/condition_scope.hpp"
#include "print/csv_writer.hpp"
#include "print/form_printer.hpp"
#include "print/label_job.hpp"
#include "print/letter_printer.hpp"
#include "print/output_file.hpp"
#include "print/pdf_writer.hpp"
#include "print/report_job.hpp"
#include "print/text_writer.hpp"

namespace kv {
namespace {

// Runs the Print menu until Esc. The page prints share one path: a database must be open, a design
// or letter file is named, choose_records() asks for the records, a destination is chosen, and
// print_to() hands the print a page sink for the preview, a text file or a PDF. The CSV export
// asks for records the same way but writes its file directly. A step the user backs out of returns
// an empty value, zero or nullopt, and the print function then returns to the menu. A PrintError
// ends as a notice on row 24. One RecordSelection is passed through all the prints.
struct Item {
  // The first character becomes the item's hot letter, so the text must not be empty and the items
  // of one menu should begin with different letters.
  const char* text;
  const char* description;
};

// Item i, counted from 0, stands on row 6 + 2i, so a fifth item is on row 14.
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
    // Added in item order, so the position of a hot letter matches the number of its item.
    menu.hot_letters += items[i].text[0];
    menu.item_description.emplace_back(items[i].description);
  }
  at(m, 25, 1);
  legend(m, "Esc", esc_label);
  for (;;) {
    menu_select(m, menu);
    // Item numbers count from 1, which leaves 0 for no choice. A return of 0 on a key other than
    // Esc or the quit key puts the user back into the menu.
    if (menu.choice_number != 0) return menu.choice_number;
    if (m.last_key == key_esc || last_key_is(m, key_role::quit)) return 0;
  }
}

// Row 24 in notice colours, then Enter.
void notice(Module& m, const std::string& text, bool warning = true) {
  // The row is blanked in notice colours first, so a shorter text leaves nothing of the prompt or
  // progress line that was there.
  at(m, 24, 1);
  set_colours(m, Role::notice);
  m.count = 80;
  blank_cells(m);
  // Cut at 79 characters, which keeps column 80 free; callers with long paths shorten them
  // beforehand.
  say_at(m, 24, 1, Role::notice, text.substr(0, 79));
  if (warning) beep(m);
  // Clears the key legend of the screen below before press_enter() uses the row.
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
  // HH:MM:SS takes 8 characters and a terminating null, well within the 16.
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
  // Esc and a blank name both come back as an empty string, so callers need one test for backing
  // out.
  if (r.key == key_esc) return {};
  return trim_right(trim_left(r.text));
}

// What a print hands back, whatever its kind.
struct PrintResult {
  // Only the first is shown to the user, after a preview's pages are laid out or a file is
  // committed.
  std::vector<std::string> warnings;
  // Used for the closing message of a file; the preview does not look at it.
  int pages = 0;
};
using Progress = std::function<void(std::uint32_t, std::uint32_t)>;
using PrintRun = std::function<PrintResult(PageSink&, const Progress&)>;

// Runs a prepared print to the destination chosen: 1 the preview, 2 a text file, 3 a PDF file.
// `file_stem` names the design ("C:\DATA\CUSTOMER_RA"); `also_read` are files the print reads,
// never written over.
void print_to(Module& m, int destination, const std::string& preview_title, const std::string& file_stem,
              const PrintRun& run, const std::vector<std::filesystem::path>& also_read = {}) {
  // Stays empty for the preview, which writes no file. The file is asked for before the print
  // runs, so backing out costs no wait.
  std::optional<std::filesystem::path> host;
  if (destination > 1) {
    host = ask_output_file(m, file_stem + (destination == 2 ? ".TXT" : ".PDF"), also_read);
    if (!host) return;
  }
  try {
    auto progress = [&m](std::uint32_t read, std::uint32_t total) { show_progress(m, read, total); };
    PrintResult outcome;
    if (destination == 1) {
      // The whole print is collected first and shown afterwards, so a warning appears before the
      // first page does.
      PageCollector pages;
      outcome = run(pages, progress);
      if (!outcome.warnings.empty()) notice(m, outcome.warnings.front());
      preview_pages(m, pages, preview_title);
      return;
    }
    OutputFile out(host->string());
    if (destination == 2) {
      // The writer lives in this inner block and is gone before out.commit(), so nothing it does
      // on destruction can come after the commit.
      TextWriter writer(out, false);
      outcome = run(writer, progress);
    } else {
      PdfWriter writer(out, Paper::letter);
      outcome = run(writer, progress);
    }
    // Reached only when the run has finished; an exception from the run skips it.
    out.commit();
    if (!outcome.warnings.empty()) notice(m, outcome.warnings.front());
    const std::string written = std::to_string(outcome.pages) + (outcome.pages == 1 ? " page" : " pages") + " written to ";
    // The path gets what is left of the 79 columns: "1 page written to " takes 18, leaving 61.
    notice(m, written + shown_path(*host, 79 - written.size()), false);
  } catch (const PrintError& e) {
    notice(m, e.message);
  }
}

int choose_destination(Module& m, const char* title_text) {
  // The order is fixed by print_to(), which takes 1 as the preview, 2 as text and 3 as PDF;
  // choose() adds 0 for Esc.
  return choose(m, title_text,
                {{"Screen", "Show the pages one by one"},
                 {"Text File", "Write the pages to a text file"},
                 {"PDF File", "Write the pages to a PDF file"}},
                "Print Menu");
}

// The full DOS name without its extension: "C:", "\DATA\" and "CUSTOMER" give "C:\DATA\CUSTOMER".
std::string database_stem(const SharedBlock& s) { return s.db_drive + s.db_path + s.db_name; }
// The output's offered name tells the design apart: "_R", "_L" or "_F" and its letter.
std::string design_stem(const SharedBlock& s, const char* kind, const std::string& letter) {
  return database_stem(s) + "_" + kind + letter;
}

// A definition letter of a kind that has files; empty when there is none or after Esc.
std::string pick_for_print(Module& m, DefinitionKind kind, const char* none) {
  // `kind` is a copy, so the changed verb and mode do not reach the caller's definition kind.
  kind.verb = "Print";
  kind.select_only = true;
  DefinitionChoice c = pick_definition(m, kind);
  if (c.result == pick::none_to_select) notice(m, none);
  // Each result other than an existing definition becomes an empty string, so callers test only
  // for that.
  return c.result == pick::existing ? c.letter : std::string();
}

// A number asked on row 24; nullopt after Esc.
std::optional<int> ask_number(Module& m, const std::string& prompt, int initial, int lo, int hi) {
  for (;;) {
    at(m, 24, 1);
    set_colours(m, Role::prompt);
    m.count = 80;
    blank_cells(m);
    say_at(m, 24, 1, Role::prompt, prompt);
    set_colours(m, Role::menu_text);
    // Three characters at most, so std::stoi below cannot overflow. Each new attempt offers the
    // initial number again, not the rejected input.
    InputResult r = input_text_confirmed(m, 3, std::to_string(initial));
    if (r.key == key_esc) return std::nullopt;
    const std::string t = trim_right(trim_left(r.text));
    int v = 0;
    bool digits = !t.empty();
    // The digit test must come before std::stoi, which throws on text without a number. An empty
    // input fails it as well, and signs are refused.
    for (char c : t) digits = digits && c >= '0' && c <= '9';
    if (digits) v = std::stoi(t);
    if (digits && v >= lo && v <= hi) return v;
    beep(m);
  }
}

// The records of the print, asked over what its definition's equations may name (`prepare`
// reads the definition); nullopt after Esc or when the definition cannot be read.
std::optional<RecordChoice> choose_records(Module& m, RecordSelection& remembered,
                                           const std::function<ConditionScope()>& prepare) {
  try {
    // Called inside the try, so a definition that cannot be read is reported here, before any
    // question about records.
    ConditionScope scope = prepare();
    // A code page named with --codepage for this database stands for its own.
    const int named = remembered_code_page(m.platform);
    if (named != 0) scope.named_code_page = named;
    RecordChoice choice;
    if (!ask_record_selection(m, scope, remembered, choice)) return std::nullopt;
    // A code page set in the choice wins; the named one only fills in for 0.
    if (choice.code_page == 0) choice.code_page = named;
    return choice;
  } catch (const PrintError& e) {
    notice(m, e.message);
    return std::nullopt;
  }
}

// The prints ask this first, because the file names they offer are built from the database's name.
bool has_database(Module& m) {
  if (!m.shared().db_name.empty()) return true;
  notice(m, "No database open");
  return false;
}

void print_a_report(Module& m, RecordSelection& remembered) {
  if (!has_database(m)) return;
  const std::string letter = pick_for_print(m, report_kind(m.shared().report_letter),
                                            "No reports have been designed for this database");
  if (letter.empty()) return;
  // The callback runs during this call and not later, so capturing local variables by reference is
  // sound.
  const std::optional<RecordChoice> records = choose_records(m, remembered, [&] {
    return report_condition_scope(m.platform.dos, m.shared(), letter, m.platform.clock->today(), time_now());
  });
  if (!records) return;
  const int destination = choose_destination(m, "R e p o r t   O u t p u t");
  if (destination == 0) return;
  SharedBlock shared = m.shared();  // the report's computed fields join this copy's table only
  ReportRequest request;
  request.letter = letter;
  request.where = records->where;
  request.first_record = records->first_record;
  request.last_record = records->last_record;
  request.code_page = records->code_page;
  request.order = records->order;
  // Declared outside the callback, so the job lives until print_to() has returned and therefore
  // outlasts the preview of its pages.
  std::unique_ptr<ReportJob> job;
  print_to(m, destination, "R e p o r t   " + letter, design_stem(shared, "R", letter),
           [&](PageSink& sink, const Progress& progress) {
             // The date and time are read again here, when the print starts, and are not carried
             // over from the scope above.
             job = std::make_unique<ReportJob>(m.platform.dos, shared, request, m.platform.clock->today(), time_now());
             ReportOutcome o = job->run(sink, progress);
             return PrintResult{o.warnings, o.pages};
           });
}

void print_labels(Module& m, RecordSelection& remembered) {
  if (!has_database(m)) return;
  const std::string letter = pick_for_print(m, label_kind(m.shared().label_letter),
                                            "No labels have been designed for this database");
  if (letter.empty()) return;
  const std::optional<RecordChoice> records = choose_records(m, remembered, [&] {
    return label_condition_scope(m.platform.dos, m.shared(), letter, m.platform.clock->today(), time_now());
  });
  if (!records) return;
  // The first three numbers must keep the meaning print_to() gives them; the fourth exists only
  // here and is turned into a preview below.
  const int destination = choose(m, "L a b e l   O u t p u t",
                                 {{"Screen", "Show the sheets of labels one by one"},
                                  {"Text File", "Write the labels to a text file"},
                                  {"PDF File", "Write the labels to a PDF file"},
                                  {"Alignment Pattern", "Show one sheet of the layout, X for every field"}},
                                 "Print Menu");
  if (destination == 0) return;
  LabelRequest request;
  request.letter = letter;
  request.records = *records;
  request.test_pattern = destination == 4;
  // The pattern is one sheet of the layout, so there is no partly used sheet to ask about.
  if (!request.test_pattern) {
    // The upper limit of 999 matches the three characters ask_number() accepts.
    std::optional<int> start = ask_number(m, "Start at label (a sheet already used) : ", 1, 1, 999);
    if (!start) return;
    request.start_at = *start;
  }
  const SharedBlock& shared = m.shared();
  // print_to() would take any number above 2 as a PDF file, so the alignment pattern has to arrive
  // there as 1.
  print_to(m, destination == 4 ? 1 : destination, "L a b e l s   " + letter, design_stem(shared, "L", letter),
           [&](PageSink& sink, const Progress& progress) {
             LabelOutcome o = run_label_print(m.platform.dos, shared, request, m.platform.clock->today(),
                                              time_now(), sink, progress);
             return PrintResult{o.warnings, o.pages};
           });
}

void print_form_letters(Module& m, RecordSelection& remembered) {
  if (!has_database(m)) return;
  const SharedBlock& shared = m.shared();
  const std::string name = ask_file_name(m, database_stem(shared) + ".LTR");
  if (name.empty()) return;
  LetterRequest request;
  try {
    // Resolved before any prompt or record question, so a name that leads nowhere is reported at
    // once.
    request.file = m.platform.dos.resolve(in_database_directory(shared, name));
  } catch (const RuntimeError&) {
    notice(m, name + ": no such letter");
    return;
  }
  // Filled before the print and keyed by the full prompt, even where the screen shows it
  // shortened.
  std::map<std::string, std::string> answers;
  try {
    // The prompted fields are asked once, before the print.
    for (const std::string& prompt : letter_prompts(m.platform.dos, shared, request.file)) {
      at(m, 24, 1);
      set_colours(m, Role::prompt);
      m.count = 80;
      blank_cells(m);
      // Cut to 36 characters, the prompt takes 39 with its " : ", which leaves 79 - 39 = 40
      // columns for the answer. A short prompt gets the full 60.
      const std::string shown = prompt.substr(0, 36) + " : ";
      say_at(m, 24, 1, Role::prompt, shown);
      set_colours(m, Role::menu_text);
      InputResult r = input_text_confirmed(m, std::min(60, 79 - static_cast<int>(shown.size())), "");
      // Esc at any prompt gives up the whole print, not just this answer.
      if (r.key == key_esc) return;
      answers[prompt] = trim_right(r.text);
    }
  } catch (const PrintError& e) {
    notice(m, e.message);
    return;
  }
  // Captures the answers by value, so the request carries its own copy. A prompt without an answer
  // yields an empty string.
  request.ask = [answers](const std::string& prompt) {
    auto it = answers.find(prompt);
    return it == answers.end() ? std::string() : it->second;
  };
  const std::optional<RecordChoice> records = choose_records(m, remembered, [&] {
    return letter_condition_scope(m.platform.dos, shared, m.platform.clock->today(), time_now());
  });
  if (!records) return;
  request.records = *records;
  const int destination = choose_destination(m, "L e t t e r   O u t p u t");
  if (destination == 0) return;
  // The letter's own name tells it apart; the output goes beside the database.
  std::string letter_stem = name.substr(name.find_last_of("\\:") + 1);
  // "C:\DATA\offer.ltr" has become "offer.ltr" and is now cut at the first dot to "offer". A name
  // without a separator or a dot passes both steps whole.
  letter_stem = letter_stem.substr(0, letter_stem.find('.'));
  // The cast to unsigned char is needed because std::toupper is undefined for the negative values
  // a plain char may hold.
  for (char& c : letter_stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The letter file goes along as a file being read: a letter named OFFER.TXT in the database's
  // directory would otherwise be offered as the print's own text output.
  print_to(m, destination, "F o r m   L e t t e r s", shared.db_drive + shared.db_path + letter_stem,
           [&](PageSink& sink, const Progress& progress) {
             LetterOutcome o = run_letter_print(m.platform.dos, shared, request, m.platform.clock->today(),
                                                time_now(), sink, progress);
             return PrintResult{o.warnings, o.pages};
           },
           {request.file});
}

void print_active_form(Module& m, RecordSelection& remembered) {
  if (!has_database(m)) return;
  // With no active form the user picks one from the list, for this print; the choice is kept only
  // in the local letter.
  std::string letter = active_form_letter(m);
  if (letter.empty()) {
    letter = pick_for_print(m, form_kind("", true), "No forms have been designed for this database");
    if (letter.empty()) return;
  }
  const std::optional<RecordChoice> records = choose_records(m, remembered, [&] {
    return form_condition_scope(m.platform.dos, m.shared(), letter, m.platform.clock->today(), time_now());
  });
  if (!records) return;
  const int destination = choose_destination(m, "F o r m   O u t p u t");
  if (destination == 0) return;
  FormRequest request;
  request.letter = letter;
  request.records = *records;
  const SharedBlock& shared = m.shared();
  print_to(m, destination, "F o r m   " + letter, design_stem(shared, "F", letter),
           [&](PageSink& sink, const Progress& progress) {
             FormOutcome o = run_form_print(m.platform.dos, shared, request, m.platform.clock->today(),
                                            time_now(), sink, progress);
             return PrintResult{o.warnings, o.pages};
           });
}

// The records as a CSV file: every field, the records chosen on the Record Selection screen.
void print_csv(Module& m, RecordSelection& remembered) {
  if (!has_database(m)) return;
  const SharedBlock& shared = m.shared();
  // There is no definition to read for a CSV file, so it uses the same scope as the form letters,
  // which depends on the shared block and not on a design.
  const std::optional<RecordChoice> records = choose_records(m, remembered, [&] {
    return letter_condition_scope(m.platform.dos, shared, m.platform.clock->today(), time_now());
  });
  if (!records) return;
  // Asked as every print's file is: never a file of the database, an old file only after a Y.
  const std::optional<std::filesystem::path> host = ask_output_file(m, database_stem(shared) + ".CSV");
  if (!host) return;
  // Worked out before the try because the success message and the error message both need it.
  const std::string dos_name = shown_path(*host, 50);
  try {
    OutputFile out(host->string());
    const CsvOutcome o = write_csv(
        m.platform.dos, shared, CsvRequest{*records, {}}, m.platform.clock->today(), time_now(),
        [&out](std::string_view bytes) { out.write(bytes); },
        [&m](std::uint32_t read, std::uint32_t total) { show_progress(m, read, total); });
    // An exception from write_csv() goes past this line, so a file cut short is not committed.
    out.commit();
    if (!o.warnings.empty()) notice(m, o.warnings.front());
    notice(m, std::to_string(o.records_written) + (o.records_written == 1 ? " record" : " records") +
                  " written to " + dos_name, false);
  } catch (const RuntimeError& e) {
    // RuntimeError is handled here with the file's name in front; a PrintError brings its own
    // message.
    notice(m, dos_name + ": cannot be written (error " + std::to_string(e.code) + ")");
  } catch (const PrintError& e) {
    notice(m, e.message);
  }
}

}  // namespace

void print_menu(Module& m, RecordSelection& remembered) {
  // The order must match the numbers tested below. CSV File is the final else, so an item added
  // after it would also run the CSV export until it gets a test of its own.
  const std::vector<Item> items = {{"Report", "Print a report on the records of the current database"},
                                   {"Labels", "Print mailing labels"},
                                   {"Form Letters", "Print form letters"},
                                   {"Active Form", "Print records through the active form"},
                                   {"CSV File", "Write the records to a CSV file for a spreadsheet"}};
  // After a print, or a step backed out of, the menu is drawn anew; only a 0 from choose() leaves
  // it.
  for (;;) {
    const int choice = choose(m, "P r i n t", items, "Main Menu");
    if (choice == 0) return;
    if (choice == 1) print_a_report(m, remembered);
    else if (choice == 2) print_labels(m, remembered);
    else if (choice == 3) print_form_letters(m, remembered);
    else if (choice == 4) print_active_form(m, remembered);
    else print_csv(m, remembered);
  }
}

}  // namespace kv
