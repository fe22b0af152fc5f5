// Reading a label definition for printing and running the print.
#include "print/label_job.hpp"

#include <memory>

namespace kv {
namespace {

// The label file read and bound to a copy of the field table, with its computed fields
// compiled again against the database.
struct PreparedLabel {
  // The block and the definition live on the heap, so references to them hold when this struct is
  // returned or moved. They are declared before the database object and so are destroyed after it.
  std::unique_ptr<SharedBlock> shared;
  std::unique_ptr<LabelDefinition> definition;
  std::string name;
  std::unique_ptr<PrintDatabase> db;
  std::vector<ComputedField> computed;
};

PreparedLabel prepare_label(DosNamespace& dos, const SharedBlock& shared_in, const std::string& letter,
                            int code_page, const Date& today, const std::string& time) {
  if (letter.size() != 1 || letter[0] < 'A' || letter[0] > 'Z')
    throw PrintError{"a label is named by a letter from A to Z"};
  if (shared_in.db_name.empty()) throw PrintError{"no database is open"};
  // The label's computed fields join a copy of the field table: the caller's stays as it is.
  PreparedLabel p;
  p.shared = std::make_unique<SharedBlock>(shared_in);
  p.name = label_file_name(*p.shared, letter);
  p.definition = std::make_unique<LabelDefinition>();
  try {
    *p.definition = parse_label(read_label_bytes(dos, *p.shared, letter));
    bind_label_fields(*p.definition, *p.shared);
  } catch (const RuntimeError& e) {
    // The codes a user can act on get their own message; the rest carry the error number. Each
    // names the label file.
    if (e.code == err::file_not_found || e.code == err::path_not_found)
      throw PrintError{"label " + letter + " does not exist (" + p.name + ")"};
    if (e.code == err::input_past_end)
      throw PrintError{"label " + letter + " is damaged (" + p.name + ")"};
    throw PrintError{"label " + letter + " cannot be read (" + p.name + ", error " + std::to_string(e.code) + ")"};
  }
  // Opened only after binding, so it is given the field table with the label's computed fields in
  // it.
  p.db = std::make_unique<PrintDatabase>(dos, *p.shared, code_page, today, time);
  const LabelDefinition& d = *p.definition;
  // Computed fields count from 1 and slot 0 stays unused: three fields need four slots.
  // LabelPrinter takes its count as the size less one, so the extra slot must be there even with
  // no computed fields.
  p.computed.resize(static_cast<std::size_t>(d.computed_count) + 1);
  for (int k = 1; k <= d.computed_count; ++k) {
    p.computed[static_cast<std::size_t>(k)].equation = d.computed[static_cast<std::size_t>(k)].equation;
    p.computed[static_cast<std::size_t>(k)].code = d.computed[static_cast<std::size_t>(k)].code;
  }
  p.db->compile_computed(*p.shared, p.computed, d.computed_count, today);
  return p;
}

}  // namespace

LabelOutcome run_label_print(DosNamespace& dos, const SharedBlock& shared_in, const LabelRequest& request,
                             const Date& today, const std::string& time, PageSink& sink,
                             std::function<void(std::uint32_t, std::uint32_t)> progress) {
  PreparedLabel p = prepare_label(dos, shared_in, request.letter, request.records.code_page, today, time);
  // Compiled against the copied table with the computed count, so the condition can name the
  // label's computed fields.
  p.db->compile_condition(*p.shared, request.records.where, p.definition->computed_count, today);
  LabelRun run;
  run.first_record = request.records.first_record;
  run.last_record = request.records.last_record;
  run.order = request.records.order;
  run.start_at = request.start_at;
  run.test_pattern = request.test_pattern;
  run.progress = std::move(progress);
  // The printer works by reference on p and run, which both live in this function until the print
  // returns.
  return print_labels(*p.definition, p.computed, *p.db, *p.shared, p.name, run, sink);
}

ConditionScope label_condition_scope(DosNamespace& dos, const SharedBlock& shared, const std::string& letter,
                                     const Date& today, const std::string& time) {
  PreparedLabel p = prepare_label(dos, shared, letter, 0, today, time);
  // Moving the pointer hands over ownership while the block stays at its address. The other
  // arguments read the definition and the database, which p still owns.
  return ConditionScope{std::move(p.shared), p.definition->computed_count, p.db->table().record_count(),
                        p.db->named_code_page()};
}

}  // namespace kv
