// The paged preview of printed pages on the screen.
#pragma once

#include "common/module.hpp"
#include "print/page_sink.hpp"

namespace kv {

// Shows the pages from the first; Esc returns.
void preview_pages(Module& m, const PageCollector& pages, const std::string& title_text);

}  // namespace kv
