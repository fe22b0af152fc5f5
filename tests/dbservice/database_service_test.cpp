// The numbered operations: the create / open / read / append / memo sequence of Parts 7.2 and
// 7.3, failure codes with detail and location words, and fault injection.
#include "dbservice/database_service.hpp"

#include <gtest/gtest.h>

#include "dbservice_test_support.hpp"
#include "platform/dos.hpp"
#include "platform/memory.hpp"

namespace kv {
namespace {

using namespace test_db;
namespace op = db::op;

// Drives the database service through numbered calls with an operand list and through direct
// methods, against real files in a temporary directory. The fixture maps drive C to that
// directory, and records, memos and field descriptors pass through segments of one MemoryBlocks
// pool. Members are built in declaration order, so dir must stand before dos, and memory, dos and
// clock before the service built from them. A slot is opened first, then given its record or memo
// block, then read. After a failure the service holds a detail code, a location word and the
// failed operation for the test to query.
struct ServiceTest : ::testing::Test {
  TempDir dir;
  MemoryBlocks memory{400 * 1024};
  DosNamespace dos{DosNamespace::DriveMap{{'C', dir.path}}};
  FixedClock clock{Date{1990, 3, 15}};
  db::DatabaseService service{memory, dos, clock};

  // Packs each field into 14 bytes: the name padded with NULs to 11, then one byte each for type,
  // length and decimals. Two fields give a 28-byte block. The entries carry no count or end mark,
  // so the create call must be told the number of fields separately.
  std::uint16_t descriptors(const std::vector<std::tuple<std::string, char, int, int>>& fields) {
    std::string block;
    for (const auto& [name, type, length, decimals] : fields) {
      std::string entry = name;
      entry.resize(11, '\0');
      entry += type;
      entry += static_cast<char>(length);
      entry += static_cast<char>(decimals);
      block += entry;
    }
    auto seg = memory.alloc_block(block.size());
    memory.copy_to_block(seg, 0, block);
    return seg;
  }
};

TEST_F(ServiceTest, CreateOpenAppendReadThroughCall) {
  auto desc = descriptors({{"NAME", 'C', 20, 0}, {"AGE", 'N', 3, 0}, {"NOTE", 'M', 10, 0}});
  // Starts at -1 so that the later check for 0 shows that the call stored its result through the
  // pointer operand.
  int result = -1;
  std::vector<db::Operand> create = {&result, 0, std::string("C:\\NEW.DBF"), int(desc), 3};
  EXPECT_EQ(service.call(op::create_data_file, create), 0);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "NEW.DBF"));
  std::vector<db::Operand> memo_create = {&result, std::string("C:\\NEW.DBT")};
  EXPECT_EQ(service.call(op::create_memo_file, memo_create), 0);

  EXPECT_EQ(service.open_data_file(1, "C:\\new.dbf"), 0);  // names resolve case-insensitively
  // 33 bytes are the three field widths, 20 + 3 + 10. The deletion flag is not part of the record
  // block.
  auto rec = memory.alloc_block(33);
  EXPECT_EQ(service.set_record_block(1, rec), 0);
  EXPECT_EQ(service.open_memo_file(1, "C:\\NEW.DBT"), 0);
  auto memo_block = memory.alloc_block(1024);
  EXPECT_EQ(service.set_memo_block(1, memo_block), 0);
  // The \x1A ends the memo text inside the block. The explicit length 11 counts the ten characters
  // and that mark.
  memory.copy_to_block(memo_block, 0, std::string("Hello memo\x1A", 11));
  std::string ref;
  EXPECT_EQ(service.write_memo(1, ref), 0);
  // The first memo lands in block 1 because block 0 of a memo file is its header. The reference is
  // right-aligned to the 10 bytes of the M field.
  EXPECT_EQ(ref, "         1");
  for (int i = 1; i <= 3; ++i) {
    // The pieces must add up to the field widths: "Person 1" and 12 blanks fill 20, " 41" fills 3,
    // and the memo reference or ten blanks fill 10. Only record 2 gets the reference.
    memory.copy_to_block(rec, 0,
                         "Person " + std::to_string(i) + std::string(12, ' ') + " 4" +
                             std::to_string(i) + (i == 2 ? ref : std::string(10, ' ')));
    std::vector<db::Operand> append = {&result, 1, i};
    EXPECT_EQ(service.call(op::append_record, append), 0);
  }
  std::vector<db::Operand> read = {&result, 1, 2, 0};
  EXPECT_EQ(service.call(op::read_record, read), 0);
  // After the loop the block still held record 3, so finding record 2 here shows that the read
  // replaced it.
  EXPECT_EQ(memory.copy_from_block(rec, 0, 33), "Person 2" + std::string(12, ' ') + " 42" + ref);
  EXPECT_EQ(service.read_memo(1, ref), 0);
  EXPECT_EQ(memory.copy_from_block(memo_block, 0, 11), std::string("Hello memo\x1A", 11));
  EXPECT_EQ(service.close_memo_file(1), 0);
  EXPECT_EQ(service.close_data_file(1), 0);
  EXPECT_EQ(service.close_data_file(1), 0);  // a free slot closes fine

  // Opens the file with the table class directly, so the count and the version byte come from disk
  // and not from the service's state.
  auto t = db::DbfTable::open(dir / "NEW.DBF");
  EXPECT_EQ(t.record_count(), 3u);
  EXPECT_EQ(t.header().version, 0x83);
}

TEST_F(ServiceTest, FailuresGiveDetailAndLocation) {
  int result = 0;
  // Missing file in slot 0: data file of database 1.
  EXPECT_EQ(service.open_data_file(0, "C:\\NOPE.DBF"), db::result::file_error);
  std::vector<db::Operand> detail = {&result};
  // The detail comes back both as the return value and through the operand. Asking for it does not
  // disturb the failure, as the next two checks still describe the open.
  EXPECT_EQ(service.call(op::detail_code, detail), err::file_not_found);
  EXPECT_EQ(result, err::file_not_found);
  // The hex digits read kind, file, database from left to right, and the database number is the
  // slot plus 1: slot 0 gives 0x0111.
  EXPECT_EQ(service.location_word(), 0x0111);
  EXPECT_EQ(service.failed_operation(), op::open_data_file);

  write_file(dir / "JUNK.DBF", "this is not a data file but a longer text file\n");
  EXPECT_EQ(service.open_data_file(1, "C:\\JUNK.DBF"), db::result::bad_format);
  EXPECT_EQ(service.detail_code(), db::detail::not_dbase3);
  EXPECT_EQ(service.location_word(), 0x0112);  // database 2, file 1, kind 1
  EXPECT_EQ(read_file(dir / "JUNK.DBF"), "this is not a data file but a longer text file\n");

  // The failed open above left slot 0 empty, so there is no table to read from.
  EXPECT_EQ(service.read_record(0, 1), db::result::bad_operand);
  EXPECT_EQ(service.detail_code(), db::detail::slot_not_open);

  auto desc = descriptors({{"A", 'C', 5, 0}, {"A", 'N', 3, 0}});
  EXPECT_EQ(service.create_data_file(0, "C:\\DUP.DBF", desc, 2), db::result::bad_operand);
  EXPECT_EQ(service.detail_code(), db::detail::duplicate_field);
  EXPECT_FALSE(std::filesystem::exists(dir / "DUP.DBF"));

  auto one = descriptors({{"A", 'C', 5, 0}});
  EXPECT_EQ(service.create_data_file(0, "C:\\ONE.DBF", one, 1), 0);
  EXPECT_EQ(service.open_data_file(0, "C:\\ONE.DBF"), 0);
  // The new table has no records either, yet the missing block is what gets reported: that check
  // comes before the one on the record number.
  EXPECT_EQ(service.read_record(0, 1), db::result::bad_operand);  // no record block yet
  EXPECT_EQ(service.detail_code(), db::detail::no_record_block);
  EXPECT_EQ(service.set_record_block(0, memory.alloc_block(5)), 0);
  EXPECT_EQ(service.read_record(0, 1), db::result::bad_record);
  EXPECT_EQ(service.detail_code(), db::detail::bad_record_number);

  EXPECT_EQ(service.open_memo_file(0, "C:\\NONE.DBT"), db::result::file_error);
  EXPECT_EQ(service.location_word(), 0x0321);  // database 1, file 2, kind 3 (memo)

  // Two operands are too few for read_record, which takes four in the test above. An unknown
  // operation number such as 99 gives the same result code.
  std::vector<db::Operand> wrong = {&result, 0};
  EXPECT_EQ(service.call(op::read_record, wrong), db::result::bad_operand);
  EXPECT_EQ(service.detail_code(), db::detail::bad_operands);
  EXPECT_EQ(service.call(99, wrong), db::result::bad_operand);
}

TEST_F(ServiceTest, DeletedRecordReadsWithResultEight) {
  db::DbfTable::create(dir / "D.DBF", {{"A", 'C', 2, 0}}, {1990, 1, 1});
  {
    // The inner scope ends the writer before the service opens the file, so both records are on
    // disk by then.
    auto t = db::DbfTable::open(dir / "D.DBF", db::DbfTable::Access::read_append);
    t.append("ok");
    t.append("gone", true);
  }
  ASSERT_EQ(service.open_data_file(0, "C:\\D.DBF"), 0);
  auto rec = memory.alloc_block(2);
  service.set_record_block(0, rec);
  EXPECT_EQ(service.read_record(0, 1), 0);
  EXPECT_EQ(service.read_record(0, 2), db::result::ok_deleted);
  // A deleted record is still delivered, and "gone" was cut to the field width of 2.
  EXPECT_EQ(memory.copy_from_block(rec, 0, 2), "go");
}

TEST_F(ServiceTest, InjectedFaultsFailChosenOperations) {
  // The last argument is how many calls fail. One is used through call() and one by the direct
  // method, so both routes share the count.
  service.inject_fault(op::close_index, 3, 1234, db::location::word(1, 3, 2), 2);
  int result = -1;
  std::vector<db::Operand> close = {&result, 0};
  EXPECT_EQ(service.call(op::close_index, close), 3);
  EXPECT_EQ(result, 3);
  EXPECT_EQ(service.detail_code(), 1234);
  EXPECT_EQ(service.location_word(), 0x0231);
  EXPECT_EQ(service.failed_operation(), op::close_index);
  EXPECT_EQ(service.close_index(0), 3);
  EXPECT_EQ(service.close_index(0), 0);  // count used up

  // A faulted create does nothing.
  auto one = descriptors({{"A", 'C', 5, 0}});
  // Without a count the fault covers a single call, so the second create succeeds.
  service.inject_fault(op::create_data_file, 9, 0, 0x0111);
  EXPECT_EQ(service.create_data_file(0, "C:\\F.DBF", one, 1), 9);
  EXPECT_FALSE(std::filesystem::exists(dir / "F.DBF"));
  EXPECT_EQ(service.create_data_file(0, "C:\\F.DBF", one, 1), 0);

  service.inject_fault(op::open_data_file, 1, 390, 0x0111, 5);
  service.inject_fault(op::open_data_file, 0, 0, 0, 0);  // count 0 removes it
  EXPECT_EQ(service.open_data_file(0, "C:\\F.DBF"), 0);
}

TEST_F(ServiceTest, ReadsARealFileAndItsMemos) {
  const auto fixtures = std::filesystem::path(KV_FIXTURES_DIR) / "dbf";
  std::filesystem::copy_file(fixtures / "test.dbf", dir / "test.dbf");
  std::filesystem::copy_file(fixtures / "test.dbt", dir / "test.dbt");
  // Write permission is added in case the copy took a read-only mode from the fixture. Unchanged
  // bytes at the end then mean that nothing was written, not that writing was refused.
  std::filesystem::permissions(dir / "test.dbf", std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  const std::string before = read_file(dir / "test.dbf");
  ASSERT_EQ(service.open_data_file(0, "C:\\TEST.DBF"), 0);
  ASSERT_EQ(service.open_memo_file(0, "C:\\TEST.DBT"), 0);
  auto rec = memory.alloc_block(service.table(0)->data_length());
  auto memo_block = memory.alloc_block(4096);
  service.set_record_block(0, rec);
  service.set_memo_block(0, memo_block);
  const int expected[] = {0, db::result::ok_deleted, 0};  // record 2 is deleted
  for (int r = 1; r <= 3; ++r) {
    EXPECT_EQ(service.read_record(0, static_cast<std::uint16_t>(r)), expected[r - 1]) << r;
    // The reference sits behind 5 + 254 = 259 bytes of other data, counted without the deletion
    // flag. Record 2 has its memo read too, since a deleted record still fills the block.
    std::string note = memory.copy_from_block(rec, 5 + 254, 10);
    EXPECT_EQ(service.read_memo(0, note), 0) << r;
    std::string text = memory.copy_from_block(memo_block, 0, 4096);
    EXPECT_NE(text.find('\x1A'), std::string::npos);
  }
  EXPECT_EQ(service.read_record(0, 4), db::result::bad_record);
  EXPECT_EQ(service.close_memo_file(0), 0);
  EXPECT_EQ(service.close_data_file(0), 0);
  EXPECT_EQ(read_file(dir / "test.dbf"), before);  // reading writes nothing
}

}  // namespace
}  // namespace kv
