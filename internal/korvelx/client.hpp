#pragma once
// The API client of the command line, built from resolved settings.

#include <chrono>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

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
  // Zero: 60 seconds; negative: none; positive: as given.
  std::chrono::nanoseconds HTTPTimeout{0};
};

inline constexpr std::chrono::seconds DefaultHTTPTimeout{60};

// What the aggregate API client is made from: the request options in the
// order the client applies them (token, headers, HTTP client, base URL when
// one is set). Every call of an endpoint client takes them.
struct Client {
  std::vector<korvel::core::RequestOption> RequestOptions;
  // The HTTP client inside the options (the debug log around it when on).
  std::shared_ptr<korvel::core::HTTPClient> HTTPClient;
  // The per-request limit the HTTP client enforces; zero for none.
  std::chrono::milliseconds Timeout{0};
};

// Fails only for an empty key ("API key is required") and a region that is
// not in the table.
korvel::Result<Client> NewClient(const ClientOptions& options);

}  // namespace korvelx
