// Working with the records of the current database: the Records menu, and View, Change, Enter
// and Browse through the active form or the default form.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "common/module.hpp"
#include "eval/evaluator.hpp"
#include "kvmenu/record_store.hpp"
#include "kvmenu/record_form.hpp"

namespace kv {

enum class RecordMode { view, change, enter, browse };

// Thrown by the way out of a module while the record screens run: in the main program the quit
// key leads back to its main menu, not out of the program.
struct BackToMainMenu {};

// The state of the record screens; one per visit from the Records menu.
struct RecordScreens {
  RecordScreens(Module& module, RecordStore f, RecordForm fm, RecordMode md)
      : m(module), file(std::move(f)), form(std::move(fm)), mode(md) {}
  Module& m;
  RecordStore file;
  RecordForm form;
  RecordMode mode;

  std::uint32_t number = 0;  // current record; 0 for a new record (Enter)
  std::uint32_t locked = 0;  // the record whose lock is held while it is changed; 0 for none
  bool typing_value = false;  // the field editor of an item is open (change_guard.hpp)
  std::string record;        // as shown and edited, deletion byte first
  std::string stored;        // as in the file ("" for a new record)
  // Memo texts of the current record by field number, read when first shown; nullopt for a
  // reference the memo file cannot give. `memo_new` holds the texts typed and not yet stored.
  std::map<int, std::optional<std::string>> memo_text;
  std::map<int, std::string> memo_new;
  int page = 1;
  int item = -1;  // index into form.items of the item being edited
  std::string message;  // row 24, in warning colours, until the next key

  // Browse: the first record on row 3, the first field column shown, the current field.
  std::uint32_t browse_top = 1;
  int browse_first_field = 1;
  int browse_field = 1;

  // The field table the form's computed fields and the find equation are evaluated over: the
  // data file's fields, then the form's computed fields (bind_fields()).
  SharedBlock table;
  std::vector<ComputedField> computed_code;  // from 1, as the evaluator takes them
  std::unique_ptr<Evaluator> evaluator;
  std::string find_equation;  // the last one typed, offered again
};

// The Records menu: View, Change, Enter, Browse; returns on Esc.
void records_menu(Module& m);

// --- Shared by the screens (record_screen.cpp) ---
bool record_changed(const RecordScreens& r);
// Reads record `n` into the screens (changes of the old record must be dealt with first).
void load_record(RecordScreens& r, std::uint32_t n);
// A blank record for Enter.
void load_new_record(RecordScreens& r);
// Writes the current record when it changed (memos first, then the record; a new record is
// appended unless it is blank). False after a failure, which has been shown; the record stays.
bool leave_record(RecordScreens& r);
// Gives up the changes of the current record.
void undo_record(RecordScreens& r);
// Before the first change of the current record: takes its lock and reads it again, so that
// the change goes onto the record as the file holds it. False (a word on row 24) when another
// session is changing it; the record stays as it was.
bool begin_change(RecordScreens& r);
// Whether row 24's word is about another session (shown in notice colours, not warning).
bool notice_message(const RecordScreens& r);
// The stored bytes of database field `n` in the current record.
std::string_view field_bytes(const RecordScreens& r, int n);
void set_field_bytes(RecordScreens& r, int n, std::string_view bytes);
// The memo text of field `n` as it stands (typed or stored); nullopt when it cannot be read.
std::optional<std::string> memo_of(RecordScreens& r, int n);

void draw_status(RecordScreens& r);
void show_message(RecordScreens& r, const std::string& text);
// Row 25 prompt for a record number; moves there. True when it moved.
bool go_to_record(RecordScreens& r);
// Moves to record `n` after leaving the current one; false when it could not be left.
bool move_to(RecordScreens& r, std::uint32_t n);
// Shows a failure of the data or memo file on rows 24 and 25 and waits for Enter.
void show_file_error(RecordScreens& r, int code);

// Builds `table` and the evaluator for the form's computed fields; run once the screens exist.
void bind_fields(RecordScreens& r);
// The value of the form's computed field j on the current record, as stored bytes of its type
// would read ("   12.50", "19900102", "T"); nullopt when the equation gives no value.
std::optional<std::string> computed_text(RecordScreens& r, int j);
// F6: asks for an equation on row 25 and moves to the next record where it is true.
void find_record(RecordScreens& r);

// The record and its form page drawn in full (rows 1 to 25).
void draw_record_screen(RecordScreens& r);

void view_records(RecordScreens& r);  // View, Change and Enter
void browse_records(RecordScreens& r);

}  // namespace kv
