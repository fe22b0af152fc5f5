// Writing and reading the label file line by line, with the refusals of a damaged file.
#include "label/label_file.hpp"

#include <cerrno>
#include <fstream>
#include <iterator>

#include "platform/runtime.hpp"

namespace kv {

namespace {

constexpr std::string_view crlf = "\r\n";
constexpr int zone_width = 14;

// Never returns, so the code after a passed check may use the value as an index, a size or a loop
// bound.
[[noreturn]] void incompatible() { raise_error(err::input_past_end, loc::label_file_content); }

void check(bool ok) {
  if (!ok) incompatible();
}

bool in(long v, long lo, long hi) { return v >= lo && v <= hi; }

// A print number padded with blanks up to the next 14-column zone of the line.
void zone_number(std::string& out, std::size_t line_start, long value) {
  out += print_number(value);
  while ((out.size() - line_start) % zone_width != 0) out += ' ';
}

// The numeric value of a text: blanks, an optional sign and the digits at its start; 0 without.
long numeric_value(std::string_view text) {
  // Text behind the digits is ignored: "  -12 x" gives -12. A blank between sign and digits ends
  // the number, so "- 5" gives 0.
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    if (v < 1000000000LL) v = v * 10 + (text[i] - '0');
  return static_cast<long>(negative ? -v : v);
}

// The types are stored as character codes, so the file holds 67 for 'C' and 78 for 'N'.
bool valid_computed_type(long t) { return t == 'C' || t == 'N' || t == 'D' || t == 'L' || t == 'M'; }

}  // namespace

// The letter is the last part of the extension: label A of a database is its name with ".LBA".
std::string label_file_name(const SharedBlock& shared, std::string_view letter) {
  return shared.db_drive + shared.db_path + shared.db_name + ".LB" + std::string(letter);
}

std::string compress_label_line(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && text[n] == ' ') ++n;
  // The leading blanks become one character, 33 plus their number: two blanks and "Name" are
  // stored as "#Name", and a line without leading blanks starts with "!". An empty text is stored
  // as "!" alone, so a stored line always has a first character.
  std::string out(1, static_cast<char>(33 + n));
  out.append(text.substr(n));
  return out;
}

bool expand_label_line(std::string_view stored, std::string& text) {
  text.clear();
  if (stored.empty()) return true;
  // Read as unsigned, because a code above 127 could otherwise turn negative and be refused as
  // less than 33.
  const auto first = static_cast<unsigned char>(stored[0]);
  // The smallest code that compress_label_line writes is 33, for no blanks. A lower one would make
  // the count below wrap to a huge number; parse_label raises an error on this result.
  if (first < 33) return false;
  text.assign(first - 33u, ' ');
  text.append(stored.substr(1));
  return true;
}

// parse_label reads back exactly this order: description, geometry, computed fields, items, text
// lines. A change to one needs the same change in the other.
std::string serialise_label(const LabelDefinition& d) {
  std::string out;
  auto end_line = [&out] { out += crlf; };
  auto list_numbers = [&](std::initializer_list<long> values) {
    bool first = true;
    for (long v : values) {
      if (!first) out += ',';
      out += v < 0 ? "-" + std::to_string(-v) : std::to_string(v);
      first = false;
    }
    end_line();
  };

  out += d.description;
  end_line();
  // The start of the second line, from which zone_number counts its columns.
  const std::size_t line2 = out.size();
  for (int v : {d.item_count, d.width, d.height, d.across, d.columns_between, d.lines_between,
                d.first_column, d.page_eject})
    zone_number(out, line2, v);
  out += print_number(d.copies);
  end_line();
  out += print_number(d.computed_count);
  end_line();
  for (int k = 1; k <= d.computed_count && k <= max_label_computed; ++k) {
    const LabelComputedField& c = d.computed[static_cast<std::size_t>(k)];
    out += c.name;
    end_line();
    list_numbers({c.length, c.type, c.decimals});
    out += c.equation;
    end_line();
    // The number of code bytes goes before the bytes, since parse_label needs it to know how many
    // to read.
    out += print_number(static_cast<long>(c.code.size()));
    end_line();
    // As unsigned char a byte is written as 0 to 255. A signed char could give negative numbers,
    // which parse_label refuses.
    for (unsigned char b : c.code) {
      out += print_number(b);
      out += ',';
    }
    // Closes the byte list after its last comma. It is written for an empty code too, and
    // parse_label reads one line here in both cases.
    out += ' ';
    end_line();
  }
  for (int i = 1; i <= d.item_count && i <= max_label_items; ++i) {
    const LabelItem& it = d.items[static_cast<std::size_t>(i)];
    list_numbers({it.row, it.column, it.field_number, it.justification, it.print_width,
                  it.decimals});
    out += it.format;
    end_line();
    out += it.field_name;
    end_line();
  }
  // Text below the label's height is not stored.
  for (int r = 1; r <= d.height && r <= label_line_total; ++r) {
    out += compress_label_line(d.lines[static_cast<std::size_t>(r)]);
    end_line();
  }
  return out;
}

LabelDefinition parse_label(std::string_view bytes) {
  TextFileReader file(std::string(bytes), loc::label_file_content);
  LabelDefinition d;
  d.description = file.read_line();

  // The eight numbers of the second line and the copies at its end, in the order written by
  // serialise_label.
  long g[9];
  for (long& v : g) v = file.read_number();
  // Comes before the values are used: the height and the item count bound the loops below and
  // index the tables.
  check(in(g[0], 0, max_label_items) && label_range::width.holds(g[1]) &&
        label_range::height.holds(g[2]) &&
        label_range::across.holds(g[3]) &&
        label_range::columns_between.holds(g[4]) &&
        label_range::lines_between.holds(g[5]) &&
        label_range::first_column.holds(g[6]) &&
        label_range::page_eject.holds(g[7]) &&
        label_range::copies.holds(g[8]));
  // Every value was checked against a 16-bit range, so the narrowing below is exact.
  d.item_count = static_cast<int>(g[0]);
  d.width = static_cast<int>(g[1]);
  d.height = static_cast<int>(g[2]);
  d.across = static_cast<int>(g[3]);
  d.columns_between = static_cast<int>(g[4]);
  d.lines_between = static_cast<int>(g[5]);
  d.first_column = static_cast<int>(g[6]);
  d.page_eject = static_cast<int>(g[7]);
  d.copies = static_cast<int>(g[8]);

  // Taken as a whole line, so that anything behind the number is skipped and the next read starts
  // at the first computed field's name, or at the items.
  const long c = numeric_value(file.read_line());
  check(in(c, 0, max_label_computed));
  d.computed_count = static_cast<int>(c);
  for (int k = 1; k <= d.computed_count; ++k) {
    LabelComputedField& f = d.computed[static_cast<std::size_t>(k)];
    f.name = file.read_line();
    const long length = file.read_number();
    const long type = file.read_number();
    const long decimals = file.read_number();
    check(in(length, 1, 32767) && valid_computed_type(type) && in(decimals, 0, 255));
    f.length = static_cast<int>(length);
    f.type = static_cast<int>(type);
    f.decimals = static_cast<int>(decimals);
    f.equation = file.read_line();
    const long m = file.read_number();
    // Checked before the reserve, so a damaged count cannot ask for a huge block of memory.
    check(in(m, 0, max_label_code_bytes));
    f.code.reserve(static_cast<std::size_t>(m));
    for (long b = 0; b < m; ++b) {
      const long v = file.read_number();
      check(in(v, 0, 255));
      f.code += static_cast<char>(v);
    }
    (void)file.read_line();  // the blank that ends the byte list
  }

  // The count is rebuilt while reading, as some stored items may be dropped. With 5 stored and the
  // third one column past the edge, the label ends with 4 items at places 1 to 4.
  const int stored_items = d.item_count;
  d.item_count = 0;
  for (int i = 1; i <= stored_items; ++i) {
    long v[6];
    for (long& x : v) x = file.read_number();
    // An item lies on the label. One just past its right edge is what an older designer's
    // "Fields w/name" could leave there: it is dropped, as the editor drops every item beyond
    // the label; anything further is damage.
    // A field number past the field table is no damage: the item is bound by its name.
    check(in(v[0], 1, d.height) && in(v[1], 1, d.width + 1) && in(v[2], 0, 32767) &&
          in(v[3], label_just::left, label_just::suppress) &&
          label_range::print_width.holds(v[4]) && in(v[5], 0, 255));
    LabelItem it;
    it.row = static_cast<int>(v[0]);
    it.column = static_cast<int>(v[1]);
    it.field_number = static_cast<int>(v[2]);
    it.justification = static_cast<int>(v[3]);
    it.print_width = static_cast<int>(v[4]);
    it.decimals = static_cast<int>(v[5]);
    it.format = file.read_line();
    it.field_name = file.read_line();
    // The decision comes after the format and the name were read. A dropped item's lines must be
    // consumed as well, or the next item would start on them.
    if (it.column <= d.width) d.items[static_cast<std::size_t>(++d.item_count)] = std::move(it);
  }

  // As many lines are read as serialise_label writes, one for each row of the height.
  for (int r = 1; r <= d.height; ++r) {
    std::string& text = d.lines[static_cast<std::size_t>(r)];
    check(expand_label_line(file.read_line(), text));
    // A line is at most the label's width (an older file may hold text past a narrowed label).
    if (static_cast<int>(text.size()) > d.width) text.resize(static_cast<std::size_t>(d.width));
  }
  return d;
}

void bind_label_fields(LabelDefinition& d, SharedBlock& shared) {
  const int database_fields = shared.field_count;
  // Checked before the table is written: computed fields take the entries right after the database
  // fields. With 12 database fields and 3 computed ones these are 13 to 15.
  if (database_fields < 0 || database_fields + d.computed_count > max_table_fields)
    raise_error(err::input_past_end, loc::label_file_fields);
  for (int k = 1; k <= d.computed_count; ++k) {
    const LabelComputedField& c = d.computed[static_cast<std::size_t>(k)];
    const auto n = static_cast<std::size_t>(database_fields + k);
    shared.field_name[n] = c.name;
    // parse_label admits lengths of 1 to 32767, so a length it has read fits the 16-bit entry.
    shared.field_length[n] = static_cast<std::int16_t>(c.length);
    shared.field_type[n] = static_cast<std::int16_t>(c.type);
    shared.field_decimals[n] = static_cast<std::int16_t>(c.decimals);
  }
  // A reconfigured database may have moved or dropped a field: re-bind by the stored name.
  const int table_end = database_fields + d.computed_count;
  // This may change field numbers, so usage counts taken before it no longer match;
  // count_label_usage has to run after it. An item whose number still leads to its name is left
  // alone, which keeps the right one when two fields share a name.
  for (int i = 1; i <= d.item_count; ++i) {
    LabelItem& it = d.items[static_cast<std::size_t>(i)];
    // A number past the used entries names an empty slot, never a field; no name, no field.
    if (it.field_number >= 1 && it.field_number <= table_end && !it.field_name.empty() &&
        shared.field_name[static_cast<std::size_t>(it.field_number)] == it.field_name)
      continue;
    // Stays 0 when the name is not found. The item remains on the label, without a field but with
    // its stored name.
    it.field_number = 0;
    if (it.field_name.empty()) continue;
    // The first match wins, so a database field goes before a computed field of the same name.
    for (int k = 1; k <= table_end; ++k) {
      if (shared.field_name[static_cast<std::size_t>(k)] == it.field_name) {
        it.field_number = k;
        break;
      }
    }
  }
}

// The way back from bind_label_fields: names and properties go from the field table into the
// label. serialise_label writes what the label holds, so this has to run before the save for
// changes in the table to reach the file.
void name_label_fields(LabelDefinition& d, const SharedBlock& shared) {
  const int database_fields = shared.field_count;
  for (int k = 1; k <= d.computed_count; ++k) {
    const int n = database_fields + k;
    // Entries outside the table are skipped and their computed field keeps what it had.
    if (n < 1 || n > max_table_fields) continue;
    LabelComputedField& c = d.computed[static_cast<std::size_t>(k)];
    const auto i = static_cast<std::size_t>(n);
    c.name = shared.field_name[i];
    c.length = shared.field_length[i];
    c.type = shared.field_type[i];
    c.decimals = shared.field_decimals[i];
  }
  for (int i = 1; i <= d.item_count && i <= max_label_items; ++i) {
    LabelItem& it = d.items[static_cast<std::size_t>(i)];
    // An item without a field gets an empty name, which bind_label_fields later takes as no field.
    it.field_name = in(it.field_number, 1, max_table_fields)
                        ? shared.field_name[static_cast<std::size_t>(it.field_number)]
                        : std::string();
  }
}

std::string read_label_bytes(DosNamespace& dos, const SharedBlock& shared,
                             std::string_view letter) {
  auto host = dos.resolve(label_file_name(shared, letter), loc::label_file_read);
  return read_whole_host_file(host, loc::label_file_read);
}

void write_label_file(DosNamespace& dos, const SharedBlock& shared, const LabelDefinition& d,
                      std::string_view letter) {
  auto host = dos.resolve(label_file_name(shared, letter), loc::label_file_write);
  // The whole text is built in memory before the writing is called.
  write_file_atomically(host, serialise_label(d), loc::label_file_write);
}

}  // namespace kv
