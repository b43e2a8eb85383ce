/*
 * Turns resolved settings into the SDK client. clientRequestOptions checks the key, settles the
 * base URL, builds the headers and the HTTP client, and puts the debug log around that client when
 * a writer is given. The log receives the values it has to mask, among them credentials hidden in
 * the base URL and proxy URLs. NewClient hands the finished options to the SDK.
 */
#include "internal/korvelx/client.hpp"

#include <openssl/evp.h>

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "internal/korvelx/debug.hpp"
#include "internal/korvelx/regions.hpp"
#include "sdk/core/http.hpp"
#include "sdk/option/option.hpp"
#include "sdk/text.hpp"

namespace korvelx {

// Zero in the result means no limit, so a positive option must not be cut down to it: 1 ns becomes
// 1 ms, and 1500 µs becomes 2 ms.
std::chrono::milliseconds httpTimeoutFor(std::chrono::nanoseconds option) {
  if (option == std::chrono::nanoseconds::zero()) return DefaultHTTPTimeout;
  if (option < std::chrono::nanoseconds::zero()) return std::chrono::milliseconds::zero();
  return std::chrono::ceil<std::chrono::milliseconds>(option);
}

namespace {

// Decodes "p%40ss" to "p@ss" (4 * 16 + 0 = 64). A percent sign without two hex digits after it is
// kept as it stands, and so is a plus sign.
std::string percentDecoded(std::string_view text) {
  auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string decoded;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '%' && at + 2 < text.size() && digit(text[at + 1]) >= 0 && digit(text[at + 2]) >= 0) {
      decoded += static_cast<char>(digit(text[at + 1]) * 16 + digit(text[at + 2]));
      at += 2;
    } else {
      decoded += text[at];
    }
  }
  return decoded;
}

std::string base64(std::string_view bytes) {
  // Four characters for each started group of three bytes: 5 bytes give 4 * (7 / 3) = 8.
  // EVP_EncodeBlock also writes a closing NUL, which falls on the string's own terminator.
  std::string encoded(4 * ((bytes.size() + 2) / 3), '\0');
  int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                               reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  encoded.resize(static_cast<std::size_t>(std::max(length, 0)));
  return encoded;
}

// The user information of a URL, decoded: what the URL shows as "***"
// (RedactedURL), so that both agree on where it ends.
void addUserInfoCredentials(std::string_view url, std::vector<std::string>& credentials) {
  const std::string redacted = korvel::core::RedactedURL(url);
  // Nothing was hidden, so there is no user information to collect.
  if (redacted == url) return;
  std::size_t scheme = url.find("://");
  const std::size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
  // The redacted URL is the URL with its user information replaced by "***".
  const std::size_t end = url.size() - (redacted.size() - start - 3);
  std::string_view user_info = url.substr(start, end - start);
  // Split at the first colon and before decoding: a password may hold further colons, and an
  // encoded %3A in the user name doesn't count as the separator.
  std::size_t colon = user_info.find(':');
  std::string user = percentDecoded(user_info.substr(0, colon));
  std::string password = colon == std::string_view::npos ? "" : percentDecoded(user_info.substr(colon + 1));
  if (user.empty() && password.empty()) return;
  if (!password.empty()) credentials.push_back(password);
  // Added even when the password is empty, because "user:" still makes a Basic value. The user
  // name alone isn't listed.
  credentials.push_back(base64(user + ":" + password));
}

}  // namespace

std::vector<std::string> ConnectionCredentials(const ClientOptions& options) {
  std::vector<std::string> credentials;
  addUserInfoCredentials(options.BaseURL, credentials);
  for (const std::string& proxy : options.ProxyURLs) addUserInfoCredentials(proxy, credentials);
  return credentials;
}

korvel::Result<std::vector<korvel::core::RequestOption>> clientRequestOptions(const ClientOptions& options) {
  if (options.APIKey.empty()) return korvel::Fail("API key is required");
  std::string base_url = options.BaseURL;
  // An explicit base URL wins, and the region is then not looked up, so an unknown region fails
  // only when no base URL is given.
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
    // Collected only for the log: the API key, the command's own secrets, then the credentials
    // from the URLs. A new kind of secret that is sent must be added here to be masked.
    std::vector<std::string> secrets{options.APIKey};
    secrets.insert(secrets.end(), options.Secrets.begin(), options.Secrets.end());
    std::vector<std::string> credentials = ConnectionCredentials(options);
    secrets.insert(secrets.end(), credentials.begin(), credentials.end());
    // The wrapper takes the plain client's place, so the option below passes on the logged one.
    http = NewDebugTransport(http, options.DebugWriter, std::move(secrets), options.DebugTerminal);
  }

  std::vector<korvel::core::RequestOption> request_options;
  request_options.push_back(korvel::option::WithToken(options.APIKey));
  request_options.push_back(korvel::option::WithHTTPHeader(header));
  request_options.push_back(korvel::option::WithHTTPClient(std::move(http)));
  // Without a base URL or region the option is left out, and the address is left to the SDK.
  if (!base_url.empty()) request_options.push_back(korvel::option::WithBaseURL(base_url));
  return request_options;
}

korvel::Result<korvel::client::Client> NewClient(const ClientOptions& options) {
  KORVEL_TRY(auto request_options, clientRequestOptions(options));
  return korvel::client::NewClient(request_options);
}

}  // namespace korvelx
