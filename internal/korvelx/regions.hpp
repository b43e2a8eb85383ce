#pragma once
// The regions of the service: each with its API base URL and dashboard.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/core/environment.hpp"

namespace korvelx {

// The prefix of the service's secret API keys, shown in placeholders ("kvk_sk_xxx").
inline constexpr std::string_view SecretKeyPrefix = "kvk_sk_";

struct Region {
  std::string_view ID;
  std::string_view Title;
  std::string_view APIURL;
  std::string_view Dashboard;
  bool Advertised;
};

// The dashboards are deployment settings like the API URLs: placeholders
// under .example until the service's hosts are known.
inline constexpr std::array<Region, 3> kRegions = {{
    {"us", "United States", korvel::core::EnvironmentURLs[0], "https://dashboard.korvel.example", true},
    {"us2", "United States (US2)", korvel::core::EnvironmentURLs[1], "https://dashboard.us2.korvel.example", false},
    {"eu", "European Union", korvel::core::EnvironmentURLs[2], "https://dashboard.eu.korvel.example", true},
}};

// The advertised rows, in table order (us, eu); us2 is accepted but never offered.
std::vector<Region> AdvertisedRegions();
std::vector<std::string> KnownRegions();
// Exact match of the ID.
std::optional<std::string> RegionBaseURL(std::string_view id);
// The dashboard of the region, or that of us for an unknown ID.
std::string RegionDashboard(std::string_view id);

}  // namespace korvelx
