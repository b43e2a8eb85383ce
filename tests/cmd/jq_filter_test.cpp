// The --jq filter of the real binary at its edges: what its stderr writes,
// and filters that run out of memory or make values too deep to print.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/command_fixture.hpp"

namespace {

using testsupport::RunOptions;
using testsupport::RunResult;

using JQFilterTest = testsupport::CommandTest;

// jq's stderr writes its input as compact JSON without a line break. On a
// terminal the C1 and bidirectional controls in it are escaped, as in
// everything else the filter writes there (debug's messages, the results); a
// pipe gets the bytes.
TEST_F(JQFilterTest, StderrIsCleanedOnATerminalAsDebugIs) {
  const std::string id = AddFile({{"name", "a.pdf"}, {"content", "x"}})["id"];
  struct Case {
    std::string filter;
    bool terminal;
    std::string err;
  };
  const Case cases[] = {
      {R"("\u009b2J\u202ex" | stderr | empty)", false, "\"\u009b2J\u202ex\""},
      {R"("\u009b2J\u202ex" | stderr | empty)", true, R"("\u009b2J\u202ex")"},
      {R"("\u2066y\u2069" | debug | empty)", true,
       R"(["DEBUG:","\u2066y\u2069"])"
       "\n"},
      {R"({"a": [1, "\u009b"]} | stderr | empty)", false, "{\"a\":[1,\"\u009b\"]}"},
      {R"("one" | stderr | "two" | stderr | empty)", false, R"("one""two")"},
      // A filter of its own named stderr is the user's.
      {R"(def stderr: "mine"; stderr | debug | empty)", false,
       R"(["DEBUG:","mine"])"
       "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter + (c.terminal ? " on a terminal" : " in a pipe"));
    RunResult result = Run({.args = {"files", "get", id, "--jq", c.filter}, .stderr_tty = c.terminal});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
  }
  // The value passes on, and a filter that does not compile is told as written.
  RunResult passed = Run({.args = {"files", "get", id, "--jq", ".name | stderr | ascii_upcase"}});
  EXPECT_EQ(passed.out, "\"A.PDF\"\n");
  EXPECT_EQ(passed.err, "\"a.pdf\"");
  RunResult broken = Run({.args = {"files", "get", id, "--jq", "stderr |"}});
  EXPECT_EQ(broken.status, 1);
  EXPECT_EQ(broken.err.find("def stderr"), std::string::npos) << broken.err;
  EXPECT_TRUE(broken.err.starts_with("Error: parse --jq: syntax error")) << broken.err;
  // The Error block sets the filter's lines under its first line.
  EXPECT_NE(broken.err.find("line 1:\n       stderr |"), std::string::npos) << broken.err;
}

// A filter that recurses without end, or grows a value without end, ends with
// the Error block once memory runs out, and so does one whose result nests
// deeper than jq itself prints. The child's memory is bounded: its address
// space, or under the address sanitizer (which needs a vast address space)
// the size of one allocation, which only the first filter's growing stack
// reaches.
TEST_F(JQFilterTest, ARunawayFilterEndsWithTheErrorBlock) {
  const std::string id = AddFile({{"name", "a.pdf"}, {"content", "x"}})["id"];
  const std::string kOutOfMemory = "Error: jq runtime: cannot allocate memory\n";
  const std::string kTooDeep = "Error: jq runtime: a result is nested deeper than 10000 levels\n";
  struct Case {
    std::string filter;
    std::string err;
    bool one_allocation;  // memory runs out in one allocation too large
  };
  const Case cases[] = {
      {"def f: 1 + f; f", kOutOfMemory, true},
      {"def f: [f]; f", kOutOfMemory, true},
      {"reduce range(1e12) as $i (0; [.])", kOutOfMemory, false},
      {"reduce range(10001) as $i (0; [.])", kTooDeep, true},
      {"reduce range(20000) as $i (0; {a: .})", kTooDeep, true},
      // libjq frees a value one call per level, which this one's depth would overflow.
      {"reduce range(1000000) as $i (0; [.])", kTooDeep, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    RunOptions options{.args = {"files", "get", id, "--jq", c.filter}};
#if defined(__SANITIZE_ADDRESS__)
    if (!c.one_allocation) continue;
    // The sanitizer's note of the allocation it refused goes to a file of its own.
    options.env["ASAN_OPTIONS"] =
        "allocator_may_return_null=1:max_allocation_size_mb=128:quarantine_size_mb=16:log_path=" + Work("asan");
#else
    options.address_space_limit = std::uint64_t{768} << 20;
#endif
    RunResult result = Run(options);
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
  }
  // As deep as jq prints is printed.
  RunResult deepest = Run({.args = {"files", "get", id, "--jq", "reduce range(10000) as $i (0; [.])"}});
  EXPECT_EQ(deepest.status, 0) << deepest.err;
  EXPECT_EQ(deepest.out, std::string(10000, '[') + "0" + std::string(10000, ']') + "\n");
}

}  // namespace
