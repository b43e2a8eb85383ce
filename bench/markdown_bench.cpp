// The terminal view of a large parsed document: generates markdown of about
// the asked size (headings, wrapped prose with inline styles and formulas,
// nested lists, pipe tables with wide characters, HTML tables, fenced code in
// known and unknown languages, chunk separators), renders it once and prints
// one line: bytes, render seconds, MB/s, peak resident MB, and the time of
// the first and of a later highlighted block.
//   markdown_bench [MEGABYTES]     (default 20)

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "internal/markdown/highlight.hpp"
#include "internal/markdown/markdown.hpp"

namespace {

std::string Section(int n) {
  return fmt::format(
      "## Section {0}\n\n"
      "<page_number>{0}</page_number>\n\n"
      "The supplier **Northwind {0}** invoiced *EUR {0}.50* for `item-{0}`; see "
      "[the terms](https://example.com/terms/{0}) and the formula $a_{0} = b^2 * c$ "
      "which holds for every line of the order that follows below.\n\n"
      "- first point about line {0}\n"
      "  - nested detail with ~~old~~ text\n"
      "    1. deep step\n"
      "- second point\n\n"
      "| Item | Qty | 价格 |\n|:--|--:|:-:|\n| Widget {0} | {0} | 十元 |\n| Gadget | 2 | e\xcc\x81 |\n\n"
      "<table><tr><td>Total</td><td>{0}</td></tr></table>\n\n"
      "```json\n{{\"id\": {0}, \"paid\": true, \"lines\": [1, 2, 3]}}\n```\n\n"
      "```python\ndef total(items):\n    return sum(i.price for i in items)  # {0}\n```\n\n"
      "```text\nplain block {0}\n```\n\n"
      "> A quoted remark that is long enough to wrap at the width of a terminal.\n\n"
      "---\n\n",
      n);
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  double megabytes = argc > 1 ? std::atof(argv[1]) : 20;
  auto target = static_cast<std::size_t>(megabytes * 1e6);
  std::string document;
  document.reserve(target + 4096);
  for (int n = 1; document.size() < target; ++n) document += Section(n);

  auto first_start = std::chrono::steady_clock::now();
  auto first = markdown::Highlight("python", "def f(): return None\n");
  auto first_end = std::chrono::steady_clock::now();
  auto later = markdown::Highlight("sql", "SELECT 1 FROM t WHERE x IS NULL\n");
  auto later_end = std::chrono::steady_clock::now();
  if (!first || !later) return 1;

  auto start = std::chrono::steady_clock::now();
  auto rendered = markdown::Render(document, {.Width = 100});
  auto end = std::chrono::steady_clock::now();
  if (!rendered) {
    std::fprintf(stderr, "render: %s\n", rendered.error().Message().c_str());
    return 1;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  double seconds = Seconds(end - start);
  std::printf(
      "%zu bytes -> %zu bytes: render %.3f s (%.1f MB/s), peak RSS %.1f MB (%.1fx the document); "
      "first highlighted block %.1f us, a later one %.1f us\n",
      document.size(), rendered->size(), seconds, document.size() / 1e6 / seconds, usage.ru_maxrss / 1024.0,
      usage.ru_maxrss * 1024.0 / static_cast<double>(document.size()), Seconds(first_end - first_start) * 1e6,
      Seconds(later_end - first_end) * 1e6);
  return 0;
}
