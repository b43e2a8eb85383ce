/*
 * Wraps each caller's value in the option type of its own kind, returned as the common
 * core::RequestOption.
 */
#include "sdk/option/option.hpp"

namespace korvel::option {

core::RequestOption WithBaseURL(std::string base_url) { return core::BaseURLOption{std::move(base_url)}; }

// The option shares ownership of the client, so the caller may drop its own pointer.
core::RequestOption WithHTTPClient(std::shared_ptr<core::HTTPClient> client) {
  return core::HTTPClientOption{std::move(client)};
}

core::RequestOption WithHTTPHeader(const core::HeaderMap& header) { return core::HTTPHeaderOption{header}; }

core::RequestOption WithToken(std::string token) { return core::TokenOption{std::move(token)}; }

}  // namespace korvel::option
