// The CSV reader: quoting, line ends, the byte-order mark, faults and where the reading stops.
#include "dbservice/csv_reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kv::db {
namespace {

struct Read {
  std::vector<CsvRow> rows;
  bool stopped = false;
};

// `piece` bytes at a time from the source, so that a row spans the reader's buffer refills.
Read read_all(const std::string& input, std::size_t piece = 1 << 20) {
  std::size_t at = 0;
  CsvReader reader([&](char* b, std::size_t n) {
    const std::size_t k = std::min({n, piece, input.size() - at});
    std::copy_n(input.data() + at, k, b);
    at += k;
    return k;
  });
  Read r;
  CsvRow row;
  while (reader.next(row)) r.rows.push_back(row);
  r.stopped = reader.stopped();
  return r;
}

std::string show(const Read& r) {
  std::string s;
  for (const CsvRow& row : r.rows) {
    s += std::to_string(row.line) + ":";
    for (std::size_t i = 0; i < row.values.size(); ++i) s += (i ? "|" : "") + row.values[i];
    if (!row.fault.empty()) s += " !" + row.fault;
    s += "\n";
  }
  return s;
}

TEST(CsvReader, ReadsRowsAsRfc4180WritesThem) {
  struct Case {
    const char* name;
    std::string input;
    std::string rows;  // "line:value|value" a row
  } cases[] = {
      {"CR LF", "a,b\r\nc,d\r\n", "1:a|b\n2:c|d\n"},
      {"LF", "a,b\nc,d\n", "1:a|b\n2:c|d\n"},
      {"CR alone", "a,b\rc,d", "1:a|b\n2:c|d\n"},
      {"no line end at the end", "a,b\nc,d", "1:a|b\n2:c|d\n"},
      {"byte-order mark",
       "\xEF\xBB\xBF"
       "a,b\n",
       "1:a|b\n"},
      {"empty values", ",,\n", "1:||\n"},
      {"quoted comma", "\"a,b\",c\n", "1:a,b|c\n"},
      {"doubled quote", "\"say \"\"hi\"\"\",x\n", "1:say \"hi\"|x\n"},
      {"quoted empty", "\"\"\n", "1:\n"},
      {"quoted LF counts a line", "\"one\ntwo\",x\nnext\n", "1:one\ntwo|x\n3:next\n"},
      {"quoted CR LF kept", "\"one\r\ntwo\"\r\nnext\r\n", "1:one\r\ntwo\n3:next\n"},
      {"quote inside an unquoted value", "ab\"c,d\n", "1:ab\"c|d\n"},
      {"blanks kept", " a , b \n", "1: a | b \n"},
      {"empty lines passed over", "a\n\n\r\n\nb\n", "1:a\n5:b\n"},
      {"only a mark", "\xEF\xBB\xBF", ""},
      {"nothing", "", ""},
      {"high bytes kept", "\xC3\xA9t\xC3\xA9\n", "1:\xC3\xA9t\xC3\xA9\n"},
      {"text after the closing quote, then on", "\"ab\"c,d\nnext\n",
       "1:ab !text after the closing quote of value 1\n2:next\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(show(read_all(c.input)), c.rows) << c.name;
    EXPECT_EQ(show(read_all(c.input, 1)), c.rows) << c.name << ", a byte at a time";
  }
}

TEST(CsvReader, StopsAtWhatLeavesTheRestUnreadable) {
  struct Case {
    const char* name;
    std::string input;
    std::string rows;
  } cases[] = {
      {"quote never closed", "a\n\"open,\nmore\n",
       "1:a\n2:open,\nmore\n !a quoted value is never closed\n"},
      {"UTF-16 little-endian",
       std::string("\xFF\xFE"
                   "a\0,\0",
                   6),
       "1: !the file is in UTF-16: save it as UTF-8\n"},
      {"UTF-16 big-endian", std::string("\xFE\xFF\0a", 4),
       "1: !the file is in UTF-16: save it as UTF-8\n"},
  };
  for (const Case& c : cases) {
    const Read r = read_all(c.input);
    EXPECT_EQ(show(r), c.rows) << c.name;
    EXPECT_TRUE(r.stopped) << c.name;
  }
}

TEST(CsvReader, RowLongerThanTheLimitStopsTheReading) {
  const std::string input = "a\n\"" + std::string(CsvReader::max_row_bytes + 10, 'x') + "\"\nb\n";
  const Read r = read_all(input);
  ASSERT_EQ(r.rows.size(), 2u);
  EXPECT_EQ(r.rows[1].fault, "a row longer than 8 MiB (is a quote missing?)");
  EXPECT_TRUE(r.stopped);
}

}  // namespace
}  // namespace kv::db
