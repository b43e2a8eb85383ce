// The classification and segment views and their number formats.

#include "internal/cli/views.hpp"

#include <cmath>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "sdk/runs.hpp"
#include "tests/support/round_trip.hpp"

namespace cli {
namespace {

// Checks the text that the run views write: page ranges and percentages as plain function results,
// and whole views through an app whose output goes to a string stream. The view tests parse a run
// from JSON, set the format, filter or terminal switches on the app, render, and look at the
// captured text. The app and its streams live for one test, so a loop over cases has to clear the
// stream and set the switches itself before each render.
TEST(PageRangeTest, OnePageIsOneNumber) {
  struct Case {
    std::int64_t start, end;
    std::string want;
  };
  const Case cases[] = {{3, 3, "3"}, {1, 4, "1-4"}, {0, 0, "0"}, {12, 10, "12-10"}, {1, 100000, "1-100000"}};
  for (const Case& c : cases) EXPECT_EQ(pageRange(c.start, c.end), c.want) << c.start << " " << c.end;
}

TEST(ConfidencePercentTest, RoundsHalfUpAndCutsTheFraction) {
  struct Case {
    double confidence;
    std::string want;
  };
  // The small values follow from multiplying by 100, adding one half and dropping the fraction
  // towards zero: 0.924 gives 92.9, so 92, and -0.5 gives -49.5, so -49 rather than -50.
  const Case cases[] = {
      {0.925, "93"},
      {0.924, "92"},
      {1, "100"},
      {0, "0"},
      {0.005, "1"},
      {0.0049, "0"},
      {0.5, "50"},
      {0.999, "100"},
      {-0.001, "0"},
      {-0.5, "-49"},
      {12.34, "1234"},
      {1e300, "1" + std::string(302, '0')},
      // Times 100 these pass the largest double: held to it, a whole number.
      {1e308, "17976931348623157" + std::string(292, '0')},
      {-1e308, "-17976931348623157" + std::string(292, '0')},
  };
  for (const Case& c : cases) {
    std::string got = confidencePercent(c.confidence);
    // A double of this size does not hold the wanted decimal digits exactly, so only the length,
    // the first 15 characters and the character set are compared. The largest double has 309
    // digits, written here as 17 digits and 292 zeros; the minus sign adds one character.
    if (std::abs(c.confidence) >= 1e300) {
      // Far beyond any integer: printed as digits, never "inf" or a crash.
      EXPECT_EQ(got.size(), c.want.size()) << got;
      EXPECT_EQ(got.substr(0, 15), c.want.substr(0, 15)) << got;
      EXPECT_EQ(got.find_first_not_of("-0123456789"), std::string::npos) << got;
      continue;
    }
    EXPECT_EQ(got, c.want) << c.confidence;
  }
}

class ViewTest : public ::testing::Test {
 protected:
  // The streams are declared after app_, but the body runs once all members exist, so both
  // pointers refer to constructed streams.
  ViewTest() {
    app_.IO.Out = &out_;
    app_.IO.ErrOut = &err_;
  }
  App app_;
  std::ostringstream out_, err_;
};

// The raw string keeps the u001b sequences as JSON escapes, so the real escape character appears
// only once the run is parsed. Of the four insights, the view shows the two reasoning entries that
// have content.
const char* const kClassified = R"({"object": "classify_run", "id": "clr_1", "status": "PROCESSED",
  "output": {"id": "inv", "type": "in\u001b[2Jvoice", "confidence": 0.925, "insights": [
    {"type": "reasoning", "content": "Total\u001b[31m due."},
    {"type": "review_summary", "content": "not shown"},
    {"type": "reasoning", "content": ""},
    {"type": "reasoning", "content": "A second reason."}]}})";

TEST_F(ViewTest, ClassificationOnATerminalIsColouredAndNeutralised) {
  struct Case {
    bool terminal, color;
    std::string want;
  };
  // Off a terminal the run's text passes unchanged, escape characters included. On a terminal each
  // escape character from the run becomes the bytes ef bf bd, which is U+FFFD in UTF-8, and the
  // rest, such as [2J, stays as text. Colour adds the view's own sequences, so the replacement
  // must touch the run's text and not the finished line.
  const Case cases[] = {
      {false, false,
       "✓ in\x1b[2Jvoice (93% confidence)\n\nReasoning:\nTotal\x1b[31m due.\n\nReasoning:\nA second reason.\n"},
      {true, false,
       "✓ in\xef\xbf\xbd[2Jvoice (93% confidence)\n\nReasoning:\nTotal\xef\xbf\xbd[31m due.\n\nReasoning:\nA second "
       "reason.\n"},
      {true, true,
       "\x1b[32m✓\x1b[0m in\xef\xbf\xbd[2Jvoice \x1b[2m(93% confidence)\x1b[0m\n\nReasoning:\nTotal\xef\xbf\xbd[31m "
       "due.\n\nReasoning:\nA second reason.\n"},
  };
  auto run = testsupport::Read<korvel::ClassifyRun>(kClassified);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    out_.str("");
    app_.IO.stdoutTTY = c.terminal;
    app_.IO.colorOn = c.color;
    ASSERT_TRUE(renderClassifyResult(app_, run));
    EXPECT_EQ(out_.str(), c.want);
  }
}

TEST_F(ViewTest, ClassificationGivesWayToOutputJQOrAMissingOutput) {
  struct Case {
    std::string format, jq, run;
    std::string want;
  };
  const std::string without = R"({"object": "classify_run", "id": "clr_2", "status": "FAILED"})";
  // A filter reaches the data itself: it yields the stored 0.925, not the rounded 93, and a string
  // printed as JSON has its escape character escaped again.
  const Case cases[] = {
      {"json", "", without, "{\"id\":\"clr_2\",\"object\":\"classify_run\",\"status\":\"FAILED\"}\n"},
      {"", ".output.type", kClassified, "\"in\\u001b[2Jvoice\"\n"},
      {"raw", ".output.confidence", kClassified, "0.925\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format + " " + c.jq);
    out_.str("");
    app_.Format = c.format;
    app_.JQ = c.jq;
    ASSERT_TRUE(renderClassifyResult(app_, testsupport::Read<korvel::ClassifyRun>(c.run)));
    if (c.run == without) {
      EXPECT_NE(out_.str().find("\"id\":\"clr_2\""), std::string::npos) << out_.str();
      EXPECT_EQ(out_.str().find("confidence"), std::string::npos) << out_.str();
    } else {
      EXPECT_EQ(out_.str(), c.want);
    }
  }
  // Without --output either: no output, no view.
  out_.str("");
  // The last case left a raw format and a filter on the shared app; both must go, or they would
  // decide the output instead of the missing result.
  app_.Format = "";
  app_.JQ = "";
  ASSERT_TRUE(renderClassifyResult(app_, testsupport::Read<korvel::ClassifyRun>(without)));
  EXPECT_TRUE(out_.str().starts_with("{")) << out_.str();
}

TEST_F(ViewTest, AFailedWriteIsReported) {
  // With badbit set every later write to the stream fails, and the renderers must return that as
  // false. The split run has no output but still has a message to write, so it fails too.
  out_.setstate(std::ios::badbit);
  EXPECT_FALSE(renderClassifyResult(app_, testsupport::Read<korvel::ClassifyRun>(kClassified)));
  EXPECT_FALSE(renderSplitResult(app_, testsupport::Read<korvel::SplitRun>(R"({"object": "split_run", "id": "s"})")));
}

TEST_F(ViewTest, SegmentsAreATableOrTheirAbsenceIsSaid) {
  const std::string segments = R"({"object": "split_run", "id": "splr_1", "status": "PROCESSED", "output": {"splits": [
      {"type": "invoice", "observation": "", "identifier": "INV-\u001b]0;t\u0007", "startPage": 1, "endPage": 4,
       "classificationId": "inv", "id": "seg_1", "fileId": "file_1"},
      {"type": "receipt", "observation": "", "identifier": "", "startPage": 5, "endPage": 5,
       "classificationId": "rcp", "id": "seg_2", "fileId": ""}]}})";
  struct Case {
    std::string run;
    std::string format;
    bool terminal;
    std::string want;
  };
  // Columns are as wide as their longest cell plus two spaces, and the last one is not padded, so
  // an empty identifier leaves two trailing spaces after "receipt". A missing output and an empty
  // list of splits give the same message.
  const Case cases[] = {
      {segments, "", false, "PAGES  TYPE     IDENTIFIER\n1-4    invoice  INV-\x1b]0;t\x07\n5      receipt  \n"},
      {segments, "table", true,
       "PAGES  TYPE     IDENTIFIER\n1-4    invoice  INV-\xef\xbf\xbd]0;t\xef\xbf\xbd\n5      receipt  \n"},
      {R"({"object": "split_run", "id": "splr_2", "status": "FAILED"})", "", false, "No segments returned.\n"},
      {R"({"object": "split_run", "id": "splr_3", "status": "PROCESSED", "output": {"splits": []}})", "TABLE", false,
       "No segments returned.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    out_.str("");
    app_.Format = c.format;
    app_.IO.stdoutTTY = c.terminal;
    ASSERT_TRUE(renderSplitResult(app_, testsupport::Read<korvel::SplitRun>(c.run)));
    EXPECT_EQ(out_.str(), c.want);
  }
  out_.str("");
  app_.Format = "";
  // A filter takes precedence over the table even with no format set; the result is the number of
  // splits.
  app_.JQ = ".output.splits | length";
  ASSERT_TRUE(renderSplitResult(app_, testsupport::Read<korvel::SplitRun>(segments)));
  EXPECT_EQ(out_.str(), "2\n");
}

}  // namespace
}  // namespace cli
