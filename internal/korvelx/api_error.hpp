#pragma once
// The normalised service error: whatever shape the service's error body had,
// the entry point, the setup wizard and the resource commands see one record.

#include <optional>
#include <string>
#include <string_view>

#include "sdk/error.hpp"

namespace korvelx {

struct APIError : korvel::ErrorDetail {
  int StatusCode = 0;
  std::string Code;
  std::string Message;
  bool Retryable = false;
  std::string RequestID;

  // "korvel api: CODE: message (request_id=...)", or with "http STATUS" when there is no code.
  std::string Error() const;
};

// An error that carries the normalised error as its detail.
korvel::Error MakeAPIError(APIError api_error);

// The normalised error of an error that came from an HTTP response of the
// service; nothing for an absent error and for every other error.
std::optional<APIError> AsAPIError(const korvel::Error* error);
inline std::optional<APIError> AsAPIError(const korvel::Error& error) { return AsAPIError(&error); }

// AsAPIError succeeds with status 404.
bool IsNotFound(const korvel::Error& error);

// The failure of a request that brought no response: the HTTP client's error
// with the method and URL in its text.
struct RequestFailure {
  bool timeout = false;
  // The service's TLS certificate was not trusted.
  bool untrusted_certificate = false;
  std::string text;
};

// Fills the error from a raw response body: a JSON object with code, message,
// requestId and retryable at the top level or under "error"; else the whole text.
void populateFromBodyString(APIError& api_error, std::string_view body);

// The standard reason phrase of an HTTP status ("Not Found"); empty when it has none.
std::string_view StatusText(int status);

// The library's own errors, read by the two functions below; kept in one place
// (sdk_errors.cpp) because they are the only code here that knows the SDK's
// typed errors.
std::optional<APIError> apiErrorFromSDK(const korvel::Error& error);
std::optional<RequestFailure> requestFailureFromSDK(const korvel::Error& error);

}  // namespace korvelx
