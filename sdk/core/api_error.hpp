#pragma once
// The error of a response whose status lies outside 200 to 299.

#include <optional>
#include <string>

#include "sdk/core/header.hpp"
#include "sdk/error.hpp"

namespace korvel::core {

// Found in an error chain with Error::As<core::APIError>(); the cause below it
// in the chain is an error whose text is the raw response body. The error's
// own text stays "%d: %s" (status, body); the members below hold the same
// answer as values:
//
//   if (const auto* api = result.error().As<korvel::core::APIError>()) {
//     api->StatusCode;  // 404
//     api->Code;        // "NOT_FOUND"
//     api->Message;     // "file not found: file_x"
//     api->RequestID;   // "req_abc123"
//   }
struct APIError final : ErrorDetail {
  int StatusCode = 0;
  HeaderMap Header;
  // The text of the wrapped error, the raw response body; empty without one.
  std::string body;
  // The members of the service's error body, a JSON object with "code",
  // "message", "retryable" and "requestId" at its top level or inside
  // "error"; each is empty (false) when the body is no such object or lacks
  // it, or holds another type there.
  std::string Code;
  std::string Message;
  bool Retryable = false;
  // The body's "requestId", else the response header x-korvel-request-id.
  std::string RequestID;
};

// An error with text "%d: %s" (status, cause's text); the status alone without
// a cause, the cause's text alone with status 0, empty with neither. The
// members of the error body are read from the cause's text.
Error NewAPIError(int status, HeaderMap header, std::optional<Error> cause);

}  // namespace korvel::core
