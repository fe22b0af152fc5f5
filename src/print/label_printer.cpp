// Labels on the records: items printed by their options, blank address lines closed up,
// labels across, gaps, copies, page ejects, a used first sheet and the alignment pattern.
#include "print/label_printer.hpp"

#include <algorithm>

#include "platform/cp437.hpp"
#include "print/field_format.hpp"
#include "print/item_text.hpp"

namespace kv {
namespace {

using Line = std::u32string;

// A line of no characters counts as blank too.
bool blank(const Line& l) {
  return std::all_of(l.begin(), l.end(), [](char32_t c) { return c == U' '; });
}

Line decoded(std::string_view bytes, const CodePage& page) {
  Line out;
  out.reserve(bytes.size());
  for (unsigned char b : bytes) out += page.unicode[b];
  return out;
}

// UTF-8 of a line, ASCII copied straight through (most labels are all ASCII).
void append_utf8_line(std::string& out, const Line& l) {
  for (char32_t c : l) {
    if (c < 0x80) out += static_cast<char>(c);
    else append_utf8(out, c);
  }
}

void trim_blanks(std::string& s) {
  std::size_t end = s.size();
  while (end > 0 && s[end - 1] == ' ') --end;
  s.resize(end);
}

// Prints one job and is used once. Labels gather in row_, full rows become lines of page_, and
// full pages go to the sink. The definition, database, run and sink are held by reference and must
// outlive the object.
class LabelPrinter {
 public:
  // The computed vector must have its unused slot 0, because the evaluator is told size less one
  // as the count.
  LabelPrinter(const LabelDefinition& d, const std::vector<ComputedField>& computed,
               PrintDatabase& db, const SharedBlock& shared, const LabelRun& run, PageSink& sink)
      : d_(d), db_(db), shared_(shared), run_(run), sink_(sink),
        eval_(shared, std::span<const ComputedField>(computed.data(), computed.size()),
              static_cast<int>(computed.size()) - 1, db.settings()),
        cp437_(*code_page(437)), layout_(label_layout(d)) {
    outcome_.warnings = db.warnings();
    row_height_ = d.height + d.lines_between;
    // With a page eject the definition gives the rows on a page. Otherwise the sheet length is
    // divided by the row height: labels 5 lines high with 1 line between take 6, so a sheet of 66
    // lines holds 11 rows. A label taller than the sheet still gets one row.
    per_page_ = d.page_eject > 0 ? d.page_eject
                                 : std::max(1, run.sheet_length / std::max(1, row_height_));
  }

  LabelOutcome run() {
    sink_.begin(PageSetup{label_row_width(d_), per_page_ * row_height_, d_.page_eject > 0});
    if (run_.test_pattern) {
      // Exactly one page of positions is filled, so the last row ends the page by itself; no
      // record is read.
      for (int i = 0; i < per_page_ * d_.across; ++i) place(pattern());
    } else {
      // Used positions are filled with blank labels, so start_at 4 places three of them and the
      // first record lands in the fourth.
      for (int skip = 1; skip < run_.start_at; ++skip) place(blank_label());
      records();
    }
    finish_row();
    // A partly filled page is still owed to the sink. When nothing was printed at all, one empty
    // page goes out, so the sink gets at least one page between begin and finish.
    if (!page_.lines.empty() || outcome_.pages == 0) end_page();
    sink_.finish();
    return outcome_;
  }

 private:
  void warn(const std::string& w) {
    if (std::find(outcome_.warnings.begin(), outcome_.warnings.end(), w) == outcome_.warnings.end())
      outcome_.warnings.push_back(w);
  }

  void records() {
    // This bound serves only the progress report; RecordSequence applies the record range itself.
    const std::uint32_t last = std::min(db_.table().record_count(), run_.last_record);
    std::uint32_t read = 0;
    RecordSequence records(run_.order, run_.first_record, run_.last_record, db_.table().record_count());
    for (std::uint32_t n = 0; records.next(n);) {
      std::string_view record = db_.table().read(n);
      // Progress counts records read, including deleted and unselected ones, and is told every
      // 1024 to keep the calls few.
      if (++read % 1024 == 0 && run_.progress) run_.progress(read, last);
      if (db_.table().deleted(record)) continue;
      // The record must be set before the condition is tried, since the condition and the items
      // are evaluated on the evaluator's current record.
      eval_.set_record(record, n);
      record_ = n;
      if (!db_.selected(eval_, n, outcome_.warnings)) continue;
      item_texts(texts_);
      compose_label(d_, layout_, texts_, label_);
      // The label is composed once and placed once for each copy; texts_ and label_ are reused
      // from record to record to save allocations.
      for (int copy = 0; copy < d_.copies; ++copy) place(label_);
      ++outcome_.records_printed;
    }
    if (run_.progress) run_.progress(read, last);
  }

  void item_texts(std::vector<Line>& texts) {
    // Items count from 1 in the definition, but their texts from 0, which is what compose_label
    // expects.
    texts.resize(static_cast<std::size_t>(d_.item_count));
    for (int i = 1; i <= d_.item_count; ++i) texts[static_cast<std::size_t>(i - 1)] = item_text(d_.items[static_cast<std::size_t>(i)]);
  }

  Line item_text(const LabelItem& item) {
    const int n = item.field_number;
    // A field out of range only warns here and then goes on: kv::item_text makes the same range
    // check and returns the row of "?". The type table is thus indexed only with a number in
    // range.
    if (n < 1 || n > eval_.field_count() + eval_.computed_count()) {
      warn("An item's field " + (item.field_name.empty() ? std::string("(none)") : item.field_name) +
           " is not in the database: it prints as ?");
    } else if (shared_.field_type[static_cast<std::size_t>(n)] == 'M') {
      warn("Memo fields are not printed on labels (" + shared_.field_name[static_cast<std::size_t>(n)] + ")");
      // An empty text still passes through justification, so a memo takes up blank columns, or
      // none at all when the item suppresses blanks.
      return justify_item(U"", item.print_width, item.justification, false);
    }
    // Fields the database lists as broken are not evaluated; they get "?" over the print width.
    const bool broken = std::find(db_.broken().begin(), db_.broken().end(), n) != db_.broken().end();
    ItemText t = broken ? ItemText{std::u32string(static_cast<std::size_t>(std::max(1, item.print_width)), U'?'), false, true}
                        : kv::item_text(eval_, nullptr, db_.code_page(), n, item.format, item.decimals,
                                        item.print_width, record_, outcome_.warnings);
    // The marks already cover the width, so justification would add nothing.
    if (t.marked) return t.text;
    return justify_item(std::move(t.text), item.print_width, item.justification, t.number);
  }

  std::vector<Line> blank_label() const {
    return std::vector<Line>(static_cast<std::size_t>(d_.height), Line(static_cast<std::size_t>(d_.width), U' '));
  }

  // The layout itself, every field shown as X over its print width: to line the paper up.
  std::vector<Line> pattern() const {
    // Three layers are laid down in order: blanks, the fixed text, then the X marks, which
    // overwrite any text under a field.
    std::vector<Line> label = blank_label();
    for (int r = 1; r <= d_.height; ++r) {
      Line text = decoded(d_.lines[static_cast<std::size_t>(r)], cp437_);
      for (std::size_t c = 0; c < text.size() && c < label[static_cast<std::size_t>(r - 1)].size(); ++c)
        label[static_cast<std::size_t>(r - 1)][c] = text[c];
    }
    for (int i = 1; i <= d_.item_count; ++i) {
      const LabelItem& it = d_.items[static_cast<std::size_t>(i)];
      if (it.row < 1 || it.row > d_.height) continue;
      Line& l = label[static_cast<std::size_t>(it.row - 1)];
      // Marks stop at the right edge: an item at column 30 of print width 10 on a label 35 wide
      // covers columns 30 to 35.
      for (int c = it.column; c < it.column + it.print_width && c <= d_.width; ++c)
        l[static_cast<std::size_t>(c - 1)] = U'X';
    }
    return label;
  }

  // A label into the row being filled, as UTF-8 lines of the label's full width.
  void place(const std::vector<Line>& label) {
    // Slots are added only until the first full row; later rows reuse the strings, so filled_ and
    // not row_.size() tells how many are in use.
    if (row_.size() <= filled_) row_.emplace_back();
    std::vector<std::string>& slot = row_[filled_++];
    slot.resize(label.size());
    for (std::size_t r = 0; r < label.size(); ++r) {
      slot[r].clear();
      append_utf8_line(slot[r], label[r]);
    }
    ++outcome_.labels;
    if (static_cast<int>(filled_) == d_.across) finish_row();
  }

  void finish_row() {
    // Does nothing for an empty row, so run() can call it at the end whether or not the last label
    // completed a row.
    if (filled_ == 0) return;
    const std::string indent(static_cast<std::size_t>(d_.first_column - 1), ' ');
    const std::string gap(static_cast<std::size_t>(d_.columns_between), ' ');
    for (int r = 0; r < d_.height; ++r) {
      std::string out = indent;
      // Only the filled slots are printed; a short last row simply ends after its last label.
      for (std::size_t i = 0; i < filled_; ++i) {
        if (i > 0) out += gap;
        out += row_[i][static_cast<std::size_t>(r)];
      }
      trim_blanks(out);
      page_.lines.push_back(std::move(out));
    }
    // The gap follows the last row of a page as well, so each row takes row_height_ lines and a
    // full page has the length announced to the sink.
    for (int g = 0; g < d_.lines_between; ++g) page_.lines.emplace_back();
    filled_ = 0;
    if (++rows_on_page_ == per_page_) end_page();
  }

  void end_page() {
    // The sink must have taken what it needs by the time it returns, since the page's lines are
    // cleared next and the object is filled again.
    sink_.page(page_);
    page_.lines.clear();
    rows_on_page_ = 0;
    ++outcome_.pages;
  }

  const LabelDefinition& d_;
  PrintDatabase& db_;
  const SharedBlock& shared_;
  const LabelRun& run_;
  PageSink& sink_;
  Evaluator eval_;
  CodePage cp437_;
  LabelOutcome outcome_;
  LabelLayout layout_;
  std::vector<Line> texts_, label_;
  std::vector<std::vector<std::string>> row_;  // the row's labels; the first filled_ are in use
  std::size_t filled_ = 0;
  PrintedPage page_;
  int row_height_ = 1;
  int per_page_ = 1;
  int rows_on_page_ = 0;
  std::uint32_t record_ = 0;
};

}  // namespace

int label_row_width(const LabelDefinition& d) {
  // With first column 1, three labels of 35 columns and gaps of 2 the row is 0 + 105 + 4 = 109
  // columns.
  return d.first_column - 1 + d.across * d.width + (d.across - 1) * d.columns_between;
}

std::u32string justify_item(std::u32string text, int width, int justification, bool number) {
  const auto w = static_cast<std::size_t>(std::max(1, width));
  // After this cut no text is longer than the width, which keeps the unsigned subtractions below
  // from wrapping round.
  if (text.size() > w) text.resize(w);
  auto trim_right = [](std::u32string& t) { while (!t.empty() && t.back() == U' ') t.pop_back(); };
  auto trim_left = [](std::u32string& t) {
    // For an all-blank text the search finds nothing and returns the largest size; the minimum
    // then erases the whole text.
    t.erase(0, std::min(t.size(), t.find_first_not_of(U' ')));
  };
  switch (justification) {
    case label_just::centre: {
      trim_left(text);
      trim_right(text);
      // An odd blank goes to the right: 3 characters in 10 columns get 3 blanks before and 4
      // after.
      const std::size_t left = (w - text.size()) / 2;
      return std::u32string(left, U' ') + text + std::u32string(w - left - text.size(), U' ');
    }
    case label_just::right:
      trim_right(text);
      // A number keeps the leading blanks its format gave it; other text loses them so that it
      // ends at the right edge.
      if (!number) trim_left(text);
      return std::u32string(w - text.size(), U' ') + text;
    // No padding is added, so the result may be shorter than the width; compose_label lets the
    // rest of the line move left behind it.
    case label_just::suppress:
      if (number) trim_left(text);
      trim_right(text);
      return text;
    default:  // left
      if (number) trim_left(text);
      return text + std::u32string(w - text.size(), U' ');
  }
}

LabelLayout label_layout(const LabelDefinition& d) {
  static const CodePage cp437 = *code_page(437);  // the table is made once
  LabelLayout l;
  l.width = static_cast<std::size_t>(d.width);
  l.base.resize(static_cast<std::size_t>(d.height));
  l.row_items.resize(static_cast<std::size_t>(d.height));
  for (int r = 1; r <= d.height; ++r) {
    Line& base = l.base[static_cast<std::size_t>(r - 1)];
    base = decoded(d.lines[static_cast<std::size_t>(r)], cp437);
    // Short text lines are padded and long ones cut, so later code can rely on each base line
    // being exactly the label's width.
    base.resize(l.width, U' ');
    // The row's items, left to right (item order among equals).
    std::vector<int>& on_row = l.row_items[static_cast<std::size_t>(r - 1)];
    for (int i = 1; i <= d.item_count; ++i)
      if (d.items[static_cast<std::size_t>(i)].row == r) on_row.push_back(i);
    std::stable_sort(on_row.begin(), on_row.end(), [&](int a, int b) {
      return d.items[static_cast<std::size_t>(a)].column < d.items[static_cast<std::size_t>(b)].column;
    });
  }
  return l;
}

void compose_label(const LabelDefinition& d, const LabelLayout& layout,
                   const std::vector<std::u32string>& item_texts, std::vector<std::u32string>& kept) {
  const std::size_t width = layout.width;
  kept.clear();
  for (std::size_t r = 0; r < layout.base.size(); ++r) {
    const Line& base = layout.base[r];
    Line out;
    out.reserve(width);
    // Two positions run side by side: pos counts cells of the fixed text, while the output may lag
    // behind it. Take a city of print width 20 at column 1, a comma and blank in columns 21 and
    // 22, and a state at column 23. A suppressed city of 6 letters is followed at once by the
    // comma and blank, then the state.
    std::size_t pos = 0;  // next cell of `base` to copy
    bool any_item = false;
    for (int i : layout.row_items[r]) {
      // An item without a text is passed over, and the fixed text under it shows instead.
      if (i > static_cast<int>(item_texts.size())) continue;
      any_item = true;
      const LabelItem& it = d.items[static_cast<std::size_t>(i)];
      const std::size_t col = static_cast<std::size_t>(std::max(1, it.column) - 1);
      if (col > pos) out.append(base, pos, std::min(col, width) - std::min(pos, width));
      out += item_texts[static_cast<std::size_t>(i - 1)];
      // The cells under the item are skipped by its print width, not by the length of its text.
      // Taking the larger value keeps an overlapping item from moving the position back and
      // printing fixed text twice.
      pos = std::max(pos, col + static_cast<std::size_t>(std::max(1, it.print_width)));
    }
    if (pos < width) out.append(base, pos, width - pos);
    // Suppressed items leave the line short and overlapping ones can make it too long; both are
    // brought back to the label width.
    out.resize(width, U' ');
    if (any_item && blank(out)) continue;  // an empty address line closes up
    kept.push_back(std::move(out));
  }
  // Blank lines are added at the bottom for those closed up, so the label keeps its height and the
  // rows below stay in place.
  kept.resize(layout.base.size(), Line(width, U' '));
}

std::vector<std::u32string> compose_label(const LabelDefinition& d,
                                          const std::vector<std::u32string>& item_texts) {
  std::vector<std::u32string> kept;
  // The layout is worked out afresh here, which suits a single label; a whole print keeps one
  // layout and calls the other overload.
  compose_label(d, label_layout(d), item_texts, kept);
  return kept;
}

LabelOutcome print_labels(const LabelDefinition& d, const std::vector<ComputedField>& computed,
                          PrintDatabase& db, const SharedBlock& shared,
                          const std::string& definition_name, const LabelRun& run, PageSink& sink) {
  const int row = label_row_width(d);
  if (row > max_label_row_width)
    throw PrintError{definition_name + ": a row of " + std::to_string(d.across) + " labels is " +
                     std::to_string(row) + " columns wide, more than the " +
                     std::to_string(max_label_row_width) + " a page holds"};
  // Zero stands for continuous labels, which have no last position. With 10 rows to a page and 3
  // across there are 30, so start_at 30 is taken and 31 refused.
  const int positions = d.page_eject > 0 ? d.page_eject * d.across : 0;
  if (run.start_at < 1 || (positions > 0 && run.start_at > positions))
    throw PrintError{"the first label must be a position on the sheet, 1 to " +
                     (positions > 0 ? std::to_string(positions) : std::string("any"))};
  // Both checks come before this, so a refused geometry leaves the sink untouched.
  return LabelPrinter(d, computed, db, shared, run, sink).run();
}

}  // namespace kv
