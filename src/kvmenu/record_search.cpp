// Searching the records for a text: every character field and memo, whatever the case, forward
// or backward from the current record and round past the end.
#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <array>
#include <functional>

#include "common/screen_kit.hpp"
#include "kvmenu/record_order.hpp"
#include "kvmenu/records.hpp"
#include "platform/unicode_cells.hpp"

namespace kv {
namespace {

constexpr int search_length = 40;

// Each byte of the code page to the byte of its lower-case letter (itself when it has none or
// the code page lacks it), by the C library's Unicode tables.
std::array<std::uint8_t, 256> case_fold(const CodePage& page) {
  std::array<std::uint8_t, 256> fold{};
  // The locale is made once and kept for the life of the program. If it cannot be made, only A to
  // Z are folded.
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  for (int b = 0; b < 256; ++b) {
    fold[static_cast<std::size_t>(b)] =
        static_cast<std::uint8_t>(b >= 'A' && b <= 'Z' ? b + 32 : b);
    if (b < 128 || utf8 == static_cast<locale_t>(nullptr)) continue;
    const char32_t c = page.unicode[static_cast<std::size_t>(b)];
    const auto lower = static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), utf8));
    if (lower == c) continue;
    // A letter whose lower-case form is not in the code page keeps its own byte and so matches
    // only itself.
    if (auto x = byte_of_character(page.unicode, lower)) fold[static_cast<std::size_t>(b)] = *x;
  }
  return fold;
}

// Holds a search made ready once for all records: the needle is folded in advance, the searched
// text byte by byte as it is compared, so no record has to be copied.
struct Matcher {
  std::array<std::uint8_t, 256> fold;
  std::string needle;                            // folded
  std::vector<std::pair<int, int>> text_fields;  // offset, length (deletion byte at 0)
  std::vector<std::pair<int, int>> memo_fields;

  bool in(std::string_view hay) const {
    // The size test also protects the subtraction below, which would wrap round to a huge number
    // if the needle were the longer one.
    if (needle.empty() || hay.size() < needle.size()) return false;
    const auto first = static_cast<char>(needle[0]);
    const std::size_t last = hay.size() - needle.size();
    // For "it" in "Smith" the last start is 5 - 2 = 3, and the match is found at 2. The first byte
    // is tested alone, so most starts are given up quickly.
    for (std::size_t i = 0; i <= last; ++i) {
      if (static_cast<char>(fold[static_cast<std::uint8_t>(hay[i])]) != first) continue;
      std::size_t k = 1;
      while (k < needle.size() &&
             fold[static_cast<std::uint8_t>(hay[i + k])] == static_cast<std::uint8_t>(needle[k]))
        ++k;
      if (k == needle.size()) return true;
    }
    return false;
  }
};

Matcher matcher_for(const RecordScreens& r, std::string_view text) {
  Matcher mt{case_fold(r.characters), {}, {}, {}};
  for (char c : text) mt.needle += static_cast<char>(mt.fold[static_cast<std::uint8_t>(c)]);
  for (const dbf::Field& f : r.file.fields()) {
    if (f.type == 'C') mt.text_fields.emplace_back(f.offset, f.length);
    if (f.type == 'M') mt.memo_fields.emplace_back(f.offset, f.length);
  }
  return mt;
}

// The character fields go first because their bytes are already in hand; a memo is fetched from
// the file only when none of them matched.
bool holds(RecordScreens& r, const Matcher& mt, std::string_view record) {
  for (auto [off, len] : mt.text_fields)
    if (static_cast<std::size_t>(off + len) <= record.size() &&
        mt.in(record.substr(static_cast<std::size_t>(off), static_cast<std::size_t>(len))))
      return true;
  for (auto [off, len] : mt.memo_fields) {
    // A field that reaches past the end of a short record is passed over.
    if (static_cast<std::size_t>(off + len) > record.size()) continue;
    const std::string_view ref =
        record.substr(static_cast<std::size_t>(off), static_cast<std::size_t>(len));
    // A reference of nothing but blanks and zeros points to no memo, so nothing is fetched.
    if (ref.find_first_not_of(" 0") == std::string_view::npos) continue;
    if (auto memo = r.file.memo(ref); memo && mt.in(*memo)) return true;
  }
  return false;
}

}  // namespace

std::uint32_t record_holding(RecordScreens& r, std::string_view text, std::uint32_t from, int dir,
                             bool& wrapped) {
  wrapped = false;
  const std::uint32_t count = r.file.count();
  if (count == 0 || text.empty()) return 0;
  const Matcher mt = matcher_for(r, text);
  std::uint32_t n = std::clamp<std::uint32_t>(from, 1, count);
  // It steps before it reads, so the starting record comes last. With 5 records and a start at 3,
  // going forward reads 4, 5, 1, 2, 3, and wrapped is set on the step from 5 to 1.
  for (std::uint32_t step = 0; step < count; ++step) {
    if (dir > 0) {
      n = n >= count ? (wrapped = true, 1) : n + 1;
    } else {
      n = n <= 1 ? (wrapped = true, count) : n - 1;
    }
    const std::string record = r.file.read(n);
    // A hidden record still uses up a step, which keeps the loop to one round.
    if (r.hide_deleted && !record.empty() && record[0] == '*') continue;  // hidden by the settings
    if (holds(r, mt, record)) return n;
  }
  return 0;
}

void search_records(RecordScreens& r) {
  Module& m = r.m;
  at(m, 24, 1);
  set_colours(m, Role::prompt);
  blank_line(m);
  // With a master index Enter seeks the key (as dBASE's SEEK does); PgDn and PgUp still search
  // the text.
  const bool keyed = in_key_order(r.file);
  say_at(m, 24, 1, Role::prompt,
         keyed ? "Enter seeks the key in the index; PgDn searches any text field or memo on, PgUp back"
               : "Text in any character field or memo: Enter searches on from this record, PgUp back");
  at(m, 25, 1);
  set_colours(m, Role::menu_text);
  blank_line(m);
  const std::string label = keyed ? "Seek key : " : "Search for : ";
  say_at(m, 25, 1, Role::menu_text, label);
  ValueEdit ve;
  ve.row = 25;
  ve.col = static_cast<int>(label.size()) + 1;
  ve.length = ve.width = search_length;
  // A key prompt starts empty, while the text prompt offers the last text searched for.
  ve.initial = keyed ? "" : r.find_text;
  ve.prompt = true;
  InputResult in = edit_value(r, ve);
  const bool back = in.key == m.shared().key_code[key_role::page_up];
  const bool enter = in.key == key_enter || in.key == m.shared().key_code[key_role::f1 + 9];
  if (keyed && enter) {
    // Blank input does nothing. The record is left before the seek, so a change that cannot be
    // filed keeps the user where he is.
    if (!trim_right(in.text).empty() && leave_record(r)) seek_record(r, in.text);
    return;
  }
  const bool on = enter || in.key == m.shared().key_code[key_role::page_down];
  // Keys other than those accepted above, Esc among them, end the prompt without a search and
  // without changing the remembered text.
  if ((!back && !on) || trim_right(in.text).empty()) return;
  r.find_text = trim_right(in.text);
  // The current record's changes first: the search reads the records as they are in the file.
  if (!leave_record(r)) return;
  bool wrapped = false;
  std::uint32_t n = 0;
  try {
    n = record_holding(r, r.find_text, r.number, back ? -1 : 1, wrapped);
  } catch (const StoreError& e) {
    show_file_error(r, e.code);
    return;
  }
  if (n == 0) {
    beep(m);
    r.message = "No record holds \"" + r.find_text + "\"";
    return;
  }
  // The starting record is read last, so getting its number back proves that no other record shown
  // holds the text.
  if (n == r.number) {
    beep(m);
    r.message = "Only this record holds \"" + r.find_text + "\"";
    return;
  }
  // The note on wrapping is set only after the move has succeeded, as it speaks of the record then
  // on the screen.
  if (!move_to(r, n)) return;
  if (wrapped)
    r.message = back ? "Searched on from the last record: none before this one holds it"
                     : "Searched on from the first record: none after this one holds it";
}

}  // namespace kv
