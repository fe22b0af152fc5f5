// The current record of the record screens: reading, changing, writing it and its memos.
#include <algorithm>

#include "common/screen_kit.hpp"
#include "kvmenu/record_order.hpp"
#include "kvmenu/records.hpp"

namespace kv {

namespace {

const dbf::Field* database_field(const RecordScreens& r, int n) {
  if (n < 1 || n > static_cast<int>(r.file.fields().size())) return nullptr;
  return &r.file.fields()[static_cast<std::size_t>(n - 1)];
}

bool blank_record(const RecordScreens& r) {
  // The search starts at 1 because byte 0 holds the deletion mark. A new record that was only
  // marked deleted therefore still counts as blank.
  if (r.record.find_first_not_of(' ', 1) != std::string::npos) return false;
  return std::all_of(r.memo_new.begin(), r.memo_new.end(),
                     [](const auto& e) { return e.second.empty(); });
}

// A new record begun from the last one in the file, memo fields empty (a memo belongs to one
// record). Left as it came, it is not appended, as a blank one is not.
void carry_last_record(RecordScreens& r) {
  std::string last;
  try {
    last = r.file.read(r.file.count());
  } catch (const StoreError&) {
    return;  // starts blank
  }
  if (last.size() != r.record.size()) return;
  last[0] = ' ';
  for (const dbf::Field& f : r.file.fields())
    if (f.type == 'M')
      last.replace(static_cast<std::size_t>(f.offset), static_cast<std::size_t>(f.length),
                   static_cast<std::size_t>(f.length), ' ');
  r.record = r.stored = last;
}

// The record's lock goes once the record is written, given up or left.
void release_record(RecordScreens& r) {
  if (r.locked == 0) return;
  r.file.unlock(r.locked);
  r.locked = 0;
}

// A failure of the files on rows 24 and 25; a lock another session holds is a word on row 24.
void show_store_error(RecordScreens& r, const StoreError& e) {
  if (e.code != store_in_use) {
    show_file_error(r, e.code);
    return;
  }
  beep(r.m);
  r.message = database_in_use_text;
}

}  // namespace

std::uint32_t shown_record(RecordScreens& r, std::uint32_t from, int dir) {
  const std::uint32_t count = order_count(r.file);
  for (std::uint32_t at = from; at >= 1 && at <= count; at = dir < 0 ? at - 1 : at + 1) {
    const std::uint32_t n = order_record(r.file, at);
    if (n == 0) continue;
    if (!r.hide_deleted) return n;
    try {
      const std::string rec = r.file.read(n);
      if (rec.empty() || rec[0] != '*') return n;
    } catch (const StoreError&) {
      return n;  // shown, and its failure with it
    }
  }
  return 0;
}

std::uint32_t next_position(RecordScreens& r, int dir) {
  const std::uint32_t at = order_position(r.file, r.number);
  // A record the master leaves out stands where the next one is: forward starts there.
  if (dir > 0) return order_record(r.file, at) == r.number ? at + 1 : at;
  return at - 1;
}

bool begin_change(RecordScreens& r) {
  if (r.number == 0 || r.locked == r.number) return true;
  try {
    if (!r.file.lock(r.number)) {
      beep(r.m);
      r.message = record_in_use_text;
      return false;
    }
    r.locked = r.number;
    const std::string now = r.file.read_fresh(r.number);
    if (now != r.stored) {
      // Changed by another session since it was shown: nothing is typed yet, take it as it is.
      r.record = r.stored = now;
      r.memo_text.clear();
    }
  } catch (const StoreError& e) {
    show_store_error(r, e);
    return false;
  }
  return true;
}

bool notice_message(const RecordScreens& r) {
  return r.message == record_in_use_text || r.message == database_in_use_text;
}

bool record_changed(const RecordScreens& r) { return r.record != r.stored || !r.memo_new.empty(); }

void load_record(RecordScreens& r, std::uint32_t n) {
  release_record(r);
  r.memo_text.clear();
  r.memo_new.clear();
  r.m.unsaved_changes = false;
  if (n == 0 || n > r.file.count()) {
    r.number = 0;
    r.record = r.stored = std::string(static_cast<std::size_t>(r.file.record_length()), ' ');
    return;
  }
  try {
    r.record = r.file.read(n);
  } catch (const StoreError& e) {
    show_file_error(r, e.code);
    return;
  }
  r.number = n;
  r.stored = r.record;
}

void load_new_record(RecordScreens& r) {
  release_record(r);
  r.number = 0;
  r.record = std::string(static_cast<std::size_t>(r.file.record_length()), ' ');
  r.stored.clear();
  if (r.carry_values && r.file.count() > 0) carry_last_record(r);
  r.memo_text.clear();
  r.memo_new.clear();
  r.m.unsaved_changes = false;
}

void undo_record(RecordScreens& r) {
  release_record(r);
  if (r.number == 0) {
    load_new_record(r);
    return;
  }
  r.record = r.stored;
  r.memo_new.clear();
  r.m.unsaved_changes = false;
}

bool leave_record(RecordScreens& r) {
  if (!record_changed(r)) return true;
  if (r.number == 0 && blank_record(r)) {
    load_new_record(r);  // a record left blank is not appended
    return true;
  }
  try {
    // Memos first: a record never points at a memo that is not in the memo file.
    while (!r.memo_new.empty()) {
      auto it = r.memo_new.begin();
      set_field_bytes(r, it->first, r.file.store_memo(it->second));
      r.memo_text[it->first] = it->second;
      r.memo_new.erase(it);
    }
    if (r.number == 0)
      r.number = r.file.append(r.record);
    else
      r.file.write(r.number, r.record);
  } catch (const StoreError& e) {
    show_store_error(r, e);
    if (std::string w = r.file.take_index_warning(); !w.empty()) r.message = w;
    return false;
  }
  release_record(r);
  r.stored = r.record;
  r.m.unsaved_changes = false;
  if (std::string w = r.file.take_index_warning(); !w.empty()) r.message = w;
  return true;
}

std::string_view field_bytes(const RecordScreens& r, int n) {
  const dbf::Field* f = database_field(r, n);
  if (!f || static_cast<std::size_t>(f->offset + f->length) > r.record.size()) return {};
  // The result is a view into r.record, so it must not be kept across a change or reload of the
  // record.
  return std::string_view(r.record).substr(static_cast<std::size_t>(f->offset),
                                           static_cast<std::size_t>(f->length));
}

void set_field_bytes(RecordScreens& r, int n, std::string_view bytes) {
  const dbf::Field* f = database_field(r, n);
  if (!f || static_cast<std::size_t>(f->offset + f->length) > r.record.size()) return;
  // The value is cut or padded with blanks to exactly the field's length: "AB" in a field of 5
  // becomes "AB" and three blanks. The record length and the offsets of the other fields stay as
  // they are.
  std::string b(bytes.substr(0, static_cast<std::size_t>(f->length)));
  b.resize(static_cast<std::size_t>(f->length), ' ');
  r.record.replace(static_cast<std::size_t>(f->offset), b.size(), b);
}

std::optional<std::string> memo_of(RecordScreens& r, int n) {
  // A typed memo takes precedence over the file's text. Otherwise the file is read once for a
  // field and the result, including a failed one, is kept in memo_text until another record is
  // loaded.
  if (auto typed = r.memo_new.find(n); typed != r.memo_new.end()) return typed->second;
  auto known = r.memo_text.find(n);
  if (known == r.memo_text.end())
    known = r.memo_text.emplace(n, r.file.memo(field_bytes(r, n))).first;
  return known->second;
}

bool move_to(RecordScreens& r, std::uint32_t n) {
  if (n < 1 || n > r.file.count()) {
    beep(r.m);
    return false;
  }
  // Leaving has to succeed first, because load_record throws away the typed memos and overwrites
  // the record.
  if (!leave_record(r)) return false;
  load_record(r, n);
  // Another record starts on the first page, on its first item.
  r.page = 1;
  r.item = -1;
  return true;
}

bool go_to_record(RecordScreens& r) {
  Module& m = r.m;
  at(m, 25, 1);
  set_colours(m, Role::menu_text);
  blank_line(m);
  say_at(m, 25, 1, Role::menu_text, "Go to record number : ");
  const InputResult in = input_text(m, 10, "");
  if (in.key == key_esc) return false;
  const std::string t = trim_left(trim_right(in.text));
  std::uint32_t n = 0;
  // At most ten digits keep stoull from overflowing. The range is then tested on the wide value,
  // so 4294967297, which would narrow to 1, is refused.
  bool ok = !t.empty() && t.size() <= 10 && t.find_first_not_of("0123456789") == std::string::npos;
  if (ok) {
    const unsigned long long v = std::stoull(t);
    ok = v >= 1 && v <= r.file.count();
    n = static_cast<std::uint32_t>(v);
  }
  if (!ok) {
    beep(m);
    r.message = "There is no record " + t + ": the numbers run from 1 to " +
                std::to_string(r.file.count());
    return false;
  }
  return move_to(r, n);
}

}  // namespace kv
