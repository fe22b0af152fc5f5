// What the main program leaves loaded for the builder: the current database open in the
// service's slot 0 with its buffers, and its description for the service's error prompt.
#pragma once

#include "dbservice/database_service.hpp"
#include "platform/app/app.hpp"

namespace kv::dbmake {

// Opens db_drive + db_path + db_name (".DBF", and ".DBT" when it has memo fields) in slot 0 and
// memo selector 0, allocates the record, field-list and memo blocks into the shared block (the
// segments it came with are dropped: they belong to the process that wrote it), and
// fills record_count / record_count_32 and database description 1 when it is empty. Nothing
// happens without a current database; a file that cannot be opened is left for the builder's
// first operation on it to report.
void open_current_database(Platform& p, db::DatabaseService& service);

// Database description text: label (10 characters), file count, one unused character, start
// and length of each file name, then the names.
std::string database_description(std::string_view label, const std::vector<std::string>& files);

}  // namespace kv::dbmake
