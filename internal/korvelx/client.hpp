#pragma once
// The API client of the command line, built from resolved settings.

#include <chrono>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/client/client.hpp"
#include "sdk/core/http.hpp"
#include "sdk/core/request_options.hpp"
#include "sdk/error.hpp"

namespace korvelx {

struct ClientOptions {
  std::string APIKey;
  std::string BaseURL;
  std::string Region;
  std::string APIVersion;
  std::string WorkspaceID;
  std::string UserAgent;
  // The debug log's writer; null for no log.
  std::ostream* DebugWriter = nullptr;
  // The debug log's writer is a terminal.
  bool DebugTerminal = false;
  // Further secrets the command sends (a run's --secret values): the debug
  // log masks them as it masks the API key.
  std::vector<std::string> Secrets;
  // The proxies the HTTP client may go through (ProxyVariables), whose user
  // information it sends as Proxy-Authorization.
  std::vector<std::string> ProxyURLs;
  // Zero: 60 seconds; negative: none; positive: as given.
  std::chrono::nanoseconds HTTPTimeout{0};
};

inline constexpr std::chrono::seconds DefaultHTTPTimeout{60};

// The environment variables that name a proxy (libcurl reads each but
// HTTP_PROXY, which other programs read).
inline constexpr std::string_view ProxyVariables[] = {"http_proxy",  "HTTP_PROXY", "https_proxy",
                                                      "HTTPS_PROXY", "all_proxy",  "ALL_PROXY"};

// The credentials the HTTP client makes of the user information of the base
// URL and the proxies: each password, and the value of a Basic header
// ("user:password" in base64), which a proxy or a gateway may echo. The
// debug log and the Error block mask them as they mask the API key.
std::vector<std::string> ConnectionCredentials(const ClientOptions& options);

// The per-request limit of the HTTP client for the option: zero for none.
// Rounded up to whole milliseconds, so that a tiny limit never becomes none.
std::chrono::milliseconds httpTimeoutFor(std::chrono::nanoseconds option);

// The request options of the aggregate client, in the order it applies them:
// the token, the client-level headers, the HTTP client (inside the debug log
// when asked), then the base URL when there is one. Fails only for an empty
// key ("API key is required") and a region that is not in the table.
korvel::Result<std::vector<korvel::core::RequestOption>> clientRequestOptions(const ClientOptions& options);

// The aggregate API client for the options.
korvel::Result<korvel::client::Client> NewClient(const ClientOptions& options);

}  // namespace korvelx
