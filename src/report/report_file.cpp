// Writing and reading the report file line by line, with the refusals of a damaged file.
#include "report/report_file.hpp"

#include <cerrno>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>

#include "platform/runtime.hpp"

namespace kv {

namespace {

// Turns a ReportDefinition into lines of text ending in CR LF and back again. serialise_report and
// parse_report walk the same sequence: description, sections, layout lines, computed fields,
// report fields, group levels, page settings; a change to one needs the same change in the other.
// The names, types and lengths of computed fields live in the shared field table, not in the
// definition, so both functions need the SharedBlock. parse_report holds what it reads in locals
// and writes to the shared block after the last line has passed, with each refusal going through
// incompatible().
constexpr std::string_view crlf = "\r\n";

// Print numbers joined by ",": " 5 , 2 , 4 ".
class LineWriter {
 public:
  void numbers(std::initializer_list<int> values) {
    bool first = true;
    for (int v : values) {
      if (!first) out += ',';
      out += print_number(v);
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

[[noreturn]] void incompatible() { raise_error(err::input_past_end, loc::report_file_content); }

// The bytes of a report file, read as the run-time reads text items.
class LineReader {
 public:
  // Keeps a view, not a copy: the bytes must outlive the reader and the views that line() hands
  // out, which is why parse_report copies each text it stores into a std::string.
  explicit LineReader(std::string_view bytes) : bytes_(bytes) {}

  // Everything up to CR LF; a last line without CR LF counts as a line.
  std::string_view line() {
    // Reading past the end is refused instead of giving an empty line, so a missing line differs
    // from an empty one: the bytes "\r\n" give one empty line, and the second call raises the
    // error.
    if (pos_ >= bytes_.size()) incompatible();
    auto end = bytes_.find(crlf, pos_);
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

  // A count line by its numeric value, refused outside lo..hi.
  int count(int lo, int hi) {
    std::string_view l = line();
    std::size_t p = 0;
    int v = 0;
    if (!number(l, p, v)) v = 0;  // no digits: the numeric value of a text is 0
    if (v < lo || v > hi) incompatible();
    return v;
  }

  // `n` comma-separated integers of one line; the rest of the line is dropped.
  template <std::size_t N>
  std::array<int, N> numbers() {
    std::string_view l = line();
    std::array<int, N> out{};
    std::size_t p = 0;
    // p carries over from one number() call to the next: in " 5 , 2 , 4 " it stands at 4 after the
    // first value, at 8 after the second and at 11, the end, after the third.
    for (auto& v : out)
      if (!number(l, p, v)) incompatible();
    return out;
  }

  std::string_view next_line() { return line(); }

  // Skips blanks, optional "-", digits, blanks and one ","; false when there are no digits or
  // the value is outside 16 bits.
  static bool number(std::string_view l, std::size_t& p, int& value) {
    while (p < l.size() && l[p] == ' ') ++p;
    bool negative = false;
    if (p < l.size() && l[p] == '-') {
      negative = true;
      ++p;
    }
    long v = 0;
    std::size_t digits = 0;
    while (p < l.size() && l[p] >= '0' && l[p] <= '9') {
      v = v * 10 + (l[p] - '0');
      // Testing inside the loop stops a long run of digits before v can overflow. 32768 is let
      // through here because -32768 is a valid 16-bit value; without the minus sign the test after
      // the loop refuses it.
      if (v > 32768) return false;
      ++p;
      ++digits;
    }
    if (digits == 0) return false;
    if (negative) v = -v;
    if (v > 32767) return false;
    while (p < l.size() && l[p] == ' ') ++p;
    if (p < l.size() && l[p] == ',') ++p;
    value = static_cast<int>(v);
    return true;
  }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

void check(bool ok) {
  if (!ok) incompatible();
}

bool in(int v, int lo, int hi) { return v >= lo && v <= hi; }

}  // namespace

std::string report_file_name(const SharedBlock& shared, std::string_view letter) {
  return shared.db_drive + shared.db_path + shared.db_name + ".RP" + std::string(letter);
}

std::string serialise_report(const ReportDefinition& r, const SharedBlock& shared) {
  LineWriter w;
  w.text(r.description);
  for (int s = 1; s <= section_total; ++s) {
    const SectionEntry& e = r.sections[static_cast<std::size_t>(s)];
    w.numbers({e.start_line, e.print_option, e.line_count});
  }
  w.numbers({r.line_count});
  for (int i = 1; i <= r.line_count && i <= max_layout_lines; ++i)
    w.text(r.layout_lines[static_cast<std::size_t>(i)]);
  w.numbers({r.computed_count});
  for (int i = 1; i <= r.computed_count && i <= max_computed_fields; ++i) {
    const ComputedField& c = r.computed[static_cast<std::size_t>(i)];
    // Computed field i has its table entry right after the database fields: with 10 of those,
    // computed field 2 is entry 12. The clamp keeps the index inside the table when field_count is
    // out of range.
    const auto n = static_cast<std::size_t>(std::clamp(shared.field_count + i, 0, max_table_fields));
    w.text(c.equation);
    w.text(shared.field_name[n]);
    w.numbers({shared.field_type[n], shared.field_length[n], shared.field_decimals[n]});
    w.numbers({static_cast<int>(c.code.size())});
    // unsigned char matters: where char is signed, a byte of 200 would otherwise print as -56,
    // which parse_report refuses.
    for (unsigned char b : c.code) {
      w.out += print_number(b);
      w.out += ',';
    }
    // With no code bytes the line is a single blank, and parse_report still consumes it as the
    // code line.
    w.out += ' ';
    w.out += crlf;
  }
  w.numbers({r.field_count_in_report});
  for (int i = 1; i <= r.field_count_in_report && i <= max_report_fields; ++i) {
    const ReportField& f = r.fields[static_cast<std::size_t>(i)];
    w.numbers({f.field_number, f.row, f.column, f.window, f.length, f.justification, f.decimals,
               f.section});
    w.text(f.format);
    w.text(f.summary);
    w.text(in(f.field_number, 1, max_table_fields)
               ? std::string_view(shared.field_name[static_cast<std::size_t>(f.field_number)])
               : std::string_view());
  }
  w.numbers({r.level_count});
  for (int i = 1; i <= r.level_count && i <= max_levels; ++i) {
    const GroupLevel& g = r.levels[static_cast<std::size_t>(i)];
    w.numbers({g.break_field, g.titles_reprint, g.header_new_page, g.footer_new_page});
  }
  w.numbers({r.width, r.suppress_blank_lines, r.page_breaks, r.blank_line_every});
  // out is a member of w, so a plain return would copy the whole text.
  return std::move(w.out);
}

ReportDefinition parse_report(std::string_view bytes, SharedBlock& shared) {
  LineReader in_file(bytes);
  ReportDefinition r;
  r.description = std::string(in_file.next_line());
  for (int s = 1; s <= section_total; ++s) {
    auto [start, option, count] = in_file.numbers<3>();
    // A printed section's lines must lie inside the layout array.
    check(in(option, 0, 2) && in(count, 0, max_layout_lines) && in(start, 0, max_layout_lines));
    if (option != 0) check(start >= 1 && count >= 1 && start + count - 1 <= max_layout_lines);
    r.sections[static_cast<std::size_t>(s)] = SectionEntry{start, option, count};
  }
  r.line_count = in_file.count(0, max_layout_lines);
  for (int i = 1; i <= r.line_count; ++i)
    r.layout_lines[static_cast<std::size_t>(i)] = std::string(in_file.next_line());

  const int database_fields = std::clamp<int>(shared.field_count, 0, max_table_fields);
  // Two limits apply: the designer's own array and the entries left in the field table. With 3
  // table entries left, a file with 4 computed fields is refused, and this is what keeps the
  // indexes into the table in bounds further down.
  r.computed_count = in_file.count(0, std::min(max_computed_fields,
                                               max_table_fields - database_fields));
  struct TableEntry {
    std::string name;
    int type, length, decimals;
  };
  // Holding place for the table entries: writing them to the shared block now would leave it half
  // changed if a later line were refused.
  std::array<TableEntry, max_computed_fields + 1> table{};
  for (int i = 1; i <= r.computed_count; ++i) {
    ComputedField& c = r.computed[static_cast<std::size_t>(i)];
    TableEntry& t = table[static_cast<std::size_t>(i)];
    c.equation = std::string(in_file.next_line());
    t.name = std::string(in_file.next_line());
    auto [type, length, decimals] = in_file.numbers<3>();
    t.type = type;
    t.length = length;
    t.decimals = decimals;
    int size = in_file.count(0, 32767);
    std::string_view l = in_file.next_line();
    std::size_t p = 0;
    c.code.reserve(static_cast<std::size_t>(size));
    for (int k = 0; k < size; ++k) {
      int v = 0;
      // The code line must hold at least size numbers, each fitting a byte; anything after them is
      // ignored.
      check(LineReader::number(l, p, v) && in(v, 0, 255));
      c.code += static_cast<char>(v);
    }
  }

  r.field_count_in_report = in_file.count(0, max_report_fields);
  std::array<std::string, max_report_fields + 1> stored_names{};
  for (int i = 1; i <= r.field_count_in_report; ++i) {
    auto v = in_file.numbers<8>();
    ReportField& f = r.fields[static_cast<std::size_t>(i)];
    f.field_number = v[0];
    f.row = v[1];
    f.column = v[2];
    f.window = v[3];
    f.length = v[4];
    f.justification = v[5];
    f.decimals = v[6];
    f.section = v[7];
    check(in(f.field_number, 0, max_table_fields) && in(f.row, 0, max_layout_lines) &&
          f.column >= 0 && in(f.window, 1, 999) && in(f.length, 1, 999) &&
          in(f.justification, 0, 2) && in(f.section, 0, section_total));
    f.format = std::string(in_file.next_line());
    f.summary = std::string(in_file.next_line());
    stored_names[static_cast<std::size_t>(i)] = std::string(in_file.next_line());
  }

  r.level_count = in_file.count(0, max_levels);
  for (int i = 1; i <= r.level_count; ++i) {
    auto [field, titles, header, footer] = in_file.numbers<4>();
    check(in(field, 0, max_table_fields) && in(titles, 0, 2));
    r.levels[static_cast<std::size_t>(i)] = GroupLevel{field, titles, header, footer};
  }
  auto [width, suppress, breaks, every] = in_file.numbers<4>();
  check(in(width, 1, 999));
  r.width = width;
  r.suppress_blank_lines = suppress;
  r.page_breaks = breaks;
  r.blank_line_every = every;

  // The whole file was sound: the computed fields join the field table.
  for (int i = 1; i <= r.computed_count; ++i) {
    const TableEntry& t = table[static_cast<std::size_t>(i)];
    auto n = static_cast<std::size_t>(database_fields + i);
    shared.field_name[n] = t.name;
    // number() has refused values outside 16 bits, so these narrowing casts lose nothing.
    shared.field_type[n] = static_cast<std::int16_t>(t.type);
    shared.field_length[n] = static_cast<std::int16_t>(t.length);
    shared.field_decimals[n] = static_cast<std::int16_t>(t.decimals);
  }
  // A reconfigured database may have moved or dropped a field: re-bind by the stored name.
  const int table_end = database_fields + r.computed_count;
  for (int i = 1; i <= r.field_count_in_report; ++i) {
    ReportField& f = r.fields[static_cast<std::size_t>(i)];
    const std::string& stored = stored_names[static_cast<std::size_t>(i)];
    // A number past the field table's used entries names an empty slot, never a field.
    if (f.field_number <= table_end &&
        stored == shared.field_name[static_cast<std::size_t>(f.field_number)])
      continue;
    // Starts as unbound, and stays so if no entry has the name. A field stored as number 4 with
    // the name CITY, now entry 6, fails the test above and gets 6 from the loop.
    f.field_number = 0;
    // An empty name must not reach the search, where it would match the first table entry with an
    // empty name.
    if (stored.empty()) continue;
    for (int k = 1; k <= table_end; ++k) {
      if (shared.field_name[static_cast<std::size_t>(k)] == stored) {
        f.field_number = k;
        break;
      }
    }
  }
  return r;
}

std::string read_report_bytes(DosNamespace& dos, const SharedBlock& shared,
                              std::string_view letter) {
  auto host = dos.resolve(report_file_name(shared, letter));
  return read_whole_host_file(host, loc::report_file_read);
}

void write_report_file(DosNamespace& dos, SharedBlock& shared, const ReportDefinition& r,
                       std::string_view letter) {
  auto host = dos.resolve(report_file_name(shared, letter));
  // The bytes are complete before the write begins, and an error raised by either step skips the
  // assignment below, so report_letter keeps its old value.
  write_file_atomically(host, serialise_report(r, shared), loc::report_file_write);
  shared.report_letter = std::string(letter);
}

}  // namespace kv
