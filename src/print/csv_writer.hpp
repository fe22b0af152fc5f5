// The records of a database as a CSV file (RFC 4180): a header row of field names, one row a
// record, values in UTF-8 from the data's code page, rows ending in CR LF.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dbservice/dbf_format.hpp"
#include "platform/dos.hpp"
#include "platform/shared_block.hpp"
#include "print/code_page.hpp"
#include "print/print_database.hpp"

namespace kv {

// One value appended to a row, after a comma unless it is the row's first: quoted, with its
// quotes doubled, when it holds a comma, a quote or a line break.
void append_csv_value(std::string& row, std::string_view utf8, bool first);
// Ends a row of `columns` values: a row of one empty value is written as "" so that it is
// not an empty line.
void end_csv_row(std::string& row, std::size_t columns);

// A field's stored bytes as their CSV text: characters decoded, trailing blanks left out;
// numbers as stored without the blanks around them; dates YYYY-MM-DD (8 blanks empty, other
// bytes as stored); logicals T or F (empty for anything else). True when the text holds a
// comma or a quote, so that it must be quoted.
bool append_field_text(std::string& out, std::string_view bytes, const dbf::Field& field,
                       const CodePage& page);
// A memo's text decoded, its line breaks (CR, LF) and tabs kept as they are and a soft
// return (0x8D before LF) joining its lines with a blank, as printing does.
void append_memo_text(std::string& out, std::string_view text, const CodePage& page);

struct CsvRequest {
  RecordChoice records;
  std::vector<std::string> fields;  // names in any case, in the order written; empty: all
};

struct CsvOutcome {
  std::vector<std::string> warnings;
  std::uint32_t records_written = 0;
};

// Writes the chosen records of the database `shared` describes (deleted records left out) to
// `write`, in pieces. Throws PrintError with one line when the database cannot be read, a
// field is not in it or the condition does not compile.
CsvOutcome write_csv(DosNamespace& dos, const SharedBlock& shared, const CsvRequest& request,
                     const Date& today, const std::string& time,
                     const std::function<void(std::string_view)>& write,
                     const std::function<void(std::uint32_t, std::uint32_t)>& progress = {});

}  // namespace kv
