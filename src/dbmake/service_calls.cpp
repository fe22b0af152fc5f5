// Calling the resident database service: every operation followed by the error check and its
// retry prompt, and the DOS memory blocks the service reads and writes through.
#include "dbmake/service_calls.hpp"

#include "common/screen_kit.hpp"

namespace kv::dbmake {

namespace {

// Checks the result of each database service call and, on a failure that matters, asks on rows 24
// and 25 whether to retry or exit. failure_message() builds the prompt's text from the service's
// location word and the description strings in the shared block. error_check() returns true to
// have the calling loop run the operation again. Memory blocks are handed out and freed here too.
std::string trimmed_label(const std::string& description) {
  std::string label = description.substr(0, 10);
  while (!label.empty() && label.back() == ' ') label.pop_back();
  return label;
}

// Positions count from 1, and one past the end reads as 0. Going through unsigned char keeps codes
// above 127 positive.
unsigned code_at(const std::string& text, std::size_t position) {
  return position <= text.size() ? static_cast<unsigned char>(text[position - 1]) : 0;
}

}  // namespace

FailureMessage failure_message(const SharedBlock& shared, int location_word) {
  // The word 0x0121 means database 1, file 2, kind 1. A number out of range or a description under
  // 11 characters ends early with the text found so far.
  const int database = location_word & 0xF;
  const int file = (location_word >> 4) & 0xF;
  const int kind = (location_word >> 8) & 0xFF;
  FailureMessage msg{"Database", database == 1};
  if (database < 1 || database > 5) return msg;
  const std::string& d = shared.database_description[static_cast<std::size_t>(database)];
  if (d.size() < 11) return msg;
  msg.text = trimmed_label(d);
  const int file_count = static_cast<int>(code_at(d, 11));
  if (file < 1 || file > file_count) return msg;
  if (kind == 1) msg.text = "Data File: " + msg.text;
  if (kind == 2) {
    msg.retry = false;
    msg.text = "Index File: " + msg.text;
  }
  const auto k = static_cast<std::size_t>(file);
  // File 1 has its start at position 13 and its length at 14, file 2 at 15 and 16. Starts count
  // from 1 too.
  const std::size_t start = code_at(d, 2 * k + 11);
  const std::size_t length = code_at(d, 2 * k + 12);
  if (start >= 1 && start <= d.size()) msg.text += d.substr(start - 1, length);
  return msg;
}

bool error_check(DatabaseBuilder& b, int result_code) {
  Module& m = b.m;
  b.retry = false;
  b.declined = false;
  if (result_code == db::result::ok || result_code == db::result::ok_deleted) return false;
  // Type-ahead is thrown away so that a stray key cannot answer the prompt. A key script holds
  // no type-ahead: every key in it is meant for a later question.
  if (!m.platform.console->headless()) {
    Video v = m.video();
    while (key_waiting(v)) read_key(v);
  }
  const int detail = b.service.detail_code();
  (void)b.service.failed_operation();
  if (detail == 1590 || detail == 390 || detail == 1402) return false;
  if (result_code == 9 || result_code == 11) return false;

  const int row = m.row, col = m.col, fg = m.fg, bg = m.bg;
  at(m, 24, 1);
  // 160 cells are rows 24 and 25 in full, saved here and put back once a key is accepted.
  m.count = 160;
  const std::string saved = save_cells(m);
  set_colours(m, Role::menu_text);
  blank_cells(m);

  const FailureMessage msg = failure_message(m.shared(), b.service.location_word());
  b.retry = msg.retry;
  say_at(m, 24, 1, Role::notice, msg.text);
  at(m, 25, 1);
  if (b.retry) {
    say_as(m, Role::hot, "R");
    say_as(m, Role::menu_text, "e-try  ");
  }
  say_as(m, Role::hot, "E");
  say_as(m, Role::menu_text, "xit to Main Menu");

  std::string key;
  for (;;) {
    beep(m);
    key = upper(read_key_string(m));
    // R counts only when it was offered; Esc and Enter act as E.
    if ((key == "R" && b.retry) || key == "E" || key == key_esc || key == key_enter) break;
  }
  at(m, 24, 1);
  restore_cells(m, saved);
  if (key == "R") {
    m.row = row;
    m.col = col;
    m.fg = fg;
    m.bg = bg;
    return true;
  }
  builder_abandon(b);
  // Reached only if builder_abandon() returns. essential_call() repeats the operation on this flag
  // even when the result is false.
  b.declined = true;
  return b.retry;
}

std::uint16_t allocate_block(DatabaseBuilder& b, std::size_t bytes) {
  // Rounds up to whole 16-byte paragraphs: 100 bytes become 112.
  const std::uint16_t segment = b.m.platform.memory.alloc_block((bytes + 15) / 16 * 16);
  if (segment != 0) return segment;
  Module& m = b.m;
  at(m, 24, 1);
  set_colours(m, Role::menu_text);
  m.count = 160;
  blank_cells(m);
  say_at(m, 24, 1, Role::menu_text, "Not enough memory to allocate buffer space..");
  leave_unchanged(b);
}

void release_block(DatabaseBuilder& b, std::uint16_t& segment) {
  if (segment != 0) b.m.platform.memory.free_block(segment);
  segment = 0;
}

}  // namespace kv::dbmake
