/*
 * Turns service failures into one APIError record and back into a general error that carries it.
 * MakeAPIError attaches the record as the error's detail; AsAPIError returns that detail if
 * present, else asks the SDK conversion, and IsNotFound builds on it. A raw response body is read
 * as a JSON envelope, and a body that doesn't fit becomes the message unchanged, so its text isn't
 * lost.
 */
#include "internal/korvelx/api_error.hpp"

#include <memory>

#include <fmt/format.h>

#include "sdk/json.hpp"
#include "sdk/text.hpp"
#include "sdk/value.hpp"

namespace korvelx {
namespace {

// One level of the envelope. An empty string stands for a member that is absent, null or itself
// empty.
struct BodyFields {
  std::string code;
  std::string message;
  std::string request_id;
  bool retryable = false;
};

// Reads the four members with their expected types; a member of another type
// makes the whole body unreadable as an envelope.
bool ReadFields(const korvel::Value& object, BodyFields& fields) {
  // Absent and null members leave the target alone and count as success; only a value of another
  // type fails. On failure, members read earlier may already be filled, so the caller must not use
  // the fields.
  auto text = [&](const char* key, std::string& target) {
    auto member = object.Find(key);
    if (!member || member->IsNull()) return true;
    if (!member->IsString()) return false;
    target = std::string(member->AsString());
    return true;
  };
  if (!text("code", fields.code) || !text("message", fields.message) || !text("requestId", fields.request_id)) {
    return false;
  }
  if (auto member = object.Find("retryable"); member && !member->IsNull()) {
    if (!member->IsBool()) return false;
    fields.retryable = member->AsBool();
  }
  return true;
}

}  // namespace

// Code "not_found", message "no run" and request ID "r1" give "korvel api: not_found: no run
// (request_id=r1)". An empty request ID still prints as "(request_id=)".
std::string APIError::Error() const {
  if (!Code.empty()) return fmt::format("korvel api: {}: {} (request_id={})", Code, Message, RequestID);
  return fmt::format("korvel api: http {}: {} (request_id={})", StatusCode, Message, RequestID);
}

korvel::Error MakeAPIError(APIError api_error) {
  // The text is made first, because the next line moves the record's strings away.
  std::string text = api_error.Error();
  return korvel::Error::WithDetail(std::move(text), std::make_shared<const APIError>(std::move(api_error)));
}

std::optional<APIError> AsAPIError(const korvel::Error* error) {
  if (error == nullptr) return std::nullopt;
  if (const APIError* normalised = error->As<APIError>()) return *normalised;
  return apiErrorFromSDK(*error);
}

bool IsNotFound(const korvel::Error& error) {
  auto api_error = AsAPIError(error);
  return api_error && api_error->StatusCode == 404;
}

// An empty body changes nothing. Trimming serves only to find the opening brace and to parse; when
// the body itself becomes the message, it keeps its surrounding white space. In that case the
// code, request ID and retryable flag stay as the caller set them.
void populateFromBodyString(APIError& api_error, std::string_view body) {
  if (body.empty()) return;
  std::string_view trimmed = korvel::TrimSpace(body);
  if (!trimmed.starts_with("{")) {
    api_error.Message = std::string(body);
    return;
  }
  korvel::Value object;
  BodyFields fields;
  bool readable = korvel::FromJSON(trimmed, object) && object.IsObject() && ReadFields(object, fields);
  if (readable) {
    // A nested "error" object replaces the top-level fields as a whole instead of merging with
    // them. An "error" of another type makes the body unreadable: {"error":"x"} ends up whole in
    // the message.
    if (auto nested = object.Find("error"); nested && !nested->IsNull()) {
      BodyFields inner;
      readable = nested->IsObject() && ReadFields(*nested, inner);
      fields = inner;
    }
  }
  if (!readable) {
    api_error.Message = std::string(body);
    return;
  }
  if (!fields.code.empty()) {
    // A code is enough to accept the envelope; without a message beside it, the caller's message
    // stays.
    api_error.Code = fields.code;
  } else if (fields.message.empty() && fields.request_id.empty()) {
    // JSON that parses but names no code, message or request ID, such as {"detail":"x"}, is kept
    // whole, since taking its fields would drop the only information it has.
    api_error.Message = std::string(body);
    return;
  }
  if (!fields.message.empty()) api_error.Message = fields.message;
  if (!fields.request_id.empty()) api_error.RequestID = fields.request_id;
  // Set even when the member was absent, so an accepted envelope without it resets the flag to
  // false.
  api_error.Retryable = fields.retryable;
}

// The views point at string literals, so they stay valid after the call. A status outside the
// table, such as 599, gives an empty view, which callers must expect.
std::string_view StatusText(int status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Request Entity Too Large";
    case 414: return "Request URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Requested Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 511: return "Network Authentication Required";
    default: return "";
  }
}

}  // namespace korvelx
