// Form letters on the records: the letter and its includes read and checked once, then each
// record merged into them.
#include "print/letter_printer.hpp"

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

#include "expr/equation_checker.hpp"
#include "expr/equation_parser.hpp"
#include "letter/letter_buffer.hpp"
#include "letter/letter_file.hpp"
#include "platform/bounded_read.hpp"
#include "platform/cp437.hpp"
#include "print/field_format.hpp"
#include "print/item_text.hpp"
#include "print/label_printer.hpp"
#include "print/printer_codes.hpp"

namespace kv {

namespace {

using Line = std::u32string;

// A piece of a paragraph: text (U+000A where an editor line ended), or an inline command.
struct Piece {
  // The kind decides which of the other members count; those that don't belong to it keep their
  // defaults.
  enum Kind { text, field, equation, prompt, codes } kind = text;
  std::string bytes;   // text: CP437 bytes; prompt: the message
  int field_no = 0;    // field number
  std::string code;    // equation: the compiled code
  int type = 'C', width = 0, decimals = 0;  // what the check gave (equations) or the field is
  char just = 0;       // 'L', 'C', 'R'; 0 = trailing blanks suppressed
  bool drop_empty = false, currency = false, extended = false;
  int out_width = 0;   // 0: the default
  // The default is -1 because 0 is a real request for no decimals; a negative value takes the
  // decimals of the field or equation.
  int out_decimals = -1;
  std::string code_bytes;  // printer codes
};

struct Step {
  enum Kind { paragraph, blank, if_, elseif, else_, endif, include, eject, fill_on, fill_off, width } kind = paragraph;
  std::vector<Piece> pieces;
  std::string code;  // if_, elseif
  int target = 0;    // include: index of the file
  int number = 0;    // width
  int line = 0;
};

struct LetterText {
  std::string name;  // as the messages name it
  std::vector<Step> steps;
};

bool upper_eq(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // The casts matter: toupper is undefined for negative values, which bytes above 127 can be where
  // char is signed.
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::string trimmed(std::string_view s) {
  const std::size_t a = s.find_first_not_of(' ');
  // A text of blanks only gives an empty string; without this return the substring would start
  // past the end.
  if (a == std::string_view::npos) return {};
  return std::string(s.substr(a, s.find_last_not_of(' ') - a + 1));
}

int leading_number(std::string_view s) {
  long v = 0;
  std::size_t i = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && v < 100000) v = v * 10 + (s[i++] - '0');
  return i == 0 ? -1 : static_cast<int>(v);
}

// Reads a letter and all it includes before anything prints. load() parses a file, parse() hands
// command lines to command(), and an include there calls load() again. The files, prompts,
// warnings and widest width are therefore gathered over the whole tree of includes.
class LetterLoader {
 public:
  LetterLoader(DosNamespace& dos, const SharedBlock& shared, const Date& today)
      : dos_(dos), shared_(shared), ctx_{shared, 0, today} {}

  // Index 0 is the letter itself; an include step refers to its file by its index here.
  std::vector<LetterText> files;
  // Each different prompt appears once, in the order first met while loading.
  std::vector<std::string> prompts;
  std::vector<std::string> warnings;  // what the print takes otherwise than written
  // The page width is announced before the first record, so the largest .WIDTH of all the files
  // must be known by then; it is never below 80.
  int widest = 80;

  int load(const std::filesystem::path& host, const std::string& name) {
    std::error_code ec;
    // The canonical path is the key, so a file reached by two spellings is still recognised as the
    // same one.
    const std::filesystem::path key = std::filesystem::weakly_canonical(host, ec);
    // The stack holds only files still being parsed. A letter may thus be included twice in a row,
    // each time loaded as its own entry, but not from within itself.
    for (const auto& open : stack_)
      if (open == key) throw PrintError{name + ": the letter includes itself"};
    if (static_cast<int>(stack_.size()) >= max_include_depth)
      throw PrintError{name + ": letters are included more than " + std::to_string(max_include_depth) + " deep"};
    // Only what the modules could reach through a drive, links followed: a letter from outside
    // names no file beyond them.
    const std::filesystem::path real = std::filesystem::weakly_canonical(host, ec);
    if (!dos_.dos_path_of(ec ? host : real)) throw PrintError{name + ": not on any drive (set KV_DRIVE_C and friends)"};
    const BoundedRead bytes = read_bounded(host, input_limit::design_file, true);
    if (bytes.status == BoundedRead::too_large)
      throw PrintError{name + ": larger than " + size_text(input_limit::design_file) + ", not a letter"};
    if (bytes.status == BoundedRead::not_regular) throw PrintError{name + ": not a file"};
    if (bytes.status != BoundedRead::ok) throw PrintError{name + ": the letter cannot be read"};
    letter::ReadLetter read = letter::read_letter(bytes.bytes);
    if (read.too_long) throw PrintError{name + ": the letter is longer than 200 lines"};
    stack_.push_back(key);
    // The place is taken before parsing, which gives the main letter index 0 although its includes
    // finish first.
    const int index = static_cast<int>(files.size());
    files.push_back(LetterText{name, {}});
    std::vector<Step> steps = parse(read.lines, name, host.parent_path());
    // Stored by index rather than through a reference kept from before, because includes loaded
    // during the parse add to the vector and can move its elements.
    files[static_cast<std::size_t>(index)].steps = std::move(steps);
    stack_.pop_back();
    return index;
  }

 private:
  // Being noreturn, it lets functions with a result end in a fault without a return after it.
  [[noreturn]] void fault(const std::string& name, int line, const std::string& what) {
    throw PrintError{name + " line " + std::to_string(line) + ": " + what};
  }

  std::string compile(const std::string& text, const std::string& name, int line, EquationCheck& check) {
    CompiledEquation c = compile_equation(ctx_, text);
    // Only codes above 1 are faults, here and in the check below. An equation that fails stops the
    // whole load, so no page is printed from a letter with one.
    if (c.parse_error > 1) fault(name, line, "the equation " + text + " does not compile: " + parse_error_message(c.parse_error));
    check = check_equation(ctx_, c.code);
    if (check.check_error > 1) fault(name, line, "the equation " + text + " does not check: " + check_error_message(check.check_error));
    return c.code;
  }

  std::vector<Step> parse(const std::vector<std::string>& lines, const std::string& name,
                          const std::filesystem::path& dir) {
    std::vector<Step> steps;
    // Line numbers of the .IF commands still open. The list belongs to one file, so a conditional
    // cannot begin in one letter and end in another.
    std::vector<int> open_ifs;
    std::string para;
    // Zero means that no paragraph is open; otherwise it is the line the paragraph began on, used
    // in messages.
    int para_line = 0;
    auto end_paragraph = [&](bool blank_line) {
      if (para_line == 0) return;
      Step s;
      s.line = para_line;
      // A lone empty line becomes a blank step; with text gathered before it, it only ends that
      // paragraph.
      if (blank_line && para.empty()) {
        s.kind = Step::blank;
      } else {
        s.kind = Step::paragraph;
        s.pieces = pieces(para, name, para_line);
      }
      steps.push_back(std::move(s));
      para.clear();
      para_line = 0;
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const int line = static_cast<int>(i) + 1;
      std::string l = lines[i];
      bool hard = false, soft = false;
      // The end mark is taken off and remembered: a hard return ends the paragraph, a soft hyphen
      // joins the next line with nothing between. A line with neither keeps a line feed, which
      // paragraph() needs to tell editor lines apart.
      if (!l.empty() && l.back() == letter::hard_return) { hard = true; l.pop_back(); }
      else if (!l.empty() && l.back() == letter::soft_hyphen) { soft = true; l.pop_back(); }
      const std::string t = trimmed(l);
      // Commands are recognised only between paragraphs; the same characters on a later line of an
      // open paragraph go to the inline parser. Of "<.EJECT>", 8 characters long, 5 are taken from
      // position 2, giving "EJECT".
      if (para_line == 0 && t.size() >= 3 && t.compare(0, 2, "<.") == 0 && t.back() == '>') {
        steps.push_back(command(t.substr(2, t.size() - 3), name, line, dir, open_ifs));
        continue;
      }
      if (para_line == 0) para_line = line;
      para += l;
      if (hard || (l.empty() && !soft)) end_paragraph(true);
      else if (!soft) para += '\n';
    }
    // The last paragraph may lack a hard return; its trailing line feeds are removed so that they
    // don't become empty editor lines.
    if (para_line != 0) {
      while (!para.empty() && para.back() == '\n') para.pop_back();
      end_paragraph(false);
    }
    // Names the innermost .IF left open. Since each file balances here, run_file() can use the top
    // of its condition stack without checking that there is one.
    if (!open_ifs.empty()) fault(name, open_ifs.back(), ".IF without .ENDIF");
    return steps;
  }

  Step command(const std::string& text, const std::string& name, int line,
               const std::filesystem::path& dir, std::vector<int>& open_ifs) {
    Step s;
    s.line = line;
    // Commands with an argument are compared by their first word and those without by the whole
    // text, so "<.EJECT now>" matches nothing and is a fault.
    const std::size_t blank = text.find(' ');
    const std::string word = text.substr(0, blank);
    const std::string rest = blank == std::string::npos ? std::string() : trimmed(text.substr(blank + 1));
    EquationCheck check;
    if (upper_eq(word, "IF") || upper_eq(word, "ELSEIF")) {
      const bool first = upper_eq(word, "IF");
      if (!first && open_ifs.empty()) fault(name, line, ".ELSEIF without .IF");
      s.kind = first ? Step::if_ : Step::elseif;
      s.code = compile(rest, name, line, check);
      // Conditions must check as logical, so a wrong type is found at load time and not on some
      // record.
      if (check.type != 'L') fault(name, line, "the condition " + rest + " is not TRUE/FALSE");
      if (first) open_ifs.push_back(line);
    } else if (upper_eq(text, "ELSE")) {
      if (open_ifs.empty()) fault(name, line, ".ELSE without .IF");
      s.kind = Step::else_;
    } else if (upper_eq(text, "ENDIF")) {
      if (open_ifs.empty()) fault(name, line, ".ENDIF without .IF");
      open_ifs.pop_back();
      s.kind = Step::endif;
    } else if (upper_eq(word, "INCLUDE")) {
      s.kind = Step::include;
      // Loaded at once, even when the include stands in a branch that no record takes, so its
      // faults stop the print before it starts.
      s.target = load(include_path(rest, dir, name, line), rest);
    } else if (upper_eq(text, "EJECT")) {
      s.kind = Step::eject;
    } else if (upper_eq(text, "FILL+")) {
      s.kind = Step::fill_on;
    } else if (upper_eq(text, "FILL-")) {
      s.kind = Step::fill_off;
    } else if (upper_eq(word, "WIDTH")) {
      s.kind = Step::width;
      // A missing or unreadable number comes back as -1; it is then raised to the smallest width
      // and reported in a warning, not refused.
      const int asked = leading_number(rest);
      s.number = std::clamp(asked, min_letter_width, max_letter_width);
      if (s.number != asked)
        warnings.push_back(name + " line " + std::to_string(line) + ": <." + text + "> is " +
                           (asked > max_letter_width ? "cut to " : "raised to ") + std::to_string(s.number));
      widest = std::max(widest, s.number);
    } else {
      fault(name, line, "<." + text + "> is no letter command");
    }
    return s;
  }

  // An included letter: a DOS path when it names a drive or a directory, else a file beside
  // the letter that includes it (found in any case); ".LTR" when it has no extension.
  std::filesystem::path include_path(std::string file, const std::filesystem::path& dir,
                                     const std::string& name, int line) {
    if (file.empty()) fault(name, line, ".INCLUDE names no file");
    const std::size_t base = file.find_last_of(":\\");
    // The search for an extension starts at the last colon or backslash, so a dot in a directory
    // name does not count: "C:\LET.DIR\TERMS" becomes "C:\LET.DIR\TERMS.LTR".
    if (file.find('.', base == std::string::npos ? 0 : base) == std::string::npos) file += ".LTR";
    if (base != std::string::npos) {
      try {
        return dos_.resolve(file);
      } catch (const RuntimeError&) {
        fault(name, line, "the included letter " + file + " is not found");
      }
    }
    std::error_code ec;
    // If the directory cannot be opened, the error code form gives an empty range, and the fault
    // below reports the letter as not found.
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
      if (upper_eq(e.path().filename().string(), file)) return e.path();
    fault(name, line, "the included letter " + file + " is not found");
  }

  int field_number(std::string_view n) const {
    // Searches the database's own fields, from 1, without regard to case; 0 can therefore mean not
    // found.
    for (int i = 1; i <= shared_.field_count; ++i)
      if (upper_eq(shared_.field_name[static_cast<std::size_t>(i)], n)) return i;
    return 0;
  }

  // Options: [LCR][-][$][X][:width][.decimals]
  static bool options(std::string_view o, Piece& p) {
    // The parts are optional, but their order is fixed and the letters are capitals. "R$:12.2"
    // sets right justification, currency, width 12 and 2 decimals.
    std::size_t i = 0;
    if (i < o.size() && (o[i] == 'L' || o[i] == 'C' || o[i] == 'R')) p.just = o[i++];
    if (i < o.size() && o[i] == '-') { p.drop_empty = true; ++i; }
    if (i < o.size() && o[i] == '$') { p.currency = true; ++i; }
    if (i < o.size() && o[i] == 'X') { p.extended = true; ++i; }
    if (i < o.size() && o[i] == ':') {
      const std::size_t end = o.find('.', i);
      // Without a dot, the end is the largest size and the substring simply runs to the end of the
      // options.
      p.out_width = leading_number(trimmed(o.substr(i + 1, end - i - 1)));
      if (p.out_width < 1) return false;
      i = end == std::string_view::npos ? o.size() : end;
    }
    if (i < o.size() && o[i] == '.') {
      p.out_decimals = leading_number(trimmed(o.substr(i + 1)));
      if (p.out_decimals < 0) return false;
      i = o.size();
    }
    // Anything left over makes the whole text no command. The piece may be half filled by then,
    // but callers drop it on false.
    return i == o.size();
  }

  std::vector<Piece> pieces(const std::string& para, const std::string& name, int line) {
    std::vector<Piece> out;
    // Neighbouring bits of plain text are joined into one piece, so a "<" that starts no command
    // doesn't split the text around it.
    auto literal = [&](std::string_view t) {
      if (t.empty()) return;
      if (out.empty() || out.back().kind != Piece::text) out.push_back(Piece{});
      out.back().bytes += t;
    };
    std::size_t i = 0;
    while (i < para.size()) {
      const std::size_t lt = para.find('<', i);
      if (lt == std::string::npos) { literal(std::string_view(para).substr(i)); break; }
      literal(std::string_view(para).substr(i, lt - i));
      i = lt;
      std::size_t used = inline_command(para, lt, name, line, out);
      // Only the "<" itself is taken as text before the search goes on, so in "a < b <NAME>" the
      // field is still found.
      if (used == 0) { literal("<"); ++i; } else { i = lt + used; }
    }
    return out;
  }

  // The inline command at `at` appended to `out`; the characters it took, 0 when it is none.
  std::size_t inline_command(const std::string& para, std::size_t at, const std::string& name, int line,
                             std::vector<Piece>& out) {
    // A command may run over an editor line end, where the paragraph holds a line feed; a blank
    // there lets the text be read as one line.
    auto flat = [](std::string s) { std::replace(s.begin(), s.end(), '\n', ' '); return s; };
    const char kind = at + 1 < para.size() ? para[at + 1] : '\0';
    Piece p;
    if (kind == '{') {
      // The closing brace is found before the ">", because an equation may itself contain that
      // sign, as in "<{AMOUNT>100}>".
      const std::size_t close = para.find('}', at + 2);
      if (close == std::string::npos) return 0;
      const std::size_t gt = para.find('>', close);
      if (gt == std::string::npos) return 0;
      const std::string text = trimmed(flat(para.substr(at + 2, close - at - 2)));
      std::string opts = para.substr(close + 1, gt - close - 1);
      // Options after the brace must begin with a dot. Text that fails here is printed as written
      // and the equation is not compiled.
      if (!opts.empty() && (opts[0] != '.' || !options(std::string_view(opts).substr(1), p))) return 0;
      EquationCheck check;
      p.kind = Piece::equation;
      p.code = compile(text, name, line, check);
      p.type = check.type;
      p.width = check.width;
      p.decimals = check.decimals;
      out.push_back(std::move(p));
      return gt - at + 1;
    }
    const std::size_t gt = para.find('>', at + 1);
    if (gt == std::string::npos) return 0;
    if (kind == '?') {
      p.kind = Piece::prompt;
      p.bytes = flat(para.substr(at + 2, gt - at - 2));
      // The message itself is the key to the answer, so the same prompt in several places is asked
      // once and answered alike.
      if (std::find(prompts.begin(), prompts.end(), p.bytes) == prompts.end()) prompts.push_back(p.bytes);
      out.push_back(std::move(p));
      return gt - at + 1;
    }
    if (kind == '@') {
      p.kind = Piece::codes;
      std::string list = flat(para.substr(at + 2, gt - at - 2));
      // Commas and blanks both separate codes: "27,69" and "27 69" give the same two bytes.
      std::replace(list.begin(), list.end(), ',', ' ');
      std::istringstream words(list);
      for (std::string w; words >> w;) {
        const int b = leading_number(w);
        // Comparing the length with the number written back refuses trailing characters and
        // leading zeros, so "12x" and "007" are both faults.
        if (b < 0 || b > 255 || static_cast<std::size_t>(std::to_string(b).size()) != w.size())
          fault(name, line, "the printer code " + w + " is not a number from 0 to 255");
        p.code_bytes += static_cast<char>(b);
      }
      out.push_back(std::move(p));
      return gt - at + 1;
    }
    // A field: a name of letters, digits and _ followed by options or the end.
    const std::string body = para.substr(at + 1, gt - at - 1);
    const std::size_t dot = body.find('.');
    const std::string field = body.substr(0, dot);
    // Text that doesn't have the shape of a field name, at most 10 characters and beginning with a
    // letter, is left as plain text.
    if (field.empty() || field.size() > 10 || !std::isalpha(static_cast<unsigned char>(field[0]))) return 0;
    for (char c : field)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return 0;
    if (dot != std::string::npos && !options(std::string_view(body).substr(dot + 1), p)) return 0;
    p.field_no = field_number(field);
    // A well-formed name that the database lacks is a fault, not text, so a misspelt field stops
    // the load and doesn't print as written.
    if (p.field_no == 0) fault(name, line, "<" + body + "> names no field of the database");
    p.kind = Piece::field;
    const auto n = static_cast<std::size_t>(p.field_no);
    p.type = shared_.field_type[n];
    p.width = shared_.field_length[n];
    p.decimals = shared_.field_decimals[n];
    out.push_back(std::move(p));
    return gt - at + 1;
  }

  DosNamespace& dos_;
  const SharedBlock& shared_;
  ExpressionContext ctx_;
  std::vector<std::filesystem::path> stack_;
};

// Merges records into the loaded steps. run() walks the records, run_file() the steps, and
// paragraph() turns pieces into lines that out_line() puts on the page. The file list is held by
// reference, so the loader must outlive this object.
class LetterPrinter {
 public:
  LetterPrinter(const LetterLoader& letter, PrintDatabase& db, const SharedBlock& shared,
                std::map<std::string, std::string> answers, PageSink& sink)
      : files_(letter.files), db_(db), sink_(sink), answers_(std::move(answers)),
        eval_(shared, std::span<const ComputedField>(), 0, db.settings()),
        cp437_(*code_page(437)), widest_(letter.widest) {
    outcome_.warnings = db.warnings();
    for (const std::string& w : letter.warnings) warn(w);
  }

  LetterOutcome run(const RecordChoice& choice, const std::function<void(std::uint32_t, std::uint32_t)>& progress) {
    sink_.begin(PageSetup{widest_, letter_page_length, true});
    const std::uint32_t last = std::min(db_.table().record_count(), choice.last_record);
    std::uint32_t read = 0;
    RecordSequence records(choice.order, choice.first_record, choice.last_record, db_.table().record_count());
    for (std::uint32_t n = 0; records.next(n);) {
      std::string_view bytes = db_.table().read(n);
      if (++read % 1024 == 0 && progress) progress(read, last);
      if (db_.table().deleted(bytes)) continue;
      eval_.set_record(bytes, n);
      record_ = n;
      if (!db_.selected(eval_, n, outcome_.warnings)) continue;
      // Fill and width are set back for each record, since the letter may have changed them on the
      // record before.
      fill_ = true;
      width_ = letter_default_width;
      run_file(0);
      end_page();  // one letter a record, each on its own pages
      ++outcome_.records_printed;
    }
    if (progress) progress(read, last);
    // With no record printed, one empty page is forced out so that the sink still receives a page.
    if (outcome_.pages == 0) end_page(true);
    sink_.finish();
    return outcome_;
  }

 private:
  struct Cond {
    // parent tells whether the text around the .IF prints, taken whether a branch has already been
    // chosen, and active whether the current branch prints.
    bool parent, taken, active;
  };

  bool condition(const std::string& code, int file, int line) {
    Value v;
    // A condition that cannot be evaluated counts as false with a warning, so the print goes on
    // and any .ELSE branch is taken.
    if (eval_.evaluate(code, v) != 0 || v.type != 'L') {
      warn(files_[static_cast<std::size_t>(file)].name + " line " + std::to_string(line) +
           ": the condition has no value on record " + std::to_string(record_) + ": taken as false");
      return false;
    }
    return v.number != 0;
  }

  void run_file(int f) {
    // Conditions are kept per file, but fill_ and width_ belong to the printer: an included letter
    // that changes them leaves them changed for the letter that included it.
    std::vector<Cond> stack;
    for (const Step& s : files_[static_cast<std::size_t>(f)].steps) {
      const bool active = stack.empty() || stack.back().active;
      // Branch commands are handled even in text that doesn't print; otherwise a nested .ENDIF
      // would close the wrong .IF.
      switch (s.kind) {
        case Step::if_: {
          // In text that doesn't print the condition is not evaluated, so it cannot give warnings
          // about values that don't matter.
          const bool c = active && condition(s.code, f, s.line);
          stack.push_back({active, c, c});
          continue;
        }
        case Step::elseif: {
          Cond& t = stack.back();
          // At most one branch is chosen: with a false .IF and two true .ELSEIF, the first sets
          // taken, and the second is neither evaluated nor printed.
          t.active = t.parent && !t.taken && condition(s.code, f, s.line);
          t.taken = t.taken || t.active;
          continue;
        }
        case Step::else_: {
          Cond& t = stack.back();
          t.active = t.parent && !t.taken;
          t.taken = true;
          continue;
        }
        case Step::endif: stack.pop_back(); continue;
        default: break;
      }
      if (!active) continue;
      switch (s.kind) {
        case Step::paragraph: paragraph(s.pieces); break;
        case Step::blank: out_line(Line()); break;
        // The recursion ends because the loader refuses a letter that includes itself.
        case Step::include: run_file(s.target); break;
        // On an empty page the command does nothing, so an .EJECT just after a page has filled up
        // adds no blank page.
        case Step::eject: if (!page_.lines.empty()) end_page(); break;
        case Step::fill_on: fill_ = true; break;
        case Step::fill_off: fill_ = false; break;
        case Step::width: width_ = s.number; break;
        default: break;
      }
    }
  }

  Line value_text(const Piece& p, bool& empty) {
    Value v;
    int type = p.type;
    if (p.kind == Piece::field && type == 'M') {
      // Memos are taken almost whole and go into the paragraph as they are; the width and
      // justification options are not applied to them.
      ItemText t = item_text(eval_, db_.memo(), db_.code_page(), p.field_no, "N", 0, 65535, record_, outcome_.warnings);
      empty = trimmed(to_bytes(t.text)).empty();
      return t.text;
    }
    // The width the dialog proposes for the type, unless the command names one.
    int width = p.out_width > 0 ? p.out_width
                : type == 'N' ? (p.extended ? (p.currency ? 80 : 50) : p.decimals + 12)
                : type == 'D' ? (p.extended ? 20 : 10)
                : type == 'L' ? 3 : p.width;
    width = std::clamp(width, 1, 254);
    const int decimals = p.out_decimals >= 0 ? p.out_decimals : p.decimals;
    std::string text;
    bool number = false;
    const int err = p.kind == Piece::field ? eval_.field_value(p.field_no, v) : eval_.evaluate(p.code, v);
    if (err != 0 || v.type == 0) {
      warn("Record " + std::to_string(record_) + ": a value of the letter cannot be had: it prints as ?");
      // A value that cannot be had is not an empty one: the "-" option must not drop the line and
      // hide the question marks.
      empty = false;
      return Line(static_cast<std::size_t>(width), U'?');
    }
    // Text made by the formatting functions is read as CP437, and only text values use the
    // database's code page.
    const CodePage* page = &cp437_;
    switch (v.type) {
      case 'N':
        text = numeric_text(v.number, decimals, p.extended ? (p.currency ? "X$" : "X") : p.currency ? "$" : "N", width);
        number = true;
        break;
      case 'D': text = date_format_text(v.number, p.extended ? "4" : "N", eval_.shared()); break;
      case 'L': text = v.number != 0 ? "T" : "F"; break;
      default: text = v.text; page = &db_.code_page(); break;
    }
    if (text.size() > static_cast<std::size_t>(width)) text.resize(static_cast<std::size_t>(width));
    // Emptiness is judged here, before justification pads the text with blanks.
    empty = trimmed(text).empty();
    Line t;
    for (unsigned char b : text) t += page->unicode[b];
    // Without a justification letter the value takes only the room it needs, so the text after it
    // closes up.
    if (p.just == 0) return justify_item(std::move(t), width, label_just::suppress, number);
    return justify_item(std::move(t), width, p.just == 'L' ? label_just::left : p.just == 'C' ? label_just::centre : label_just::right, number);
  }

  static std::string to_bytes(const Line& l) {
    std::string s;
    // Characters outside ASCII become "x": the result serves only the test for emptiness, where
    // they must count as content.
    for (char32_t c : l) s += c < 128 ? static_cast<char>(c) : 'x';
    return s;
  }

  void paragraph(const std::vector<Piece>& pieces) {
    // The merged text by editor line: a line whose "-" value came out empty is left out.
    std::vector<Line> lines(1);
    // Runs parallel to the lines: each new line adds a flag here too, so the indexes agree.
    std::vector<bool> dropped(1, false);
    for (const Piece& p : pieces) {
      switch (p.kind) {
        case Piece::text:
          for (unsigned char b : p.bytes) {
            if (b == '\n') { lines.emplace_back(); dropped.push_back(false); }
            else lines.back() += cp437_.unicode[b];
          }
          break;
        case Piece::prompt: {
          auto it = answers_.find(p.bytes);
          // A prompt without an answer adds nothing to the line.
          for (unsigned char b : (it == answers_.end() ? std::string() : it->second)) lines.back() += cp437_.unicode[b];
          break;
        }
        case Piece::codes:
          // Printer codes travel inside the text as characters offset by a base, so they keep
          // their place through filling and wrapping.
          for (unsigned char b : p.code_bytes) lines.back() += printer_code_base + b;
          break;
        default: {
          bool empty = false;
          Line v = value_text(p, empty);
          // One empty value marked "-" drops its whole editor line, including fixed text and other
          // values on it. An address line that holds only an empty second street thus leaves no
          // gap.
          if (empty && p.drop_empty) dropped.back() = true;
          lines.back() += v;
          break;
        }
      }
    }
    Line joined;
    std::vector<Line> kept;
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (!dropped[i]) kept.push_back(lines[i]);
    // When every line was dropped the paragraph prints nothing, not even a blank line.
    if (kept.empty()) return;
    if (!fill_) {
      for (Line& l : kept) out_line(std::move(l));
      return;
    }
    for (const Line& l : kept) {
      // Kept lines are joined with one blank, and empty ones add none, before the text is wrapped
      // to the current width.
      if (!joined.empty() && !l.empty()) joined += U' ';
      joined += l;
    }
    for (Line& l : wrap_in_window(joined, width_, 0, true)) out_line(std::move(l));
  }

  void out_line(Line l) {
    while (!l.empty() && l.back() == U' ') l.pop_back();
    std::string s;
    for (char32_t c : l) append_utf8(s, c);
    page_.lines.push_back(std::move(s));
    // The page goes out as soon as it is full, not when the next line comes, so a letter that ends
    // on the last line gets no extra page.
    if (static_cast<int>(page_.lines.size()) == letter_page_length) end_page();
  }

  void end_page(bool always = false) {
    // An empty page is skipped unless forced, which lets run() end the page after each record
    // without checking.
    if (page_.lines.empty() && !always) return;
    sink_.page(page_);
    page_.lines.clear();
    ++outcome_.pages;
  }

  void warn(const std::string& w) { add_warning(outcome_.warnings, w); }

  const std::vector<LetterText>& files_;
  PrintDatabase& db_;
  PageSink& sink_;
  std::map<std::string, std::string> answers_;
  Evaluator eval_;
  CodePage cp437_;
  int widest_ = 80;
  LetterOutcome outcome_;
  PrintedPage page_;
  bool fill_ = true;
  int width_ = letter_default_width;
  std::uint32_t record_ = 0;
};

std::unique_ptr<LetterLoader> load_letter(DosNamespace& dos, const SharedBlock& shared,
                                          const std::filesystem::path& file, const Date& today) {
  if (shared.db_name.empty()) throw PrintError{"no database is open"};
  auto loader = std::make_unique<LetterLoader>(dos, shared, today);
  // The path comes from the caller, but messages name the letter by its file name only.
  loader->load(file, file.filename().string());
  return loader;
}

}  // namespace

LetterOutcome run_letter_print(DosNamespace& dos, const SharedBlock& shared, const LetterRequest& request,
                               const Date& today, const std::string& time, PageSink& sink,
                               std::function<void(std::uint32_t, std::uint32_t)> progress) {
  // Loading, compiling the condition and asking the prompts all come before the sink is begun, so
  // a failure in any of them prints nothing.
  std::unique_ptr<LetterLoader> letter = load_letter(dos, shared, request.file, today);
  PrintDatabase db(dos, shared, request.records.code_page, today, time);
  db.compile_condition(shared, request.records.where, 0, today);
  std::map<std::string, std::string> answers;
  for (const std::string& prompt : letter->prompts) {
    // Without a way to ask, a letter with prompts is refused; it is not printed with gaps.
    if (!request.ask) throw PrintError{request.file.filename().string() + ": the letter asks \"" + prompt + "\" and nobody answers"};
    answers[prompt] = request.ask(prompt);
  }
  // The answers hold for the whole print: each prompt is asked once, not once a record.
  return LetterPrinter(*letter, db, shared, std::move(answers), sink).run(request.records, progress);
}

std::vector<std::string> letter_prompts(DosNamespace& dos, const SharedBlock& shared,
                                        const std::filesystem::path& file) {
  // Loads the letter in full, so it throws for the same faults in the text as a print does. The
  // prompts are copied out before the loader is destroyed, and the compiled equations are
  // discarded, so no real date is passed.
  return load_letter(dos, shared, file, Date{})->prompts;
}

}  // namespace kv
