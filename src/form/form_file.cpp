// Writing and reading the form file line by line, with the refusals of a damaged file.
#include "form/form_file.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/runtime.hpp"

namespace kv {

namespace {

constexpr std::string_view crlf = "\r\n";
constexpr int max_form_equation = 245;
constexpr int max_int16 = 32767;

class LineWriter {
 public:
  void count(int value) {
    out += print_number(value);
    out += crlf;
  }
  // List numbers: digits only, "," between.
  void list(std::initializer_list<int> values) {
    bool first = true;
    for (int v : values) {
      if (!first) out += ',';
      // For 0 or more the first character of number_text is cut off; for a negative number it is
      // kept, as it is the minus sign.
      out += number_text(v).substr(v < 0 ? 0 : 1);
      first = false;
    }
    out += crlf;
  }
  void text(std::string_view t) {
    out += t;
    out += crlf;
  }
  std::string out;
};

// Content that breaks a rule ends here with the same error; parse_form adds the line number for
// its caller.
[[noreturn]] void incompatible() { raise_error(err::input_past_end, loc::form_file_content); }

void check(bool ok) {
  if (!ok) incompatible();
}

bool in(long v, long lo, long hi) { return v >= lo && v <= hi; }

// The bytes of a form file as lines ended by CR LF; a last line without CR LF counts as a line,
// and a DOS end-of-file byte after the last line is the end.
class LineReader {
 public:
  explicit LineReader(std::string_view bytes) : bytes_(bytes) {
    // One such byte is removed, and only at the very end; elsewhere it stays part of its line.
    if (!bytes_.empty() && bytes_.back() == '\x1A') bytes_.remove_suffix(1);
  }

  bool at_end() const { return pos_ >= bytes_.size(); }
  // The line a fault lies in: the last one read, or the one after it when the file ended.
  int fault_line() const { return lines_read_ + (ended_ ? 1 : 0); }

  std::string_view line() {
    if (at_end()) {
      ended_ = true;
      incompatible();
    }
    ++lines_read_;
    // Only the pair ends a line; a CR or LF standing alone stays in the line's text.
    const auto end = bytes_.find(crlf, pos_);
    std::string_view l;
    if (end == std::string_view::npos) {
      l = bytes_.substr(pos_);
      pos_ = bytes_.size();
    } else {
      l = bytes_.substr(pos_, end - pos_);
      pos_ = end + crlf.size();
    }
    return l;
  }

  // A line holding one number (print number or list number), refused outside lo .. hi.
  int count(int lo, int hi) {
    std::string_view l = line();
    std::size_t p = 0;
    long v = 0;
    // The line must hold the number and nothing else but blanks.
    check(number(l, p, v) && rest_is_blank(l, p) && in(v, lo, hi));
    return static_cast<int>(v);
  }

  // Up to N numbers separated by ","; the count read. Anything but blanks after the last refuses.
  template <std::size_t N>
  std::size_t numbers(std::string_view l, std::array<long, N>& out) {
    std::size_t p = 0;
    std::size_t n = 0;
    while (n < N) {
      if (!number(l, p, out[n])) break;
      ++n;
      skip_blanks(l, p);
      // After the Nth number a comma is not consumed, so a longer list fails the blank test below.
      if (p < l.size() && l[p] == ',' && n < N) {
        ++p;
        continue;
      }
      break;
    }
    check(rest_is_blank(l, p));
    return n;
  }

  // Blanks, an optional "-", the digits, blanks; false without digits or outside 16 bits.
  static bool number(std::string_view l, std::size_t& p, long& value) {
    skip_blanks(l, p);
    bool negative = false;
    if (p < l.size() && l[p] == '-') {
      negative = true;
      ++p;
    }
    long v = 0;
    std::size_t digits = 0;
    while (p < l.size() && l[p] >= '0' && l[p] <= '9') {
      v = v * 10 + (l[p] - '0');
      // Stopping here keeps long digit strings from overflowing. 32768 is let through because
      // -32768 is valid; the test after the sign is applied refuses it as a positive number.
      if (v > max_int16 + 1) return false;
      ++p;
      ++digits;
    }
    if (digits == 0) return false;
    value = negative ? -v : v;
    if (value > max_int16) return false;
    skip_blanks(l, p);
    return true;
  }

  static void skip_blanks(std::string_view l, std::size_t& p) {
    while (p < l.size() && l[p] == ' ') ++p;
  }
  static bool rest_is_blank(std::string_view l, std::size_t p) {
    skip_blanks(l, p);
    return p == l.size();
  }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
  int lines_read_ = 0;
  bool ended_ = false;
};

// Row text: the character 33 + k for its k leading blanks, then the rest as it is.
std::string encode_row(std::string_view row) {
  std::size_t k = 0;
  while (k < row.size() && row[k] == ' ') ++k;
  // Three blanks and "AB" become "$AB", as 33 + 3 is the code of "$". An empty row becomes "!", so
  // encoded rows are at least one character long, and the marker, 33 to 113, is neither a blank
  // nor a control character.
  std::string line(1, static_cast<char>(33 + std::min<std::size_t>(k, form_columns)));
  line += row.substr(k);
  return line;
}

std::string decode_row(std::string_view line) {
  if (line.empty()) return {};
  const int k = static_cast<unsigned char>(line[0]) - 33;
  // The range of k is tested first, so a negative k does not reach the cast. With k = 75 at most 5
  // characters may follow, which keeps the row within 80.
  check(in(k, 0, form_columns) && static_cast<std::size_t>(k) + line.size() - 1 <= form_columns);
  std::string row(static_cast<std::size_t>(k), ' ');
  row += line.substr(1);
  return row;
}

void read_computed_field(LineReader& file, FormComputedField& c) {
  c.name = std::string(file.line());
  check(c.name.size() <= 10);
  std::array<long, 3> v{};
  check(file.numbers(file.line(), v) == 3);
  // The type is stored as a character code; memo is not accepted for a computed field.
  check(in(v[0], 0, max_int16) &&
        (v[1] == type_character || v[1] == type_numeric || v[1] == type_date ||
         v[1] == type_logical) &&
        in(v[2], 0, max_int16));
  c.length = static_cast<int>(v[0]);
  c.type = static_cast<int>(v[1]);
  c.decimals = static_cast<int>(v[2]);
  c.equation = std::string(file.line());
  check(c.equation.size() <= static_cast<std::size_t>(max_form_equation));
  // The byte count has a line to itself, and the line of bytes follows even when the count is 0.
  const int n = file.count(0, max_int16);
  // n bytes, each a number followed by ","; the rest of the line is skipped.
  std::string_view l = file.line();
  std::size_t p = 0;
  c.code.reserve(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    long b = 0;
    // The comma is required after the last byte as well: two bytes read as "65,66,". Blanks around
    // the numbers are accepted, and a line with too few bytes is refused.
    check(LineReader::number(l, p, b) && in(b, 0, 255) && p < l.size() && l[p] == ',');
    ++p;
    c.code += static_cast<char>(b);
  }
}

void read_item(LineReader& file, FormItem& item, std::string& stored_name) {
  std::array<long, 8> v{};
  check(file.numbers(file.line(), v) == 8);
  // A field number within the table's size passes even if the database has no such field now; the
  // re-binding at the end of parse_form_lines settles that.
  check(in(v[0], 1, form_page_limit) && in(v[1], 1, form_rows) && in(v[2], 1, form_columns) &&
        in(v[3], 0, max_table_fields) && in(v[4], 1, max_form_item_length) &&
        in(v[5], 1, max_form_item_length) && in(v[6], 0, 2) && in(v[7], 0, max_int16));
  item.page = static_cast<int>(v[0]);
  item.row = static_cast<int>(v[1]);
  item.column = static_cast<int>(v[2]);
  item.field_number = static_cast<int>(v[3]);
  item.length = static_cast<int>(v[4]);
  item.window = static_cast<int>(v[5]);
  item.justification = static_cast<int>(v[6]);
  item.decimals = static_cast<int>(v[7]);
  // The layout editor never makes an item that leaves its page.
  check(item_within_page(item));
  item.format = std::string(file.line());
  check(item.format.size() <= 3);
  // The name is kept outside the item, since it serves only to find the field again.
  stored_name = std::string(file.line());
}

// The print definition; the file may end before or inside it. The members not read keep the
// values of a form read from scratch: 0 and empty, but at least one record per page.
void read_print_definition(LineReader& file, FormDefinition& f) {
  f.records_per_page = 1;
  f.header_lines = 0;
  f.print_page_numbers = 0;
  f.spaces_between_records = 0;
  f.suppress_blank_within = 0;
  f.suppress_blank_at_end = 0;
  f.print_record_numbers = 0;
  f.main_heading.clear();
  f.sub_heading_1.clear();
  f.sub_heading_2.clear();
  if (file.at_end()) return;
  std::array<long, 7> v{};
  const std::size_t n = file.numbers(file.line(), v);
  // A short line is a file cut inside it: nothing may follow.
  check(n == 7 || file.at_end());
  // The order is that of the numbers in the file and must match the list in serialise_form; the
  // second value is the highest one allowed.
  const std::array<std::pair<int*, long>, 7> members{{{&f.records_per_page, 99},
                                                      {&f.header_lines, 3},
                                                      {&f.print_page_numbers, 1},
                                                      {&f.spaces_between_records, 50},
                                                      {&f.suppress_blank_within, 1},
                                                      {&f.suppress_blank_at_end, 1},
                                                      {&f.print_record_numbers, 1}}};
  for (std::size_t k = 0; k < n; ++k) {
    // Only the first value, records per page, has to be at least 1.
    check(in(v[k], k == 0 ? 1 : 0, members[k].second));
    *members[k].first = static_cast<int>(v[k]);
  }
  for (std::string* heading : {&f.main_heading, &f.sub_heading_1, &f.sub_heading_2}) {
    if (file.at_end()) return;
    *heading = std::string(file.line());
  }
}

}  // namespace

std::string form_file_name(const SharedBlock& shared, std::string_view letter) {
  // Letter "A" gives the extension ".IFA".
  return shared.db_drive + shared.db_path + shared.db_name + ".IF" + std::string(letter);
}

std::string serialise_form(const FormDefinition& f, const SharedBlock& shared) {
  LineWriter w;
  w.text(f.description);
  // The counts written are clamped to the storage, so the loops stay inside the arrays and the
  // count agrees with the entries that follow.
  const int computed = std::clamp(f.computed_count, 0, max_form_computed);
  w.count(computed);
  for (int j = 1; j <= computed; ++j) {
    const FormComputedField& c = f.computed[static_cast<std::size_t>(j)];
    w.text(c.name);
    w.list({c.length, c.type, c.decimals});
    w.text(c.equation);
    w.count(static_cast<int>(c.code.size()));
    // The unsigned type makes bytes above 127 come out as 128 to 255; a negative number would be
    // refused on reading.
    for (unsigned char b : c.code) {
      w.out += print_number(b);
      w.out += ',';
    }
    // The closing blank follows the last comma, and the reader ignores it. For an empty code it is
    // all the line holds.
    w.out += ' ';
    w.out += crlf;
  }
  const int items = std::clamp(f.item_count, 0, max_form_items);
  w.count(items);
  for (int i = 1; i <= items; ++i) {
    const FormItem& t = f.items[static_cast<std::size_t>(i)];
    w.list({t.page, t.row, t.column, t.field_number, t.length, t.window, t.justification,
            t.decimals});
    w.text(t.format);
    // An item stores no name, so it is looked up at the moment of saving; parse_form_lines uses it
    // to find the field after the table has changed.
    w.text(form_field_name(f, shared, t.field_number));
  }
  // At least one page is written, because the reader refuses a page count of 0.
  const int pages = std::clamp(f.page_count, 1, form_page_limit);
  w.count(pages);
  for (int p = 1; p <= pages; ++p)
    for (int r = 1; r <= form_rows; ++r)
      w.text(encode_row(f.page_text[static_cast<std::size_t>(p)][static_cast<std::size_t>(r)]));
  w.list({f.records_per_page, f.header_lines, f.print_page_numbers, f.spaces_between_records,
          f.suppress_blank_within, f.suppress_blank_at_end, f.print_record_numbers});
  w.text(f.main_heading);
  w.text(f.sub_heading_1);
  w.text(f.sub_heading_2);
  // Returning a member would copy the string; the explicit move avoids that.
  return std::move(w.out);
}

namespace {
// Declared ahead because parse_form calls it before its definition.
FormDefinition parse_form_lines(LineReader& file, const SharedBlock& shared);
}  // namespace

FormDefinition parse_form(std::string_view bytes, const SharedBlock& shared, int* fault_line) {
  // The reader lives outside the try block so that the handler can still ask it for the line.
  LineReader file(bytes);
  try {
    return parse_form_lines(file, shared);
  } catch (const RuntimeError&) {
    // The caller may pass null when the line is of no interest; the error goes on unchanged either
    // way.
    if (fault_line) *fault_line = file.fault_line();
    throw;
  }
}

namespace {
FormDefinition parse_form_lines(LineReader& file, const SharedBlock& shared) {
  // Starting from an empty form leaves the pages beyond the stored page count blank.
  FormDefinition f = new_form();
  f.description = std::string(file.line());

  const int database_fields = std::clamp<int>(shared.field_count, 0, max_table_fields);
  // Computed fields follow the database fields in the field table, so both together must fit into
  // it.
  f.computed_count = file.count(0, std::min(max_form_computed, max_table_fields - database_fields));
  for (int j = 1; j <= f.computed_count; ++j)
    read_computed_field(file, f.computed[static_cast<std::size_t>(j)]);

  f.item_count = file.count(0, form_item_capacity(shared));
  // One extra slot lets the names share the items' numbering from 1.
  std::vector<std::string> stored_names(static_cast<std::size_t>(f.item_count) + 1);
  for (int i = 1; i <= f.item_count; ++i)
    read_item(file, f.items[static_cast<std::size_t>(i)], stored_names[static_cast<std::size_t>(i)]);

  f.page_count = file.count(1, form_page_limit);
  // The page count comes after the items in the file, so their pages can be checked against it
  // only now.
  for (int i = 1; i <= f.item_count; ++i) check(f.items[static_cast<std::size_t>(i)].page <= f.page_count);
  for (int p = 1; p <= f.page_count; ++p)
    for (int r = 1; r <= form_rows; ++r)
      f.page_text[static_cast<std::size_t>(p)][static_cast<std::size_t>(r)] = decode_row(file.line());

  read_print_definition(file, f);

  // A reconfigured database may have renamed, moved or dropped a field: re-bind by name.
  const int table_end = database_fields + f.computed_count;
  for (int i = 1; i <= f.item_count; ++i) {
    FormItem& item = f.items[static_cast<std::size_t>(i)];
    const std::string& stored = stored_names[static_cast<std::size_t>(i)];
    // A number that still carries the stored name is kept, so with two fields of the same name the
    // item stays with its own instead of going to the first. This relies on the computed fields
    // being read already.
    if (item.field_number >= 1 && item.field_number <= table_end &&
        form_field_name(f, shared, item.field_number) == stored)
      continue;
    // If field 5 was CITY and CITY is now field 6, the search below sets 6; a name that is not
    // found leaves 0. Length, format and the other item values stay as read.
    item.field_number = 0;
    if (stored.empty()) continue;
    for (int k = 1; k <= table_end; ++k) {
      if (form_field_name(f, shared, k) == stored) {
        item.field_number = k;
        break;
      }
    }
  }
  return f;
}
}  // namespace

std::optional<std::string> read_form_bytes(DosNamespace& dos, const SharedBlock& shared,
                                           std::string_view letter) {
  std::filesystem::path host;
  try {
    host = dos.resolve(form_file_name(shared, letter), loc::form_file_read);
  } catch (const RuntimeError& e) {
    // A name that cannot be a file counts as no form, like a missing file below; other errors go
    // up to the caller.
    if (e.code == err::bad_file_name || e.code == err::bad_file_name_2) return std::nullopt;
    throw;
  }
  try {
    return read_whole_host_file(host, loc::form_file_read);
  } catch (const RuntimeError& e) {
    if (e.code == err::file_not_found || e.code == err::bad_file_name) return std::nullopt;
    throw;
  }
}

FormDefinition load_form_file(DosNamespace& dos, const SharedBlock& shared,
                              std::string_view letter) {
  auto bytes = read_form_bytes(dos, shared, letter);
  // Only an absent file gives a new form; a damaged one raises the error from parse_form, so it is
  // not mistaken for an empty form.
  if (!bytes) return new_form();
  return parse_form(*bytes, shared);
}

void write_form_file(DosNamespace& dos, const SharedBlock& shared, const FormDefinition& form,
                     std::string_view letter) {
  auto host = dos.resolve(form_file_name(shared, letter), loc::form_file_write);
  // The whole text is built in memory before the write call starts, so an error while building it
  // comes before the file is touched.
  write_file_atomically(host, serialise_form(form, shared), loc::form_file_write);
}

}  // namespace kv
