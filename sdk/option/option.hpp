#pragma once
// The constructors of request options.

#include <memory>
#include <string>

#include "sdk/core/request_options.hpp"

namespace korvel::option {

core::RequestOption WithBaseURL(std::string base_url);
core::RequestOption WithHTTPClient(std::shared_ptr<core::HTTPClient> client);
// Keeps its own copy of the map: later changes to the caller's map do not reach it.
core::RequestOption WithHTTPHeader(const core::HeaderMap& header);
core::RequestOption WithToken(std::string token);

}  // namespace korvel::option
