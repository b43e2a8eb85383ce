/*
 * Reads usage records and writes them back, with numbers and texts that the input lacks written as
 * 0 and "", as for the id of the breakdown entry.
 */
#include "sdk/usage.hpp"

#include <gtest/gtest.h>

#include "tests/support/round_trip.hpp"

namespace korvel {
namespace {

using testsupport::RunRoundTrips;
using testsupport::Through;

TEST(Usage, RoundTrip) {
  RunRoundTrips({
      {"breakdown entries take any object", Through<RunUsageBreakdownEntry>, R"({"object":"extract_run"})",
       R"({"object":"extract_run","id":"","credits":0})"},
      {"usage summary", Through<RunUsageSummary>, R"({"totalCredits":0,"breakdown":[{}]})",
       R"({"credits":0,"totalCredits":0})"},
  });
}

}  // namespace
}  // namespace korvel
