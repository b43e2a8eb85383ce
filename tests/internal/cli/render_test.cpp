// The glyphs and words of the human views, and the printer of what a command made.

#include "internal/cli/render.hpp"

#include <cerrno>
#include <sstream>

#include <gtest/gtest.h>

#include "internal/output/output.hpp"

namespace cli {
namespace {

// Pins the exact output of small rendering helpers: the status glyph, the plural suffix, and the
// error given when a created thing could not be printed. The first two are plain tables from input
// to text. The error is tested twice, once by calling fetchAgainError directly and once through
// printCreated, which has to arrive at the same wording from either a failed print or a broken
// stream.
TEST(StatusIconTest, GivesEachStatusItsGlyphAndColour) {
  struct Case {
    std::string status;
    std::string plain;
    std::string coloured;
  };
  // CANCELLING shares the glyph of CANCELLED, not that of the pending statuses. The row with a
  // trailing space shows that the status is not trimmed before it is compared.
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
  // The rows -1 and 11 show that neither the absolute value nor the last digit counts; 1 itself is
  // the one value here without a suffix.
  const std::pair<std::int64_t, std::string> cases[] = {{0, "s"}, {1, ""}, {2, "s"}, {-1, "s"}, {11, "s"}};
  for (const auto& [count, suffix] : cases) EXPECT_EQ(pluralize(count), suffix) << count;
}

TEST(CreatedTest, AFailedPrintNamesWhatWasMadeAndHowToFetchItAgain) {
  // createdRun derives both the name "run splr_9" and the command that fetches it from the id
  // alone.
  korvel::Error error = fetchAgainError("print", createdRun("splr_9"), korvel::Error::Canceled());
  EXPECT_EQ(error.Message(), "print run splr_9: context canceled; fetch it again with 'korvel runs get splr_9'");
  // Wrapping must keep the kind of the cause, because callers recognise a cancellation by kind and
  // not by text.
  EXPECT_TRUE(error.Is(korvel::ErrorKind::Canceled));
  // The third field is a note that ends the message in parentheses; the run above shows no
  // parentheses.
  Created endpoint{"webhook endpoint we_1", "korvel webhooks endpoints get we_1",
                   "its signing secret is not shown again"};
  EXPECT_EQ(fetchAgainError("print", endpoint, korvel::Error("boom")).Message(),
            "print webhook endpoint we_1: boom; fetch it again with 'korvel webhooks endpoints get we_1' (its signing "
            "secret is not shown again)");
  // A reader that went away still ends the command quietly.
  EXPECT_TRUE(output::IsClosedOutput(fetchAgainError("print", endpoint, output::ClosedOutputError())));
}

TEST(CreatedTest, APrintThatSucceedsButLeavesBytesUnwrittenIsAFailureToo) {
  struct Case {
    std::string label;
    bool bad_stream;
    korvel::Result<void> printed;
    std::string error;  // empty: success
  };
  // In the last row the print itself reports success and the stream state alone makes the result a
  // failure. Its cause reads "write output: stream failed", inside the same fetch-again wording as
  // the row before.
  const Case cases[] = {
      {"printed", false, {}, ""},
      {"print failed", false, korvel::Fail("--output id requires payload with an 'id' field; got object"),
       "print file file_1: --output id requires payload with an 'id' field; got object; fetch it again with 'korvel "
       "files get file_1'"},
      {"stream failed",
       true,
       {},
       "print file file_1: write output: stream failed; fetch it again with 'korvel files "
       "get file_1'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::ostringstream out;
    // The bad state is set before the call because the callback writes nothing that could cause
    // it.
    if (c.bad_stream) out.setstate(std::ios::badbit);
    App app;
    app.IO.Out = &out;
    errno = 0;  // a stream that failed without a system error
    auto result = printCreated(app, {"file file_1", "korvel files get file_1", ""}, [&] { return c.printed; });
    if (c.error.empty()) {
      EXPECT_TRUE(result);
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().Message(), c.error);
    }
  }
}

}  // namespace
}  // namespace cli
