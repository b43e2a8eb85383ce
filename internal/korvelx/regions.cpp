/*
 * Looks regions up by scanning the constant table from the top, so table order decides both the
 * order of the lists and the fallback.
 */
#include "internal/korvelx/regions.hpp"

namespace korvelx {

std::vector<Region> AdvertisedRegions() {
  std::vector<Region> regions;
  for (const Region& region : kRegions) {
    if (region.Advertised) regions.push_back(region);
  }
  return regions;
}

std::vector<std::string> KnownRegions() {
  std::vector<std::string> ids;
  for (const Region& region : kRegions) ids.emplace_back(region.ID);
  return ids;
}

std::optional<std::string> RegionBaseURL(std::string_view id) {
  for (const Region& region : kRegions) {
    if (region.ID == id) return std::string(region.APIURL);
  }
  return std::nullopt;
}

std::string RegionDashboard(std::string_view id) {
  for (const Region& region : kRegions) {
    if (region.ID == id) return std::string(region.Dashboard);
  }
  // The us row must stay first, since an unknown ID falls back to it here.
  return std::string(kRegions[0].Dashboard);
}

}  // namespace korvelx
