// Printed forms of placed fields.
#include "print/field_format.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "eval/text_rules.hpp"
#include "eval/value.hpp"
#include "expr/day_numbers.hpp"

namespace kv {
// The text is built from its last character to its first, since commas are counted from the
// decimal point leftwards and the width is known only at the end. For example, -1234.5 with 2
// decimals, format "X$" and length 12 gives ")", then "1,234.50", "$" and "(", so "($1,234.50)"
// behind one blank.
std::string numeric_text(double value, int decimals, std::string_view format, int length) {
  if (length <= 0) return {};
  const auto width = static_cast<std::size_t>(length);
  const char kind = format.empty() ? 'N' : format[0];
  const bool extended = kind == 'X';
  const bool thousands = extended || kind == ',';
  // The sub-formats follow the kind ("X$" counts as one).
  bool currency = kind == '$', blank_zero = false, star_fill = false, sign_after = false;
  for (std::size_t i = 1; i < format.size(); ++i) {
    const char c = format[i];
    if (c == '$') currency = true;
    else if (c == 'B') blank_zero = true;
    else if (c == '*') star_fill = true;
    else if (c == '-') sign_after = true;
  }

  char digits[digits_room];
  const std::size_t count = rounded_digits(value, decimals, digits);
  if (count == 0) return std::string(width, '*');
  const std::string_view d(digits, count);
  // Zero is judged on the rounded digits, not on the value: -0.004 with 2 decimals is a zero, so
  // it gets no minus sign and "B" can blank it.
  const bool zero = d.find_first_not_of("0.") == std::string_view::npos;
  if (zero && blank_zero) return std::string(width, ' ');
  const bool negative = value < 0 && !zero;

  // The text from the right: closing mark, digits (with commas every three whole digits), sign.
  char buffer[digits_room * 2];
  char* end = buffer + sizeof buffer;
  char* at = end;
  if (negative && extended) *--at = ')';  // accountants' negatives
  else if (negative && sign_after) *--at = '-';
  else if (!negative && (extended || sign_after)) *--at = ' ';  // lines up with the negatives
  // Without a decimal point find() gives npos, which the minimum turns into the end of the digits,
  // and the loop for the decimals does nothing.
  const std::size_t point = std::min(d.find('.'), count);
  for (std::size_t i = count; i > point;) *--at = d[--i];
  // n counts the whole digits already written, so a comma goes in before the fourth, the seventh
  // and so on; n > 0 keeps one from standing right before the point.
  for (std::size_t i = point, n = 0; i > 0; ++n) {
    if (thousands && n > 0 && n % 3 == 0) *--at = ',';
    *--at = d[--i];
  }
  if (currency) *--at = '$';
  if (negative && extended) *--at = '(';
  else if (negative && !sign_after) *--at = '-';
  const auto size = static_cast<std::size_t>(end - at);
  // Signs, commas and the currency mark all count towards the width; a number is never cut,
  // because a shortened one would read as another value.
  if (size > width) return std::string(width, '*');
  std::string text(width - size, star_fill ? '*' : ' ');
  text.append(at, size);
  return text;
}

std::string date_format_text(double day, std::string_view format, const SharedBlock& shared) {
  const char f = format.empty() ? 'N' : format[0];
  // The range is tested on the double before the cast, so a blank date (0) or a day far outside
  // the calendar never reaches the conversion and becomes eight blanks.
  std::string d = day >= first_day && day <= last_day ? day_number_to_date(static_cast<long>(day))
                                                      : std::string(8, ' ');
  const bool blank = d[0] == ' ';
  const std::string y = d.substr(0, 4), m = d.substr(4, 2), dd = d.substr(6, 2);
  // std::stoi throws on blanks, so a blank date must not get this far.
  const int month = blank ? 0 : std::stoi(m);
  const std::string name = month ? shared.month_name[static_cast<std::size_t>(month)] : std::string();
  // Blanks the finished text at its own length, so a blank date takes as many columns as a real
  // one: 8 in format 6, 10 in format 5.
  auto or_blank = [&](std::string s) { return blank ? std::string(s.size(), ' ') : s; };
  switch (f) {
    case '1': return or_blank(m + "-" + dd + "-" + y);
    case '2': return or_blank(dd + "-" + m + "-" + y);
    // Formats 3 and 4 have no fixed width, as month names differ in length; a blank date takes 10
    // columns in both.
    case '3': return blank ? std::string(10, ' ') : dd + " " + name + " " + y;
    case '4': return blank ? std::string(10, ' ') : name + " " + dd + ", " + y;
    case '5': return or_blank(y + "-" + m + "-" + dd);
    case '6': return or_blank(m + "/" + dd + "/" + y.substr(2));
    case '7': return or_blank(dd + "/" + m + "/" + y.substr(2));
    case '8': return or_blank(dd + "." + m + "." + y);
    case '9': return or_blank(d);
    default: return or_blank(date_text(day, shared.date_separator));
  }
}

void convert_case(std::string& text, std::string_view format) {
  switch (format.empty() ? 'N' : format[0]) {
    case 'C': to_upper(text); break;
    case 'L': to_lower(text); break;
    case 'F': first_upper(text); break;
    case 'W': words_upper(text); break;
    case 'X': to_lower(text); first_upper(text); break;
    case 'Z': to_lower(text); words_upper(text); break;
    default: break;
  }
}

// The letters here must stay the same as the cases of convert_case().
bool changes_case(std::string_view format) {
  return !format.empty() && std::string_view("CLFWXZ").find(format[0]) != std::string_view::npos;
}

// With words set, "the quick fox" in a window of 6 gives "the", "quick" and "fox", each padded to
// 6. The loop tests at its end, so an empty text still gives one blank line.
std::vector<std::u32string> wrap_in_window(std::u32string_view text, int window,
                                           int justification, bool words) {
  std::vector<std::u32string> lines;
  const auto w = static_cast<std::size_t>(std::max(1, window));
  std::size_t at = 0;
  do {
    std::size_t end = std::min(text.size(), at + w);
    std::size_t next = end;
    // A line break right after a full line ends that line, too.
    std::size_t newline = text.substr(at, std::min(text.size(), end + 1) - at).find(U'\n');
    if (newline != std::u32string_view::npos) {
      end = at + newline;
      next = end + 1;
    } else if (words && end < text.size() && text[end] != U' ') {
      // A blank at the very start of the line is no place to break, as it would leave an empty
      // line; a word longer than the window is cut at the window instead.
      std::size_t blank = text.substr(at, end - at).rfind(U' ');
      if (blank != std::u32string_view::npos && blank > 0) {
        end = at + blank;
        next = end + 1;
      }
    } else if (words && end < text.size()) {
      next = end + 1;  // the blank the line broke at
    }
    std::u32string line(text.substr(at, end - at));
    if (justification != 0) {
      while (!line.empty() && line.back() == U' ') line.pop_back();
      std::size_t lead = 0;
      while (lead < line.size() && line[lead] == U' ') ++lead;
      line.erase(0, lead);
      // The trimmed line has room columns to spare: "abc" centred in 6 has 3, of which 1 goes in
      // front, and the padding below adds the other 2.
      const std::size_t room = w - std::min(w, line.size());
      line.insert(0, justification == 1 ? room / 2 : room, U' ');
    }
    line.resize(w, U' ');
    lines.push_back(std::move(line));
    // Each pass moves at least one character on, which ends the loop. Blanks after a line break
    // are kept as an indent, and a break at the very end of the text adds no empty line.
    at = next;
    // A wrapped text drops the blanks it broke at; a text of blanks is one line.
    if (words) while (at < text.size() && text[at] == U' ' && newline == std::u32string_view::npos) ++at;
  } while (at < text.size());
  return lines;
}

}  // namespace kv
