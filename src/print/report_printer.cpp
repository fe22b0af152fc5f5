// The report on the records: sections rendered with their fields, group breaks, summaries, and
// the page machine that puts headers, titles and footers around the body.
#include "print/report_printer.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>

#include "dbservice/db_error.hpp"
#include "eval/text_rules.hpp"
#include "expr/day_numbers.hpp"
#include "platform/cp437.hpp"
#include "print/field_format.hpp"
#include "print/print_database.hpp"

namespace kv {
namespace {

// Lays a report out page by page from the records of a table. The constructor resolves fields,
// layout lines and heights once; run() then reads the records in order and hands finished pages to
// the sink. For a selected record, group breaks print their footers and headers, the accumulators
// take its values, and the detail is rendered into a Block that emit() spreads over pages. Page
// sums are added apart from the others, because a page break resets them and may fall just before
// the detail. Buffers are reused, so the bytes field_text() leaves in text_bytes_ last only until
// the next field.
constexpr int scope_grand = 0, scope_page = 4;  // 1..3: the group levels

using Line = std::u32string;

// A rendered line: as characters, or, while everything on it is plain ASCII, as those bytes
// (the same line, built without a character per cell and a conversion back).
struct Row {
  Line wide;
  std::string bytes;
  bool plain = false;  // the line is `bytes`
  std::size_t used = 0;  // plain: no byte but blanks from here on

  // The line as characters from here on.
  void widen() {
    if (!plain) return;
    wide.resize(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) wide[i] = static_cast<unsigned char>(bytes[i]);
    plain = false;
  }
  // Plain: bytes were written up to `end`.
  void wrote(std::size_t end) { used = std::max(used, end); }
  bool blank() const {
    return plain ? bytes.find_first_not_of(' ') == std::string::npos
                 : std::all_of(wide.begin(), wide.end(), [](char32_t c) { return c == U' '; });
  }
};

// The lines a section printed, in rows kept from one use to the next (their memory is reused).
struct Block {
  std::vector<Row> rows;
  std::size_t size = 0;
  void clear() { size = 0; }
  Row& next() {
    if (size == rows.size()) rows.emplace_back();
    return rows[size++];
  }
  Line& add(std::size_t width) {
    Row& r = next();
    r.plain = false;
    r.wide.assign(width, U' ');
    return r.wide;
  }
  const Row& operator[](std::size_t i) const { return rows[i]; }
  Row& operator[](std::size_t i) { return rows[i]; }
};

// A code page's bytes that stand for ASCII characters, as those characters (0 for the others),
// and whether the printable ones (blank to tilde) stand for themselves.
struct PlainBytes {
  std::array<char, 256> ascii{};
  bool printable_as_is = false;
};

PlainBytes plain_bytes(const CodePage& page) {
  PlainBytes p;
  for (std::size_t b = 0; b < 256; ++b)
    if (page.unicode[b] < 0x80) p.ascii[b] = static_cast<char>(page.unicode[b]);
  p.printable_as_is = true;
  for (std::size_t b = 0x20; b < 0x7F; ++b) p.printable_as_is = p.printable_as_is && page.unicode[b] == b;
  return p;
}

// True when every byte of `in` is printable ASCII (blank to tilde), looked at eight at a time.
bool printable_ascii(std::string_view in) {
  constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
  std::uint64_t outside = 0;  // a high bit where a byte lies outside
  std::size_t i = 0;
  for (; i + 8 <= in.size(); i += 8) {
    std::uint64_t x;
    std::memcpy(&x, in.data() + i, 8);
    // Below the blank, or 0x7F and up (the high bit itself, or a carry into it).
    outside |= ((x - 0x20 * ones) & ~x) | (x + ones) | x;
  }
  bool ok = (outside & highs) == 0;
  for (; i < in.size(); ++i) ok &= static_cast<unsigned char>(in[i] - 0x20) < 0x5F;
  return ok;
}

// `in` as ASCII into `out` when every byte is plain; false (and `out` partly written) otherwise.
bool plain_copy(char* out, std::string_view in, const PlainBytes& plain) {
  if (plain.printable_as_is && printable_ascii(in)) {
    if (!in.empty()) std::memcpy(out, in.data(), in.size());
    return true;
  }
  for (std::size_t i = 0; i < in.size(); ++i) {
    const char c = plain.ascii[static_cast<unsigned char>(in[i])];
    if (c == 0) return false;
    out[i] = c;
  }
  return true;
}

// The running figures of one placed field over its scope. The biggest and smallest values mean
// nothing until `any` is set.
struct Accumulator {
  double total = 0;
  // Counts records, including those whose value could not be taken.
  double count = 0;
  double biggest = 0, smallest = 0;
  std::string biggest_text, smallest_text;
  bool any = false;
  std::string last_unique;  // the value a "U" field printed last in its scope
  // Tells "nothing shown yet" from a shown value that was empty.
  bool unique_shown = false;
  void reset() { *this = Accumulator{}; }
};

struct PlacedField {
  const ReportField* field = nullptr;
  int number = 0;      // into the field table; 0 when it names no field any more
  int type = 'C';
  char summary = 'V';  // V U C T A B S
  int scope = scope_grand;
  bool marked = false;  // prints as "?"
  bool as_is = false;   // a character field of the record printed as its bytes stand
  Accumulator acc;
};

struct LineSpec {
  std::string text;  // the layout line, CP437
  Line decoded;      // the same as characters, at the report width (lines without commands)
  std::string plain_text;  // the same as ASCII at the report width, when it is all plain ASCII
  bool plain = false;
  std::size_t plain_used = 0;  // plain_text has only blanks from here on
  bool has_command = false;  // "!Date" or "!Page" in it
  std::vector<int> fields;   // indexes into the placed fields
};

struct SectionSpec {
  // 0 means the section is not printed. For page headers, titles and page footers, 1 means page 1
  // only and 2 means each page.
  int option = 0;
  std::vector<LineSpec> lines;
  int height = 0;  // lines it takes when no field wraps further than its length allows
  // Set when a field in the section sums over the page; such a detail is rendered again once the
  // page sums hold its record.
  bool uses_page_scope = false;
};

// The records as the printer meets them. The record read ahead is the one being printed or about
// to be (the group headers that it opens and the detail show it); the record printed last is
// the one a band that closes something shows (group footers, the page footer, the summary),
// as the record read ahead already belongs to what comes next.
struct RecordStream {
  struct Held {
    std::string_view bytes;  // into the data file's buffer (read ahead) or `copy` (printed last)
    std::uint32_t number = 0;
  };
  Held read_ahead;    // valid until the next record is read
  Held printed_last;  // none yet: no bytes, number 0
  std::string copy;   // the bytes of the record printed last
  bool ahead_open = false;  // the record read ahead is selected and not yet printed

  void read(std::string_view bytes, std::uint32_t number) {
    read_ahead = Held{bytes, number};
    ahead_open = false;
  }
  // The record read ahead passed the condition: it is printed next.
  void selected() { ahead_open = true; }
  // The record read ahead has printed: it becomes the record printed last. Its bytes are kept
  // only where a band shows them (`keep`): copying every record costs a print of no footers.
  void printed(bool keep) {
    if (keep) copy.assign(read_ahead.bytes);
    printed_last = Held{keep ? std::string_view(copy) : std::string_view(), read_ahead.number};
    ahead_open = false;
  }
};

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper_of(a[i]) != upper_of(b[i])) return false;
  return true;
}

class ReportPrinter {
 public:
  ReportPrinter(const ReportSource& src, const ReportRun& run, PageSink& sink)
      : src_(src), r_(src.report), run_(run), sink_(sink),
        eval_(src.shared, std::span<const ComputedField>(src.report.computed.data(), src.report.computed.size()),
              src.report.computed_count, src.settings),
        cp437_(*code_page(437)), data_page_(src.code_page) {
    // A NUL byte in a record prints as a blank.
    cp437_.unicode[0] = U' ';
    data_page_.unicode[0] = U' ';
    cp437_plain_ = plain_bytes(cp437_);
    data_plain_ = plain_bytes(data_page_);
    outcome_.warnings = src.warnings;
    width_ = std::clamp(r_.width, 1, 999);
    paginated_ = r_.page_breaks != 0;
    prepare_fields();
    prepare_sums();
    prepare_sections();
    prepare_levels();
    // Only the bands that close something show the record printed last once the records run
    // on (and the tops of pages those bands begin).
    keep_printed_ = printed(section::page_footer) || printed(section::summary);
    for (int level = 1; level <= max_levels; ++level)
      keep_printed_ = keep_printed_ || printed(section::group_footer(level));
    // A page must hold its top, its foot and one line of the body; page 1 and the later pages
    // may have different tops and feet.
    const int least = std::max(top_height(1) + footer_reserve(1), top_height(2) + footer_reserve(2)) + 1;
    page_length_ = std::max(run.page_length, least);
    if (paginated_ && page_length_ > run.page_length)
      warn("The page is too short for the headers and footers: pages of " +
           std::to_string(page_length_) + " lines are printed");
  }

  ReportOutcome run() {
    sink_.begin(PageSetup{width_, page_length_, paginated_});
    const std::uint32_t count = src_.table.record_count();
    const std::uint32_t last = std::min(count, run_.last_record);
    open_page();
    bool first = true;
    std::uint32_t read = 0;
    RecordSequence records(run_.order, run_.first_record, run_.last_record, count);
    for (std::uint32_t n = 0; records.next(n);) {
      std::string_view record = src_.table.read(n);
      if (++read % 1024 == 0 && run_.progress) run_.progress(read, last);
      if (src_.table.deleted(record)) continue;
      stream_.read(record, n);
      show(stream_.read_ahead);
      if (!selected()) continue;
      stream_.selected();
      print_record(first);
      stream_.printed(keep_printed_);
      first = false;
      ++outcome_.records_printed;
    }
    if (run_.progress) run_.progress(read, last);
    if (!first)
      for (int level = r_.level_count; level >= 1; --level) print_group_footer(level);
    if (printed(section::summary)) emit(render(section::summary, body_));
    close_page(true);
    sink_.finish();
    return outcome_;
  }

 private:
  void warn(const std::string& w) {
    // Repeats of the same text are dropped. A text with a record number in it differs from record
    // to record and is therefore kept for each.
    if (warned_.insert(w).second) outcome_.warnings.push_back(w);
  }

  // One warning a cause: the record it names is the first one found.
  void warn_once(const std::string& cause, const std::string& w) {
    if (warned_.insert(cause).second) outcome_.warnings.push_back(w);
  }

  // The record section `s` shows: a band that closes a group, a page or the report shows the
  // record printed last; the others the record read ahead while it is open, else the one
  // printed last (a page begun by the footers at the end).
  const RecordStream::Held& record_of(int s) const {
    const bool closing = (s >= section::group_footer(max_levels) && s <= section::group_footer(1)) ||
                         s == section::page_footer || s == section::summary;
    return closing || !stream_.ahead_open ? stream_.printed_last : stream_.read_ahead;
  }

  // The evaluator on `r`, unless it is there already.
  void show(const RecordStream::Held& r) {
    if (shown_.data() == r.bytes.data() && shown_.size() == r.bytes.size() && shown_number_ == r.number) return;
    eval_.set_record(r.bytes, r.number);
    shown_ = r.bytes;
    shown_number_ = r.number;
  }

  const SectionEntry& entry(int s) const { return r_.sections[static_cast<std::size_t>(s)]; }
  bool printed(int s) const { return sections_[static_cast<std::size_t>(s)].option > 0; }

  // A number outside the field table gives 0 instead of an index past the array, so fields without
  // a valid number can pass through here.
  int field_type(int number) const {
    return number >= 1 && number <= max_table_fields ? src_.shared.field_type[static_cast<std::size_t>(number)] : 0;
  }

  // Gives the scope of a summary code without a qualifier. Sections 4 to 6 map to levels 1 to 3,
  // and 8 to 10 map back from 3 to 1, so section 8 belongs to level 3. The detail takes the
  // innermost level, or the grand scope in a report without levels.
  int default_scope(int s) const {
    if (s >= 4 && s <= 6) return s - 3;
    if (s >= 8 && s <= 10) return 11 - s;
    if (s == section::page_header || s == section::page_footer) return scope_page;
    if (s == section::detail) return r_.level_count > 0 ? r_.level_count : scope_grand;
    return scope_grand;
  }

  void prepare_fields() {
    const int table_end = eval_.field_count() + eval_.computed_count();
    placed_.resize(static_cast<std::size_t>(std::max(0, r_.field_count_in_report)));
    for (int i = 1; i <= r_.field_count_in_report && i <= max_report_fields; ++i) {
      const ReportField& f = r_.fields[static_cast<std::size_t>(i)];
      PlacedField& p = placed_[static_cast<std::size_t>(i - 1)];
      p.field = &f;
      p.number = f.field_number;
      if (p.number < 1 || p.number > table_end) {
        p.marked = true;
        warn("Report field " + std::to_string(i) + " names no field of the database: it prints as ?");
      } else if (std::find(src_.broken_fields.begin(), src_.broken_fields.end(), p.number) !=
                 src_.broken_fields.end()) {
        p.marked = true;
      }
      p.type = field_type(p.number);
      const std::string code = f.summary;
      p.summary = code.empty() ? 'V' : upper_of(code[0]);
      if (std::string_view("VUCTABS").find(p.summary) == std::string_view::npos) p.summary = 'V';
      p.scope = default_scope(f.section);
      p.as_is = !p.marked && p.summary == 'V' && p.type == 'C' && p.number <= eval_.field_count() &&
                !changes_case(f.format);
      if (code.size() > 1) {
        const char q = upper_of(code.back());
        if (q >= '1' && q <= '3') p.scope = q - '0' <= r_.level_count ? q - '0' : scope_grand;
        else if (q == 'G') p.scope = scope_grand;
        else if (q == 'P') p.scope = scope_page;
      }
    }
  }

  // The fields that sum up records: those of the page's scope apart from the others.
  void prepare_sums() {
    for (std::size_t i = 0; i < placed_.size(); ++i) {
      const PlacedField& p = placed_[i];
      // Marked fields have no value to read, and V and U show the record's own value, so none of
      // these is summed.
      if (p.marked || p.summary == 'V' || p.summary == 'U') continue;
      summed_[p.scope == scope_page ? 1 : 0].push_back(i);
    }
  }

  void prepare_sections() {
    for (int s = 1; s <= section_total; ++s) {
      SectionSpec& spec = sections_[static_cast<std::size_t>(s)];
      const SectionEntry& e = entry(s);
      spec.option = e.start_line >= 1 ? e.print_option : 0;
      if (spec.option == 0) continue;
      for (int k = 1; k < e.line_count; ++k) {
        const int li = e.start_line + k;
        if (li > r_.line_count || li > max_layout_lines) break;
        LineSpec line;
        line.text = r_.layout_lines[static_cast<std::size_t>(li)];
        line.has_command = line.text.find('!') != std::string::npos;
        decode(line.decoded, line.text, cp437_);
        line.decoded.resize(static_cast<std::size_t>(width_), U' ');
        line.plain_text.resize(line.text.size());
        line.plain = run_.plain_lines_as_bytes && plain_copy(line.plain_text.data(), line.text, cp437_plain_);
        line.plain_text.resize(static_cast<std::size_t>(width_), ' ');
        line.plain_used = line.plain_text.find_last_not_of(' ') + 1;  // npos + 1 is 0
        for (std::size_t i = 0; i < placed_.size(); ++i) {
          const ReportField& f = *placed_[i].field;
          if (f.row == li && f.section == s) {
            line.fields.push_back(static_cast<int>(i));
            if (placed_[i].scope == scope_page) spec.uses_page_scope = true;
          }
        }
        int span = 1;
        for (int i : line.fields) span = std::max(span, field_line_span(*placed_[static_cast<std::size_t>(i)].field));
        spec.height += span;
        spec.lines.push_back(std::move(line));
      }
    }
  }

  void prepare_levels() {
    const int table_end = eval_.field_count() + eval_.computed_count();
    // This only warns. break_value() gives such a level an empty text each time, so it changes
    // only on the first record or along with an outer level.
    for (int level = 1; level <= r_.level_count && level <= max_levels; ++level) {
      const int bf = r_.levels[static_cast<std::size_t>(level)].break_field;
      if (bf < 1 || bf > table_end)
        warn("Subgroup " + std::to_string(level) + " has no break field in this database: it never breaks");
    }
  }

  // --- records ---

  bool selected() {
    if (run_.where_code.empty()) return true;
    Value v;
    if (eval_.evaluate(run_.where_code, v) != 0 || v.type != 'L') {
      warn_once("condition", "The condition cannot be evaluated on record " + std::to_string(shown_number_) +
                                 " (and perhaps others): such records are left out");
      return false;
    }
    if (eval_.compared_non_finite()) {
      warn_once("condition overflows", non_finite_condition_warning(run_.where, shown_number_));
      return false;
    }
    return v.number != 0;
  }

  std::string break_value(int level) {
    const int bf = r_.levels[static_cast<std::size_t>(level)].break_field;
    if (bf < 1 || bf > eval_.field_count() + eval_.computed_count()) return {};
    // File fields are compared by their raw bytes, so a difference in case or padding is also a
    // break.
    if (bf <= eval_.field_count()) return std::string(eval_.raw_field(bf));
    Value v;
    eval_.field_value(bf, v);
    const auto n = static_cast<std::size_t>(bf);
    return value_text(v, src_.shared.field_length[n], src_.shared.field_decimals[n], "/");
  }

  void print_record(bool first) {
    int changed = 0;  // the outermost level that breaks here
    for (int level = 1; level <= r_.level_count; ++level) {
      show(stream_.read_ahead);
      std::string v = break_value(level);
      if (first || changed != 0 || v != break_values_[static_cast<std::size_t>(level)]) {
        if (changed == 0) changed = level;
      }
      break_values_[static_cast<std::size_t>(level)] = std::move(v);
    }
    if (changed != 0) {
      if (!first)
        for (int level = r_.level_count; level >= changed; --level) print_group_footer(level);
      for (int level = changed; level <= r_.level_count; ++level) {
        reset_scope(level);
        print_group_header(level);
      }
      since_blank_ = 0;
    }
    accumulate(false);
    if (printed(section::detail)) {
      ensure_room(static_cast<int>(render(section::detail, body_).size));
      accumulate(true);
      if (sections_[section::detail].uses_page_scope) render(section::detail, body_);
      emit(body_);
    } else {
      accumulate(true);
    }
    if (r_.blank_line_every > 0 && ++since_blank_ >= r_.blank_line_every) {
      body_.clear();
      body_.add(0);
      emit(body_);
      since_blank_ = 0;
    }
  }

  void print_group_header(int level) {
    const GroupLevel& g = r_.levels[static_cast<std::size_t>(level)];
    const int s = section::group_header(level);
    // Without page breaks the report is one long page: the option has nothing to start.
    if (paginated_ && g.header_new_page && body_lines_ > 0) new_page();
    const bool fresh = body_lines_ == 0;
    const bool titles = printed(section::titles) && !fresh;
    if (titles && g.titles_reprint == 2) emit(render(section::titles, body_));
    if (printed(s)) emit(render(s, body_));
    if (titles && g.titles_reprint == 1) emit(render(section::titles, body_));
  }

  void print_group_footer(int level) {
    const GroupLevel& g = r_.levels[static_cast<std::size_t>(level)];
    const int s = section::group_footer(level);
    if (!printed(s)) return;
    if (paginated_ && g.footer_new_page && body_lines_ > 0) new_page();
    emit(render(s, body_));
  }

  // This also forgets the last value of U fields, so a repeated value shows again at the start of
  // the new scope.
  void reset_scope(int scope) {
    for (PlacedField& p : placed_)
      if (p.scope == scope) p.acc.reset();
  }

  void accumulate(bool page_scope) {
    if (summed_[page_scope ? 1 : 0].empty()) return;
    show(stream_.read_ahead);
    for (const std::size_t i : summed_[page_scope ? 1 : 0]) {
      PlacedField& p = placed_[i];
      Accumulator& a = p.acc;
      a.count += 1;
      if (p.summary == 'C') continue;
      Value& v = value_;
      if (eval_.field_value(p.number, v) != 0) continue;
      if (v.type == 'N' || v.type == 'D') {
        if (v.type == 'D' && v.number == 0) continue;
        a.total += v.number;
        if (!a.any || v.number > a.biggest) a.biggest = v.number;
        if (!a.any || v.number < a.smallest) a.smallest = v.number;
      } else if (v.type == 'C') {
        if (!a.any || v.text > a.biggest_text) a.biggest_text = v.text;
        if (!a.any || v.text < a.smallest_text) a.smallest_text = v.text;
      }
      a.any = true;
    }
  }

  // --- rendering ---

  // The bytes as characters of `page`, written from `out` on.
  static void decode_at(char32_t* out, std::string_view bytes, const CodePage& page) {
    // `out` must have room for all the bytes. The cast keeps bytes above 127 from becoming
    // negative indexes where char is signed.
    for (std::size_t i = 0; i < bytes.size(); ++i) out[i] = page.unicode[static_cast<unsigned char>(bytes[i])];
  }

  void decode(Line& out, std::string_view bytes, const CodePage& page) const {
    // Appends to what `out` holds; a caller that wants a fresh line must pass an empty one.
    const std::size_t at = out.size();
    out.resize(at + bytes.size());
    decode_at(out.data() + at, bytes, page);
  }

  // "!Date1" .. "!Date9" and "!Page" in layout text.
  std::string with_commands(std::string_view text) const {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
      // "!Date3" needs six characters, and its digit chooses the date format. A "!" that begins no
      // command is copied as it stands.
      if (text[i] == '!' && i + 6 <= text.size() && equal_ignoring_case(text.substr(i + 1, 4), "DATE") &&
          text[i + 5] >= '1' && text[i + 5] <= '9') {
        const Date& t = src_.settings.today;
        out += date_format_text(static_cast<double>(day_number(t.year, t.month, t.day)),
                                text.substr(i + 5, 1), src_.shared);
        i += 6;
      } else if (text[i] == '!' && i + 5 <= text.size() && equal_ignoring_case(text.substr(i + 1, 4), "PAGE")) {
        // The number replaces five characters, so on page 12 the text after "!Page" moves three
        // columns to the left.
        out += std::to_string(page_number_);
        i += 5;
      } else {
        out += text[i++];
      }
    }
    return out;
  }

  std::string memo_text(const PlacedField& p) {
    std::string_view ref = eval_.raw_field(p.number);
    if (!src_.memo) {
      if (!trim_left(ref).empty()) warn("The memo file is missing: memo fields print as <memo missing>");
      return trim_left(ref).empty() ? std::string() : "<memo missing>";
    }
    try {
      std::string text = src_.memo->read_reference(ref);
      std::string out;
      out.reserve(text.size());
      for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;  // CR LF: a break
        if (static_cast<unsigned char>(c) == 0x8D && i + 1 < text.size() && text[i + 1] == '\n') {
          out += ' ';  // a soft return joins the lines
          ++i;
          continue;
        }
        out += c;
      }
      return out;
    } catch (const db::DbError&) {
      warn_once("memo past the end", "Record " + std::to_string(shown_number_) +
                                         ": a memo lies past the end of the memo file");
      return "<memo missing>";
    }
  }

  // The text of a field before wrapping: its bytes in text_bytes_, in the code page it names,
  // whether it wraps at words, and whether its line feeds break lines (a memo's do).
  struct FieldText {
    const CodePage* page = nullptr;
    bool words = false;
    bool breaks = false;
    bool number = false;  // its trailing blank holds the sign's place (X, "-")
  };

  // field_text() of an as_is field, the common case taken short.
  FieldText record_text(PlacedField& p) {
    const std::string_view raw = eval_.raw_field(p.number);
    if (raw.size() != static_cast<std::size_t>(src_.shared.field_length[static_cast<std::size_t>(p.number)]))
      return field_text(p);  // a short record
    as_is_ = raw.substr(0, static_cast<std::size_t>(std::max(1, p.field->length)));
    return FieldText{&data_page_, true, false};
  }

  // The bytes of the field that field_text() looked at last.
  std::string_view field_bytes() const { return as_is_.data() ? as_is_ : std::string_view(text_bytes_); }

  FieldText field_text(PlacedField& p) {
    const ReportField& f = *p.field;
    const auto length = static_cast<std::size_t>(std::max(1, f.length));
    std::string& text = text_bytes_;
    as_is_ = {};
    FieldText t{&cp437_};
    if (p.marked) return text.assign(length, '?'), t;
    Value& v = value_;
    const bool summary = p.summary != 'V' && p.summary != 'U';
    if (summary) {
      const Accumulator& a = p.acc;
      double n = 0;
      switch (p.summary) {
        case 'C': n = a.count; break;
        case 'T': n = a.total; break;
        case 'A': n = a.count > 0 ? a.total / a.count : 0; break;
        case 'B': n = a.biggest; break;
        default: n = a.smallest; break;
      }
      if (p.summary == 'C') return text = numeric_text(n, 0, f.format, static_cast<int>(length)), number_text();
      if (p.type == 'C') {
        text.assign(std::string_view(p.summary == 'B' ? a.biggest_text : a.smallest_text).substr(0, length));
        return FieldText{&data_page_, true, false};
      }
      if (!a.any) return text.assign(length, ' '), t;
      if (p.type == 'D') set_date(v, p.summary == 'A' || p.summary == 'T' ? 0 : n);
      else set_number(v, n, f.decimals);
    } else {
      if (p.type == 'M') {
        text = memo_text(p);
        if (text.size() > length) text.resize(length);
        return FieldText{&data_page_, true, true};
      }
      if (p.type == 'C' && p.number <= eval_.field_count()) {
        // A character field of the record: its bytes as they stand.
        const std::string_view raw = eval_.raw_field(p.number);
        if (raw.size() == static_cast<std::size_t>(src_.shared.field_length[static_cast<std::size_t>(p.number)])) {
          if (p.summary != 'U' && !changes_case(f.format)) {
            as_is_ = raw.substr(0, length);
            return FieldText{&data_page_, true, false};
          }
          text.assign(raw);
          convert_case(text, f.format);
          return shown_once(p, length, FieldText{&data_page_, true, false});
        }
      }
      if (eval_.field_value(p.number, v) != 0 || v.type == 0) {
        const std::string& name = src_.shared.field_name[static_cast<std::size_t>(p.number)];
        warn_once("no value " + name, "Record " + std::to_string(shown_number_) + ": " + name +
                                          " has no value: it prints as ?");
        return text.assign(length, '?'), t;
      }
    }
    switch (v.type) {
      case 'N':
        text = numeric_text(v.number, f.decimals, f.format, static_cast<int>(length));
        t = number_text();
        break;
      case 'D': text = date_format_text(v.number, f.format, src_.shared); break;
      case 'L':
        if (p.number <= eval_.field_count()) {
          std::string_view raw = eval_.raw_field(p.number);
          char c = raw.empty() ? ' ' : upper_of(raw[0]);
          text.assign(1, std::string_view("TFYN").find(c) != std::string_view::npos ? c : ' ');
        } else {
          text.assign(1, v.number != 0 ? 'T' : 'F');
        }
        break;
      default:
        text.assign(v.text);
        convert_case(text, f.format);
        t = FieldText{&data_page_, true, false};
        break;
    }
    return shown_once(p, length, t);
  }

  FieldText number_text() const { return FieldText{&cp437_, false, false, true}; }

  // A "U" field shows a value only where it differs from the one before; any text is cut to
  // the field's length.
  FieldText shown_once(PlacedField& p, std::size_t length, FieldText t) {
    std::string& text = text_bytes_;
    if (p.summary == 'U') {
      // Compared before the cut below, so two values that differ only past the printed length both
      // count as new.
      if (p.acc.unique_shown && p.acc.last_unique == text) return text.assign(length, ' '), FieldText{&cp437_};
      p.acc.last_unique = text;
      p.acc.unique_shown = true;
    }
    if (text.size() > length) text.resize(length);
    return t;
  }

  // Renders section `s` into `block` (body_ for the body, page_ for the page's top and foot, so
  // that a page break inside an emit never overwrites the block being emitted).
  const Block& render(int s, Block& block) {
    show(record_of(s));
    const SectionSpec& spec = sections_[static_cast<std::size_t>(s)];
    const auto width = static_cast<std::size_t>(width_);
    block.clear();
    for (const LineSpec& l : spec.lines) {
      const std::size_t first = block.size;
      Row& base = block.next();
      if (l.has_command) {
        const std::string text = with_commands(l.text);
        base.bytes.resize(text.size());
        base.plain = run_.plain_lines_as_bytes && plain_copy(base.bytes.data(), text, cp437_plain_);
        if (base.plain) {
          base.bytes.resize(width, ' ');
          base.used = base.bytes.find_last_not_of(' ') + 1;
        } else {
          base.wide.clear();
          decode(base.wide, text, cp437_);
          base.wide.resize(width, U' ');
        }
      } else if (l.plain) {
        base.plain = true;
        base.bytes.assign(l.plain_text);
        base.used = l.plain_used;
      } else {
        base.plain = false;
        base.wide.assign(l.decoded);
      }
      bool all_blank = true;
      for (int i : l.fields) {
        PlacedField& p = placed_[static_cast<std::size_t>(i)];
        const FieldText t = p.as_is ? record_text(p) : field_text(p);
        const std::string_view bytes = field_bytes();
        const auto col = static_cast<std::size_t>(std::max(1, p.field->column) - 1);
        const auto window = static_cast<std::size_t>(std::max(1, p.field->window));
        if (bytes.size() <= window && !(t.breaks && bytes.find('\n') != std::string_view::npos)) {
          // One line: justified straight into the row.
          auto blank = [](char c) { return c == ' ' || c == '\0'; };
          std::size_t a = 0, b = bytes.size();
          if (p.field->justification != 0) {
            while (b > a && blank(bytes[b - 1]) && !t.number) --b;
            while (a < b && blank(bytes[a])) ++a;
          }
          const std::size_t len = b - a, room = window - len;
          const std::size_t lead = p.field->justification == 2 ? room : p.field->justification == 1 ? room / 2 : 0;
          // The window as it shows within the report width: blanks, the text, blanks.
          const std::size_t end = std::min(width, col + window);
          const std::size_t text_at = std::min(end, col + lead), text_end = std::min(end, col + lead + len);
          const std::string_view shown(bytes.data() + a, text_end - text_at);
          Row& row = block[first];
          const PlainBytes& plain = t.page == &cp437_ ? cp437_plain_ : data_plain_;
          if (row.plain && plain_copy(row.bytes.data() + text_at, shown, plain)) {
            if (col < text_at) std::fill(row.bytes.data() + col, row.bytes.data() + text_at, ' ');
            if (text_end < end) std::fill(row.bytes.data() + text_end, row.bytes.data() + end, ' ');
            row.wrote(text_end);
          } else {
            row.widen();
            char32_t* wide = row.wide.data();
            if (col < text_at) std::fill(wide + col, wide + text_at, U' ');
            decode_at(wide + text_at, shown, *t.page);
            if (text_end < end) std::fill(wide + text_end, wide + end, U' ');
          }
          if (all_blank && r_.suppress_blank_lines)
            all_blank = std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(a),
                                    bytes.begin() + static_cast<std::ptrdiff_t>(a + (text_end - text_at)), blank);
          continue;
        }
        text_.clear();
        decode(text_, bytes, *t.page);
        if (t.breaks)
          for (std::size_t i = 0; i < bytes.size(); ++i)
            if (bytes[i] == '\n') text_[i] = U'\n';
        std::vector<Line> pieces = wrap_in_window(text_, p.field->window, p.field->justification, t.words);
        block[first].widen();
        for (std::size_t k = 0; k < pieces.size(); ++k) {
          while (block.size <= first + k) block.add(width);
          Line& row = block[first + k].wide;
          for (std::size_t c = 0; c < pieces[k].size() && col + c < row.size(); ++c) {
            row[col + c] = pieces[k][c];
            if (pieces[k][c] != U' ') all_blank = false;
          }
        }
      }
      if (r_.suppress_blank_lines && !l.fields.empty() && all_blank) {
        bool text_blank = true;
        for (std::size_t k = first; k < block.size; ++k)
          text_blank = text_blank && block[k].blank();
        if (text_blank) block.size = first;
      }
    }
    return block;
  }

  // --- pages ---

  bool on_page(int s, int page) const {
    const int o = sections_[static_cast<std::size_t>(s)].option;
    return o == 2 || (o == 1 && page == 1);
  }

  // Must choose the same sections as open_page(), since the least page length is worked out from
  // it.
  int top_height(int page) const {
    int h = 0;
    const bool report_header = page == 1 && printed(section::report_header);
    if (report_header) h += sections_[section::report_header].height;
    else if (on_page(section::page_header, page)) h += sections_[section::page_header].height;
    if (on_page(section::titles, page)) h += sections_[section::titles].height;
    return h;
  }

  // This is the planned height; close_page() aligns the foot by the height it really rendered.
  int footer_reserve(int page) const {
    return on_page(section::page_footer, page) ? sections_[section::page_footer].height : 0;
  }

  void open_page() {
    // Raised first, because the headers rendered below read the page number through "!Page" and
    // on_page().
    ++page_number_;
    lines_.clear();
    body_lines_ = 0;
    // Page sums start again before the page's header is rendered, so nothing of the previous page
    // shows in it.
    reset_scope(scope_page);
    // On page 1 a printed report header takes the page header's place.
    if (page_number_ == 1 && printed(section::report_header)) append(render(section::report_header, page_));
    else if (on_page(section::page_header, page_number_)) append(render(section::page_header, page_));
    if (on_page(section::titles, page_number_)) append(render(section::titles, page_));
  }

  void close_page(bool last) {
    if (on_page(section::page_footer, page_number_)) {
      const Block& footer = render(section::page_footer, page_);
      // A paginated foot ends on the last line: with 66 lines and a foot of 3, the page is filled
      // up to 63 first. Without pagination it follows the body directly.
      if (paginated_) {
        const int bottom = page_length_ - static_cast<int>(footer.size);
        while (static_cast<int>(lines_.size()) < bottom) lines_.emplace_back();
      }
      append(footer);
    }
    flush_lines(last);
  }

  // Sends the page's lines; an unpaginated report goes out in sheets of the page length.
  void flush_lines(bool last) {
    PrintedPage& page = sheet_;
    for (std::string& l : lines_) {
      page.lines.push_back(std::move(l));
      if (!paginated_ && static_cast<int>(page.lines.size()) >= page_length_) send(page);
    }
    lines_.clear();
    // A paginated page goes out even when empty. An unpaginated report sends what is left over,
    // and one empty page at the end if none has been sent, so the sink gets at least one.
    if (paginated_ || !page.lines.empty() || (last && outcome_.pages == 0)) send(page);
  }

  void send(PrintedPage& page) {
    // The lines are moved away right after this call, so a sink that needs them later must keep
    // its own copy.
    sink_.page(page);
    ++outcome_.pages;
    // The lines' memory serves the next page.
    for (std::string& l : page.lines) spare_.push_back(std::move(l));
    page.lines.clear();
  }

  void new_page() {
    close_page(false);
    open_page();
  }

  // Body lines still free above the foot: 66 lines with 10 used and a foot of 3 leave 53. It can
  // fall to 0 or below.
  int room() const {
    return page_length_ - static_cast<int>(lines_.size()) - footer_reserve(page_number_);
  }

  void ensure_room(int height) {
    // A page that holds only its top is not left for a tall block, since the next would offer no
    // body lines already used either; emit() splits the block instead.
    if (paginated_ && height > room() && body_lines_ > 0) new_page();
  }

  void emit(const Block& b) {
    // A block whose lines were all suppressed must not cause a page break.
    if (b.size == 0) return;
    ensure_room(static_cast<int>(b.size));
    for (std::size_t i = 0; i < b.size; ++i) {
      if (paginated_ && room() <= 0) new_page();  // a block taller than a whole page
      encode(b[i]);
      ++body_lines_;
    }
    // Unpaginated lines are held until four sheets are full: with a length of 60, at 240 lines.
    if (!paginated_ && static_cast<int>(lines_.size()) >= 4 * page_length_) stream_out();
  }

  // Unpaginated: whole sheets leave as they fill, so memory stays bounded.
  void stream_out() {
    // Only whole sheets leave: of 270 lines at a length of 66, 264 go out as four sheets and 6
    // stay. Sending those too would make a short sheet in the middle of the report.
    const std::size_t keep = lines_.size() % static_cast<std::size_t>(page_length_);
    std::vector<std::string> rest(lines_.end() - static_cast<std::ptrdiff_t>(keep), lines_.end());
    lines_.resize(lines_.size() - keep);
    flush_lines(false);
    lines_ = std::move(rest);
  }

  // Tops and feet bypass emit(), so they neither count as body lines nor start a page.
  void append(const Block& b) {
    for (std::size_t i = 0; i < b.size; ++i) encode(b[i]);
  }

  // Adds the line to the page as UTF-8 without its trailing blanks.
  void encode(const Row& r) {
    std::string& out = new_line();
    if (r.plain) {
      std::size_t end = std::min(r.used, static_cast<std::size_t>(width_));
      while (end > 0 && r.bytes[end - 1] == ' ') --end;
      out.assign(r.bytes, 0, end);
      return;
    }
    const Line& l = r.wide;
    const char32_t* in = l.data();
    std::size_t end = std::min(l.size(), static_cast<std::size_t>(width_));
    while (end > 0 && in[end - 1] == U' ') --end;
    out.resize(end);
    char* o = out.data();  // through locals: a store of a char could alias anything
    char32_t seen = 0;
    for (std::size_t i = 0; i < end; ++i) {
      o[i] = static_cast<char>(in[i]);
      seen |= in[i];
    }
    if (seen >= 0x80) {  // not all ASCII: the line again as UTF-8
      out.clear();
      for (std::size_t i = 0; i < end; ++i) append_utf8(out, l[i]);
    }
  }

  // A line at the end of the page, its memory that of a line sent before where there is one.
  std::string& new_line() {
    if (spare_.empty()) {
      lines_.emplace_back();
    } else {
      lines_.push_back(std::move(spare_.back()));
      spare_.pop_back();
    }
    return lines_.back();
  }

  const ReportSource& src_;
  const ReportDefinition& r_;
  const ReportRun& run_;
  PageSink& sink_;
  Evaluator eval_;
  CodePage cp437_;     // layout text and figures
  CodePage data_page_;  // the data's text
  PlainBytes cp437_plain_{}, data_plain_{};
  ReportOutcome outcome_;
  std::set<std::string> warned_;
  int width_ = 80;
  bool paginated_ = true;
  int page_length_ = default_page_length;
  std::vector<PlacedField> placed_;
  std::array<std::vector<std::size_t>, 2> summed_;  // placed fields that sum: [1] on the page
  std::array<SectionSpec, section_total + 1> sections_{};
  std::array<std::string, max_levels + 1> break_values_{};
  RecordStream stream_;
  bool keep_printed_ = true;  // a band shows the record printed last
  std::string_view shown_;  // the record the evaluator is on
  std::uint32_t shown_number_ = 0;
  int page_number_ = 0;
  int body_lines_ = 0;
  int since_blank_ = 0;
  std::vector<std::string> lines_;
  PrintedPage sheet_;                // the page being sent
  std::vector<std::string> spare_;   // sent lines, their memory kept for new ones
  Block body_, page_;       // rendered sections, reused
  Line text_;               // a field's text, reused
  std::string text_bytes_;  // its bytes, reused
  std::string_view as_is_;  // or, when it prints them as they stand, the record's own bytes
  Value value_;             // a field's value, reused
};

}  // namespace

ReportOutcome print_report(const ReportSource& source, const ReportRun& run, PageSink& sink) {
  // A printer serves one run: page numbers, sums and the outcome are not set back, so each report
  // gets a new one.
  return ReportPrinter(source, run, sink).run();
}

}  // namespace kv
