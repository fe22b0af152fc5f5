// Printed pages and where they go: every kind of page producer (reports, and later labels,
// letters and forms) hands its pages to a PageSink, and every writer is one.
#pragma once

#include <string>
#include <vector>

namespace kv {

// One printed page: its lines as UTF-8 text, trailing blanks dropped. `lines.size()` is at
// most the page length; a shorter page ends early (the last page, an unpaginated report).
struct PrintedPage {
  std::vector<std::string> lines;
};

// What a writer needs to know before the first page.
struct PageSetup {
  int width = 80;         // columns of the widest line
  int page_length = 66;   // lines of a full page
  bool paginated = true;  // false: the pages are sheets of one long page, with no page breaks
};

class PageSink {
 public:
  virtual ~PageSink() = default;
  virtual void begin(const PageSetup& setup) = 0;
  virtual void page(const PrintedPage& page) = 0;
  // After the last page: the output is complete only when finish() returned.
  virtual void finish() = 0;
};

// Pages kept in memory, for the preview and for tests.
class PageCollector : public PageSink {
 public:
  void begin(const PageSetup& s) override { setup = s; }
  void page(const PrintedPage& p) override { pages.push_back(p); }
  void finish() override { finished = true; }
  PageSetup setup;
  std::vector<PrintedPage> pages;
  bool finished = false;
};

}  // namespace kv
