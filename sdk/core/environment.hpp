#pragma once
// The service's base URLs. They are settings of the deployment: the hosts
// below are placeholders under .example until the service's hosts are known.

#include <array>
#include <string_view>

#include "sdk/internal/cxx23.hpp"

namespace korvel::core {

// The default base URL: that of the region the command line calls "us".
inline constexpr std::string_view DefaultBaseURL = "https://api.korvel.example";

// The three base URLs, in this order: the default one ("us"), "us2", "eu".
inline constexpr std::array<std::string_view, 3> EnvironmentURLs = {
    DefaultBaseURL,
    "https://api.us2.korvel.example",
    "https://api.eu.korvel.example",
};

}  // namespace korvel::core
