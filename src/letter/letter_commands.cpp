// The embedded commands: fields (F1), and through the option line (F2) equations, prompts,
// conditionals, includes and printer commands, each inserted in the letter's own syntax.
#include <optional>

#include "common/screen_kit.hpp"
#include "expr/equation_checker.hpp"
#include "expr/equation_parser.hpp"
#include "letter/letter_editor.hpp"
#include "platform/keys.hpp"
#include "platform/primitives.hpp"

namespace kv::letter {

namespace {

// The longest equation text enter_equation accepts. A picked field name or function that would
// exceed it is refused with a beep, and the text stays as it was.
constexpr int max_expression_length = 254;

// A checked equation as equation_error fills it in. The type is a letter code such as 'N', 'D' or
// 'L', and the width and decimals serve as proposals for the output options.
struct Equation {
  std::string text;
  int type = 0;
  int width = 0;
  int decimals = 0;
};

void clear_row(LetterModule& l, int row) {
  set_colours(l.m, Role::menu_text);
  at(l.m, row, 1);
  blank_line(l.m);
}

void hide_cursor(LetterModule& l) {
  Video v = l.m.video();
  show_cursor(v, false);
}

// A hot letter and the rest of its word, in the menu's colours.
void hot_word(LetterModule& l, std::string_view hot, std::string_view rest) {
  say_as(l.m, Role::hot, hot);
  say_as(l.m, Role::menu_text, rest);
}

// The leading number of a text (0 when it does not start with one).
long leading_number(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && value < 100000; ++i) value = value * 10 + (text[i] - '0');
  return negative ? -value : value;
}

std::string trimmed_both(std::string_view text) { return trim_left(trim_right(text)); }

// The module's one-key answer: the default written and the cursor on it; "Y", "N" or Esc.
std::string yes_no(LetterModule& l, std::string_view default_answer) {
  Module& m = l.m;
  // The position is saved before the default is written, because the answer later goes over the
  // same cell.
  const int row = m.row, col = m.col;
  say(m, default_answer);
  Video v = m.video();
  set_cursor(v, row, col);
  show_cursor(v, true);
  for (;;) {
    std::string k = first_letter_upper(read_key_string(m));
    if (k == key_esc) return k;
    if (last_key_confirms(m) && !default_answer.empty()) k = std::string(default_answer);
    if (k == "Y" || k == "N") {
      at(m, row, col);
      say(m, k);
      show_cursor(v, false);
      return k;
    }
    beep(m);
  }
}

// A question on row 25 answered with yes_no().
std::string ask_on_row_25(LetterModule& l, std::string_view question, std::string_view default_answer) {
  clear_rows_24_25(l);
  say_at(l.m, 25, 1, Role::menu_text, question);
  set_colours(l.m, Role::menu_text);
  return yes_no(l, default_answer);
}

// An entry on row 25 after a label; nullopt for Esc.
std::optional<std::string> entry_on_row_25(LetterModule& l, std::string_view label, int length,
                                           std::string_view initial, bool clear_both = true) {
  if (clear_both)
    clear_rows_24_25(l);
  else
    clear_row(l, 25);
  say_at(l.m, 25, 1, Role::menu_text, label);
  set_colours(l.m, Role::menu_text);
  InputResult r = input_text(l.m, length, initial);
  if (r.key == key_esc) return std::nullopt;
  return trim_right(r.text);
}

// --- Field options ---

enum class Step { justification, delete_line, currency, extended, width, decimals, done };

// Drops an earlier answer and whatever followed it, so that a question can be asked again:
// cut_at(".R-$X", '$') gives ".R-". The search starts at index 1 to pass over the leading dot.
std::string cut_at(std::string options, char c) {
  const auto at = options.find(c, 1);
  if (at != std::string::npos) options.erase(at);
  return options;
}

// The options text, or nullopt when the insertion is abandoned.
std::optional<std::string> field_options(LetterModule& l, int type, int width, int decimals) {
  Module& m = l.m;
  // Type 'M' takes no options: the empty string lets the insertion go on, where nullopt would stop
  // it.
  if (type == 'M') {
    clear_rows_24_25(l);
    return std::string();
  }
  std::string options = ".";
  bool justified = false, currency = false, extended = false;
  int proposed_width = width;
  Step step = Step::justification;
  while (step != Step::done) {
    switch (step) {
      case Step::justification: {
        clear_rows_24_25(l);
        at(m, 25, 1);
        say_as(m, Role::menu_text, "Select justification :  ");
        hot_word(l, "L", "eft / ");
        hot_word(l, "C", "enter / ");
        hot_word(l, "R", "ight / ");
        hot_word(l, "S", "uppress trailing blanks : ");
        const int col = m.col;
        say_as(m, Role::menu_text, "S");
        Video v = m.video();
        set_cursor(v, 25, col);
        show_cursor(v, true);
        std::string k = read_key_string(m);
        if (k == key_esc) return std::nullopt;
        k = last_key_confirms(m) ? std::string("S") : upper(k);
        if (k != "L" && k != "C" && k != "R" && k != "S") {
          beep(m);
          continue;
        }
        say_at(m, 25, col, Role::menu_text, k);
        options = ".";
        // "S" adds no letter, and without a justification the width question is passed over later.
        justified = k != "S";
        if (justified) options += k;
        step = Step::delete_line;
        break;
      }
      case Step::delete_line: {
        options = cut_at(options, '-');
        const std::string a = ask_on_row_25(l, "Delete line if field is empty  [Y/N] : ", "N");
        if (a == key_esc) {
          // Going back to the first question starts the text afresh.
          options = ".";
          step = Step::justification;
          break;
        }
        if (a == "Y") options += "-";
        step = type == 'N' ? Step::currency : type == 'D' ? Step::extended : Step::width;
        break;
      }
      case Step::currency: {
        options = cut_at(options, '$');
        const std::string a = ask_on_row_25(l, "Currency ($)  [Y/N] : ", "N");
        if (a == key_esc) {
          step = Step::delete_line;
          break;
        }
        currency = a == "Y";
        if (currency) options += "$";
        step = Step::extended;
        break;
      }
      case Step::extended: {
        options = cut_at(options, 'X');
        // The proposal is reset here, since an earlier "Y" may have changed it before the user
        // came back to this question.
        proposed_width = width;
        const std::string a = ask_on_row_25(l, "Use Extended format  [Y/N] : ", "N");
        if (a == key_esc) {
          step = type == 'N' ? Step::currency : Step::delete_line;
          break;
        }
        extended = a == "Y";
        if (extended) {
          options += "X";
          // The extended format brings its own proposal: 20 for a date, 80 for a number with
          // currency and 50 for one without.
          proposed_width = type == 'D' ? 20 : currency ? 80 : 50;
        }
        step = Step::width;
        break;
      }
      case Step::width: {
        if (!justified) {
          step = Step::done;
          break;
        }
        options = cut_at(options, ':');
        auto text = entry_on_row_25(l, "Enter output field width : ", 3, std::to_string(proposed_width));
        if (!text) {
          step = (type == 'N' || type == 'D') ? Step::extended : Step::delete_line;
          break;
        }
        const std::string t = trimmed_both(*text);
        // A width must begin with a number of at least 1. Otherwise the step stays the same and
        // the question is put again.
        if (t.empty() || leading_number(t) < 1) {
          beep(m);
          break;
        }
        options += ":" + t;
        // Decimals are asked only for a plain number, with neither currency nor extended format
        // chosen.
        step = type == 'N' && !currency && !extended ? Step::decimals : Step::done;
        break;
      }
      case Step::decimals: {
        auto text = entry_on_row_25(l, "Enter output decimal places : ", 2, std::to_string(decimals));
        if (!text) {
          step = Step::width;
          break;
        }
        const std::string t = trimmed_both(*text);
        if (t.empty() || leading_number(t) < 0) {
          beep(m);
          break;
        }
        options += "." + t;
        step = Step::done;
        break;
      }
      case Step::done:
        break;
    }
  }
  // A lone dot means no option was chosen, so the command gets no option part at all.
  if (options == ".") options.clear();
  return options;
}

// The width a value of `type` is proposed with.
int default_width(int type, int width, int decimals) {
  switch (type) {
    case 'N': return decimals + 12;
    case 'D': return 10;
    case 'L': return 3;
    default: return width;
  }
}

// --- Equations ---

std::string equation_error(LetterModule& l, const std::string& text, Equation& e) {
  const SharedBlock& s = l.shared();
  const ExpressionContext ctx{s, 0, l.m.platform.clock ? l.m.platform.clock->today() : Date{}};
  const CompiledEquation c = compile_equation(ctx, text);
  if (c.parse_error != 0) return parse_error_message(c.parse_error);
  const EquationCheck k = check_equation(ctx, c.code);
  if (k.check_error != 0 && k.check_error != check_err::empty) return check_error_message(k.check_error);
  e.text = text;
  e.type = c.result_type;
  e.width = k.width;
  e.decimals = k.decimals;
  return {};
}

// Edits the equation on row 24 until it compiles and checks, or Esc ends it. Text and cursor live
// outside the loop, so a rejected equation or a picked name leads back to the same entry with the
// typing kept.
std::optional<Equation> enter_equation(LetterModule& l) {
  Module& m = l.m;
  std::string text;
  int cursor = 0;
  bool legend_shown = false;
  for (;;) {
    if (!legend_shown) {
      clear_row(l, 25);
      at(m, 25, 1);
      legend(m, "F1", "Fieldnames    ");
      legend(m, "F2", "Functions     ");
      legend_shown = true;
    }
    clear_row(l, 24);
    say_at(m, 24, 1, Role::hot, "Equation: ");
    const Colours c = role_colours(l.shared(), Role::menu_text);
    EditFieldArgs a;
    a.row = 24;
    a.col = 11;
    a.fg = c.fg;
    a.bg = c.bg;
    a.length = max_expression_length;
    // From column 11 the field reaches column 80; longer text scrolls inside it.
    a.width = 70;
    a.scroll = true;
    a.cursor = cursor;
    a.initial = text;
    Video v = m.video();
    edit_field(v, a);
    m.last_key = keys::key_string(a.exit_key);
    text = a.result.substr(0, static_cast<std::size_t>(std::max(a.length, 0)));
    cursor = a.cursor;
    // The pick keys come before the tests for Esc and confirming: they change the text and return
    // to editing without compiling it.
    if (l.f_key(1) || l.f_key(2)) {
      TextAndCursor r = l.f_key(1) ? pick_field_name(m, l.help, 0, text, cursor) : pick_function(m, l.help, text, cursor);
      if (static_cast<int>(r.text.size()) > max_expression_length) {
        beep(m);
      } else {
        text = r.text;
        cursor = r.cursor;
      }
      continue;
    }
    if (m.last_key == key_esc) return std::nullopt;
    // Quit does not leave the entry: it starts over with an empty text and writes the legend
    // again.
    if (l.key_is(key_role::quit)) {
      abandon_question(m);
      text.clear();
      cursor = 0;
      legend_shown = false;
      continue;
    }
    if (!last_key_confirms(m)) {
      beep(m);
      continue;
    }
    const std::string typed = trim_right(text);
    if (typed.empty()) {
      beep(m);
      continue;
    }
    Equation e;
    const std::string error = equation_error(l, typed, e);
    if (error.empty()) return e;
    beep(m);
    clear_row(l, 25);
    say_at(m, 25, 1, Role::notice, "Error : " + error);
    legend_shown = true;  // the message stays until the next entry is ended
    text = typed;
  }
}

// Puts the checked equation in braces followed by its options. "A+B" with 2 decimals,
// right-justified and otherwise on the defaults, becomes "<{A+B}.R:14.2>". When the options are
// abandoned, the letter stays as it was.
void insert_equation(LetterModule& l, const Equation& e) {
  const int width = default_width(e.type, e.width, e.decimals);
  auto options = field_options(l, e.type, width, e.decimals);
  if (!options) return;
  insert_inline(l, "<{" + e.text + "}" + *options + ">");
}

// --- The option line and its dialogs ---

enum class Done { inserted, back };

Done conditional(LetterModule& l) {
  Module& m = l.m;
  for (;;) {
    clear_rows_24_25(l);
    say_at(m, 25, 1, Role::menu_text, "Select conditional :");
    hide_cursor(l);
    static constexpr const char* words[4] = {"IF", "ELSEIF", "ELSE", "ENDIF"};
    std::vector<std::string> lines;
    for (int i = 0; i < 4; ++i) {
      // The words are also placed in the shared list_text from element 1 on while the list is up,
      // and are cleared again whatever was picked.
      m.shared().list_text[static_cast<std::size_t>(i + 1)] = words[i];
      lines.emplace_back(words[i]);
    }
    // Four entries in a framed box.
    const int picked = pick_list(m, lines, PickBox{3, 30, 13, 6}, 1);
    for (int i = 1; i <= 4; ++i) m.shared().list_text[static_cast<std::size_t>(i)].clear();
    if (picked == 0) return Done::back;
    const std::string word = words[picked - 1];
    // ELSE and ENDIF, the third and fourth entries, take no equation and are inserted at once.
    if (picked >= 3) {
      insert_line_command(l, word);
      return Done::inserted;
    }
    auto e = enter_equation(l);
    if (!e) return Done::back;
    // A condition must yield type 'L'. For another type the warning waits for a key and the choice
    // begins again at the list.
    if (e->type != 'L') {
      clear_row(l, 25);
      say_at(m, 25, 1, Role::warning, "Equation does not evaluate to TRUE/FALSE  ");
      press_enter(m);
      continue;
    }
    insert_line_command(l, word + " " + e->text);
    return Done::inserted;
  }
}

Done print_commands(LetterModule& l) {
  Module& m = l.m;
  for (;;) {
    clear_row(l, 25);
    at(m, 25, 1);
    say_as(m, Role::menu_text, "Print commands :  ");
    hot_word(l, "E", "ject  ");
    hot_word(l, "F", "ill mode  ");
    hot_word(l, "W", "idth  ");
    hot_word(l, "P", "rinter codes");
    const std::string k = read_key_string(m);
    if (k == key_esc) return Done::back;
    const std::string a = upper(k);
    if (a == "E") {
      insert_line_command(l, "EJECT");
      return Done::inserted;
    }
    if (a == "F") {
      const std::string answer = ask_on_row_25(l, "Do you want fill mode enabled  [Y/N] : ", "Y");
      // Esc in a sub-question returns to the print commands, not to the option line.
      if (answer == key_esc) continue;
      insert_line_command(l, answer == "Y" ? "FILL+" : "FILL-");
      return Done::inserted;
    }
    if (a == "W") {
      for (;;) {
        auto text = entry_on_row_25(l, "Enter output width : ", 3, "72");
        // Esc or an empty entry leaves only this inner loop, and the continue after it shows the
        // print commands again. A width under 20 repeats the entry.
        if (!text || text->empty()) break;
        const std::string t = trimmed_both(*text);
        if (leading_number(t) < 20) {
          beep(m);
          continue;
        }
        insert_line_command(l, "WIDTH " + t);
        return Done::inserted;
      }
      continue;
    }
    if (a == "P") {
      clear_rows_24_25(l);
      say_at(m, 24, 10, Role::menu_text, "Enter DECIMAL codes separated by commas or spaces.");
      say_at(m, 25, 1, Role::menu_text, "Enter printer codes : ");
      set_colours(m, Role::menu_text);
      InputResult r = input_text(m, 50, "");
      const std::string text = trim_right(r.text);
      if (r.key == key_esc || text.empty()) continue;
      // Printer codes go in at the cursor within the text, while the other print commands each get
      // a line of their own.
      insert_inline(l, "<@ " + text + ">");
      return Done::inserted;
    }
    beep(m);
  }
}

}  // namespace

// Inserts a field picked by name, with its options: a date field DUE, left-justified and otherwise
// on the defaults, gives "<DUE.L:10>". Picking nothing or abandoning the options leaves the text
// unchanged.
void insert_field(LetterModule& l) {
  Module& m = l.m;
  clear_row(l, 25);
  say_at(m, 25, 1, Role::menu_text, "Select field :");
  hide_cursor(l);
  const TextAndCursor picked = pick_field_name(m, l.help, 0, "", 0);
  const std::string name = trim_right(picked.text);
  if (name.empty()) return;
  const SharedBlock& s = l.shared();
  // The picker returns a name, so its number is looked up to reach the type, length and decimals.
  // The search ends at the first match and stays within both the field count and the table size.
  int n = 0;
  for (int i = 1; i <= std::min<int>(s.field_count, max_table_fields) && n == 0; ++i)
    if (trim_right(s.field_name[static_cast<std::size_t>(i)]) == name) n = i;
  if (n == 0) return;
  say_at(m, 23, 1, Role::marked, name);
  const auto at_n = static_cast<std::size_t>(n);
  const int type = s.field_type[at_n];
  const int decimals = s.field_decimals[at_n];
  auto options = field_options(l, type, default_width(type, s.field_length[at_n], decimals), decimals);
  if (!options) return;
  insert_inline(l, "<" + name + *options + ">");
}

// Shows the option line until a command has been inserted or Esc is pressed. Esc or an empty entry
// in a dialog comes back here for another choice.
void command_options(LetterModule& l) {
  Module& m = l.m;
  for (;;) {
    Video v = m.video();
    shape_cursor(v, m.shared().snow_check ? 7 : 12, m.shared().snow_check ? 7 : 13);
    hide_cursor(l);
    clear_rows_24_25(l);
    at(m, 25, 1);
    // Eighty columns: the last word has no blanks after it.
    say_as(m, Role::menu_text, "Select option :  ");
    hot_word(l, "E", "quation  ");
    hot_word(l, "?", "-prompted  ");
    hot_word(l, "C", "onditional  ");
    hot_word(l, "I", "nclude file  ");
    hot_word(l, "P", "rint commands");
    const std::string k = read_key_string(m);
    if (k == key_esc) return;
    const std::string a = upper(k);
    if (a == "E") {
      auto e = enter_equation(l);
      if (!e) continue;
      // The option line closes after this call even if the output options were abandoned.
      insert_equation(l, *e);
      return;
    }
    if (a == "?") {
      auto text = entry_on_row_25(l, "Enter prompting message : ", 40, "Prompt", false);
      if (!text || text->empty()) continue;
      insert_inline(l, "<?" + *text + ">");
      return;
    }
    if (a == "C") {
      if (conditional(l) == Done::inserted) return;
      continue;
    }
    if (a == "I") {
      auto text = entry_on_row_25(l, "Include : ", 64, "");
      if (!text || text->empty()) continue;
      insert_line_command(l, "INCLUDE " + *text);
      return;
    }
    if (a == "P") {
      if (print_commands(l) == Done::inserted) return;
      continue;
    }
    beep(m);
  }
}

// Inserts at the cursor, pushing the rest of the line right, and moves the cursor behind the
// command before the wrap runs. The wrap then carries the cursor along if the command ends up on
// the next line.
void insert_inline(LetterModule& l, std::string_view command) {
  LetterBuffer& b = l.text;
  std::string& line = b.current();
  const auto at = static_cast<std::size_t>(b.cur_col - 1);
  // A cursor beyond the line's end is reached by filling the gap with blanks, as insert needs a
  // position inside the string.
  if (line.size() < at) line.resize(at, ' ');
  line.insert(at, command);
  b.cur_col += static_cast<int>(command.size());
  b.last_line = std::max(b.last_line, b.cur_line);
  reformat_paragraph(b);
  // The cursor stays on the letter's last column when the command ran past it.
  b.cur_col = std::min(b.cur_col, line_width);
  show_reformat(l, b.cur_line);
}

// Gives the command a line to itself, closed by a hard return, with the line above closed too. The
// word wrap stops gathering at a hard return, so without these marks it would draw the command
// into the neighbouring text. The cursor ends on the line below.
void insert_line_command(LetterModule& l, std::string_view command) {
  LetterBuffer& b = l.text;
  if (b.cur_line >= max_lines) {
    beep(l.m);
    return;
  }
  b.last_line = std::max(b.last_line, b.cur_line);
  // Inside a line the text is split: "abcdef" at column 4 leaves "abc" with a hard return, then
  // the command's line, then "def".
  if (b.cur_col > 1) {
    std::string& line = b.current();
    const auto at = std::min(line.size(), static_cast<std::size_t>(b.cur_col - 1));
    std::string rest = trimmed_right(std::string_view(line).substr(at));
    line.erase(at);
    line += hard_return;
    ++b.cur_line;
    b.cur_col = 1;
    if (!rest.empty()) insert_line(b, std::move(rest));
    // The blank line is inserted even when no text followed the cursor, since the command is
    // assigned to the current line and would otherwise replace the one already there.
    insert_line(b, "");
  } else {
    // At column 1 nothing is split, but the line above may belong to a paragraph still running on,
    // so it gets its hard return here.
    if (b.cur_line > 1) {
      std::string above = trimmed_right(b.line(b.cur_line - 1));
      // A broken word ends here: its mark is no text of the paragraph's end.
      if (ends_with(above, soft_hyphen)) above.pop_back();
      if (!ends_with(above, hard_return)) b.line(b.cur_line - 1) = above + hard_return;
    }
    b.current() = trimmed_right(b.current());
    // A line with text is pushed down to make room; an empty one is used for the command itself.
    if (!b.current().empty()) insert_line(b, "");
  }
  b.current() = "<." + std::string(command) + ">" + hard_return;
  b.last_line = std::max(b.last_line, b.cur_line);
  if (b.cur_line < max_lines) {
    ++b.cur_line;
    b.cur_col = 1;
  }
  scroll_down_to_cursor(l);
  redraw_window(l);
}

}  // namespace kv::letter
