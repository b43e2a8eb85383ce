// The output checks a command makes before it sends anything.

#include "internal/cli/render.hpp"

#include <sstream>

#include <gtest/gtest.h>

namespace cli {
namespace {

TEST(PrepareOutputTest, ChecksTheModeAndCompilesTheFilterOnce) {
  struct Case {
    std::string format;
    std::string jq;
    std::string error;  // empty: accepted
  };
  const Case cases[] = {
      {"", "", ""},
      {"YAML", "", ""},
      {"md", ".data", ""},
      {"table", ".data[0]", ""},
      {"XML", "", "unknown output format \"XML\" (want one of: json, yaml, raw, id, table, markdown)"},
      {"XML", ".data[", "unknown output format \"XML\" (want one of: json, yaml, raw, id, table, markdown)"},
      {"json", ".data[",
       "parse --jq: syntax error, unexpected $end (Unix shell quoting issues?) at <top-level>, line 1:\n.data["},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format + " " + c.jq);
    App app;
    app.Format = c.format;
    app.JQ = c.jq;
    auto prepared = prepareOutput(app);
    if (!c.error.empty()) {
      ASSERT_FALSE(prepared.has_value());
      EXPECT_EQ(prepared.error().Message(), c.error);
      continue;
    }
    ASSERT_TRUE(prepared.has_value()) << prepared.error().Message();
    EXPECT_EQ(app.CompiledJQ != nullptr, !c.jq.empty());
  }
}

TEST(PrepareOutputTest, ThePrintedResultGoesThroughTheCompiledFilter) {
  std::ostringstream out;
  App app;
  app.IO.Out = &out;
  app.Format = "raw";
  app.JQ = ".name";
  ASSERT_TRUE(prepareOutput(app).has_value());
  // The expression the filter was compiled from is what prints, even if the text changed since.
  app.JQ = ".id";
  ASSERT_TRUE(renderWithDefault(app, korvel::Value(korvel::ValueMap{{"id", "f_1"}, {"name", "a.pdf"}}), "json"));
  EXPECT_EQ(out.str(), "a.pdf\n");
}

TEST(StatusIconTest, GivesEachStatusItsGlyphAndColour) {
  struct Case {
    std::string status;
    std::string plain;
    std::string coloured;
  };
  const Case cases[] = {
      {"PROCESSED", "✓", "\x1b[32m✓\x1b[0m"},
      {"PENDING", "⋯", "\x1b[36m⋯\x1b[0m"},
      {"PROCESSING", "⋯", "\x1b[36m⋯\x1b[0m"},
      {"CANCELLED", "○", "\x1b[2m○\x1b[0m"},
      {"CANCELLING", "○", "\x1b[2m○\x1b[0m"},
      {"NEEDS_REVIEW", "⏸", "\x1b[33m⏸\x1b[0m"},
      {"FAILED", "✗", "\x1b[31m✗\x1b[0m"},
      {"REJECTED", "✗", "\x1b[31m✗\x1b[0m"},
      // Compared exactly: anything else is a plain bullet even with colour on.
      {"processed", "•", "•"},
      {"PROCESSED ", "•", "•"},
      {"", "•", "•"},
      {"QUEUED", "•", "•"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    EXPECT_EQ(statusIcon(false, c.status), c.plain);
    EXPECT_EQ(statusIcon(true, c.status), c.coloured);
  }
}

TEST(PluralizeTest, AddsAnSExceptForOne) {
  const std::pair<std::int64_t, std::string> cases[] = {{0, "s"}, {1, ""}, {2, "s"}, {-1, "s"}, {11, "s"}};
  for (const auto& [count, suffix] : cases) EXPECT_EQ(pluralize(count), suffix) << count;
}

}  // namespace
}  // namespace cli
