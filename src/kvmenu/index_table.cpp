// The index table of the shared block and the index files beside the current database.
#include "kvmenu/index_table.hpp"

#include <algorithm>
#include <fstream>

#include "dbservice/db_error.hpp"
#include "dbservice/dbf_file.hpp"
#include "dbservice/ndx_file.hpp"
#include "eval/index_key.hpp"
#include "platform/short_aliases.hpp"

namespace kv {
namespace {

// Turns index names as typed, noted or stored into files beside the current database, and keeps
// the shared block's index table in step with the files that really work. Lookups go through
// find_index_beside, which yields a DOS name for the table and a host path for opening. Both
// choose_indexes and rebuild_open_indexes collect the names that succeed, then replace the whole
// table at the end and return messages for the rest. Around the builder, the names travel through
// a one-line note file: note_indexes_for_builder writes it, and reopen_after_builder consumes it
// and hands over to the rebuild.
std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return u;
}

// A leading dot does not count as the start of an extension, nor does a dot with nothing after it.
bool has_extension(std::string_view name) {
  auto dot = name.rfind('.');
  return dot != std::string_view::npos && dot + 1 < name.size() && dot != 0;
}

// "cust" becomes "cust.NDX", while "cust.idx" is left alone; case is settled by the callers.
std::string with_ndx(std::string_view typed) {
  std::string n(typed);
  if (!has_extension(n)) n += ".NDX";
  return n;
}

}  // namespace

// Resolves the full .DBF path and takes its parent, so the index files are sought wherever the DOS
// path really leads on the host.
std::filesystem::path database_directory(Platform& p) {
  const SharedBlock& s = p.shared;
  return p.dos.resolve(s.db_drive + s.db_path + s.db_name + ".DBF").parent_path();
}

std::optional<IndexFileName> find_index_beside(Platform& p, std::string_view typed) {
  // Only a bare name is accepted: a separator or drive colon would let the lookup leave the
  // database's directory.
  if (typed.empty() || typed.find('/') != std::string_view::npos ||
      typed.find('\\') != std::string_view::npos || typed.find(':') != std::string_view::npos)
    return std::nullopt;
  std::error_code ec;
  DirectoryNames names = DirectoryNames::read(database_directory(p), ec);
  if (ec) return std::nullopt;
  const std::string want = with_ndx(typed);
  // The exact host spelling goes first, so that on a case-sensitive host it wins over another file
  // whose DOS name or upper-case form also matches.
  const DirectoryEntryName* e = names.find_host(want);
  if (!e) e = names.find_dos(want);
  if (!e) {
    // A long host name in another case.
    for (const auto& entry : names.entries())
      if (upper(entry.host) == upper(want)) e = &entry;
  }
  // The table stores DOS names, so a file that has none cannot be listed and counts as not found.
  if (!e || e->dos.empty()) return std::nullopt;
  return IndexFileName{e->dos, database_directory(p) / e->host};
}

std::optional<IndexFileName> new_index_beside(Platform& p, std::string_view typed) {
  // An existing file is returned under its own name, so the 8 + 3 rule below applies only to names
  // not yet in use. A result therefore does not mean that the file is new.
  if (auto found = find_index_beside(p, typed)) return found;
  const std::string name = upper(with_ndx(typed));
  auto dot = name.rfind('.');
  // with_ndx guarantees a dot. "CUSTOMER.NDX" has its dot at 8 and 12 - 8 - 1 = 3 characters after
  // it, so it passes; "CUSTOMERS" puts the dot at 9 and is refused. An empty name becomes ".NDX"
  // with the dot at 0 and fails too.
  bool ok = dot >= 1 && dot <= 8 && name.size() - dot - 1 <= 3;
  for (char c : name)
    ok = ok &&
         ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.');
  ok = ok && std::count(name.begin(), name.end(), '.') == 1;
  if (!ok) return std::nullopt;
  return IndexFileName{name, database_directory(p) / name};
}

std::vector<IndexFileName> indexes_beside(Platform& p) {
  std::vector<IndexFileName> out;
  std::error_code ec;
  const std::filesystem::path dir = database_directory(p);
  DirectoryNames names = DirectoryNames::read(dir, ec);
  if (ec) return out;
  for (const auto& e : names.entries()) {
    if (e.dos.size() < 4 || e.dos.substr(e.dos.size() - 4) != ".NDX" || e.hidden) continue;
    // Shares ec with the directory read: an entry that cannot be examined is skipped and the
    // listing goes on.
    if (!std::filesystem::is_regular_file(dir / e.host, ec)) continue;
    out.push_back({e.dos, dir / e.host});
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.dos < b.dos; });
  return out;
}

std::vector<std::string> index_table(const SharedBlock& s) {
  std::vector<std::string> v;
  // Slots count from 1, and slot 0 is not read. The count is capped at the table's size, so a
  // larger index_count in the block cannot run past the slots.
  for (int i = 1; i <= std::min<int>(s.index_count, max_open_indexes); ++i)
    if (!s.index_name[static_cast<std::size_t>(i)].empty())
      v.push_back(s.index_name[static_cast<std::size_t>(i)]);
  return v;
}

void set_index_table(SharedBlock& s, const std::vector<std::string>& dos_names) {
  // Every slot is cleared first, so a shorter list leaves no old names behind the new count.
  for (auto& n : s.index_name) n.clear();
  int n = 0;
  for (const auto& name : dos_names) {
    if (n == max_open_indexes) break;
    // The increment comes first, so the first name lands in slot 1, the master's place; names past
    // the fifth are dropped without a message.
    s.index_name[static_cast<std::size_t>(++n)] = name;
  }
  s.index_count = static_cast<std::int16_t>(n);
}

std::vector<std::filesystem::path> index_table_paths(Platform& p) {
  std::vector<std::filesystem::path> v;
  for (const auto& name : index_table(p.shared))
    if (auto f = find_index_beside(p, name)) v.push_back(f->host);
  return v;
}

std::vector<std::string> choose_indexes(Platform& p, const std::vector<std::string>& typed) {
  std::vector<std::string> problems, chosen;
  std::vector<dbf::Field> fields;
  try {
    fields = db::describe_table(
                 p.dos.resolve(p.shared.db_drive + p.shared.db_path + p.shared.db_name + ".DBF"))
                 .fields;
  } catch (const db::DbError&) {
    problems.push_back("The indexes cannot be opened: the data file cannot be read");
    // Without the field list no key can be checked, so the table is emptied, not left with
    // untested names.
    set_index_table(p.shared, {});
    return problems;
  }
  const SharedBlock shared = shared_for_fields(fields);
  for (const auto& name : typed) {
    if (chosen.size() == static_cast<std::size_t>(max_open_indexes)) {
      problems.push_back("Index " + name + ": at most 5 indexes can be open");
      continue;
    }
    auto f = find_index_beside(p, name);
    if (!f) {
      problems.push_back("Index " + name + ": there is no such file beside the database");
      continue;
    }
    // Compared by DOS name after the lookup, so "cust" and "CUST.NDX" count as one index, and the
    // repeat is skipped silently.
    if (std::find(chosen.begin(), chosen.end(), f->dos) != chosen.end()) continue;
    try {
      // Opened only as a trial against this database's fields; the result is dropped, and an
      // IndexError keeps the name out of the table.
      open_index(f->host, shared, false);
      chosen.push_back(f->dos);
    } catch (const IndexError& e) {
      problems.push_back(e.message);
    }
  }
  set_index_table(p.shared, chosen);
  return problems;
}

namespace {
std::filesystem::path builder_note(const Platform& p) {
  return std::filesystem::path(p.shared_file).parent_path() / "reopen-indexes";
}
}  // namespace

void note_indexes_for_builder(Platform& p) {
  std::error_code ec;
  const auto note = builder_note(p);
  // Removed before the check for an empty table, so an earlier run's note cannot reopen indexes
  // that are no longer open.
  std::filesystem::remove(note, ec);
  const auto names = index_table(p.shared);
  if (names.empty() || p.shared_file.empty()) return;
  std::ofstream out(note, std::ios::binary | std::ios::trunc);
  for (std::size_t i = 0; i < names.size(); ++i) out << (i ? "," : "") << names[i];
  out << '\n';
}

std::vector<std::string> reopen_after_builder(Platform& p) {
  std::vector<std::string> problems;
  if (p.shared_file.empty()) return problems;
  const auto note = builder_note(p);
  std::ifstream in(note, std::ios::binary);
  if (!in) return problems;
  std::string line;
  std::getline(in, line);
  in.close();
  std::error_code ec;
  // The note is used once: it goes before the table is looked at, even when nothing is reopened.
  std::filesystem::remove(note, ec);
  // A builder that changed nothing leaves the table as it was.
  if (p.shared.index_count != 0 || p.shared.db_name.empty()) return problems;
  // The noted names go in untested because rebuild_open_indexes takes its work from the table; it
  // then replaces them with those that could be rebuilt.
  set_index_table(p.shared, split_index_list(line));
  return rebuild_open_indexes(p);
}

std::vector<std::string> rebuild_open_indexes(Platform& p) {
  std::vector<std::string> problems, reopened;
  const std::vector<std::string> names = index_table(p.shared);
  if (names.empty()) return problems;
  try {
    auto table = db::DbfTable::open(
        p.dos.resolve(p.shared.db_drive + p.shared.db_path + p.shared.db_name + ".DBF"));
    const SharedBlock fields = shared_for_fields(table.fields());
    for (const auto& name : names) {
      auto f = find_index_beside(p, name);
      if (!f) {
        problems.push_back("Index " + name + " is not beside the database: it stays closed");
        continue;
      }
      try {
        const ndx::Header h = db::NdxFile::read_header(f->host);
        // The key and the unique flag come from the old file's header, so they must be read before
        // build_index replaces that file. Compiling against the present fields catches a key whose
        // field is gone.
        const IndexKey key = compile_index_key(fields, h.expression);
        build_index(f->host, table, fields, key, h.unique);
        reopened.push_back(f->dos);
      } catch (const IndexError& e) {
        problems.push_back("Index " + f->dos + ": " + e.message + "; it stays closed");
      } catch (const db::DbError& e) {
        problems.push_back("Index " + f->dos + " could not be rebuilt (" +
                           (e.result == db::result::bad_format ? std::string(ndx::failure_text(e.detail))
                            : e.detail == db::detail::in_use   ? std::string("the database is in use in another session")
                                                               : "error " + std::to_string(e.detail)) +
                           "); it stays closed");
      }
    }
  } catch (const db::DbError&) {
    // Reached when the table itself cannot be opened; reopened is then still empty, so the line
    // after the handler closes every index.
    problems.push_back("The indexes were not reopened: the data file cannot be read");
  }
  set_index_table(p.shared, reopened);
  return problems;
}

std::vector<std::string> split_index_list(std::string_view list) {
  std::vector<std::string> v;
  std::size_t start = 0;
  // For "A,B" start goes 0, 2, 4 and the loop ends, as 4 is past the length 3. An empty list makes
  // one pass, whose blank name is dropped, as are those from doubled commas.
  while (start <= list.size()) {
    std::size_t comma = list.find(',', start);
    if (comma == std::string_view::npos) comma = list.size();
    std::string n(list.substr(start, comma - start));
    while (!n.empty() && n.front() == ' ') n.erase(0, 1);
    while (!n.empty() && n.back() == ' ') n.pop_back();
    if (!n.empty()) v.push_back(n);
    start = comma + 1;
  }
  return v;
}

}  // namespace kv
