// The bridge from the API client library's errors to the normalised error and
// to the request failures that the "Error:" block explains. The library's
// typed errors are read here and only here.

#include "internal/korvelx/api_error.hpp"
#include "sdk/core/http.hpp"
#include "sdk/status_errors.hpp"

namespace korvelx {
namespace {

constexpr std::string_view kRequestIDHeader = "x-korvel-request-id";

// A typed error whose body is the error-body record: the status and headers of
// the core error it embeds, then the record's members over them.
template <class Typed>
std::optional<APIError> fromTypedBody(const korvel::Error& error) {
  const Typed* typed = error.As<Typed>();
  if (typed == nullptr) return std::nullopt;
  APIError normalised;
  normalised.StatusCode = typed->StatusCode();
  normalised.RequestID = typed->Unwrap().Header.Get(kRequestIDHeader);
  const korvel::APIError& body = typed->Body;
  normalised.Code = body.Code;
  normalised.Message = body.Message;
  normalised.Retryable = body.Retryable;
  if (body.RequestID && !body.RequestID->empty()) normalised.RequestID = *body.RequestID;
  if (normalised.Message.empty()) normalised.Message = StatusText(normalised.StatusCode);
  return normalised;
}

}  // namespace

std::optional<APIError> apiErrorFromSDK(const korvel::Error& error) {
  // The statuses whose typed error carries the error-body record, in this order.
  if (auto typed = fromTypedBody<korvel::ForbiddenError>(error)) return typed;
  if (auto typed = fromTypedBody<korvel::PaymentRequiredError>(error)) return typed;
  if (auto typed = fromTypedBody<korvel::UnprocessableEntityError>(error)) return typed;
  // Every other response: the core error, whose body is the raw response text.
  const korvel::core::APIError* core_error = error.As<korvel::core::APIError>();
  if (core_error == nullptr) return std::nullopt;
  APIError normalised;
  normalised.StatusCode = core_error->StatusCode;
  normalised.RequestID = core_error->Header.Get(kRequestIDHeader);
  populateFromBodyString(normalised, core_error->body);
  if (normalised.Message.empty()) normalised.Message = StatusText(normalised.StatusCode);
  return normalised;
}

std::optional<RequestFailure> requestFailureFromSDK(const korvel::Error& error) {
  const korvel::core::RequestError* failure = error.As<korvel::core::RequestError>();
  if (failure == nullptr) return std::nullopt;
  return RequestFailure{
      .timeout = failure->timed_out, .untrusted_certificate = failure->untrusted_certificate, .text = failure->text};
}

}  // namespace korvelx
