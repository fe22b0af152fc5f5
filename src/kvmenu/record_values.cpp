// Field values: display through the placed field's options, and the checks of typed values.
#include "kvmenu/record_values.hpp"

#include <algorithm>
#include <cctype>

#include "platform/primitives.hpp"
#include "platform/runtime.hpp"

namespace kv {
namespace {

// Strips blanks and control bytes at both ends. Bytes are compared unsigned, so that characters
// from 0x80 up are not taken for blanks.
std::string trimmed(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(b, e - b));
}

bool digit(char c) { return c >= '0' && c <= '9'; }

// A number as typed or stored: sign, whole digits, fraction digits. False when the text is not
// one (a blank text is not one either).
struct Decimal {
  bool negative = false;
  std::string whole;
  std::string fraction;
};
// Accepts "5.", ".5" and "+7" but not "-" or "1e3", as the scan must reach the end and find at
// least one digit. Digits are appended to `d`, so it must come in fresh.
bool parse_decimal(std::string_view text, Decimal& d) {
  std::string t = trimmed(text);
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) d.negative = t[i++] == '-';
  while (i < t.size() && digit(t[i])) d.whole += t[i++];
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && digit(t[i])) d.fraction += t[i++];
  }
  if (i != t.size() || (d.whole.empty() && d.fraction.empty())) return false;
  // With nothing but zeros the search gives npos, and the min turns that into erasing them all:
  // "000" leaves an empty whole part.
  d.whole.erase(0, std::min(d.whole.find_first_not_of('0'), d.whole.size()));
  return true;
}

// Rounded half away from zero to `decimals` places: "-12.35" style, no padding.
std::string decimal_text(Decimal d, int decimals, bool thousands) {
  decimals = std::clamp(decimals, 0, 30);
  std::string digits = d.whole + d.fraction;
  int point = static_cast<int>(d.whole.size());
  const int keep = point + decimals;
  if (static_cast<int>(digits.size()) > keep) {
    // The first digit cut off decides: "2.345" to 2 places has digits "2345" and keeps 3, and the
    // '5' turns "234" into "235", giving "2.35".
    const bool up = digits[static_cast<std::size_t>(keep)] >= '5';
    digits.resize(static_cast<std::size_t>(keep));
    if (up) {
      int k = keep - 1;
      while (k >= 0 && digits[static_cast<std::size_t>(k)] == '9') digits[static_cast<std::size_t>(k--)] = '0';
      if (k >= 0)
        ++digits[static_cast<std::size_t>(k)];
      else {
        // All the kept digits were nines (or none were kept), so the number grows by a place:
        // "9.99" to 1 place goes from "99" to "00" to "100", and with the point moved it reads
        // "10.0".
        digits.insert(digits.begin(), '1');
        ++point;
      }
    }
  }
  // Missing decimals are filled with zeros: "7" to 2 places becomes "700" and reads "7.00".
  digits.resize(static_cast<std::size_t>(point + decimals), '0');
  std::string whole = digits.substr(0, static_cast<std::size_t>(point));
  std::string frac = digits.substr(static_cast<std::size_t>(point));
  whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
  if (whole.empty()) whole = "0";
  if (thousands)
    for (int k = static_cast<int>(whole.size()) - 3; k > 0; k -= 3)
      whole.insert(static_cast<std::size_t>(k), ",");
  // Tested after rounding, so that "-0.004" to 2 places shows as "0.00" and not "-0.00".
  const bool zero = (whole + frac).find_first_not_of("0,") == std::string::npos;
  std::string out = (d.negative && !zero) ? "-" : "";
  out += whole;
  if (decimals > 0) out += "." + frac;
  return out;
}

// `month` must be 1 to 12, as it indexes the table; real_date checks that before it calls.
int days_in_month(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

// '_' is also the blank cell of the entry template in field_entry, so it cannot serve as separator
// there; it, a blank and '|' fall back to '/', as does an empty setting.
char separator_of(const SharedBlock& s) {
  const char c = s.date_separator.empty() ? '/' : s.date_separator[0];
  return (c == '_' || c == ' ' || c == '|') ? '/' : c;
}

std::string two(int n) {
  return std::string(1, static_cast<char>('0' + n / 10 % 10)) + static_cast<char>('0' + n % 10);
}

// 'F' and 'W' raise first letters and leave the rest as typed; 'X' and 'Z' lower the whole text
// first. Other codes change nothing.
std::string character_format(std::string text, char code) {
  switch (code) {
    case 'C': to_upper(text); break;
    case 'L': to_lower(text); break;
    case 'F':
    case 'X':
      if (code == 'X') to_lower(text);
      if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 32);
      break;
    case 'W':
    case 'Z':
      if (code == 'Z') to_lower(text);
      capitalise_words(text);
      break;
    default: break;
  }
  return text;
}

// `format` is read as a leading code (',' thousands, '$' currency, 'X' thousands, "X$" both)
// followed by option letters. A blank field stays blank; text that is not a number is returned as
// stored, with `bad` set.
std::string number_format(const SharedBlock&, std::string_view stored, const FormField& item,
                          bool& bad) {
  if (trimmed(stored).empty()) return "";
  Decimal d;
  if (!parse_decimal(stored, d)) {
    bad = true;
    return std::string(stored);
  }
  std::string code = item.format;
  for (auto& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const bool currency = code.rfind("X$", 0) == 0 || (!code.empty() && code[0] == '$');
  const bool thousands = !code.empty() && (code[0] == ',' || code[0] == 'X');
  // The options begin after the leading code, which is two characters for "X$" and otherwise one:
  // "X$B" leaves "B".
  const std::string subs = code.size() > (code.rfind("X$", 0) == 0 ? 2u : 1u)
                               ? code.substr(code.rfind("X$", 0) == 0 ? 2 : 1)
                               : std::string();
  std::string text = decimal_text(d, item.decimals, thousands);
  // Option 'B' shows a zero as blank. It looks at the rounded text, so 0.004 to 2 places counts as
  // zero too.
  if (subs.find('B') != std::string::npos && text.find_first_of("123456789") == std::string::npos)
    return "";
  if (currency) text = (text[0] == '-' ? "-$" + text.substr(1) : "$" + text);
  // A number too wide shows as asterisks rather than cut digits. This must stay before the fill
  // below, whose subtraction would wrap round for a longer text.
  if (static_cast<int>(text.size()) > item.length) return std::string(static_cast<std::size_t>(item.length), '*');
  // The fill goes in front of the sign and the dollar: "$12.50" in a length of 8 becomes
  // "**$12.50".
  if (subs.find('*') != std::string::npos)
    text.insert(0, static_cast<std::size_t>(item.length) - text.size(), '*');
  return text;
}

// `stored` is YYYYMMDD. Each part is cut only after all eight characters are known to be digits,
// so stoi cannot throw.
std::string date_format(const SharedBlock& s, std::string_view stored, const FormField& item,
                        bool& bad) {
  const char sep = separator_of(s);
  if (trimmed(stored).empty()) return std::string() + "  " + sep + "  " + sep + "    ";
  int y = 0, mo = 0, d = 0;
  bool ok = stored.size() == 8 && std::all_of(stored.begin(), stored.end(), digit);
  if (ok) {
    y = std::stoi(std::string(stored.substr(0, 4)));
    mo = std::stoi(std::string(stored.substr(4, 2)));
    d = std::stoi(std::string(stored.substr(6, 2)));
    ok = real_date(y, mo, d);
  }
  if (!ok) {
    bad = true;
    return std::string(stored);
  }
  const std::string yyyy = std::string(stored.substr(0, 4)), mm = two(mo), dd = two(d);
  // The month number itself is the index, so January is entry 1. The date check above keeps it
  // within 1 to 12.
  const std::string month = s.month_name[static_cast<std::size_t>(mo)];
  switch (item.format.empty() ? 'N' : item.format[0]) {
    case '1': return mm + "-" + dd + "-" + yyyy;
    case '2': return dd + "-" + mm + "-" + yyyy;
    case '3': return dd + " " + month + " " + yyyy;
    case '4': return month + " " + dd + ", " + yyyy;
    case '5': return yyyy + "-" + mm + "-" + dd;
    case '6': return mm + "/" + dd + "/" + yyyy.substr(2);
    case '7': return dd + "/" + mm + "/" + yyyy.substr(2);
    case '8': return dd + "." + mm + "." + yyyy;
    case '9': return yyyy + mm + dd;
    default: return mm + sep + dd + sep + yyyy;
  }
}

}  // namespace

std::string case_converted(std::string text, std::string_view format) {
  const char code = format.empty() ? 'N' : static_cast<char>(std::toupper(static_cast<unsigned char>(format[0])));
  return character_format(std::move(text), code);
}

// The month is tested before days_in_month is called, and the && order keeps that call within its
// table.
bool real_date(int year, int month, int day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= days_in_month(year, month);
}

// `bad` is set for a value that does not fit its type but is not cleared for a good one, so the
// caller starts it at false.
std::string shown_value(const SharedBlock& s, int type, std::string_view stored,
                       const FormField& item, bool& bad) {
  switch (type) {
    // For a field of blanks the search gives npos, and adding 1 wraps to 0, which leaves an empty
    // text.
    case 'C': return case_converted(std::string(stored.substr(0, stored.find_last_not_of(' ') + 1)), item.format);
    case 'N': return number_format(s, stored, item, bad);
    case 'D': return date_format(s, stored, item, bad);
    case 'L': {
      const char c = stored.empty() ? ' ' : stored[0];
      if (std::string_view("TtYyFfNn ?").find(c) == std::string_view::npos) bad = true;
      return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    default: return std::string(stored);
  }
}

// The result has exactly item.length cells. Only one-row items are justified.
std::string justified_cells(std::string_view text, const FormField& item) {
  const auto length = static_cast<std::size_t>(std::max(item.length, 0));
  std::string t(text.substr(0, std::min(text.size(), length)));
  if (block_rows(item) > 1 || item.justification == 0 || t.size() >= length) {
    t.resize(length, ' ');
    return t;
  }
  const std::size_t room = length - t.size();
  // 2 puts the text at the right, other values but 0 in the middle; an odd cell goes to the right,
  // so 5 spare cells split into 2 and 3.
  const std::size_t left = item.justification == 2 ? room : room / 2;
  return std::string(left, ' ') + t + std::string(room - left, ' ');
}

// Returns the rows end to end without line breaks, each padded to the width, and blank rows up to
// `max_rows`; text beyond the last row is dropped. Width 5 with "ab cdefg" gives "ab   cdefg".
std::string wrapped_memo(std::string_view text, int width, int max_rows) {
  const auto w = static_cast<std::size_t>(std::max(width, 1));
  std::string out;
  int rows = 0;
  std::string line;
  auto end_row = [&] {
    line.resize(w, ' ');
    out += line;
    line.clear();
    ++rows;
  };
  std::size_t i = 0;
  while (i < text.size() && rows < max_rows) {
    const char c = text[i];
    if (c == '\r' || c == '\n' || static_cast<unsigned char>(c) == 0x8D) {
      // 0x8D is a soft return: it is skipped and the text runs on in the same row, to be wrapped
      // to this width. A line feed after a return belongs to it, so CR LF ends one row.
      const bool soft = static_cast<unsigned char>(c) == 0x8D;
      ++i;
      if (i < text.size() && text[i] == '\n') ++i;
      if (!soft) end_row();
      continue;
    }
    // The next word with the blanks in front of it.
    std::size_t j = i;
    while (j < text.size() && text[j] == ' ') ++j;
    while (j < text.size() && text[j] != ' ' && text[j] != '\r' && text[j] != '\n' &&
           static_cast<unsigned char>(text[j]) != 0x8D)
      ++j;
    std::string_view word = text.substr(i, j - i);
    // The blanks count towards the fit but are dropped when the word opens a new row. In the
    // example "ab" and " cdefg" need 8 cells, so the row ends and "cdefg" begins the next.
    if (line.size() + word.size() > w && !line.empty()) {
      end_row();
      if (rows >= max_rows) break;
      word.remove_prefix(std::min(word.find_first_not_of(' '), word.size()));
    }
    while (word.size() > w) {  // a word longer than the window is cut
      line = std::string(word.substr(0, w));
      word.remove_prefix(w);
      end_row();
      if (rows >= max_rows) break;
    }
    line += word;
    i = j;
  }
  if (!line.empty() && rows < max_rows) end_row();
  out.resize(w * static_cast<std::size_t>(std::max(max_rows, 0)), ' ');
  return out;
}

// Prepares what the entry prompt starts with; stored_value turns the typed text back into the
// stored form.
FieldEntry field_entry(const SharedBlock& s, int type, int length, int, std::string_view stored) {
  FieldEntry e;
  e.length = std::clamp(length, 1, 255);
  switch (type) {
    case 'N': e.initial = trimmed(stored); break;
    case 'D': {
      const char sep = separator_of(s);
      e.length = 10;
      e.templ = std::string("__") + sep + "__" + sep + "____";
      // "20240305" is offered as 03/05/2024. A stored text that is not eight digits offers
      // nothing, leaving the bare template.
      if (stored.size() == 8 && std::all_of(stored.begin(), stored.end(), digit))
        e.initial = std::string(stored.substr(4, 2)) + sep + std::string(stored.substr(6, 2)) + sep +
                    std::string(stored.substr(0, 4));
      break;
    }
    case 'L': e.length = 1; e.initial = trimmed(stored); break;
    default: e.initial = std::string(stored.substr(0, stored.find_last_not_of(' ') + 1)); break;
  }
  return e;
}

// Returns the text at its stored width, or nullopt with `message` saying what to type.
std::optional<std::string> stored_value(const SharedBlock& s, int type, int length, int decimals,
                                        std::string_view typed, std::string_view old_stored,
                                        std::string& message) {
  const auto len = static_cast<std::size_t>(std::max(length, 1));
  switch (type) {
    case 'N': {
      if (trimmed(typed).empty()) return std::string(len, ' ');
      Decimal d;
      std::string text;
      if (parse_decimal(typed, d)) {
        // Trailing zeros do not count as decimals, so "1.50" is taken for a field with 1 place.
        // "1.25" is refused there rather than rounded, as `text` stays empty.
        std::string frac = d.fraction;
        while (!frac.empty() && frac.back() == '0') frac.pop_back();
        if (static_cast<int>(frac.size()) <= decimals) text = decimal_text(d, decimals, false);
      }
      if (text.empty() || text.size() > len) {
        message = "Enter a number of at most " + std::to_string(len) + " characters with " +
                  std::to_string(decimals) + (decimals == 1 ? " decimal place" : " decimal places");
        return std::nullopt;
      }
      // Numbers are stored right-justified: "1.5" in a length of 6 gets three blanks in front.
      return std::string(len - text.size(), ' ') + text;
    }
    case 'D': {
      std::string t(typed);
      // Padding to 10 lets the cuts at 0, 3 and 6 work on a short entry. The parts are found by
      // position, whatever the separators are.
      t.resize(10, ' ');
      const std::string mm = trimmed(t.substr(0, 2)), dd = trimmed(t.substr(3, 2)),
                        yy = trimmed(t.substr(6, 4));
      if (mm.empty() && dd.empty() && yy.empty()) return std::string(8, ' ');
      // A part with anything but digits becomes -1, which real_date then refuses.
      auto number = [](const std::string& p) {
        return !p.empty() && std::all_of(p.begin(), p.end(), digit) ? std::stoi(p) : -1;
      };
      const int mo = number(mm), day = number(dd);
      int year = number(yy);
      // One or two digits mean the 1900s, so "99" is 1999 and "00" is 1900. Three or four digits
      // are taken as they stand.
      if (year >= 0 && yy.size() <= 2) year += 1900;
      if (!real_date(year, mo, day)) {
        const char sep = separator_of(s);
        message = std::string("Enter a real date as MM") + sep + "DD" + sep + "YYYY";
        return std::nullopt;
      }
      std::string y = std::to_string(year);
      // The year is filled to four digits, as the stored date must be eight characters: 950
      // becomes "0950".
      return std::string(4 - y.size(), '0') + y + two(mo) + two(day);
    }
    case 'L': {
      std::string t = trimmed(typed);
      to_upper(t);
      std::string old = trimmed(old_stored);
      to_upper(old);
      // An entry that differs from the old value at most in case returns the old bytes, so a
      // stored "t", "?" or blank passes unchanged although it could not be newly typed.
      if (t == old) return std::string(old_stored);
      if (t.size() == 1 && std::string_view("TFYN").find(t[0]) != std::string_view::npos)
        return t;
      message = "Enter T, F, Y or N";
      return std::nullopt;
    }
    default: {
      std::string t(typed.substr(0, std::min(typed.size(), len)));
      t.resize(len, ' ');
      return t;
    }
  }
}

}  // namespace kv
