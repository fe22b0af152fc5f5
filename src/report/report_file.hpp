// The report file (".RP" + letter): its bytes, and reading and writing it beside the database.
#pragma once

#include <string>
#include <string_view>

#include "platform/dos.hpp"
#include "platform/shared_block.hpp"
#include "report/report_definition.hpp"

namespace kv {

namespace loc {
// report_file.cpp
inline constexpr int report_file_content = 3001;  // file ends early or holds counts beyond limits
inline constexpr int report_file_read = 3002;
inline constexpr int report_file_write = 3003;
}  // namespace loc

// db_drive + db_path + db_name + ".RP" + letter.
std::string report_file_name(const SharedBlock& shared, std::string_view letter);

// The file's bytes. Field names come from the field table.
std::string serialise_report(const ReportDefinition& r, const SharedBlock& shared);

// Reads the bytes back. A file that ends early, or whose counts or numbers lie beyond what the
// designer's arrays hold, raises 62 ("Incompatible File") and leaves `shared` untouched. On
// success the computed fields are put into the field table after the database fields and the
// report fields are re-bound by their stored names.
ReportDefinition parse_report(std::string_view bytes, SharedBlock& shared);

// The whole file as bytes; the host error's run-time number when it cannot be read.
std::string read_report_bytes(DosNamespace& dos, const SharedBlock& shared,
                              std::string_view letter);

// Writes the file through a temporary file renamed over the old one, so that a failure leaves
// the old report as it was; then sets report_letter.
void write_report_file(DosNamespace& dos, SharedBlock& shared, const ReportDefinition& r,
                       std::string_view letter);

}  // namespace kv
