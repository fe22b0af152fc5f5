// The files print output never replaces: those of the open database, and what the print reads.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos.hpp"
#include "platform/shared_block.hpp"

namespace kv {

// Why print output may not go to the host file `target`: "" when it may, else what it is ("is a
// file of the database CUSTOMER"), to follow the file's name in a message. Refused: in the
// database's directory any data, memo or index file (.DBF, .DBT, .FPT, .NDX) and the database's own
// design files (.RPx, .IFx, .LBx for a letter x) and settings file (.DRF), whatever their case;
// anywhere, the same file as one of those or as one of `also_read` (the letter being printed) under
// another name or through a link.
std::string output_refusal(const DosNamespace& dos, const SharedBlock& shared,
                           const std::filesystem::path& target,
                           const std::vector<std::filesystem::path>& also_read = {});

}  // namespace kv
