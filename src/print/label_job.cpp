// Reading a label definition for printing and running the print.
#include "print/label_job.hpp"

#include <memory>

namespace kv {

LabelOutcome run_label_print(DosNamespace& dos, const SharedBlock& shared_in, const LabelRequest& request,
                             const Date& today, const std::string& time, PageSink& sink,
                             std::function<void(std::uint32_t, std::uint32_t)> progress) {
  const std::string& letter = request.letter;
  if (letter.size() != 1 || letter[0] < 'A' || letter[0] > 'Z')
    throw PrintError{"a label is named by a letter from A to Z"};
  if (shared_in.db_name.empty()) throw PrintError{"no database is open"};
  // The label's computed fields join a copy of the field table: the caller's stays as it is.
  auto shared = std::make_unique<SharedBlock>(shared_in);
  const std::string name = label_file_name(*shared, letter);
  auto definition = std::make_unique<LabelDefinition>();
  try {
    *definition = parse_label(read_label_bytes(dos, *shared, letter));
    bind_label_fields(*definition, *shared);
  } catch (const RuntimeError& e) {
    if (e.code == err::file_not_found || e.code == err::path_not_found)
      throw PrintError{"label " + letter + " does not exist (" + name + ")"};
    if (e.code == err::input_past_end)
      throw PrintError{"label " + letter + " is damaged (" + name + ")"};
    throw PrintError{"label " + letter + " cannot be read (" + name + ", error " + std::to_string(e.code) + ")"};
  }
  PrintDatabase db(dos, *shared, request.records.code_page, today, time);
  std::vector<ComputedField> computed(static_cast<std::size_t>(definition->computed_count) + 1);
  for (int k = 1; k <= definition->computed_count; ++k) {
    computed[static_cast<std::size_t>(k)].equation = definition->computed[static_cast<std::size_t>(k)].equation;
    computed[static_cast<std::size_t>(k)].code = definition->computed[static_cast<std::size_t>(k)].code;
  }
  db.compile_computed(*shared, computed, definition->computed_count, today);
  db.compile_condition(*shared, request.records.where, definition->computed_count, today);
  LabelRun run;
  run.first_record = request.records.first_record;
  run.last_record = request.records.last_record;
  run.start_at = request.start_at;
  run.test_pattern = request.test_pattern;
  run.progress = std::move(progress);
  return print_labels(*definition, computed, db, *shared, name, run, sink);
}

}  // namespace kv
