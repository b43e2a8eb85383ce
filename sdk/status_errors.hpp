#pragma once
// The typed errors of the statuses the service documents, and the table that
// maps a status to its error. Each typed error holds the APIError of core
// (status, headers, raw body) and the decoded body; find one in an error chain
// with Error::As<korvel::NotFoundError>().

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "sdk/core/api_error.hpp"
#include "sdk/internal/error_decoder.hpp"
#include "sdk/internal/record.hpp"

// A records topic of KORVEL_RECORD_TOPICS (sdk/CMakeLists.txt): its field tables are compiled once.
#define KORVEL_TOPIC status_errors

namespace korvel {

// The error body of the service.
KORVEL_RECORD(APIError, (none), (Code, "code", required, std::string), (Message, "message", required, std::string),
              (Retryable, "retryable", required, bool), (RequestID, "requestId", optional, std::optional<std::string>));

namespace internal {
// The two kinds of error body, read and written in sdk/status_errors.cpp.
Result<void> UnmarshalErrorBody(std::string_view json, Value& body);
Result<void> UnmarshalErrorBody(std::string_view json, APIError& body);
Result<std::string> MarshalErrorBody(const Value& body);
Result<std::string> MarshalErrorBody(const APIError& body);
}  // namespace internal

template <int Status, class BodyType>
class StatusError : public internal::TypedAPIError {
 public:
  static constexpr int kStatus = Status;
  explicit StatusError(std::shared_ptr<const core::APIError> api_error) : api_error_(std::move(api_error)) {}

  // The decoded error body: any JSON value, or the error-body record.
  BodyType Body{};

  // The general error this one wraps.
  const core::APIError& Unwrap() const { return *api_error_; }
  int StatusCode() const { return Status; }

  // A body that does not fit fails, and the decoder then returns the general error.
  Result<void> UnmarshalJSON(std::string_view json) override { return internal::UnmarshalErrorBody(json, Body); }
  Result<std::string> MarshalJSON() const { return internal::MarshalErrorBody(Body); }

 private:
  std::shared_ptr<const core::APIError> api_error_;
};

#define KORVEL_STATUS_ERROR_(Name, status, BodyType)        \
  class Name final : public StatusError<status, BodyType> { \
   public:                                                  \
    using StatusError::StatusError;                         \
  }

KORVEL_STATUS_ERROR_(BadRequestError, 400, Value);
KORVEL_STATUS_ERROR_(UnauthorizedError, 401, Value);
KORVEL_STATUS_ERROR_(PaymentRequiredError, 402, korvel::APIError);
KORVEL_STATUS_ERROR_(ForbiddenError, 403, korvel::APIError);
KORVEL_STATUS_ERROR_(NotFoundError, 404, Value);
KORVEL_STATUS_ERROR_(UnprocessableEntityError, 422, korvel::APIError);
KORVEL_STATUS_ERROR_(TooManyRequestsError, 429, Value);
KORVEL_STATUS_ERROR_(InternalServerError, 500, Value);

#undef KORVEL_STATUS_ERROR_

// The status-to-error table, built once and only read; every operation's
// decoder works on a copy of it.
const internal::ErrorCodes& ErrorCodes();

}  // namespace korvel

#undef KORVEL_TOPIC
