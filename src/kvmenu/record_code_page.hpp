// The code page of the current database's text on the record screens: the one named for it with
// `kvmenu --codepage N` (remembered per database beside the shared block), else its language
// driver byte's, else CP437.
#pragma once

#include <string>

#include "platform/app/app.hpp"
#include "print/code_page.hpp"

namespace kv {

// The file that remembers the code pages named: "code-pages" beside the shared block file.
std::string code_pages_file(const std::string& shared_file);

// The code page named for the data file at `host_path`; 0 when none was.
int remembered_code_page(const std::string& pages_file, const std::string& host_path);
// Names `number` (a known code page) for the data file at `host_path`; a failed write loses
// only the convenience, so it is not an error.
void remember_code_page(const std::string& pages_file, const std::string& host_path, int number);

// The number of `--codepage N`; throws UsageError for one that is not a known code page.
int code_page_option(const std::string& text);

// The code page remembered for the current database; 0 when none is.
int remembered_code_page(Platform& p);

// The code page of the current database: remembered, else the language driver's, else 437.
CodePage records_code_page(Platform& p);

}  // namespace kv
