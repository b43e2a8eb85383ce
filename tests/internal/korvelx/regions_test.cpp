/*
 * Checks the region table: the base URL and dashboard found for a region ID, and the order of the
 * advertised and known regions.
 */
#include <gtest/gtest.h>

#include "internal/korvelx/regions.hpp"
#include "sdk/core/environment.hpp"

namespace korvelx {
namespace {

TEST(RegionsTest, Table) {
  EXPECT_EQ(RegionBaseURL("us2"), std::string(korvel::core::EnvironmentURLs[1]));
  EXPECT_EQ(RegionBaseURL("us"), std::string(korvel::core::DefaultBaseURL));
  EXPECT_EQ(RegionBaseURL("eu"), std::string(korvel::core::EnvironmentURLs[2]));
  // IDs match by exact case. An unmatched ID has no base URL, whereas the dashboard lookup below
  // falls back to that of "us".
  EXPECT_FALSE(RegionBaseURL("EU"));
  EXPECT_EQ(RegionDashboard("nowhere"), RegionDashboard("us"));
  EXPECT_NE(RegionDashboard("eu"), RegionDashboard("us"));
  std::vector<std::string> advertised;
  for (const Region& region : AdvertisedRegions()) advertised.emplace_back(region.ID);
  EXPECT_EQ(advertised, (std::vector<std::string>{"us", "eu"}));
  // "us2" is known and can be looked up, but is not advertised.
  EXPECT_EQ(KnownRegions(), (std::vector<std::string>{"us", "us2", "eu"}));
}

}  // namespace
}  // namespace korvelx
