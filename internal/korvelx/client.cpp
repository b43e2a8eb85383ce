#include "internal/korvelx/client.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "internal/korvelx/debug.hpp"
#include "internal/korvelx/regions.hpp"
#include "sdk/internal/quote.hpp"
#include "sdk/option/option.hpp"

namespace korvelx {

korvel::Result<Client> NewClient(const ClientOptions& options) {
  if (options.APIKey.empty()) return korvel::Fail("API key is required");
  std::string base_url = options.BaseURL;
  if (base_url.empty() && !options.Region.empty()) {
    auto region_url = RegionBaseURL(options.Region);
    if (!region_url) {
      return korvel::Fail(fmt::format("unknown region {} (known: [{}])", korvel::internal::Quote(options.Region),
                                      fmt::join(KnownRegions(), " ")));
    }
    base_url = *region_url;
  }

  korvel::core::HeaderMap header;
  header.Set("User-Agent", options.UserAgent.empty() ? "korvel-cli/dev" : options.UserAgent);
  if (!options.APIVersion.empty()) header.Set("x-korvel-api-version", options.APIVersion);
  if (!options.WorkspaceID.empty()) header.Set("X-Korvel-Workspace-Id", options.WorkspaceID);

  Client client;
  if (options.HTTPTimeout == std::chrono::nanoseconds::zero()) {
    client.Timeout = DefaultHTTPTimeout;
  } else if (options.HTTPTimeout > std::chrono::nanoseconds::zero()) {
    // Rounded up: a limit below a millisecond must not become "none".
    client.Timeout = std::chrono::ceil<std::chrono::milliseconds>(options.HTTPTimeout);
  }
  client.HTTPClient = korvel::core::NewHTTPClient(korvel::core::HTTPClientConfig{.timeout = client.Timeout});
  if (options.DebugWriter != nullptr) {
    client.HTTPClient = NewDebugTransport(client.HTTPClient, options.DebugWriter, options.APIKey);
  }

  client.RequestOptions.push_back(korvel::option::WithToken(options.APIKey));
  client.RequestOptions.push_back(korvel::option::WithHTTPHeader(header));
  client.RequestOptions.push_back(korvel::option::WithHTTPClient(client.HTTPClient));
  if (!base_url.empty()) client.RequestOptions.push_back(korvel::option::WithBaseURL(base_url));
  return client;
}

}  // namespace korvelx
