// The builder and another session: reconfiguring and copying need the database to itself.
#include <gtest/gtest.h>

#include "builder_fixture.hpp"
#include "dbservice/dbf_file.hpp"

namespace kv::dbmake {
namespace {

using test::Builder;

const std::vector<FieldEntry> fields = {{"NAME", 'C', 10, 0, 0}, {"N", 'N', 4, 0, 0}};
const std::vector<std::vector<std::string>> records = {{"one", "   1"}, {"two", "   2"}};

TEST(InUse, ReconfigureAndCopyRefuseADatabaseOpenElsewhere) {
  for (const char* choice : {"r", "c"}) {
    Builder b;
    b.make_database(fields, records);
    const std::string before = test_db::read_file(b.data_dir() / "CUSTOMER.DBF");
    {
      auto other = db::DbfTable::open(b.data_dir() / "CUSTOMER.DBF");
      EXPECT_EQ(b.run(std::string(choice)), 3) << choice;
      EXPECT_EQ(b.row(24), "This database is in use in another session") << choice;
      // A run cut off by the end of its script leaves the block as the builder holds it while
      // it works (no current database); a real start reads the block as the last run left it.
      b.hp.shared().db_name = "CUSTOMER";
      EXPECT_EQ(b.run(std::string(choice) + "<Enter>"), 3) << choice << b.hp.dump();
      EXPECT_NE(b.row(6).find("Reconfigure Current Database"), std::string::npos) << choice;
    }
    EXPECT_EQ(test_db::read_file(b.data_dir() / "CUSTOMER.DBF"), before);
    // Alone, the builder goes on to the field list, and nobody opens the database meanwhile.
    b.hp.shared().db_name = "CUSTOMER";
    EXPECT_EQ(b.run(choice), 3) << choice;
    EXPECT_NE(b.row(24), "This database is in use in another session") << choice;
    EXPECT_THROW(db::DbfTable::open(b.data_dir() / "CUSTOMER.DBF"), db::DbError) << choice;
  }
}

}  // namespace
}  // namespace kv::dbmake
