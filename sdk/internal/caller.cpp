#include "sdk/internal/caller.hpp"

#include <fmt/format.h>

#include "sdk/core/api_error.hpp"
#include "sdk/internal/request.hpp"

namespace korvel::internal {
namespace {

bool Successful(int status) { return status >= 200 && status <= 299; }

// Whether the body's first JSON value is missing or null. Only a scalar is
// looked at to its end: an object, array or string is a value.
bool HoldsNoValue(std::string_view body) {
  const std::size_t first = body.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return true;
  const char c = body[first];
  if (c == '{' || c == '[' || c == '"') return false;
  return FirstJSONValue(body.substr(first)) == "null";
}

Result<core::HTTPRequest> newRequest(const Context& context, const CallParams& params) {
  core::HTTPRequest request;
  request.method = params.Method;
  request.url = buildURL(params.URL, params.QueryParameters);
  request.context = context;
  request.header = params.Headers;
  // Every request says what it carries, a bodiless one too; a type the caller
  // named is sent with every value it holds, in order.
  if (params.Headers.Get("Content-Type").empty()) request.header.Set("Content-Type", "application/json");
  if (params.Request.raw) {
    request.body = params.Request.raw;
  } else if (params.Request.json) {
    KORVEL_TRY(std::string json, params.Request.json());
    request.body = core::BytesBody(std::move(json));
  }
  request.body_sink = params.Response.sink;
  return request;
}

}  // namespace

std::string buildURL(std::string_view url, const core::QueryMap& query) {
  std::string out(url);
  if (query.empty()) return out;
  out.push_back(out.find('?') == std::string::npos ? '?' : '&');
  out.append(EncodeQuery(query));
  return out;
}

Caller NewCaller(CallerConfig config) {
  auto client = config.HTTPClient ? std::move(config.HTTPClient) : core::NewHTTPClient();
  std::vector<RetryOption> options;
  if (config.MaxAttempts != 0) options.push_back(WithMaxAttempts(config.MaxAttempts));
  return Caller(std::move(client), NewRetrier(options));
}

Result<CallResponse> Caller::Call(const Context& context, const CallParams& params) const {
  KORVEL_TRY(core::HTTPRequest request, newRequest(context, params));
  if (auto ended = context.Err()) return Fail(*ended);

  const auto& client = params.Client ? params.Client : client_;
  std::vector<RetryOption> options;
  if (params.MaxAttempts != 0) options.push_back(WithMaxAttempts(params.MaxAttempts));
  KORVEL_TRY(core::HTTPResponse response,
             retrier_.Run([&](core::HTTPRequest& r) { return client->Do(r); }, request, params.ErrorDecoder, options));
  if (auto ended = context.Err()) return Fail(*ended);
  if (!Successful(response.status_code)) return Fail(decodeError(response, params.ErrorDecoder));

  if (params.Response.decode) {
    // A body that cannot be read names the call it answers, by its method and
    // path: the host is the client's, and the query only selects within the call.
    auto unreadable = [&params](Error cause) {
      std::string_view path = params.URL;
      if (std::size_t scheme = path.find("://"); scheme != std::string_view::npos) {
        std::size_t start = path.find('/', scheme + 3);
        path = start == std::string_view::npos ? std::string_view("/") : path.substr(start);
      }
      path = path.substr(0, path.find('?'));
      return Fail(Error::Prefix(fmt::format("decode the response of {} {}", params.Method, path), std::move(cause)));
    };
    // A null body holds no record either: it is as empty as no body at all.
    if (HoldsNoValue(response.body)) {
      if (!params.ResponseIsOptional) {
        return unreadable(Error(
            fmt::format("expected a {} response, but the server responded with nothing", params.Response.type_name)));
      }
    } else if (auto decoded = params.Response.decode(std::move(response.body)); !decoded.has_value()) {
      return unreadable(decoded.error());
    }
  }
  return CallResponse{response.status_code, std::move(response.header)};
}

}  // namespace korvel::internal
