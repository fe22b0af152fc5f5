// The computed fields editor: names and equations of up to 20 computed fields.
#include <algorithm>
#include <utility>

#include "common/screen_kit.hpp"
#include "expr/computed_fields.hpp"
#include "expr/equation_checker.hpp"
#include "expr/equation_parser.hpp"
#include "platform/keys.hpp"
#include "platform/primitives.hpp"

namespace kv {
namespace {

// Runs the screen on which computed fields get their names and equations. The loop in run() calls
// the handler of the current column, which edits one entry, stores it and moves on, until a
// handler reports that the editor is left. Names, types, lengths and decimals go straight into the
// shared field table behind the database fields, while equation texts and compiled code go into
// the caller's ComputedFields. Leaving passes through leave(), which checks the entries again and
// can send the user back to a bad one.
constexpr int name_col = 1, equation_col = 15;
constexpr int name_length = 10, equation_window = 60;

std::string padded(std::string_view text, int width) {
  std::string s(text.substr(0, static_cast<std::size_t>(width)));
  s.resize(static_cast<std::size_t>(width), ' ');
  return s;
}

// What Esc in the equation column puts back.
struct SavedEntry {
  ComputedField field;
  int type, length, decimals;
};

class Editor {
 public:
  Editor(Module& m, ComputedFields& f, HelpListPositions& help)
      : m_(m), f_(f), help_(help), base_(std::clamp<int>(m.shared().field_count, 0, max_table_fields)),
        last_entry_(std::min(max_computed_fields, max_table_fields - base_)) {}

  void run() {
    f_.count = count_computed_fields(m_.shared());
    draw_screen();
    for (;;) {
      // An entry without a name cannot hold an equation, so the cursor is forced back to the name.
      if (name(entry_).empty()) in_equation_ = false;
      if (in_equation_ ? equation_column() : name_column()) break;
    }
    Video v = m_.video();
    show_cursor(v, false);
  }

 private:
  SharedBlock& s() { return m_.shared(); }
  // Entry numbers start at 1: with 12 database fields, entry 2 is field 14.
  std::size_t slot(int i) const { return static_cast<std::size_t>(base_ + i); }
  std::string& name(int i) { return s().field_name[slot(i)]; }
  // Entry 1 is on row 3 and entry 20 on row 22, clear of the message rows 24 and 25.
  int row(int i) const { return 2 + i; }
  // Built anew for each use so that it carries the current f_.count.
  ExpressionContext context() {
    return ExpressionContext{s(), f_.count, m_.platform.clock ? m_.platform.clock->today() : Date{}};
  }
  bool key_is(int role) const { return last_key_is(m_, role); }

  void draw_screen() {
    new_screen(m_, "C o m p u t e d   F i e l d s");
    say_at(m_, 2, 1, Role::menu_text, "Name          Equation ");
    for (int i = 1; i <= last_entry_; ++i) draw_entry(i);
    draw_legend();
  }
  void draw_entry(int i) {
    say_at(m_, row(i), name_col, Role::menu_text, padded(name(i), name_length));
    say_at(m_, row(i), equation_col, Role::menu_text,
           padded(f_.entry[static_cast<std::size_t>(i)].equation, equation_window));
  }
  void draw_legend() {
    clear_row(25);
    at(m_, 25, 1);
    legend(m_, "F10", "Continue    ");
    legend(m_, "F5", "Delete Equation");
  }
  void clear_row(int r) {
    at(m_, r, 1);
    set_colours(m_, Role::menu_text);
    blank_line(m_);
  }
  void prompt(std::string_view text) {
    clear_row(24);
    say_at(m_, 24, 1, Role::prompt, text);
  }
  void show_error(const std::string& message) {
    beep(m_);
    clear_row(24);
    say_at(m_, 24, 1, Role::notice, "Error : " + message);
  }

  // The name column; true when the editor is left.
  bool name_column() {
    prompt("Select a unique name for the computed field");
    at(m_, row(entry_), name_col);
    set_colours(m_, Role::menu_text);
    const std::string old = name(entry_);
    InputResult r = input_templated(m_, name_length, "", old);
    if (r.key == key_esc) {
      name(entry_) = old;  // and leave, as F10 does
      draw_entry(entry_);
      return leave();
    }
    // Names are stored trimmed and in capitals, so the duplicate test compares like with like.
    const std::string typed = upper(trim_left(trim_right(r.text)));
    if (typed.empty()) {
      // Enter also counts as a confirming key, but on an empty name it must not leave the editor.
      if (last_key_confirms(m_) && r.key != key_enter) return leave();
      if (key_is(key_role::up) && entry_ > 1) {
        // Nothing was stored, so redrawing brings back the old name over the emptied input.
        draw_entry(entry_);
        --entry_;
        return false;
      }
      return false;  // asked again, without a sound
    }
    if (name_taken(typed, entry_)) {
      beep(m_);
      return false;
    }
    if (typed != old) {
      name(entry_) = typed;
      m_.unsaved_changes = true;
      // Raised at once so that equations are compiled with the new entry counted; leave() works
      // out the exact count.
      f_.count = std::max(f_.count, entry_);
    }
    draw_entry(entry_);
    // F5, as the legend says. The name stays.
    if (key_is(key_role::f1 + 4)) {
      clear_equation(entry_);
      return false;
    }
    return move(false);
  }

  // Every name of the field table but the entry's own: an unchanged name is no duplicate.
  bool name_taken(const std::string& candidate, int own) {
    // Unnamed slots cannot match, since name_column turns an empty name away before asking.
    for (int n = 1; n <= base_ + last_entry_; ++n)
      if (n != base_ + own && s().field_name[static_cast<std::size_t>(n)] == candidate) return true;
    return false;
  }

  void clear_equation(int i) {
    ComputedField& e = f_.entry[static_cast<std::size_t>(i)];
    if (!e.equation.empty() || !e.code.empty()) m_.unsaved_changes = true;
    e = ComputedField{};
    // Length 0 marks an entry without an equation; leave() later turns it into a text of length 1.
    s().field_length[slot(i)] = 0;
    s().field_decimals[slot(i)] = 0;
    draw_entry(i);
  }

  // Compiles and checks entry i's equation into the field table; the error message, if any.
  std::string compile_entry(int i) {
    ComputedField& e = f_.entry[static_cast<std::size_t>(i)];
    const ExpressionContext ctx = context();
    CompiledEquation c = compile_equation(ctx, e.equation);
    // An empty equation is allowed and is no error.
    if (c.parse_error == parse_err::empty) {  // no equation
      e.code.clear();
      s().field_type[slot(i)] = 'C';
      s().field_length[slot(i)] = 0;
      s().field_decimals[slot(i)] = 0;
      return {};
    }
    if (c.parse_error != 0) return parse_error_message(c.parse_error);
    e.code = c.code;
    s().field_type[slot(i)] = static_cast<std::int16_t>(c.result_type);
    EquationCheck k = check_equation(ctx, e.code);
    if (k.check_error != 0 && k.check_error != check_err::empty) return check_error_message(k.check_error);
    // At least 1, because 0 stands for "no equation".
    s().field_length[slot(i)] = static_cast<std::int16_t>(std::max(1, k.width));
    s().field_decimals[slot(i)] = static_cast<std::int16_t>(k.decimals);
    return {};
  }

  // The equation column; true when the editor is left.
  bool equation_column() {
    ComputedField& e = f_.entry[static_cast<std::size_t>(entry_)];
    // Taken once, before the loop: a failed compile may already have changed the entry and its
    // field type, and Esc must undo that too.
    const SavedEntry saved{e, s().field_type[slot(entry_)], s().field_length[slot(entry_)],
                           s().field_decimals[slot(entry_)]};
    std::string text = e.equation;
    int cursor = 0;
    bool show_prompt = pending_error_.empty();
    // The exchange empties pending_error_, so the message from a refused leave is shown once.
    if (!show_prompt) show_error(std::exchange(pending_error_, {}));
    for (;;) {
      if (show_prompt) {
        prompt("Enter equation ");
        legend(m_, "F1", "Fieldnames   ");
        legend(m_, "F2", "Functions");
      }
      show_prompt = true;
      const Colours c = role_colours(s(), Role::menu_text);
      // Set up again on each pass; `text` and `cursor` carry the user's work across help lists and
      // errors.
      EditFieldArgs a;
      a.row = row(entry_);
      a.col = equation_col;
      a.fg = c.fg;
      a.bg = c.bg;
      a.length = max_equation_length;
      a.width = equation_window;
      a.scroll = true;
      a.cursor = cursor;
      a.initial = text;
      Video v = m_.video();
      edit_field(v, a);
      m_.last_key = keys::key_string(a.exit_key);
      // A negative length would become a huge count in the cast, so it is raised to 0.
      text = a.result.substr(0, static_cast<std::size_t>(std::max(a.length, 0)));
      cursor = a.cursor;
      const std::string& key = m_.last_key;
      if (key_is(key_role::quit)) {
        abandon_question(m_);
        continue;
      }
      if (key == key_esc) {
        e = saved.field;
        s().field_type[slot(entry_)] = static_cast<std::int16_t>(saved.type);
        s().field_length[slot(entry_)] = static_cast<std::int16_t>(saved.length);
        s().field_decimals[slot(entry_)] = static_cast<std::int16_t>(saved.decimals);
        draw_entry(entry_);
        return leave();
      }
      if (key_is(key_role::f1) || key_is(key_role::f1 + 1)) {
        TextAndCursor r = key_is(key_role::f1)
                              ? pick_field_name(m_, help_, f_.count, text, cursor)
                              : pick_function(m_, help_, text, cursor);
        // The window holds 245 characters: a pick that would not fit is refused.
        if (static_cast<int>(r.text.size()) > max_equation_length) beep(m_);
        else if (r.text != text) {
          text = r.text;
          cursor = r.cursor;
        }
        continue;
      }
      // No `continue` here: the emptied text goes on to be stored and compiled, which resets the
      // length and decimals.
      if (key_is(key_role::f1 + 4)) {
        text.clear();
        cursor = 0;
      }
      // Compared before the assignment, which would make both texts equal.
      if (text != e.equation) m_.unsaved_changes = true;
      e.equation = text;
      std::string error = compile_entry(entry_);
      if (!error.empty()) {
        show_error(error);
        // Keeps the next pass from writing the prompt over the error message.
        show_prompt = false;
        continue;
      }
      draw_entry(entry_);
      break;
    }
    return move(true);
  }

  // Moving after a name or an equation was handled; true when the editor is left.
  bool move(bool from_equation) {
    // The cursor cannot go below an unnamed entry, nor past the last one that fits the table.
    const bool may_go_down = !name(entry_).empty() && entry_ < last_entry_;
    if (is_f10()) return leave();
    if (key_is(key_role::up)) {
      if (entry_ > 1) --entry_;
    } else if (key_is(key_role::down)) {
      if (may_go_down) ++entry_;
    } else if (key_is(key_role::left) || key_is(key_role::previous_field)) {
      // Left goes from an equation to its name, and from a name to the same entry's equation.
      in_equation_ = !from_equation;
    } else if (key_is(key_role::right) || key_is(key_role::next_field) || m_.last_key == key_enter) {
      if (!from_equation) in_equation_ = true;
      else {
        in_equation_ = false;
        // From an equation, Right and Enter go on to the next entry's name, or back to this
        // entry's name when there is no way down.
        if (may_go_down) ++entry_;
      }
    }
    return false;
  }
  bool is_f10() const { return last_key_confirms(m_) && m_.last_key != key_enter; }

  // Leave handling; true when every computed field is valid.
  bool leave() {
    clear_row(24);
    clear_row(25);
    say_at(m_, 24, 1, Role::wait, " Wait ");
    int count = 0;
    int bad = 0;
    // Going down, the first name met gives the count, and the last duplicate met is the lowest. If
    // entries 2 and 5 share a name, 5 is reported, since an entry is compared only with the fields
    // before it.
    for (int i = last_entry_; i >= 1; --i) {
      if (name(i).empty()) continue;
      if (count == 0) count = i;
      if (s().field_length[slot(i)] == 0) {
        s().field_length[slot(i)] = 1;
        s().field_type[slot(i)] = 'C';
      }
      for (int n = 1; n < base_ + i; ++n)
        if (s().field_name[static_cast<std::size_t>(n)] == name(i)) bad = i;
    }
    // Set before the compiles below, because context() reads it.
    f_.count = count;
    bool bad_name = bad != 0;
    std::string error;
    // Compiles the named entries again, since the field table may have changed after an equation
    // was last checked. Stops at the first error.
    for (int i = 1; i <= count && !bad_name; ++i) {
      if (name(i).empty() || f_.entry[static_cast<std::size_t>(i)].equation.empty()) continue;
      error = compile_entry(i);
      if (!error.empty()) {
        bad = i;
        break;
      }
    }
    clear_row(24);
    if (bad == 0) return true;
    draw_legend();
    entry_ = bad;
    // A duplicate name is corrected in the name column, an equation error in the equation column.
    in_equation_ = !bad_name;
    if (bad_name) beep(m_);
    pending_error_ = error;
    return false;
  }

  Module& m_;
  ComputedFields& f_;
  HelpListPositions& help_;
  // Must stay declared before last_entry_, whose initial value is computed from it; members are
  // initialised in declaration order.
  const int base_;
  const int last_entry_;
  int entry_ = 1;
  bool in_equation_ = false;
  std::string pending_error_;  // a leave refused by this equation error shows it first
};

}  // namespace

int count_computed_fields(const SharedBlock& shared) {
  const int base = std::clamp<int>(shared.field_count, 0, max_table_fields);
  // Searches from the end, so gaps count: names at 1 and 4 give 4. The upper bound keeps base + i
  // inside the field table.
  for (int i = std::min(max_computed_fields, max_table_fields - base); i >= 1; --i)
    if (!shared.field_name[static_cast<std::size_t>(base + i)].empty()) return i;
  return 0;
}

void edit_computed_fields(Module& m, ComputedFields& fields, HelpListPositions& help) {
  // The editor works on the caller's objects by reference, so nothing has to be copied back when
  // it ends.
  Editor(m, fields, help).run();
}

}  // namespace kv
