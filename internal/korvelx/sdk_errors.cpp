// The bridge from the API client library's errors to the normalised error and
// to the request failures that the "Error:" block explains.
//
// The library's typed errors (an APIError of core with status, headers and the
// raw body as its cause; ForbiddenError, PaymentRequiredError and
// UnprocessableEntityError with an error-body record) are read here and only
// here. Until the library's request path provides them, no error of the
// library is recognised, so both functions report nothing.

#include "internal/korvelx/apierror.hpp"

namespace korvelx {

// For a typed error with an error-body record: the status and headers of the
// core error it embeds, then the record's code, message, retryable and a
// non-empty requestId over the header's; an empty message becomes StatusText.
// For a core APIError: its status, the x-korvel-request-id header, then
// populateFromBodyString with the text of the error it wraps, then StatusText
// when the message is still empty.
std::optional<APIError> apiErrorFromSDK(const korvel::Error& /*error*/) { return std::nullopt; }

// The HTTP client's request error (method, quoted URL and cause) and whether it
// reports a timeout.
std::optional<RequestFailure> requestFailureFromSDK(const korvel::Error& /*error*/) { return std::nullopt; }

}  // namespace korvelx
