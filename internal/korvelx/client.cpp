#include "internal/korvelx/client.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "internal/korvelx/debug.hpp"
#include "internal/korvelx/regions.hpp"
#include "sdk/option/option.hpp"
#include "sdk/text.hpp"

namespace korvelx {

std::chrono::milliseconds httpTimeoutFor(std::chrono::nanoseconds option) {
  if (option == std::chrono::nanoseconds::zero()) return DefaultHTTPTimeout;
  if (option < std::chrono::nanoseconds::zero()) return std::chrono::milliseconds::zero();
  return std::chrono::ceil<std::chrono::milliseconds>(option);
}

korvel::Result<std::vector<korvel::core::RequestOption>> clientRequestOptions(const ClientOptions& options) {
  if (options.APIKey.empty()) return korvel::Fail("API key is required");
  std::string base_url = options.BaseURL;
  if (base_url.empty() && !options.Region.empty()) {
    auto region_url = RegionBaseURL(options.Region);
    if (!region_url) {
      return korvel::Fail(fmt::format("unknown region {} (known: [{}])", korvel::Quote(options.Region),
                                      fmt::join(KnownRegions(), " ")));
    }
    base_url = *region_url;
  }

  korvel::core::HeaderMap header;
  header.Set("User-Agent", options.UserAgent.empty() ? "korvel-cli/dev" : options.UserAgent);
  if (!options.APIVersion.empty()) header.Set("x-korvel-api-version", options.APIVersion);
  if (!options.WorkspaceID.empty()) header.Set("X-Korvel-Workspace-Id", options.WorkspaceID);

  std::shared_ptr<korvel::core::HTTPClient> http =
      korvel::core::NewHTTPClient(korvel::core::HTTPClientConfig{.timeout = httpTimeoutFor(options.HTTPTimeout)});
  if (options.DebugWriter != nullptr) {
    std::vector<std::string> secrets{options.APIKey};
    secrets.insert(secrets.end(), options.Secrets.begin(), options.Secrets.end());
    http = NewDebugTransport(http, options.DebugWriter, std::move(secrets), options.DebugTerminal);
  }

  std::vector<korvel::core::RequestOption> request_options;
  request_options.push_back(korvel::option::WithToken(options.APIKey));
  request_options.push_back(korvel::option::WithHTTPHeader(header));
  request_options.push_back(korvel::option::WithHTTPClient(std::move(http)));
  if (!base_url.empty()) request_options.push_back(korvel::option::WithBaseURL(base_url));
  return request_options;
}

korvel::Result<korvel::client::Client> NewClient(const ClientOptions& options) {
  KORVEL_TRY(auto request_options, clientRequestOptions(options));
  return korvel::client::NewClient(request_options);
}

}  // namespace korvelx
