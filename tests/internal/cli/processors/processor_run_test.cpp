// The flag checks the processor commands make before they send anything, and
// their final statuses.

#include "internal/cli/processors/processor_run.hpp"

#include <gtest/gtest.h>

namespace cli {
namespace {

// Feeds tables of inputs to checkProcessorFlags and finalStatusError and compares the full error
// text, where an empty expected text means success. The first function decides which mixes of
// --using, --config and --patch are accepted, the second which final statuses make a command fail.
// Both are called directly with plain values, so no App or stream is set up.
TEST(ProcessorFlagsTest, ExactlyOneSourceOfTheConfiguration) {
  const std::string first =
      "exactly one of --using or --config is required: --using <id> runs a saved extractor; "
      "--config <json> provides a standalone inline config";
  const std::string second =
      "exactly one of --using or --config is required: --patch needs --using; for a standalone "
      "config use --config instead";
  struct Case {
    std::string using_id, config, patch;
    std::string error;  // empty: accepted
  };
  // The second text appears only for a patch beside --config without --using. Once --using and
  // --config are both given, the first text wins whether or not there is a patch.
  const Case cases[] = {
      {"ex_1", "", "", ""},
      {"ex_1", "", "{}", ""},
      {"", "{}", "", ""},
      {"", "", "", first},
      {"ex_1", "{}", "", first},
      // --patch alone is a missing --using, not a patch beside --config.
      {"", "", "{}", first},
      {"ex_1", "{}", "{}", first},
      {"", "{}", "{}", second},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.using_id + "|" + c.config + "|" + c.patch);
    auto checked = checkProcessorFlags("extractor", c.using_id, c.config, c.patch);
    if (c.error.empty()) {
      EXPECT_TRUE(checked);
    } else {
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.error().Message(), c.error);
    }
  }
}

TEST(FinalStatusTest, FailedAndCancelledAreErrors) {
  struct Case {
    std::string status;
    std::optional<std::string> reason, message;
    std::string error;
  };
  // REJECTED succeeds even with a reason and message, and CANCELLED fails but leaves both out of
  // its text. FAILED appends them when present, giving ": R: M". Lower-case "failed" is no error,
  // so case matters.
  const Case cases[] = {
      {"PROCESSED", {}, {}, ""},
      {"NEEDS_REVIEW", {}, {}, ""},
      {"REJECTED", "R", "M", ""},
      {"FAILED", "R", "M", "run exr_1 failed: R: M"},
      {"FAILED", std::nullopt, std::nullopt, "run exr_1 failed"},
      {"CANCELLED", "R", "M", "run exr_1 was cancelled"},
      {"failed", {}, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    auto result = finalStatusError("exr_1", c.status, c.reason, c.message);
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
