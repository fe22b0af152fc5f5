// The last-database file: one line, the host path of the database kvmenu opened last.
#include "kvmenu/last_database.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "kvmenu/index_table.hpp"
#include "kvmenu/open_database.hpp"
#include "platform/runtime.hpp"

namespace kv {

// Keeps the last opened database's path in a one-line file and opens that database again from it.
// remember_last_database writes the line, open_last_database reads it and returns the text to
// show, and close_database puts the shared block's database fields back to their defaults.
std::string last_database_file(const std::string& shared_file) {
  return (std::filesystem::path(shared_file).parent_path() / "last-database").string();
}

void remember_last_database(const std::string& last_file, const std::string& host_path,
                            const std::vector<std::string>& indexes) {
  std::error_code ec;
  std::filesystem::path full = std::filesystem::weakly_canonical(host_path, ec);
  if (ec) full = std::filesystem::absolute(host_path, ec);
  // Through a temporary named after this process, so that a killed run leaves none behind
  // for long; a file that cannot be written is only not remembered. The second line names the
  // indexes that were open.
  std::string text = full.string() + "\n";
  for (std::size_t i = 0; i < indexes.size(); ++i) text += (i ? "," : "") + indexes[i];
  if (!indexes.empty()) text += "\n";
  try {
    write_file_atomically(last_file, text, 0);
  } catch (const RuntimeError&) {
  }
}

std::string open_last_database(Platform& p, const std::string& last_file) {
  std::ifstream in(last_file, std::ios::binary);
  if (!in) return "";
  std::string path;
  std::getline(in, path);
  if (path.empty()) return "";
  std::string line;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    line = "The database used last time is gone: " + path;
  } else {
    try {
      open_database(p, path);
      std::string indexes;
      std::getline(in, indexes);
      if (std::string problem = first_problem(choose_indexes(p, split_index_list(indexes)));
          !problem.empty())
        return problem;
      return "Opened the database used last time";
    } catch (const OpenDatabaseError& e) {
      line = std::string("Not opened: ") + e.what();
    }
  }
  // One line of the screen: a long path keeps its end, which names the file.
  if (line.size() > 80) line = "..." + line.substr(line.size() - 77);
  return line;
}

void close_database(SharedBlock& s) {
  const SharedBlock none = default_shared_block();
  s.db_drive = none.db_drive;
  s.db_path = none.db_path;
  s.db_name = none.db_name;
  // Field slots count from 1; slot 0 is left alone.
  for (int i = 1; i <= max_table_fields; ++i) {
    s.field_name[i] = none.field_name[i];
    s.field_length[i] = none.field_length[i];
    s.field_type[i] = none.field_type[i];
    s.field_decimals[i] = none.field_decimals[i];
  }
  s.field_count = none.field_count;
  s.record_count = none.record_count;
  s.record_count_32 = none.record_count_32;
  s.record_length = none.record_length;
}

}  // namespace kv
