// Values from outside checked against their field: what each type takes, how it is stored,
// and why the rest is refused.
#include "dbservice/field_values.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kv::db {
namespace {

// Each row is put through append_imported on its own. An empty reason marks a text the field
// takes, and then the stored bytes are compared; otherwise only the reason is compared. The checks
// do not stop the loop, so one run reports every row that fails.
TEST(ImportedValue, StoredByTheFieldsRulesOrRefusedWithItsReason) {
  // The stored text fills the field's whole length. With 6 characters and 2 decimals, "12.375"
  // becomes "12.38" and gets one blank in front, while "1000" would need the 7 characters of
  // "1000.00" and is refused. The sign counts too, so "-100" does not fit a length of 3.
  struct Case {
    char type;
    int length, decimals;
    std::string text;
    std::string stored;  // empty when refused
    std::string reason;
  } cases[] = {
      {'C', 5, 0, "abc", "abc  ", ""},
      {'C', 5, 0, "  abc", "  abc", ""},
      {'C', 5, 0, "abcde   ", "abcde", ""},  // trailing blanks are the field's padding
      {'C', 5, 0, "abcdef", "", "too long: 6 characters, the field holds 5"},
      {'C', 5, 0, "a\nb", "", "a line break does not fit a character field"},
      {'C', 3, 0, "", "   ", ""},
      {'N', 6, 2, "12.5", " 12.50", ""},
      {'N', 6, 2, " -3 ", " -3.00", ""},
      {'N', 6, 2, "12.375", " 12.38", ""},  // rounded as the builder rounds
      {'N', 6, 2, "+.5", "  0.50", ""},
      {'N', 5, 0, "1.5E2", "  150", ""},
      {'N', 6, 2, "", "      ", ""},  // blank, not 0
      {'N', 6, 2, "999.99", "999.99", ""},
      {'N', 6, 2, "1000", "", "too big for a number field of 6 with 2 decimals"},
      {'N', 3, 0, "-100", "", "too big for a number field of 3 with 0 decimals"},
      {'N', 19, 0, "1E25", "", "too big for a number field of 19 with 0 decimals"},
      {'N', 6, 2, "12abc", "", "not a number"},
      {'N', 6, 2, "1,234", "", "not a number"},
      {'N', 6, 2, "-", "", "not a number"},
      {'N', 6, 2, "1e", "", "not a number"},
      {'D', 8, 0, "2024-02-29", "20240229", ""},
      {'D', 8, 0, "2024-3-5", "20240305", ""},
      {'D', 8, 0, "20240229", "20240229", ""},
      {'D', 8, 0, "07/04/1986", "19860704", ""},
      {'D', 8, 0, "7/4/86", "19860704", ""},  // the builder's reading: 86 is 1986
      {'D', 8, 0, "12-25-2024", "20241225", ""},
      {'D', 8, 0, "", "        ", ""},
      {'D', 8, 0, "2023-02-29", "", "not a date (YYYY-MM-DD or MM/DD/YYYY)"},
      {'D', 8, 0, "13/01/2020", "", "not a date (YYYY-MM-DD or MM/DD/YYYY)"},
      {'D', 8, 0, "12/25", "", "not a date (YYYY-MM-DD or MM/DD/YYYY)"},
      {'D', 8, 0, "2024/01-02", "", "not a date (YYYY-MM-DD or MM/DD/YYYY)"},
      {'D', 8, 0, "1/2/2024x", "", "not a date (YYYY-MM-DD or MM/DD/YYYY)"},
      {'D', 8, 0, "20241301", "", "not a date (YYYY-MM-DD or MM/DD/YYYY)"},
      {'D', 8, 0, "tomorrow", "", "not a date (YYYY-MM-DD or MM/DD/YYYY)"},
      {'L', 1, 0, "T", "T", ""},
      {'L', 1, 0, "y", "T", ""},
      {'L', 1, 0, "true", "T", ""},
      {'L', 1, 0, ".T.", "T", ""},
      {'L', 1, 0, "N", "F", ""},
      {'L', 1, 0, "FALSE", "F", ""},
      {'L', 1, 0, "no", "F", ""},
      {'L', 1, 0, "", " ", ""},
      {'L', 1, 0, "1", "", "not a logical (T, F, Y, N, true or false)"},
      {'L', 1, 0, "maybe", "", "not a logical (T, F, Y, N, true or false)"},
  };
  for (const Case& c : cases) {
    dbf::Field f{"F", c.type, c.length, c.decimals, 1};
    // The "<" stands for record bytes already there: the value must be added after them, not put
    // in their place.
    std::string record = "<", reason;
    const bool ok = append_imported(record, c.text, f, 1990, reason);
    // Names the row in a failure by type, length and text, such as N6 '12.375'.
    const std::string what =
        std::string(1, c.type) + std::to_string(c.length) + " '" + c.text + "'";
    // The reason is printed here so that a value refused against expectation shows why.
    EXPECT_EQ(ok, c.reason.empty()) << what << ": " << reason;
    // On a refusal only the reason counts; what the record then holds is not checked.
    if (ok)
      EXPECT_EQ(record, "<" + c.stored) << what;
    else
      EXPECT_EQ(reason, c.reason) << what;
  }
}

}  // namespace
}  // namespace kv::db
