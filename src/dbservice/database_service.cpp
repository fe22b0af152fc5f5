// The numbered operations of the resident database service over the engine.
#include "dbservice/database_service.hpp"

#include <algorithm>
#include <cstring>

#include "dbservice/db_error.hpp"
#include "platform/dos.hpp"
#include "platform/memory.hpp"
#include "platform/runtime.hpp"

namespace kv::db {

namespace {

// Operand counts of operations 0 to 42, the result variable included.
constexpr std::array<int, 43> operand_counts = {0, 3, 3, 1, 2, 3, 5, 4, 3, 3, 3, 3, 2, 2, 2,
                                                5, 3, 3, 3, 4, 4, 4, 3, 2, 3, 3, 3, 3, 3, 5,
                                                5, 3, 2, 2, 1, 1, 3, 3, 2, 3, 3, 2, 3};
// One descriptor is 11 name bytes, then one byte each for type, length and decimals: 11 + 3 = 14.
constexpr std::size_t descriptor_entry = 14;

// Serves data slots and memo selectors alike, since both arrays have max_slots entries. It throws,
// so the operations call it inside the body given to run(), which turns the failure into codes.
void check_slot(int slot) {
  if (slot < 0 || slot >= max_slots) fail(result::bad_operand, detail::bad_slot);
}
// Slot 2 gives database 3, file 1, kind 1: 3 + 16 + 256 = 275 (0x113). The word is computed before
// the slot is checked; word() masks each part, so a slot out of range cannot spill into the other
// parts.
int data_location(int slot) {
  return location::word(slot + 1, location::file_data, location::kind_data);
}
// Selector 2 gives 3 + 32 + 768 = 803 (0x323).
int memo_location(int selector) {
  return location::word(selector + 1, location::file_memo, location::kind_memo);
}

}  // namespace

DatabaseService::DatabaseService(MemoryBlocks& memory, const DosNamespace& dos, const Clock& clock)
    : memory_(memory), dos_(dos), clock_(clock) {}

DatabaseService::~DatabaseService() = default;

// A second call for the same operation replaces the earlier fault, its remaining count included.
void DatabaseService::inject_fault(int operation, int result, int detail, int location, int count) {
  if (count <= 0) {
    faults_.erase(operation);
    return;
  }
  faults_[operation] = Fault{result, detail, location, count};
}

// Uses up one injected failure of the operation. The codes come from the fault itself, location
// included, so the location word the caller computed is not used.
bool DatabaseService::faulted(int operation, int& result) {
  auto it = faults_.find(operation);
  if (it == faults_.end()) return false;
  // Copied before the count drops: at a count of 1 the entry is erased, and the iterator can no
  // longer be read.
  Fault f = it->second;
  if (--it->second.count <= 0) faults_.erase(it);
  last_detail_ = f.detail;
  last_location_ = f.location;
  last_failed_op_ = operation;
  result = f.result;
  return true;
}

// The common frame of the operations: an injected fault is answered first, without running the
// body; otherwise the body's code is returned, and anything it throws derived from std::exception
// becomes a result code plus the three stored codes. DbError must be caught before std::exception,
// its base, or its own codes would be lost.
template <class Body>
int DatabaseService::run(int operation, int location_word, Body&& body) {
  int code = 0;
  if (faulted(operation, code)) return code;
  int detail = 0;
  try {
    return body();
  } catch (const DbError& e) {
    code = e.result;
    detail = e.detail;
  } catch (const RuntimeError& e) {
    code = result::file_error;
    detail = e.code;
  } catch (const std::bad_alloc&) {
    code = result::file_error;
    detail = err::out_of_memory;
  } catch (const std::exception&) {
    // Anything else from the host (filesystem_error, length_error): a device error, never a crash.
    code = result::file_error;
    detail = err::device_io;
  }
  // Reached after a failure only. A success leaves the three values alone, so ops 3, 34 and 35 go
  // on describing the last failure until another one replaces it.
  last_detail_ = detail;
  last_location_ = location_word;
  last_failed_op_ = operation;
  return code;
}

// Throws on a name that is empty once trimmed, so it is called from inside a run() body. A name
// passed as "A.DBF" with two blanks and a NUL behind it resolves as "A.DBF".
std::filesystem::path DatabaseService::host_path(std::string_view dos_name) const {
  std::string name(dos_name);
  // The caller's strings may be counted byte strings with trailing NULs or blanks.
  while (!name.empty() && (name.back() == '\0' || name.back() == ' ')) name.pop_back();
  if (name.empty()) fail(result::file_error, err::bad_file_name);
  // 9001: the stable location of a DOS name the service could not resolve.
  return dos_.resolve(name, 9001);
}

// Gives null for a slot out of range or empty instead of failing. The pointer goes into the slot's
// own storage, so it must not be used after close_data_file() has emptied the slot.
DbfTable* DatabaseService::table(int slot) {
  if (slot < 0 || slot >= max_slots || !slots_[static_cast<std::size_t>(slot)].table)
    return nullptr;
  return &*slots_[static_cast<std::size_t>(slot)].table;
}

MemoFile* DatabaseService::memo(int selector) {
  if (selector < 0 || selector >= max_slots || !memos_[static_cast<std::size_t>(selector)].file)
    return nullptr;
  return &*memos_[static_cast<std::size_t>(selector)].file;
}

// Segment 0 takes the block away. The block's size is not compared with a record here, because the
// slot may have no table yet; read_record() and append_record() do that at each use.
int DatabaseService::set_record_block(int slot, std::uint16_t segment) {
  return run(op::set_record_block, data_location(slot), [&] {
    check_slot(slot);
    if (segment != 0 && !memory_.valid(segment)) fail(result::bad_operand, detail::no_record_block);
    slots_[static_cast<std::size_t>(slot)].record_block = segment;
    return result::ok;
  });
}

int DatabaseService::open_data_file(int slot, std::string_view dos_name) {
  return run(op::open_data_file, data_location(slot), [&] {
    check_slot(slot);
    return open_data_file_at(slot, host_path(dos_name));
  });
}

// Does not pass through run(): a direct caller gets failures as exceptions, injected faults do not
// apply and the stored codes stay as they were. open_data_file() wraps it to get all three.
int DatabaseService::open_data_file_at(int slot, const std::filesystem::path& path) {
  check_slot(slot);
  auto& s = slots_[static_cast<std::size_t>(slot)];
  if (s.table) fail(result::bad_operand, detail::slot_in_use);
  // The file is opened before emplace() touches the slot, so an open that throws leaves the slot
  // free.
  s.table.emplace(DbfTable::open(path, DbfTable::Access::read_append, &clock_));
  return result::ok;
}

int DatabaseService::close_data_file(int slot) {
  return run(op::close_data_file, data_location(slot), [&] {
    check_slot(slot);
    auto& s = slots_[static_cast<std::size_t>(slot)];
    // A close whose last writes fail keeps the file in its slot with what it still has to
    // write: closing again (once there is room) completes it, and a file that lost records
    // is never taken for complete. A database held to itself stays held until the builder
    // has renamed the new files into place.
    if (s.table) {
      if (s.table->holds_exclusive())
        kept_locks_.push_back(s.table->close_keeping_lock());
      else
        s.table->close();
      // Must come after the close: if that throws, this line and the next are skipped, and both
      // the table and its record block stay in place for another try.
      s.table.reset();
    }
    s.record_block = 0;
    return result::ok;
  });
}

int DatabaseService::read_record(int slot, std::uint32_t record_number) {
  return run(op::read_record, data_location(slot), [&] {
    check_slot(slot);
    auto& s = slots_[static_cast<std::size_t>(slot)];
    if (!s.table) fail(result::bad_operand, detail::slot_not_open);
    const std::size_t n = static_cast<std::size_t>(s.table->data_length());
    std::uint8_t* block = nullptr;
    // holds() also sets the pointer to the block's bytes. Testing for n bytes here is what keeps
    // the copy below inside the block.
    if (s.record_block == 0 || !memory_.holds(s.record_block, n, block))
      fail(result::bad_operand, detail::no_record_block);
    std::string_view record = s.table->read(record_number);
    // The first byte of the record is the deletion mark, so the n data bytes start at offset 1.
    // The mark is reported through the result code instead.
    if (n) std::memcpy(block, record.data() + 1, n);
    return s.table->deleted(record) ? result::ok_deleted : result::ok;
  });
}

int DatabaseService::close_index(int index) {
  // We keep no index files open (no operation used here opens one), so closing always succeeds.
  return run(op::close_index,
             location::word(1, location::file_first_index + index, location::kind_index),
             [&] { return result::ok; });
}

// The operation number is passed in because ops 24 and 26 share this code: faults and the failed
// operation are then kept under the number the caller used.
int DatabaseService::append_record(int slot, std::uint16_t, int operation, bool deleted) {
  return run(operation, data_location(slot), [&] {
    check_slot(slot);
    auto& s = slots_[static_cast<std::size_t>(slot)];
    if (!s.table) fail(result::bad_operand, detail::slot_not_open);
    const std::size_t n = static_cast<std::size_t>(s.table->data_length());
    std::uint8_t* p = nullptr;
    if (s.record_block == 0 || !memory_.holds(s.record_block, n, p))
      fail(result::bad_operand, detail::no_record_block);
    s.table->append(std::string_view(reinterpret_cast<const char*>(p), n), deleted);
    return result::ok;
  });
}

int DatabaseService::create_data_file(int slot, std::string_view dos_name,
                                      std::uint16_t descriptor_segment, int field_count) {
  return run(op::create_data_file, data_location(slot), [&] {
    check_slot(slot);
    // Set before the remaining checks, so a later create_memo_file() is reported against this
    // database even when the creation below fails.
    last_created_database_ = slot + 1;
    if (slots_[static_cast<std::size_t>(slot)].table)
      fail(result::bad_operand, detail::slot_in_use);
    if (field_count < 1 || field_count > dbf::max_fields)
      fail(result::bad_operand, detail::no_fields);
    // Three fields need 42 bytes. The count was limited just above, so a negative one never
    // reaches this conversion to an unsigned size.
    const std::size_t bytes = descriptor_entry * static_cast<std::size_t>(field_count);
    if (!memory_.valid(descriptor_segment) || memory_.size(descriptor_segment) < bytes)
      fail(result::bad_operand, detail::no_record_block);
    const std::uint8_t* d = memory_.data(descriptor_segment, 0, bytes);
    std::vector<dbf::Field> fields;
    for (int i = 0; i < field_count; ++i, d += descriptor_entry) {
      dbf::Field f;
      // The name ends at the first zero byte or after 11 bytes, so a name filling all 11 needs no
      // zero.
      for (int k = 0; k < 11 && d[k] != 0; ++k) f.name.push_back(static_cast<char>(d[k]));
      f.type = static_cast<char>(d[11]);
      f.length = d[12];
      f.decimals = d[13];
      fields.push_back(std::move(f));
    }
    auto path = host_path(dos_name);
    DbfTable::create(path, std::move(fields), clock_.today());
    return result::ok;
  });
}

int DatabaseService::open_memo_file(int selector, std::string_view dos_name) {
  return run(op::open_memo_file, memo_location(selector), [&] {
    check_slot(selector);
    return open_memo_file_at(selector, host_path(dos_name));
  });
}

// Open the data file of the same number first when there is one: without it the layout is judged
// from the file name alone. Like open_data_file_at(), it throws to a direct caller.
int DatabaseService::open_memo_file_at(int selector, const std::filesystem::path& path) {
  check_slot(selector);
  auto& m = memos_[static_cast<std::size_t>(selector)];
  if (m.file) fail(result::bad_operand, detail::slot_in_use);
  // Memo selector k belongs to data slot k: its dialect tells how the memo file is laid out.
  const DbfTable* t = table(selector);
  const dbf::MemoKind kind = t ? dbf::memo_kind(t->dialect()) : MemoFile::kind_of_name(path);
  m.file.emplace(MemoFile::open(path, true, kind));
  return result::ok;
}

int DatabaseService::close_memo_file(int selector) {
  return run(op::close_memo_file, memo_location(selector), [&] {
    check_slot(selector);
    auto& m = memos_[static_cast<std::size_t>(selector)];
    if (m.file) m.file->close();  // kept open when it fails, as a data file is
    // The memo block stays assigned, unlike the record block in close_data_file(), so the next
    // memo file opened under this selector uses it without another op 42.
    m.file.reset();
    return result::ok;
  });
}

int DatabaseService::read_memo(int selector, std::string_view reference) {
  return run(op::read_memo, memo_location(selector), [&] {
    check_slot(selector);
    auto& m = memos_[static_cast<std::size_t>(selector)];
    if (!m.file) fail(result::bad_operand, detail::memo_not_open);
    if (m.block == 0 || !memory_.valid(m.block)) fail(result::bad_operand, detail::no_memo_block);
    std::string text = m.file->read_reference(reference);
    // The 2 is the end mark added below: a text of 100 bytes needs a block of at least 102.
    // Testing first means a text that is too long leaves the block untouched.
    if (text.size() + 2 > memory_.size(m.block)) fail(result::memo_error, detail::memo_too_long);
    // The memo file's own end mark, so that op 40 stores the text whole (0x1A or 0x00 included).
    text.append(2, static_cast<char>(dbt::terminator));
    memory_.copy_to_block(m.block, 0, text);
    return result::ok;
  });
}

int DatabaseService::write_memo(int selector, std::string& reference_out) {
  return run(op::write_memo, memo_location(selector), [&] {
    check_slot(selector);
    auto& m = memos_[static_cast<std::size_t>(selector)];
    if (!m.file) fail(result::bad_operand, detail::memo_not_open);
    if (m.block == 0 || !memory_.valid(m.block)) fail(result::bad_operand, detail::no_memo_block);
    std::size_t size = memory_.size(m.block);
    const std::uint8_t* p = memory_.data(m.block, 0, size);
    const std::string_view bytes(reinterpret_cast<const char*>(p), size);
    // The two-byte mark is looked for first, so that a single 0x1A or 0x00 within a marked text
    // does not cut it short.
    std::size_t len = dbt::find_terminator(bytes);
    if (len == std::string_view::npos) {  // no end mark: up to the first 0x1A or 0x00
      // Bounded by the block size: a block with neither byte is stored whole, and one starting
      // with 0x00 gives an empty text.
      len = 0;
      while (len < size && p[len] != dbt::terminator && p[len] != 0) ++len;
    }
    reference_out =
        m.file->append_reference(std::string_view(reinterpret_cast<const char*>(p), len));
    return result::ok;
  });
}

// The new file is not kept open; open_memo_file() must follow before memos can be written. Before
// any op 29 the location names database 1.
int DatabaseService::create_memo_file(std::string_view dos_name) {
  return run(op::create_memo_file,
             location::word(last_created_database_, location::file_memo, location::kind_memo), [&] {
               MemoFile::create(host_path(dos_name));
               return result::ok;
             });
}

int DatabaseService::set_memo_block(int selector, std::uint16_t segment) {
  return run(op::set_memo_block, memo_location(selector), [&] {
    check_slot(selector);
    if (segment != 0 && !memory_.valid(segment)) fail(result::bad_operand, detail::no_memo_block);
    memos_[static_cast<std::size_t>(selector)].block = segment;
    return result::ok;
  });
}

// Checks the number and count of operands, converts them, calls the matching method and stores its
// code in the first operand as well as returning it.
int DatabaseService::call(int operation, std::span<Operand> operands) {
  // Sets the codes itself because the call never reached run(); an injected fault is therefore not
  // used up. The first operand may be absent, of another type or null, so each is tested before
  // writing.
  auto bad = [&] {
    last_detail_ = detail::bad_operands;
    last_location_ = 0;
    last_failed_op_ = operation;
    if (!operands.empty())
      if (auto* out = std::get_if<int*>(&operands[0]); out && *out) **out = result::bad_operand;
    return result::bad_operand;
  };
  // The range test must stand before the table lookup, which it protects. For op 1 the count is 3:
  // result variable, slot and segment.
  if (operation < 0 || operation >= static_cast<int>(operand_counts.size()) ||
      static_cast<int>(operands.size()) != operand_counts[static_cast<std::size_t>(operation)])
    return bad();
  // Takes a plain value or reads through a variable. A wrong type or a null pointer throws, which
  // happens before the operation is entered, so nothing has been done when bad() answers.
  auto num = [&](std::size_t i) -> int {
    if (auto* v = std::get_if<int>(&operands[i])) return *v;
    if (auto* p = std::get_if<int*>(&operands[i]); p && *p) return **p;
    throw std::invalid_argument("operand");
  };
  auto str = [&](std::size_t i) -> std::string {
    if (auto* v = std::get_if<std::string>(&operands[i])) return *v;
    if (auto* p = std::get_if<std::string*>(&operands[i]); p && *p) return **p;
    throw std::invalid_argument("operand");
  };
  // Keeps the low 16 bits: -1 becomes 65535, and record number 65537 becomes 1.
  auto u16 = [&](std::size_t i) { return static_cast<std::uint16_t>(num(i) & 0xFFFF); };
  auto put = [&](std::size_t i, int value) {
    if (auto* p = std::get_if<int*>(&operands[i]); p && *p) **p = value;
  };
  try {
    int code = 0;
    switch (operation) {
      // This and the next two bypass run(), so reading the codes does not change them.
      case op::detail_code:
        put(0, detail_code());
        return detail_code();
      case op::failed_operation:
        put(0, failed_operation());
        return failed_operation();
      case op::location_word:
        put(0, location_word());
        return location_word();
      case op::set_record_block:
        code = set_record_block(num(1), u16(2));
        break;
      case op::open_data_file:
        code = open_data_file(num(1), str(2));
        break;
      case op::close_data_file:
        code = close_data_file(num(1));
        break;
      case op::read_record:
        code = read_record(num(1), u16(2));
        break;
      case op::close_index:
        code = close_index(num(1));
        break;
      case op::append_record:
      case op::append_record_2:
        code = append_record(num(1), u16(2), operation);
        break;
      case op::create_data_file:
        code = create_data_file(num(1), str(2), u16(3), num(4));
        break;
      case op::open_memo_file:
        code = open_memo_file(num(1), str(2));
        break;
      case op::close_memo_file:
        code = close_memo_file(num(1));
        break;
      case op::read_memo:
        code = read_memo(num(1), str(2));
        break;
      case op::write_memo: {
        auto* out = std::get_if<std::string*>(&operands[2]);
        if (!out || !*out) return bad();
        code = write_memo(num(1), **out);
        break;
      }
      case op::create_memo_file:
        code = create_memo_file(str(1));
        break;
      case op::set_memo_block:
        code = set_memo_block(num(1), u16(2));
        break;
      // Numbers that have an operand count but no case here end up as bad operands too.
      default:
        return bad();
    }
    put(0, code);
    return code;
  } catch (const std::invalid_argument&) {
    return bad();
  }
}

}  // namespace kv::db
