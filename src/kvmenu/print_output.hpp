// The file a print of the main program goes to: asked on row 24, relative to the database's
// directory, never a file of the database, and an existing file replaced only after a Y.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/module.hpp"

namespace kv {

// A name typed without a drive or a leading "\" is taken in the database's directory
// ("OUT.TXT" -> "C:\DATA\OUT.TXT"); any other name stays as typed.
std::string in_database_directory(const SharedBlock& shared, const std::string& dos_name);

// Asks "File name : " on row 24 with `offered`, until a name may be written: a refusal (a
// file of the database, one of `also_read`, a directory, a name that cannot be made) is
// shown and the name asked again; an existing file is replaced only after a Y on row 25, N
// asks again. The host path of the file, or nullopt after Esc.
std::optional<std::filesystem::path> ask_output_file(
    Module& m, const std::string& offered,
    const std::vector<std::filesystem::path>& also_read = {});

// `host` for a message of `room` characters: cut at the left behind "..." when too long, so
// that the file's own name stays in view.
std::string shown_path(const std::filesystem::path& host, std::size_t room);

}  // namespace kv
