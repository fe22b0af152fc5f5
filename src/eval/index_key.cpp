// Index keys compiled and evaluated; index builds, checks and the set of open indexes.
#include "eval/index_key.hpp"

#include <charconv>
#include <cmath>

#include "dbservice/db_error.hpp"
#include "expr/day_numbers.hpp"
#include "expr/equation_checker.hpp"
#include "expr/function_table.hpp"

namespace kv {
namespace {

// Without computed fields a key can depend on database fields only. The evaluator keeps a
// reference to shared, which must outlive it.
std::unique_ptr<Evaluator> evaluator_for(const SharedBlock& shared, std::uint32_t count) {
  EvaluationSettings settings;
  settings.record_count = count;
  return std::make_unique<Evaluator>(shared, std::span<const ComputedField>{}, 0, settings);
}

std::string in_quotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

std::string key_shown(const IndexKey& k, std::string_view key) {
  // Dates and numbers are both stored as numeric keys, so only value_type tells that this one is
  // to be shown as a date. Day 0 is the blank date.
  if (k.value_type == 'D') {
    double d = ndx::numeric_value(key);
    return d == 0 ? "a blank date" : day_number_to_date(static_cast<long>(d));
  }
  std::string t = ndx::key_text(k.type, key);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return in_quotes(t);
}

}  // namespace

SharedBlock shared_for_fields(const std::vector<dbf::Field>& fields) {
  SharedBlock s = default_shared_block();
  apply_expression_defaults(s);
  int n = 0;
  for (const auto& f : fields) {
    // Fields beyond the table's room are left out, so a key expression cannot use them.
    if (n >= max_table_fields) break;
    auto i = static_cast<std::size_t>(++n);
    s.field_name[i] = f.name;
    s.field_type[i] = static_cast<std::int16_t>(f.type);
    s.field_length[i] = static_cast<std::int16_t>(f.length);
    s.field_decimals[i] = static_cast<std::int16_t>(f.decimals);
  }
  // The block starts as a copy of the defaults, so names behind the last real field are emptied
  // and none is left over from there.
  for (int i = n + 1; i <= max_table_fields; ++i) s.field_name[static_cast<std::size_t>(i)].clear();
  s.field_count = static_cast<std::int16_t>(n);
  return s;
}

// Trims the expression, compiles it, then lets the checker find the type and width of its value,
// from which the key's type and length follow. Every refusal is thrown as an IndexError quoting
// the trimmed text.
IndexKey compile_index_key(const SharedBlock& shared, std::string_view expression) {
  std::string text(expression);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  while (!text.empty() && text.front() == ' ') text.erase(0, 1);
  auto refuse = [&](const std::string& why) -> IndexError {
    return IndexError{"The key " + in_quotes(text) + " " + why};
  };
  if (text.empty()) throw IndexError{"The key expression is empty"};
  if (text.size() > ndx::max_expression_length) throw refuse("is too long");
  // A fixed date, not today's, so that compiling the same expression does not depend on the day it
  // is done.
  const ExpressionContext context{shared, 0, Date{2000, 1, 1}};
  CompiledEquation compiled = compile_equation(context, text);
  if (compiled.parse_error != 0)
    throw refuse("does not compile for this database: " +
                 parse_error_message(compiled.parse_error));
  EquationCheck check = check_equation(context, compiled.code);
  if (check.check_error != 0)
    throw refuse("does not compile for this database: " + check_error_message(check.check_error));
  IndexKey k;
  k.expression = text;
  k.code = compiled.code;
  k.value_type = check.type;
  switch (check.type) {
    case 'C':
      // A width of 0 is refused like one above the limit: a character key needs at least one
      // character.
      if (check.width < 1 || check.width > ndx::max_key_length)
        throw refuse("is " + std::to_string(check.width) + " characters long (at most 100)");
      k.type = ndx::KeyType::character;
      k.length = check.width;
      break;
    case 'N':
    // Dates are indexed by their day number and share the key form of numbers. value_type keeps
    // the difference for key_shown() and seek_key().
    case 'D':
      k.type = ndx::KeyType::numeric;
      k.length = ndx::numeric_key_length;
      break;
    default:
      throw refuse("is not a character, numeric or date value");
  }
  return k;
}

// Building, checking and updating an index all get their keys here, so they agree on what a
// record's key is.
std::string evaluate_key(Evaluator& eval, const IndexKey& key) {
  Value v;
  // An error is not passed on: the record gets a blank or zero key, so it still has a place in the
  // index.
  int err = eval.evaluate(key.code, v);
  if (key.type == ndx::KeyType::character)
    return ndx::character_key(err == 0 && v.type == 'C' ? std::string_view(v.text) : "",
                              key.length);
  // An infinite value or a NaN, as from a division by zero, becomes 0; a NaN would have no place
  // in a sorted index.
  double n = err == 0 && (v.type == 'N' || v.type == 'D') && std::isfinite(v.number) ? v.number : 0;
  return ndx::numeric_key(n);
}

std::optional<std::string> seek_key(const IndexKey& key, std::string_view typed) {
  if (key.type == ndx::KeyType::character) {
    // Text longer than the key is cut, but shorter text is not padded: the result keeps the length
    // that was typed, unlike a key from evaluate_key().
    if (typed.size() > static_cast<std::size_t>(key.length))
      typed = typed.substr(0, static_cast<std::size_t>(key.length));
    return std::string(typed);
  }
  std::string t(typed);
  while (!t.empty() && t.front() == ' ') t.erase(0, 1);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  if (key.value_type == 'D') {
    auto d = date_from_text(t, Date{2000, 1, 1});
    if (!d) return std::nullopt;
    return ndx::numeric_key(static_cast<double>(date_to_day_number(*d)));
  }
  double n = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), n);
  // The whole text must be a number: "12X" and "+5" are refused here, although reading a numeric
  // field accepts both.
  if (t.empty() || r.ec != std::errc{} || r.ptr != t.data() + t.size()) return std::nullopt;
  return ndx::numeric_key(n);
}

void build_index(const std::filesystem::path& path, db::DbfTable& table, const SharedBlock& shared,
                 const IndexKey& key, bool unique) {
  // Built from the records as they are: another session's changes meanwhile would miss it, so
  // the database is held to itself throughout (unless the caller holds it already).
  struct Alone {
    db::DbfTable& t;
    bool taken = false;
    // Runs on every way out, also when reading or building throws, and gives back only a lock that
    // was taken here, never the caller's own.
    ~Alone() {
      if (taken) t.release_exclusive();
    }
  } alone{table};
  if (!table.holds_exclusive()) {
    // Taken before the records are counted and read, so that the count and the keys belong to the
    // same state of the data.
    if (!table.try_lock_exclusive()) throw db::DbError(db::result::file_error, db::detail::in_use);
    alone.taken = true;
  }
  auto eval = evaluator_for(shared, table.record_count());
  db::KeySorter sorter(key.type, key.length);
  for (std::uint32_t r = 1; r <= table.record_count(); ++r) {
    // The evaluator keeps only a view of the record, so its key is worked out before the next one
    // is read.
    eval->set_record(table.read(r), r);
    sorter.add(evaluate_key(*eval, key), r);
  }
  // The sorter has seen all records by now and hands its entries out one at a time, in key order,
  // until next() returns false.
  db::NdxFile::build(path, ndx::new_header(key.type, key.length, unique, key.expression),
                     [&](db::IndexEntry& e) { return sorter.next(e); });
}

OpenIndex open_index(const std::filesystem::path& path, const SharedBlock& shared,
                     bool want_write) {
  const std::string name = path.filename().string();
  // The lambda lets the file be initialized in one step while database errors are turned into an
  // IndexError that names the index.
  db::NdxFile file = [&] {
    try {
      return db::NdxFile::open(path, want_write);
    } catch (const db::DbError& e) {
      if (e.result == db::result::bad_format)
        throw IndexError{"Index " + name + ": " + ndx::failure_text(e.detail)};
      throw IndexError{"Index " + name + ": cannot be read (error " + std::to_string(e.detail) +
                       ")"};
    }
  }();
  IndexKey key;
  try {
    // The file stores only the text of its expression. It is compiled anew against the fields of
    // this database, which may differ from those the index was built for.
    key = compile_index_key(shared, file.header().expression);
  } catch (const IndexError& e) {
    throw IndexError{"Index " + name + ": " + e.message};
  }
  // An expression can still compile after a field has changed. If it now gives 10 characters and
  // the file holds keys of 8, the index is refused. Numeric keys have one fixed length, so their
  // type is enough.
  if (key.type != file.header().type ||
      (key.type == ndx::KeyType::character && key.length != file.header().key_length))
    throw IndexError{"Index " + name + ": its key type does not match its key " +
                     in_quotes(key.expression)};
  return OpenIndex{path, std::move(key), std::move(file)};
}

std::vector<std::uint32_t> record_order(OpenIndex& index) {
  // Element 0 is a placeholder so that positions count from 1: an index listing records 3, 1, 2
  // gives 0, 3, 1, 2.
  std::vector<std::uint32_t> order(1, 0);
  for (bool on = index.file.first(); on; on = index.file.next())
    order.push_back(index.file.current().record);
  return order;
}

namespace {

// A unique index is true when it holds each key of the data once, under one of the records
// that give it (a change may leave another than the first holding it).
std::string unique_difference(OpenIndex& index, db::DbfTable& table, db::KeySorter& sorter) {
  // Walks two sorted lists side by side: the keys the data gives and the entries of the index.
  // With data A:1, A:4, B:2 and index A:4, B:2, the group A is used up and accepted because record
  // 4 is in it, then B is compared.
  const IndexKey& k = index.key;
  auto cmp = [&](const std::string& a, const std::string& b) {
    return ndx::compare_keys(k.type, a, b);
  };
  db::IndexEntry w;
  bool have = sorter.next(w);
  bool on = index.file.first();
  while (have || on) {
    const db::IndexEntry& e = index.file.current();
    if (on && e.record > table.record_count())
      return "record " + std::to_string(e.record) + " is in the index but not in the data";
    // The index stands on a smaller key than any left in the data, so no record gives that key.
    if (on && (!have || cmp(e.key, w.key) < 0))
      return "record " + std::to_string(e.record) + " stands in the index under the key " +
             key_shown(k, e.key) + " that its data does not give";
    if (have && (!on || cmp(w.key, e.key) < 0))
      return "record " + std::to_string(w.record) + " (key " + key_shown(k, w.key) +
             ") is not in the index under its key";
    // Copies, because moving the sorter on overwrites w and the messages below still need the key
    // and its holder.
    const std::string key = w.key;
    const std::uint32_t holder = e.record;
    bool found = false;
    // The group is read to its end even after the holder is found, so that w stands on the next
    // different key afterwards.
    for (; have && cmp(w.key, key) == 0; have = sorter.next(w)) found = found || w.record == holder;
    if (!found)
      return "record " + std::to_string(holder) + " stands in the index under the key " +
             key_shown(k, key) + " that its data does not give";
    on = index.file.next();
    // The entry for this key has just been passed, so meeting an equal one again means a
    // duplicate.
    if (on && cmp(index.file.current().key, key) == 0)
      return "record " + std::to_string(index.file.current().record) + ": the key " +
             key_shown(k, key) + " is in the unique index twice";
  }
  return "";
}

}  // namespace

std::string check_index(OpenIndex& index, db::DbfTable& table, const SharedBlock& shared) {
  // Comes first because the comparison below walks the file's entries, which says little if the
  // structure itself is broken.
  std::string problem = index.file.check_structure();
  if (!problem.empty()) return problem;
  const IndexKey& k = index.key;
  auto eval = evaluator_for(shared, table.record_count());
  db::KeySorter sorter(k.type, k.length);
  // The expected entries are worked out from the data afresh, exactly as build_index() does it,
  // and then compared with what the file holds.
  for (std::uint32_t r = 1; r <= table.record_count(); ++r) {
    eval->set_record(table.read(r), r);
    sorter.add(evaluate_key(*eval, k), r);
  }
  const bool unique = index.file.header().unique;
  // A unique index leaves out records with repeated keys, so it cannot be matched entry by entry
  // as below.
  if (unique) return unique_difference(index, table, sorter);
  db::IndexEntry want;
  auto next_wanted = [&] { return sorter.next(want); };
  bool have_want = next_wanted();
  bool have_entry = index.file.first();
  while (have_want || have_entry) {
    const db::IndexEntry& got = index.file.current();
    // Both sides are expected in order of key and then record number, so a sound index matches at
    // every step. The first mismatch ends the check with one message.
    if (have_want && have_entry && got.record == want.record &&
        ndx::compare_keys(k.type, got.key, want.key) == 0) {
      have_want = next_wanted();
      have_entry = index.file.next();
      continue;
    }
    if (have_entry && got.record > table.record_count())
      return "record " + std::to_string(got.record) + " is in the index but not in the data";
    // The same record on both sides under different keys is reported as one wrong key, not as a
    // missing and a surplus entry.
    if (have_want && have_entry && got.record == want.record)
      return "record " + std::to_string(want.record) + " has the key " + key_shown(k, want.key) +
             " but the index holds " + key_shown(k, got.key);
    // The side that sorts first has no partner on the other. If the data wants B for record 5 and
    // the index stands on C for record 2, record 5 is missing. Equal keys are decided by the lower
    // record number.
    bool want_first =
        have_want &&
        (!have_entry || ndx::compare_keys(k.type, want.key, got.key) < 0 ||
         (ndx::compare_keys(k.type, want.key, got.key) == 0 && want.record < got.record));
    if (want_first)
      return "record " + std::to_string(want.record) + " (key " + key_shown(k, want.key) +
             ") is not in the index under its key";
    return "record " + std::to_string(got.record) + " stands in the index under the key " +
           key_shown(k, got.key) + " that its data does not give";
  }
  return "";
}

// An index that cannot be opened is reported and skipped while the others stay in use. Member 0 is
// therefore the first one that opened, not necessarily the first path.
std::vector<std::string> IndexSet::open(const std::vector<std::filesystem::path>& paths,
                                        const std::vector<dbf::Field>& fields) {
  close();
  shared_ = shared_for_fields(fields);
  std::vector<std::string> problems;
  for (const auto& p : paths) {
    try {
      members_.push_back(std::make_unique<OpenIndex>(open_index(p, shared_, true)));
    } catch (const IndexError& e) {
      problems.push_back(e.message);
    }
  }
  // Made only after shared_ has its new contents: the evaluator refers to that block and computes
  // its field offsets from it once.
  eval_ = evaluator_for(shared_, 0);
  order_stale_ = true;
  return problems;
}

void IndexSet::close() {
  for (auto& m : members_) {
    try {
      m->file.close();
    } catch (const db::DbError&) {
      // A failing close of a file only read or already written page by page loses nothing.
    }
  }
  members_.clear();
}

// All members share one evaluator, so the record is set anew for each key.
std::string IndexSet::key_of(std::size_t i, std::string_view record, std::uint32_t number) {
  eval_->set_record(record, number);
  return evaluate_key(*eval_, members_[i]->key);
}

const std::vector<std::uint32_t>& IndexSet::master_order() {
  if (!order_stale_) return order_;
  // Position 0 holds no record, which lets 0 in position_ mean that a record is not in the master
  // index. Order 0, 3, 1 gives record 3 position 1, record 1 position 2 and record 2 position 0.
  order_.assign(1, 0);
  position_.clear();
  if (OpenIndex* m = master()) {
    for (bool on = m->file.first(); on; on = m->file.next()) {
      std::uint32_t r = m->file.current().record;
      order_.push_back(r);
      if (r >= position_.size()) position_.resize(static_cast<std::size_t>(r) + 1, 0);
      position_[r] = static_cast<std::uint32_t>(order_.size() - 1);
    }
  }
  order_stale_ = false;
  return order_;
}

std::uint32_t IndexSet::master_position(std::uint32_t record) {
  // Called for its effect: it brings position_ up to date if the order is stale.
  master_order();
  return record < position_.size() ? position_[record] : 0;
}

// Takes every index for update before any is changed. record_written() inserts and removes without
// doing this itself, so prepare() has to come first.
void IndexSet::prepare() {
  try {
    for (auto& m : members_) {
      if (!m->file.writable()) db::fail(db::result::file_error, err::permission_denied);
      // Another session may have changed the file: taken under its lock, read again.
      m->file.begin_update();
      // Reserving is what an insert does first; a seek of nothing costs one page read.
      m->file.reserve();
    }
  } catch (...) {
    // Ends the update on every member, including those the loop had not reached when it failed.
    finish();
    throw;
  }
}

void IndexSet::finish() {
  for (auto& m : members_) m->file.end_update();
}

// An empty old_record means a new record, which is only inserted. Otherwise each index whose key
// changed loses the old entry and gets the new one. Both ways out end the update begun by
// prepare().
void IndexSet::record_written(std::uint32_t number, std::string_view old_record,
                              std::string_view new_record_view) {
  try {
    // A copy: finding a unique key a new holder reads other records through the same table.
    const std::string new_record(new_record_view);
    bool keep_order = !order_stale_;
    // Marked stale before the files are touched, so a failure halfway leads to a fresh walk
    // instead of a wrong order.
    order_stale_ = true;
    for (std::size_t i = 0; i < members_.size(); ++i) {
      std::string now = key_of(i, new_record, number);
      if (old_record.empty()) {
        members_[i]->file.insert(now, number);
        continue;
      }
      std::string before = key_of(i, old_record, number);
      // Most edits leave a key as it was; such an index needs no write.
      if (before == now) continue;
      const bool held = members_[i]->file.remove(before, number);
      members_[i]->file.insert(now, number);
      // Other records may give the key that was just removed, and in a unique index they had no
      // entry of their own. The test for member 0 stands last because a new holder must be looked
      // for in every unique index, not only in the master.
      if (held && members_[i]->file.header().unique &&
          give_key_a_holder(*members_[i], before, number) && i == 0)
        keep_order = false;  // the master gained an entry: its order is walked again
    }
    if (keep_order && !members_.empty()) move_in_order(number, key_of(0, new_record, number));
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

// The first other record that gives `key` holds it in the unique index now.
bool IndexSet::give_key_a_holder(OpenIndex& index, const std::string& key, std::uint32_t except) {
  // Without the two callbacks the data cannot be read, so the key stays without a holder.
  if (!read_ || !count_) return false;
  const std::uint32_t count = count_();
  // A separate evaluator that knows the real record count; the shared one was made with a count of
  // 0.
  auto eval = evaluator_for(shared_, count);
  for (std::uint32_t r = 1; r <= count; ++r) {
    if (r == except) continue;
    const std::string record = read_(r);
    eval->set_record(record, r);
    // The lowest matching record wins. The search reads the table from the start and can take a
    // full pass when no other record gives the key.
    if (evaluate_key(*eval, index.key) == key) {
      index.file.insert(key, r);
      return true;
    }
  }
  return false;
}

// The record taken out of the master's order and put back where its key now stands: a move
// within the arrays, not a walk of the whole index.
void IndexSet::move_in_order(std::uint32_t number, const std::string& key) {
  if (number >= position_.size()) position_.resize(static_cast<std::size_t>(number) + 1, 0);
  // Position 0 means the record was not listed: it is new, or another record held its key in a
  // unique index.
  if (std::uint32_t p = position_[number]) {
    order_.erase(order_.begin() + p);
    position_[number] = 0;
    // Everything behind the gap moves up by one. Taking record 3 out of 0, 3, 1, 2 leaves 0, 1, 2,
    // with record 1 at position 1 and record 2 at position 2.
    for (std::size_t k = p; k < order_.size(); ++k)
      position_[order_[k]] = static_cast<std::uint32_t>(k);
  }
  db::NdxFile& f = members_.front()->file;
  // The file already has the new entry, so it is asked for the place. In a unique index the key
  // may belong to another record; this one then stays out of the order.
  if (f.seek_entry(key, number) && f.current().record == number) {
    std::size_t q = order_.size();
    if (f.next()) {
      const std::uint32_t after = f.current().record;
      // The record goes in front of the one that follows it in the file, or at the end if there is
      // none. If record 2 now follows record 3, then 0, 1, 2 becomes 0, 1, 3, 2.
      if (after < position_.size() && position_[after]) q = position_[after];
    }
    order_.insert(order_.begin() + static_cast<std::ptrdiff_t>(q), number);
    for (std::size_t k = q; k < order_.size(); ++k)
      position_[order_[k]] = static_cast<std::uint32_t>(k);
  }
  // Both arrays match the file again, so the mark set by record_written() is taken back.
  order_stale_ = false;
}

}  // namespace kv
