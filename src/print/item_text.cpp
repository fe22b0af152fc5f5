// Field values as labels and forms print them.
#include "print/item_text.hpp"

#include <algorithm>

#include "dbservice/db_error.hpp"
#include "print/field_format.hpp"

namespace kv {
namespace {

// The warning with the numbers of the records it names left out.
std::string cause_of(std::string_view w) {
  // Digits are skipped only right after "Record " or "record ", so "Record 7: NAME has no value"
  // and "Record 12: NAME has no value" both become "Record : NAME has no value", while other
  // numbers still tell two causes apart.
  std::string out;
  for (std::size_t i = 0; i < w.size();) {
    out += w[i++];
    const bool after_record = out.ends_with("Record ") || out.ends_with("record ");
    if (after_record)
      while (i < w.size() && w[i] >= '0' && w[i] <= '9') ++i;
  }
  return out;
}

void warn(std::vector<std::string>& warnings, const std::string& w) { add_warning(warnings, w); }

std::u32string decoded(std::string_view bytes, const CodePage& page) {
  std::u32string out;
  out.reserve(bytes.size());
  for (unsigned char b : bytes) out += page.unicode[b];
  return out;
}

// Memo text with CR LF as a line break and the soft returns of some editors joined.
std::string memo_text(db::MemoFile& memo, std::string_view reference) {
  std::string text = memo.read_reference(reference);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Only the CR of a CR LF pair is dropped, leaving the LF as the break; a lone CR passes
    // through.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    // Byte 0x8D followed by LF is a soft return: both bytes give one space, so the words on either
    // side stay apart.
    if (static_cast<unsigned char>(c) == 0x8D && i + 1 < text.size() && text[i + 1] == '\n') {
      out += ' ';
      ++i;
      continue;
    }
    out += c;
  }
  return out;
}

}  // namespace

void add_warning(std::vector<std::string>& warnings, const std::string& w) {
  // Causes are compared, but the full text is stored, so the list keeps the number of the first
  // record that had the trouble.
  const std::string cause = cause_of(w);
  for (const std::string& had : warnings)
    if (cause_of(had) == cause) return;
  warnings.push_back(w);
}

ItemText item_text(Evaluator& eval, db::MemoFile* memo, const CodePage& data_page, int n,
                   std::string_view format, int decimals, int width, std::uint32_t record,
                   std::vector<std::string>& warnings) {
  static const CodePage cp437 = *code_page(437);  // the table is made once
  const auto w = static_cast<std::size_t>(std::max(1, width));
  ItemText out;
  const SharedBlock& shared = eval.shared();
  // Every value that cannot be had leaves by this path, with "?" over the whole width.
  auto marked = [&] {
    out.marked = true;
    out.text.assign(w, U'?');
    return out;
  };
  // Field numbers start at 1, and computed fields follow the database's own. The check comes
  // before the name table is indexed.
  if (n < 1 || n > eval.field_count() + eval.computed_count()) return marked();
  const std::string& name = shared.field_name[static_cast<std::size_t>(n)];
  Value v;
  if (eval.field_value(n, v) != 0 || v.type == 0) {
    warn(warnings, "Record " + std::to_string(record) + ": " + name + " has no value: it prints as ?");
    return marked();
  }
  std::string text;
  const CodePage* page = &cp437;
  switch (v.type) {
    case 'N': {
      // A format is passed on only when it begins with one of these characters; an empty or other
      // code prints as plain "N".
      const bool numeric = !format.empty() && std::string_view("N$X,").find(format[0]) != std::string_view::npos;
      text = numeric_text(v.number, decimals, numeric ? format : "N", width);
      out.number = true;
      break;
    }
    case 'D': text = date_format_text(v.number, format, shared); break;
    case 'L':
      // A stored logical field prints its own letter, so Y stays Y, and a byte other than T, F, Y
      // or N prints as a blank. A computed field has no raw bytes, so its number decides between T
      // and F.
      if (n <= eval.field_count()) {
        std::string_view raw = eval.raw_field(n);
        const char c = raw.empty() ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(raw[0])));
        text = std::string_view("TFYN").find(c) != std::string_view::npos ? std::string(1, c) : " ";
      } else {
        text = v.number != 0 ? "T" : "F";
      }
      break;
    case 'M': {
      std::string_view ref = eval.raw_field(n);
      // A reference of blanks or zeros, or no bytes at all, means an empty memo: it prints nothing
      // and gives no warning.
      const bool empty = ref.find_first_not_of(" 0") == std::string_view::npos;
      if (empty) break;
      if (!memo) {
        warn(warnings, "The memo file is missing: memo fields print as <memo missing>");
        text = "<memo missing>";
        break;
      }
      try {
        text = memo_text(*memo, ref);
        // The page changes only once the memo has been read, so "<memo missing>" is decoded as
        // CP437.
        page = &data_page;
      } catch (const db::DbError&) {
        warn(warnings, "Record " + std::to_string(record) + ": a memo lies past the end of the memo file");
        text = "<memo missing>";
      }
      break;
    }
    default:
      text = v.text;
      convert_case(text, format);
      page = &data_page;
      break;
  }
  // Cutting before decoding gives the same width as cutting after, since each byte becomes one
  // character.
  if (text.size() > w) text.resize(w);
  out.text = decoded(text, *page);
  // Decoding sends line feeds through the page table as well, so whatever character the table
  // gives them is turned back into U+000A here.
  if (v.type == 'M')
    for (char32_t& c : out.text)
      if (c == cp437.unicode['\n'] || c == data_page.unicode['\n']) c = U'\n';
  return out;
}

}  // namespace kv
