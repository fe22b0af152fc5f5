// Record order for the record screens: natural, or the master index's key order.
#include "kvmenu/record_order.hpp"

#include <algorithm>

#include "common/screen_kit.hpp"
#include "kvmenu/records.hpp"

namespace kv {

bool in_key_order(RecordStore& f) { return f.indexes() != nullptr; }

std::uint32_t order_count(RecordStore& f) {
  // Entry 0 of the master order is never a position, so it is left out of the count: a vector of
  // 11 entries gives positions 1 to 10.
  if (IndexSet* s = f.indexes()) return static_cast<std::uint32_t>(s->master_order().size() - 1);
  return f.count();
}

std::uint32_t order_record(RecordStore& f, std::uint32_t position) {
  // The check also serves step_in_order, which asks for p + 1 unchecked: past the last position it
  // gets 0, its sign for the end.
  if (position < 1 || position > order_count(f)) return 0;
  if (IndexSet* s = f.indexes()) return s->master_order()[position];
  return position;
}

std::uint32_t order_position(RecordStore& f, std::uint32_t record) {
  IndexSet* s = f.indexes();
  if (!s) return record;
  if (std::uint32_t p = s->master_position(record)) return p;
  if (record < 1 || record > f.count()) return 0;
  OpenIndex& m = *s->master();
  // The key is built from the record's own bytes, and the entry the seek lands on lends its
  // position.
  if (!m.file.seek_entry(s->key_of(0, f.read(record), record), record)) return order_count(f) + 1;
  return s->master_position(m.file.current().record);
}

std::uint32_t step_in_order(RecordStore& f, std::uint32_t record, int dir) {
  IndexSet* s = f.indexes();
  if (!s) {
    if (dir < 0) return record > 1 ? record - 1 : 0;
    return record < f.count() ? record + 1 : 0;
  }
  std::uint32_t p = order_position(f, record);
  bool in_order = s->master_position(record) != 0;
  // A record left out of the order stands before the entry at its position.
  if (dir < 0) return p > 1 ? order_record(f, p - 1) : 0;
  // With p = 5, a record in the order steps on to 6, while one left out steps on to 5, the entry
  // it stands before; both step back to 4.
  return order_record(f, in_order ? p + 1 : p);
}

void seek_record(RecordScreens& r, std::string typed) {
  Module& m = r.m;
  IndexSet* s = r.file.indexes();
  if (!s) {
    beep(m);
    return;
  }
  OpenIndex& master = *s->master();
  while (!typed.empty() && typed.back() == ' ') typed.pop_back();  // what was typed, not the room
  auto key = seek_key(master.key, typed);
  bool found = false;
  std::uint32_t record = 0;
  if (key && master.file.seek(*key)) {
    const std::string& k = master.file.current().key;
    // Character keys match on their beginning, so SM finds SMITH; keys of other types must be
    // equal as a whole.
    found = master.key.type == ndx::KeyType::character
                ? k.compare(0, key->size(), *key) == 0
                : ndx::compare_keys(master.key.type, k, *key) == 0;
    record = master.file.current().record;
  }
  if (!found) {
    beep(m);
    r.message = "No find";
    return;
  }
  move_to(r, record);
}

}  // namespace kv
