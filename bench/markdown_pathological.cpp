// The terminal view on the pathological inputs of the CommonMark reference
// parser's test suite (their published shapes, generated here), each at the
// suite's size and at ten times that size, plus the deep and emphasis-heavy
// shapes found against this view. Prints one line per input: its bytes, the
// bytes of terminal text it gave, their ratio and the render time.
//   markdown_pathological [SCALE...]     (default: 1 10)

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "internal/markdown/markdown.hpp"

namespace {

std::string times(std::string_view unit, long count) {
  std::string out;
  out.reserve(unit.size() * static_cast<std::size_t>(count));
  for (long i = 0; i < count; ++i) out += unit;
  return out;
}

struct Shape {
  const char* name;
  // The input for a count of repetitions; `count` is the suite's at 1x.
  long count;
  std::function<std::string(long)> make;
  // The input grows with the square of the count: scaling the size by s
  // scales the count by the square root of s.
  bool quadratic = false;
};

const std::vector<Shape>& shapes() {
  static const std::vector<Shape> all = {
      {"nested strong emph", 65000, [](long n) { return times("*a **a ", n) + "b" + times(" a** a*", n); }},
      {"many emph closers with no openers", 65000, [](long n) { return times("a_ ", n); }},
      {"many emph openers with no closers", 65000, [](long n) { return times("_a ", n); }},
      {"many link closers with no openers", 65000, [](long n) { return times("a]", n); }},
      {"many link openers with no closers", 65000, [](long n) { return times("[a", n); }},
      {"mismatched openers and closers", 50000, [](long n) { return times("*a_ ", n); }},
      {"openers and closers multiple of 3", 50000, [](long n) { return "a**b" + times("c* ", n); }},
      {"link openers and emph closers", 50000, [](long n) { return times("[ a_", n); }},
      {"pattern [ (]( repeated", 80000, [](long n) { return times("[ (](", n); }},
      {"pattern ![[]() repeated", 160000, [](long n) { return times("![[]()", n); }},
      {"hard link/emph case", 10000, [](long n) { return times("**x [a*b**c*](d)\n\n", n); }},
      {"nested brackets", 50000, [](long n) { return times("[", n) + "a" + times("]", n); }},
      {"nested block quotes", 50000, [](long n) { return times("> ", n) + "a"; }},
      {"deeply nested lists", 1000,
       [](long n) {
         std::string out;
         for (long x = 0; x < n; ++x) out += times("  ", x) + "* a\n";
         return out;
       },
       true},
      {"U+0000 in input", 100000, [](long n) { return times(std::string_view("abc\0de\0", 7), n); }},
      {"backticks", 5000,
       [](long n) {
         std::string out;
         for (long x = 1; x < n; ++x) out += "e" + times("`", x);
         return out;
       },
       true},
      {"unclosed links A", 30000, [](long n) { return times("[a](<b", n); }},
      {"unclosed links B", 30000, [](long n) { return times("[a](b", n); }},
      {"unclosed <!--", 300000, [](long n) { return "</" + times("<!--", n); }},
      {"many references", 80000,
       [](long n) {
         std::string out;
         for (long x = 1; x < n; ++x) out += "[" + std::to_string(x) + "]: u\n";
         return out + times("[0] ", n / 16);
       }},
      {"issue #389", 20000, [](long n) { return times("*a ", n) + times("_a*_ ", n); }},
      {"nested emphasis (45 KB)", 3250, [](long n) { return times("*a **a ", n) + "b" + times(" a** a*", n); }},
      {"nested inlines", 20000, [](long n) { return times("*", n) + "a" + times("*", n); }},
      {"nested images", 10000, [](long n) { return times("![", n) + "a" + times("](u)", n); }},
      {"emphasis in deep quotes", 10000,
       [](long n) { return times("> ", n) + times("*a **a ", n / 4) + "b" + times(" a** a*", n / 4); }},
      {"lists on one line", 30000, [](long n) { return times("- ", n) + "a"; }},
  };
  return all;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<double> scales;
  for (int i = 1; i < argc; ++i) scales.push_back(std::atof(argv[i]));
  if (scales.empty()) scales = {1, 10};
  std::printf("%-36s %5s %12s %12s %7s %9s\n", "input", "scale", "bytes", "terminal", "ratio", "seconds");
  for (double scale : scales) {
    for (const Shape& shape : shapes()) {
      double factor = shape.quadratic ? std::sqrt(scale) : scale;
      std::string document = shape.make(std::lround(static_cast<double>(shape.count) * factor));
      auto start = std::chrono::steady_clock::now();
      auto rendered = markdown::Render(document, {.Width = 80});
      auto end = std::chrono::steady_clock::now();
      if (!rendered) {
        std::fprintf(stderr, "%s: %s\n", shape.name, rendered.error().Message().c_str());
        return 1;
      }
      std::printf("%-36s %4gx %12zu %12zu %7.2f %9.3f\n", shape.name, scale, document.size(), rendered->size(),
                  static_cast<double>(rendered->size()) / static_cast<double>(document.size()),
                  std::chrono::duration<double>(end - start).count());
    }
  }
  return 0;
}
