// Index keys in the expression language: compiled for a database's fields, evaluated on its
// records; indexes built, checked, and kept true with the records (IndexSet).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dbservice/dbf_file.hpp"
#include "dbservice/ndx_file.hpp"
#include "eval/evaluator.hpp"
#include "expr/equation_parser.hpp"
#include "platform/shared_block.hpp"

namespace kv {

// A key expression or an index file that cannot serve this database; `message` names the
// expression or the file and says why.
struct IndexError {
  std::string message;
};

struct IndexKey {
  std::string expression;
  std::string code;    // compiled
  int value_type = 0;  // 'C', 'N' or 'D'
  ndx::KeyType type = ndx::KeyType::character;
  int length = 0;  // bytes of the stored key
};

// The shared block's field table filled from a data file's fields (no computed fields), with
// the expression language's tables.
SharedBlock shared_for_fields(const std::vector<dbf::Field>& fields);

// Compiles a key for the fields of `shared` (field_count of them): a character key of 1 to 100
// bytes, or a numeric or date key. Throws IndexError naming the expression.
IndexKey compile_index_key(const SharedBlock& shared, std::string_view expression);

// The key of the evaluator's current record, as the index stores it.
std::string evaluate_key(Evaluator& eval, const IndexKey& key);

// The key a user typed for a seek, as the index compares it: a character key as typed (a
// prefix, cut to the key length), a number, or a date as MM/DD/YYYY. nullopt when it is not
// one.
std::optional<std::string> seek_key(const IndexKey& key, std::string_view typed);

// Writes a new index of `table` on `key` whole, atomically (temporary file and rename),
// keys sorted within a bounded memory, with the database held to itself: while another session
// has it open, DbError(file_error, in_use). Throws db::DbError.
void build_index(const std::filesystem::path& path, db::DbfTable& table, const SharedBlock& shared,
                 const IndexKey& key, bool unique);

// Opens an index file and compiles its own key for this database. Throws IndexError (the
// message names the file) for a damaged file, a key that does not compile, or a key whose type
// or length is not the file's.
struct OpenIndex {
  std::filesystem::path path;
  IndexKey key;
  db::NdxFile file;
};
OpenIndex open_index(const std::filesystem::path& path, const SharedBlock& shared, bool want_write);

// The record numbers in the index's key order (element 0 unused), as a print visits them.
std::vector<std::uint32_t> record_order(OpenIndex& index);

// The first difference between the index and the data: every record once (in a unique index
// the first of each key), each with the key its data gives now, in key order. Empty when the
// index is true; else a line naming the first record that differs.
std::string check_index(OpenIndex& index, db::DbfTable& table, const SharedBlock& shared);

// The open indexes of the current database, the first the master, kept true as records are
// written. Invariant: `shared_` (field table only) outlives the evaluator that reads it.
class IndexSet {
 public:
  IndexSet() = default;
  IndexSet(const IndexSet&) = delete;
  IndexSet& operator=(const IndexSet&) = delete;

  // Opens the files that can serve this database, in order (the first the master); returns
  // the message of each one left closed (damaged, or a key that does not compile here).
  std::vector<std::string> open(const std::vector<std::filesystem::path>& paths,
                                const std::vector<dbf::Field>& fields);
  void close();
  bool empty() const { return members_.empty(); }
  std::size_t size() const { return members_.size(); }
  OpenIndex& at(std::size_t i) { return *members_[i]; }
  OpenIndex* master() { return members_.empty() ? nullptr : members_.front().get(); }

  // The key of index i for a record (deletion byte first) numbered `number`.
  std::string key_of(std::size_t i, std::string_view record, std::uint32_t number);

  // The master's key order: record numbers by position (from 1; element 0 unused) and the
  // position of each record (0 for one the index leaves out), built when first asked for
  // after an open or a change.
  const std::vector<std::uint32_t>& master_order();
  std::uint32_t master_position(std::uint32_t record);

  // Before a record is written: room on disk for every index's change, so that a full disk
  // stops the change before the record is touched. Throws db::DbError.
  void prepare();
  // How to read the data's records (deletion byte first) and how many there are: a unique index
  // whose holder of a key changes its key is given another record of that key from them.
  // Without it such a key leaves the index until a rebuild.
  void set_records(std::function<std::string(std::uint32_t)> read,
                   std::function<std::uint32_t()> count) {
    read_ = std::move(read);
    count_ = std::move(count);
  }
  // After record `number` was written (old empty for an append): every index follows, and the
  // files are left to other sessions again.
  void record_written(std::uint32_t number, std::string_view old_record,
                      std::string_view new_record);
  // prepare() takes each file's update lock (and reads it again); record_written() lets them
  // go, or finish() when the record was not written after all.
  void finish();

 private:
  SharedBlock shared_;
  std::unique_ptr<Evaluator> eval_;
  std::vector<std::unique_ptr<OpenIndex>> members_;
  void move_in_order(std::uint32_t number, const std::string& key);
  bool give_key_a_holder(OpenIndex& index, const std::string& key, std::uint32_t except);
  std::function<std::string(std::uint32_t)> read_;
  std::function<std::uint32_t()> count_;
  std::vector<std::uint32_t> order_, position_;
  bool order_stale_ = true;
};

}  // namespace kv
