/*
 * Turns a response status, its headers and an optional cause into one error carrying an APIError
 * detail. NewAPIError stores the cause's text as the body before ReadErrorBody parses it, and
 * tries the header for a request ID only after that parse.
 */
#include "sdk/core/api_error.hpp"

#include <fmt/format.h>

#include "sdk/internal/codec.hpp"
#include "sdk/internal/error_decoder.hpp"
#include "sdk/value.hpp"

namespace korvel::core {
namespace {

constexpr std::string_view kRequestIDHeader = "x-korvel-request-id";

// The members of an error body that hold the expected types; a body that is
// no JSON object (a proxy's HTML page, an empty body) gives none.
void ReadErrorBody(APIError& error) {
  std::string_view text = internal::FirstJSONValue(error.body);
  if (!text.starts_with('{')) return;
  Value body;
  if (!internal::UnmarshalJSON(text, body) || !body.IsObject()) return;
  // Once "error" is an object, the outer members are no longer looked at; with
  // {"error":"x","code":"y"} the string is skipped and the code is still "y".
  if (auto nested = body.Find("error"); nested && nested->IsObject()) body = *std::move(nested);
  auto text_of = [&body](std::string_view key) -> std::string {
    auto member = body.Find(key);
    if (!member || !member->IsString()) return {};
    return std::string(member->AsString());
  };
  error.Code = text_of("code");
  error.Message = text_of("message");
  error.RequestID = text_of("requestId");
  if (auto retryable = body.Find("retryable"); retryable && retryable->IsBool()) error.Retryable = retryable->AsBool();
}

}  // namespace

Error NewAPIError(int status, HeaderMap header, std::optional<Error> cause) {
  auto detail = std::make_shared<APIError>();
  detail->StatusCode = status;
  detail->Header = std::move(header);
  if (cause) detail->body = cause->Message();
  ReadErrorBody(*detail);
  // An empty "requestId" string in the body counts as missing here.
  if (detail->RequestID.empty()) detail->RequestID = detail->Header.Get(kRequestIDHeader);
  if (!cause) return Error::WithDetail(status == 0 ? std::string() : std::to_string(status), std::move(detail));
  // Composed before the return moves the cause away: status 404 and cause text "gone" give "404:
  // gone".
  auto text = status == 0 ? cause->Message() : fmt::format("{}: {}", status, cause->Message());
  return Error::WithDetail(std::move(text), std::move(detail), std::move(*cause));
}

}  // namespace korvel::core
