// Records through a form on paper.
#include "print/form_printer.hpp"

#include <algorithm>
#include <memory>

#include "form/form_file.hpp"
#include "platform/cp437.hpp"
#include "print/field_format.hpp"
#include "print/item_text.hpp"
#include "print/label_printer.hpp"

namespace kv {
namespace {

using Line = std::u32string;

// An empty line counts as blank too.
bool blank(const Line& l) {
  return std::all_of(l.begin(), l.end(), [](char32_t c) { return c == U' '; });
}

// Trailing blanks go, so a row of blanks becomes an empty string. Trimming the encoded bytes is
// sound because in UTF-8 the byte of a blank is never part of another character.
std::string to_utf8(const Line& l) {
  std::string out;
  for (char32_t c : l) append_utf8(out, c);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

Line centred(const std::string& text, const CodePage& page) {
  Line t;
  for (unsigned char b : text) t += page.unicode[b];
  while (!t.empty() && t.back() == U' ') t.pop_back();
  // A heading of nothing but blanks is empty by now; the minimum turns the npos of the search into
  // a harmless erase of nothing.
  t.erase(0, std::min(t.size(), t.find_first_not_of(U' ')));
  // A heading wider than the form starts at the first column and is not cut here.
  const std::size_t left = t.size() < form_columns ? (form_columns - t.size()) / 2 : 0;
  return Line(left, U' ') + t;
}

// The names the items' fields had when the form was saved (the third line of each item), for
// the warning about a field that is gone. The file has parsed: its lines are where they belong.
std::vector<std::string> stored_item_names(std::string_view bytes, int computed_count, int item_count) {
  // Items count from 1, so element 0 stays empty. A name the file does not give stays empty as
  // well, and draw() then names the item by its number.
  std::vector<std::string> names(static_cast<std::size_t>(std::max(0, item_count)) + 1);
  std::size_t at = 0;
  int line = 0;
  const int first_item = 3 + 5 * computed_count + 1;  // description, count, computed fields, count
  // The last line may lack its CR LF: end is then the size of the file, and stepping 2 past it
  // ends the loop.
  while (at <= bytes.size()) {
    std::size_t end = bytes.find("\r\n", at);
    if (end == std::string_view::npos) end = bytes.size();
    ++line;
    const int k = line - first_item;
    if (k >= 0 && k % 3 == 2) {
      const int item = k / 3 + 1;
      if (item > item_count) break;
      names[static_cast<std::size_t>(item)] = std::string(bytes.substr(at, end - at));
    }
    at = end + 2;
  }
  return names;
}

// run() picks the records, print_record() draws each one and decides which page it goes on,
// add_line() fills page_, and end_page() hands it to the sink. The form, the database and the sink
// are held by reference and must outlive the printer. The counts in outcome_ are not reset, so an
// object serves one run.
class FormPrinter {
 public:
  // The computed fields count from 1 with an unused element 0, hence the size less one; the vector
  // must therefore hold at least that element.
  FormPrinter(const FormDefinition& form, const std::vector<ComputedField>& computed, PrintDatabase& db,
              const SharedBlock& shared, std::string form_name, std::vector<std::string> stored_names,
              PageSink& sink)
      : f_(form), db_(db), sink_(sink),
        eval_(shared, std::span<const ComputedField>(computed.data(), computed.size()),
              static_cast<int>(computed.size()) - 1, db.settings()),
        cp437_(*code_page(437)), form_name_(std::move(form_name)), stored_names_(std::move(stored_names)) {
    outcome_.warnings = db.warnings();
    per_page_ = std::clamp(f_.records_per_page, 1, 99);
  }

  // Pages go to the sink between its begin() and finish(), and deleted or unselected records leave
  // no trace on them.
  FormOutcome run(const RecordChoice& choice, int page_length,
                  const std::function<void(std::uint32_t, std::uint32_t)>& progress) {
    // A page holds its top and at least one line of a record.
    const int top = static_cast<int>(top_lines().size());
    // add_line() relies on this: after a fresh top there must be room for one more line. Three
    // headings and the blank line under them make 4, so a requested length of 3 becomes 5.
    page_length_ = std::max(page_length, top + 1);
    if (page_length_ > page_length)
      warn("The page is too short for the headings: pages of " + std::to_string(page_length_) + " lines are printed");
    sink_.begin(PageSetup{form_columns, page_length_, true});
    const std::uint32_t last = std::min(db_.table().record_count(), choice.last_record);
    std::uint32_t read = 0;
    RecordSequence records(choice.order, choice.first_record, choice.last_record, db_.table().record_count());
    for (std::uint32_t n = 0; records.next(n);) {
      std::string_view bytes = db_.table().read(n);
      // Progress counts the records read, deleted and unselected ones included, and is reported
      // once every 1024.
      if (++read % 1024 == 0 && progress) progress(read, last);
      if (db_.table().deleted(bytes)) continue;
      // The evaluator must hold this record before the condition is tested, and draw() takes the
      // item values from the same evaluator.
      eval_.set_record(bytes, n);
      if (!db_.selected(eval_, n, outcome_.warnings)) continue;
      print_record(n);
      ++outcome_.records_printed;
    }
    if (progress) progress(read, last);
    if (outcome_.records_printed == 0) {
      warn("No record is selected: only the headings are printed");
      open_page();
    }
    // The last page is still in page_ and would be lost without this call, which has to come
    // before the sink is finished.
    end_page();
    sink_.finish();
    return outcome_;
  }

 private:
  // The number of lines is the same for every page, only the page number differs, so run() can
  // measure the top once before printing.
  std::vector<Line> top_lines() const {
    std::vector<Line> top;
    const std::string* headings[] = {&f_.main_heading, &f_.sub_heading_1, &f_.sub_heading_2};
    // The clamp keeps the index within the three headings whatever count the form holds.
    for (int i = 0; i < std::clamp(f_.header_lines, 0, 3); ++i) top.push_back(centred(*headings[i], cp437_));
    if (f_.print_page_numbers) {
      // outcome_.pages counts the pages already handed over, so the page being opened is the next
      // one; end_page() must have run before open_page().
      const std::string number = "Page " + std::to_string(outcome_.pages + 1);
      if (top.empty()) top.emplace_back();
      Line& first = top.front();
      // The number ends in the last column, and a heading that reaches into its place is cut. The
      // first resize pads with blanks; the second alone would pad a short heading with null
      // characters.
      first.resize(std::max<std::size_t>(first.size(), form_columns - number.size()), U' ');
      first.resize(form_columns - number.size());
      for (char c : number) first += static_cast<char32_t>(c);
    }
    if (!top.empty()) top.emplace_back();  // a blank line under the top
    return top;
  }

  void open_page() {
    for (const Line& l : top_lines()) page_.lines.push_back(to_utf8(l));
  }

  // A record goes on the page when the page has room for it (and for the lines between
  // records); else it starts the next page. One taller than a page runs on over pages.
  void print_record(std::uint32_t number) {
    // The record is drawn completely before a page is chosen, because its height is known only
    // once the blank rows have been taken out.
    std::vector<std::string> lines;
    if (f_.print_record_numbers) lines.push_back("Record " + std::to_string(number));
    for (const Line& l : suppress_blank_rows(draw(number), f_.suppress_blank_within != 0, f_.suppress_blank_at_end != 0))
      lines.push_back(to_utf8(l));
    const int spacing = on_page_ > 0 ? f_.spaces_between_records : 0;
    const int used = static_cast<int>(page_.lines.size());
    // A record may fill the page exactly: with 66 lines a page, 50 used and 2 between records, 14
    // lines still fit, while 15 start a new page. The first record on a page is never moved on,
    // since a new page would offer no more room.
    if (on_page_ > 0 && (on_page_ >= per_page_ || used + spacing + static_cast<int>(lines.size()) > page_length_)) {
      end_page();
    }
    // end_page() sets on_page_ back to 0, so this covers both the very first record and one just
    // moved to a new page; neither gets separating lines above it.
    if (on_page_ == 0) open_page();
    else
      for (int s = 0; s < f_.spaces_between_records; ++s) add_line(std::string());
    for (std::string& l : lines) add_line(std::move(l));
    ++on_page_;
  }

  void add_line(std::string l) {
    // Tested before the line is added, so page_ never grows beyond page_length_; this is also
    // where a record taller than a page is split.
    if (static_cast<int>(page_.lines.size()) >= page_length_) {
      end_page();
      open_page();
      on_page_ = 1;  // the rest of the record counts as this page's first
    }
    page_.lines.push_back(std::move(l));
  }

  std::vector<Line> draw(std::uint32_t record) {
    const int pages = std::clamp(f_.page_count, 1, form_page_limit);
    // The form's pages are stacked into one tall grid: row 1 of page 2 follows the last row of
    // page 1.
    std::vector<Line> rows(static_cast<std::size_t>(pages * form_rows), Line(form_columns, U' '));
    // Rows and columns count from 1, and a position off the form gives null, so whatever sticks
    // out is cut off. The page is not checked: callers pass only 1 to pages.
    auto cell = [&](int page, int row, int column) -> char32_t* {
      if (row < 1 || row > form_rows || column < 1 || column > form_columns) return nullptr;
      return &rows[static_cast<std::size_t>((page - 1) * form_rows + row - 1)][static_cast<std::size_t>(column - 1)];
    };
    for (int p = 1; p <= pages; ++p)
      for (int r = 1; r <= form_rows; ++r) {
        const std::string& text = f_.page_text[static_cast<std::size_t>(p)][static_cast<std::size_t>(r)];
        for (std::size_t c = 0; c < text.size() && c < form_columns; ++c)
          *cell(p, r, static_cast<int>(c) + 1) = cp437_.unicode[static_cast<unsigned char>(text[c])];
      }
    // Items are drawn over the form's text and in their stored order, so where two overlap the
    // later one shows.
    for (int i = 1; i <= f_.item_count; ++i) {
      const FormItem& it = f_.items[static_cast<std::size_t>(i)];
      if (it.page < 1 || it.page > pages) continue;
      const bool block = is_block_item(it);
      const bool broken = std::find(db_.broken().begin(), db_.broken().end(), it.field_number) != db_.broken().end();
      if (it.field_number == 0) {
        const std::string& name = stored_names_[static_cast<std::size_t>(i)];
        warn(form_name_ + ": the field " + (name.empty() ? std::string("of item ") + std::to_string(i) : name) +
             " is no longer in the database: it prints as ?");
      }
      // A field listed as broken is not evaluated: it prints as question marks over its length, at
      // least one.
      ItemText t = broken ? ItemText{Line(static_cast<std::size_t>(std::max(1, it.length)), U'?'), false, true}
                          : item_text(eval_, db_.memo(), db_.code_page(), it.field_number, it.format,
                                      it.decimals, it.length, record, outcome_.warnings);
      if (block) {
        const int window = std::max(1, it.window);
        std::vector<Line> lines;
        if (t.number) {
          // A number is not cut over rows: it stands on the block's first row, or as "*" there.
          Line n = t.text;
          // Blanks in front would count against the window in the test below, so they go first.
          n.erase(0, std::min(n.size(), n.find_first_not_of(U' ')));
          // In a window of 5, "1234" is justified on the first row, while "1234567" becomes
          // "*****".
          lines.push_back(n.size() <= static_cast<std::size_t>(window)
                              ? justify_item(std::move(n), window, it.justification, true)
                              : Line(static_cast<std::size_t>(window), U'*'));
        } else {
          lines = wrap_in_window(t.text, window, it.justification, true);
        }
        // Every row of the block is the value's: rows it leaves empty are blank.
        for (int r = 0; r < block_rows(it); ++r) {
          // Lines beyond the block's rows are not printed. A row without a line is filled with
          // blanks, which also covers any form text beneath it.
          const Line* row = static_cast<std::size_t>(r) < lines.size() ? &lines[static_cast<std::size_t>(r)] : nullptr;
          for (int c = 0; c < window; ++c)
            if (char32_t* at = cell(it.page, it.row + r, it.column + c))
              *at = row && static_cast<std::size_t>(c) < row->size() ? (*row)[static_cast<std::size_t>(c)] : U' ';
        }
      } else {
        // One row: a memo's line breaks become blanks, so that it shows as much as the length holds.
        Line text = t.text;
        std::replace(text.begin(), text.end(), U'\n', U' ');
        // A marked text goes in as it stands; only real values are justified.
        const Line value = t.marked ? text : justify_item(std::move(text), it.length, it.justification, t.number);
        for (int k = 0; k < it.length && k < static_cast<int>(value.size()); ++k) {
          // The cell is asked for character by character, so the direction an item runs in is left
          // to item_cell().
          const CellPosition pos = item_cell(it, k);
          if (char32_t* at = cell(it.page, pos.row, pos.column)) *at = value[static_cast<std::size_t>(k)];
        }
      }
    }
    return rows;
  }

  void warn(const std::string& w) { add_warning(outcome_.warnings, w); }

  void end_page() {
    // An empty page is dropped unless it would be the first: a run without headings or records
    // still gives the sink one page.
    if (page_.lines.empty() && outcome_.pages > 0) return;
    sink_.page(page_);
    page_.lines.clear();
    on_page_ = 0;
    // Counted only after the page is handed over, as top_lines() takes the next page's number from
    // it.
    ++outcome_.pages;
  }

  const FormDefinition& f_;
  PrintDatabase& db_;
  PageSink& sink_;
  Evaluator eval_;
  // Decodes the form's own text and headings; field values are decoded with the database's code
  // page instead.
  CodePage cp437_;
  std::string form_name_;                  // "form A (C:\DATA\CUSTOMER.IFA)"
  std::vector<std::string> stored_names_;  // by item
  FormOutcome outcome_;
  PrintedPage page_;
  int per_page_ = 1;
  int page_length_ = 66;
  // Records on the page being filled; 0 tells print_record() to put the top on the page first.
  int on_page_ = 0;
};

}  // namespace

// For the rows A, blank, B, blank, blank the last two are the end. Suppressing within leaves A, B
// and two blanks; at the end leaves A, blank, B; both leave A, B. A record of blank rows alone
// counts entirely as end and can vanish.
std::vector<std::u32string> suppress_blank_rows(std::vector<std::u32string> rows, bool within, bool at_end) {
  std::size_t end = rows.size();
  while (end > 0 && blank(rows[end - 1])) --end;
  std::vector<Line> out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i < end ? within && blank(rows[i]) : at_end) continue;
    out.push_back(std::move(rows[i]));
  }
  return out;
}

namespace {

// The form file read, its computed fields joined to a copy of the field table and compiled
// again against the database.
struct PreparedForm {
  // The block, form and database are held through pointers so that they keep their addresses when
  // a PreparedForm is moved; the database is built on this very block.
  std::unique_ptr<SharedBlock> shared;
  std::unique_ptr<FormDefinition> form;
  std::unique_ptr<PrintDatabase> db;
  // Counts from 1; element 0 is unused.
  std::vector<ComputedField> computed;
  std::string name;                       // as the messages name the form
  std::vector<std::string> stored_names;  // the items' field names as the file holds them
};

// The order matters: the form is parsed first, its computed fields then extend the field table,
// and only after that are the database opened on that table and the equations compiled.
PreparedForm prepare_form(DosNamespace& dos, const SharedBlock& shared_in, const std::string& letter,
                          int code_page, const Date& today, const std::string& time) {
  if (letter.size() != 1 || letter[0] < 'A' || letter[0] > 'Z')
    throw PrintError{"a form is named by a letter from A to Z"};
  if (shared_in.db_name.empty()) throw PrintError{"no database is open"};
  PreparedForm p;
  // A copy, because the computed fields are written into its field table and the caller's block
  // must stay as it is.
  p.shared = std::make_unique<SharedBlock>(shared_in);
  SharedBlock& shared = *p.shared;
  const std::string name = form_file_name(shared, letter);
  p.form = std::make_unique<FormDefinition>();
  int fault_line = 0;
  std::size_t lines = 0;
  try {
    std::optional<std::string> bytes = read_form_bytes(dos, shared, letter);
    if (!bytes) throw PrintError{"form " + letter + " does not exist (" + name + ")"};
    lines = static_cast<std::size_t>(std::count(bytes->begin(), bytes->end(), '\n')) +
            (!bytes->empty() && bytes->back() != '\n' ? 1 : 0);
    *p.form = parse_form(*bytes, shared, &fault_line);
    // Only after parsing, which supplies both counts and has shown that the lines are in place.
    p.stored_names = stored_item_names(*bytes, p.form->computed_count, p.form->item_count);
  } catch (const RuntimeError& e) {
    if (e.code == err::input_past_end && fault_line > static_cast<int>(lines))
      throw PrintError{"form " + letter + " is damaged: it ends early, after line " + std::to_string(fault_line - 1) +
                       " (" + name + ")"};
    if (e.code == err::input_past_end)
      throw PrintError{"form " + letter + " is damaged at line " + std::to_string(fault_line) + " (" + name + ")"};
    throw PrintError{"form " + letter + " cannot be read (" + name + ", error " + std::to_string(e.code) + ")"};
  }
  p.name = "Form " + letter + " (" + name + ")";
  // The form's computed fields join a copy of the field table after the database fields.
  const FormDefinition& form = *p.form;
  const int n = shared.field_count;
  // Checked before anything is written, as the loop below fills the table up to this sum.
  if (n + form.computed_count > max_table_fields) throw PrintError{name + ": too many computed fields for the database"};
  p.computed.resize(static_cast<std::size_t>(form.computed_count) + 1);
  for (int j = 1; j <= form.computed_count; ++j) {
    const FormComputedField& c = form.computed[static_cast<std::size_t>(j)];
    // With 12 database fields and 3 computed ones, the computed fields become numbers 13 to 15.
    const auto at = static_cast<std::size_t>(n + j);
    shared.field_name[at] = c.name;
    shared.field_type[at] = static_cast<std::int16_t>(c.type);
    shared.field_length[at] = static_cast<std::int16_t>(c.length);
    shared.field_decimals[at] = static_cast<std::int16_t>(c.decimals);
    p.computed[static_cast<std::size_t>(j)] = ComputedField{c.equation, c.code};
  }
  p.db = std::make_unique<PrintDatabase>(dos, shared, code_page, today, time);
  p.db->compile_computed(shared, p.computed, form.computed_count, today);
  return p;
}

}  // namespace

FormOutcome run_form_print(DosNamespace& dos, const SharedBlock& shared_in, const FormRequest& request,
                           const Date& today, const std::string& time, PageSink& sink,
                           std::function<void(std::uint32_t, std::uint32_t)> progress) {
  PreparedForm p = prepare_form(dos, shared_in, request.letter, request.records.code_page, today, time);
  // Compiled after the form is prepared, so that the condition is compiled against the table with
  // the computed fields, and before the printer exists, so nothing has reached the sink yet.
  p.db->compile_condition(*p.shared, request.records.where, p.form->computed_count, today);
  // The printer is a temporary that refers into p, which lives until this function returns.
  return FormPrinter(*p.form, p.computed, *p.db, *p.shared, p.name, std::move(p.stored_names), sink)
      .run(request.records, request.page_length, progress);
}

// Goes through the same preparation as printing, so the scope has the field numbering that
// run_form_print() compiles a condition against.
ConditionScope form_condition_scope(DosNamespace& dos, const SharedBlock& shared, const std::string& letter,
                                    const Date& today, const std::string& time) {
  PreparedForm p = prepare_form(dos, shared, letter, 0, today, time);
  // The braces are evaluated from left to right. Moving the block first hands over only the
  // pointer, so the form and database can still be read after it.
  return ConditionScope{std::move(p.shared), p.form->computed_count, p.db->table().record_count(),
                        p.db->named_code_page()};
}

}  // namespace kv
