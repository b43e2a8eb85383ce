#pragma once
// The error of a response whose status lies outside 200 to 299.

#include <optional>

#include "sdk/core/header.hpp"
#include "sdk/error.hpp"

namespace korvel::core {

// Found in an error chain with Error::As<core::APIError>(); the cause below it
// in the chain is an error whose text is the raw response body.
struct APIError final : ErrorDetail {
  int StatusCode = 0;
  HeaderMap Header;
  // The text of the wrapped error, the raw response body; empty without one.
  std::string body;
};

// An error with text "%d: %s" (status, cause's text); the status alone without
// a cause, the cause's text alone with status 0, empty with neither.
Error NewAPIError(int status, HeaderMap header, std::optional<Error> cause);

}  // namespace korvel::core
