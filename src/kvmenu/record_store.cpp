// The record screens' access to the data and memo files.
#include "kvmenu/record_store.hpp"

#include <utility>

#include "dbservice/db_error.hpp"
#include "dbservice/dbt_format.hpp"
#include "kvmenu/index_table.hpp"

namespace kv {

int runtime_code_of(const db::DbError& e) {
  if (e.result == db::result::file_error) {
    if (e.detail == db::detail::read_only) return err::permission_denied;
    if (e.detail == db::detail::in_use) return store_in_use;
    if (e.detail > 0 && e.detail < 2000) return e.detail;
  }
  // A damaged file or memo: what the handler calls an incompatible file.
  return err::input_past_end;
}

namespace {

template <class F>
auto guarded(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const db::DbError& e) {
    throw StoreError{runtime_code_of(e)};
  } catch (const RuntimeError& e) {
    throw StoreError{e.code};
  }
}

}  // namespace

RecordStore RecordStore::open(Platform& p) {
  const SharedBlock& s = p.shared;
  RecordStore f;
  f.clock_ = p.clock.get();
  f.shared_ = &p.shared;
  guarded([&] {
    const std::string base = s.db_drive + s.db_path + s.db_name;
    f.table_ = std::make_unique<db::DbfTable>(db::DbfTable::open_salvaging(
        p.dos.resolve(base + ".DBF"), db::DbfTable::Access::read_append, f.clock_));
    if (dbf::has_memo(f.table_->fields())) {
      f.memo_path_ = p.dos.resolve(base + dbf::memo_extension(f.table_->dialect()));
      f.memo_kind_ = dbf::memo_kind(f.table_->dialect());
    }
    return 0;
  });
  if (auto paths = index_table_paths(p); !paths.empty()) {
    f.indexes_ = std::make_unique<IndexSet>();
    f.index_problems_ = f.indexes_->open(paths, f.table_->fields());
    db::DbfTable* table = f.table_.get();
    f.indexes_->set_records([table](std::uint32_t n) { return std::string(table->read(n)); },
                            [table] { return table->record_count(); });
  } else {
    f.unfollowed_ = !indexes_beside(p).empty();
  }
  return f;
}

std::uint32_t RecordStore::damaged() const {
  // A header claiming 120 records over a file holding 100 gives 120; equal counts give 0.
  return table_->claimed_count() > table_->record_count() ? table_->claimed_count() : 0;
}

std::string RecordStore::read(std::uint32_t number) {
  return guarded([&] { return std::string(table_->read(number)); });
}

// Indexes that missed a change (or could not take it) are not to be trusted until rebuilt: they
// close and leave the table too, so that the next visit does not open them.
void RecordStore::drop_indexes() {
  indexes_->close();
  if (shared_) set_index_table(*shared_, {});
  index_warning_ = "The indexes could not follow this change and were closed: rebuild them (Records, Indexes)";
}

// Before a change: room in every index and each file's update lock. A full disk (or an index
// another session keeps busy) stops the change before the record is touched; an index found
// damaged as it is read again is closed for rebuilding and the change goes on without it (the
// caller hears of it after the write).
std::optional<db::DbError> RecordStore::prepare_indexes() {
  if (!indexes()) return std::nullopt;
  try {
    indexes_->prepare();
  } catch (const db::DbError& e) {
    if (e.result != db::result::bad_format) throw;
    drop_indexes();
    return e;
  }
  return std::nullopt;
}

void RecordStore::write(std::uint32_t number, std::string_view record) {
  guarded([&] {
    std::string old = indexes() ? std::string(table_->read(number)) : std::string();
    const std::optional<db::DbError> damaged = prepare_indexes();
    try {
      table_->write(number, record.substr(1), !record.empty() && record[0] == '*');
    } catch (...) {
      if (indexes()) indexes_->finish();  // not written: the index files go back to the others
      throw;
    }
    if (damaged) throw *damaged;
    follow_indexes(number, old);
    return 0;
  });
}

std::uint32_t RecordStore::append(std::string_view record) {
  return guarded([&] {
    const std::optional<db::DbError> damaged = prepare_indexes();
    std::uint32_t n = 0;
    try {
      n = table_->append(record.substr(1), !record.empty() && record[0] == '*', true);
    } catch (...) {
      if (indexes()) indexes_->finish();
      throw;
    }
    if (damaged) throw *damaged;
    follow_indexes(n, "");
    return n;
  });
}

bool RecordStore::lock(std::uint32_t number) {
  return guarded([&] { return table_->lock_record(number) == db::LockResult::held; });
}

void RecordStore::unlock(std::uint32_t number) { table_->unlock_record(number); }

std::string RecordStore::read_fresh(std::uint32_t number) {
  return guarded([&] { return std::string(table_->read_fresh(number)); });
}

void RecordStore::follow_indexes(std::uint32_t number, const std::string& old_record) {
  if (!indexes()) {
    if (unfollowed_ && index_warning_.empty())
      index_warning_ = "No index is open: the index files beside the database do not follow changes";
    return;
  }
  try {
    indexes_->record_written(number, old_record, table_->read(number));
  } catch (const db::DbError&) {
    drop_indexes();  // the record is written; the indexes missed it
    throw;
  }
}

std::string RecordStore::take_index_warning() {
  // "-" once shown: the warning comes once.
  if (index_warning_.empty() || index_warning_ == "-") return "";
  return std::exchange(index_warning_, "-");
}

std::optional<std::string> RecordStore::memo(std::string_view reference) {
  try {
    if (!dbt::parse_reference(reference)) return std::string();
    if (!memo_) memo_ = std::make_unique<db::MemoFile>(db::MemoFile::open(memo_path_, true, memo_kind_));
    return memo_->read_reference(reference);
  } catch (const db::DbError&) {
    return std::nullopt;
  }
}

std::string RecordStore::store_memo(std::string_view text) {
  if (text.empty()) return std::string(dbt::reference_width, ' ');
  return guarded([&] {
    // Gone since it was opened (removed in another terminal): memos stored into the open file
    // would be lost with it.
    std::error_code ec;
    if (memo_ && !std::filesystem::exists(memo_path_, ec)) memo_.reset();
    if (!memo_) {
      // A memo file that went missing is begun again rather than losing the text typed, past
      // every block the records point at: their memos are gone, never someone else's.
      db::MemoFile::recreate(memo_path_, *table_);
      memo_ = std::make_unique<db::MemoFile>(db::MemoFile::open(memo_path_, true));
    }
    std::string ref = memo_->append_reference(text);
    memo_->flush();
    return ref;
  });
}

void RecordStore::close() {
  if (indexes_) indexes_->close();
  guarded([&] {
    if (memo_) memo_->close();
    if (table_) table_->close();
    return 0;
  });
}

}  // namespace kv
