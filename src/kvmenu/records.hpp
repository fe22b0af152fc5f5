// Working with the records of the current database: the Records menu, and View, Change, Enter
// and Browse through the active form or the default form.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "common/module.hpp"
#include "common/screen_kit.hpp"
#include "eval/evaluator.hpp"
#include "kvmenu/record_store.hpp"
#include "kvmenu/record_form.hpp"
#include "print/code_page.hpp"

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
  // Columns count from 1: the data file's fields, then the form's computed fields; column 1
  // stays in place and browse_first_field is the first of the others shown.
  std::uint32_t browse_top = 1;
  int browse_first_field = 2;
  int browse_field = 1;
  struct BrowseColumn {
    int field = 0;
    int computed = 0;
    std::string name;
    int type = 'C';
    int length = 1;
    int decimals = 0;
  };
  std::vector<BrowseColumn> browse_columns;

  // The field table the form's computed fields and the find equation are evaluated over: the
  // data file's fields, then the form's computed fields (bind_fields()).
  SharedBlock table;
  std::vector<ComputedField> computed_code;  // from 1, as the evaluator takes them
  std::unique_ptr<Evaluator> evaluator;
  std::string find_equation;  // the last one typed, offered again

  // The database's record settings (record_settings.hpp).
  bool hide_deleted = false;  // moving and finding pass over deleted records
  bool carry_values = false;  // a new record starts as a copy of the last one in the file
  std::string find_text;      // the last text searched for, offered again

  // The characters of the database's text: what its bytes show and what typing may store.
  CodePage characters = *code_page(437);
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

// Writes bytes of the data as the code page's characters.
void put_data(RecordScreens& r, int row, int col, Role role, std::string_view bytes);

// One value typed at (row, col) in marked text colours, in the database's characters; the quit
// key asks the abandon question and the value is edited again.
struct ValueEdit {
  int row = 1;
  int col = 1;
  int length = 1;
  int width = 1;
  bool scroll = false;
  std::string templ;
  std::string initial;
  bool refuse_when_full = false;  // numbers: a digit too many beeps instead of pushing one out
  // A prompt's line (search text, equation): menu text colours, and Left at the start and Right
  // at the end stay in the field as in the screen kit's input_text.
  bool prompt = false;
};
InputResult edit_value(RecordScreens& r, const ValueEdit& e);
// What the editor starts from and returns for `initial` when nothing is typed: cut to the
// length, to the first NUL, trailing blanks dropped.
std::string untouched_text(std::string_view initial, int length);

// Row 25: the entries in order; optional ones are dropped from the last while the row is full.
struct LegendEntry {
  const char* key;
  std::string label;
  bool optional;
};
void draw_legend_entries(Module& m, std::vector<LegendEntry> entries);

void draw_status(RecordScreens& r);
void show_message(RecordScreens& r, const std::string& text);
// Row 25 prompt for a record number; moves there. True when it moved.
bool go_to_record(RecordScreens& r);
// The first record from position `from` of the screens' order (record numbers, or the master
// index's key order) on in direction `dir` (1 or -1) that the screens show (with hide_deleted,
// one that is not deleted); 0 when there is none.
std::uint32_t shown_record(RecordScreens& r, std::uint32_t from, int dir);
// The position after (dir 1) or before (dir -1) the current record's in that order.
std::uint32_t next_position(RecordScreens& r, int dir);
// Moves to record `n` after leaving the current one; false when it could not be left.
bool move_to(RecordScreens& r, std::uint32_t n);
// Shows a failure of the data or memo file on rows 24 and 25 and waits for Enter.
void show_file_error(RecordScreens& r, int code);

// Builds `table` and the evaluator for the form's computed fields; run once the screens exist.
void bind_fields(RecordScreens& r);
// The value of the form's computed field j on the current record, as stored bytes of its type
// would read ("   12.50", "19900102", "T"); nullopt when the equation gives no value.
std::optional<std::string> computed_text(RecordScreens& r, int j);
// The same on another record (`record` with its deletion byte first).
std::optional<std::string> computed_value(RecordScreens& r, const std::string& record,
                                          std::uint32_t number, int j);
// F6: asks for an equation on row 25 and moves to the next record where it is true.
void find_record(RecordScreens& r);
// F4: asks for a text on row 25 and moves to the next record (Enter) or the one before (PgUp)
// that holds it in a character field or a memo, whatever its case; round past either end.
void search_records(RecordScreens& r);
// The record after `from` (dir 1) or before it (dir -1) that holds `text`, going round past
// the end; 0 when none does (`from` itself is looked at last). `wrapped` tells whether it went
// round. Reads the records as they are in the file.
std::uint32_t record_holding(RecordScreens& r, std::string_view text, std::uint32_t from, int dir,
                             bool& wrapped);

// The record and its form page drawn in full (rows 1 to 25).
void draw_record_screen(RecordScreens& r);

void view_records(RecordScreens& r);  // View, Change and Enter
void browse_records(RecordScreens& r);

}  // namespace kv
