#pragma once
// The HTTP exchange as the library sees it: one request in, one response or a
// transport error out, through a replaceable HTTPClient.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "sdk/context.hpp"
#include "sdk/core/header.hpp"
#include "sdk/error.hpp"
#include "sdk/internal/std_chrono.hpp"
#include "sdk/internal/std_function.hpp"

namespace korvel::core {

// A request body of fixed length. It never changes once built, and it is read
// by offset, so every attempt of a call (and a redirect that keeps the body)
// sends the same bytes from the start, and a Content-Length can be sent.
class RequestBody {
 public:
  virtual ~RequestBody() = default;
  virtual std::uint64_t Size() const = 0;
  // Copies up to buffer.size() bytes from the offset; fewer only at the end.
  virtual Result<std::size_t> ReadAt(std::uint64_t offset, std::span<char> buffer) const = 0;
};

// A body held in memory.
std::shared_ptr<const RequestBody> BytesBody(std::string bytes);

// Receives a successful response body as it arrives; an error stops the transfer
// and becomes the request's error.
using BodySink = std::function<Result<void>(std::string_view chunk)>;

struct HTTPRequest {
  std::string method;
  std::string url;
  HeaderMap header;
  // Null: the request has no body.
  std::shared_ptr<const RequestBody> body;
  // Ending it aborts the exchange, also in the middle of a transfer.
  Context context = Context::Background();
  // When set, the body of a 2xx response goes here instead of into
  // HTTPResponse::body. Other bodies are always collected, for error decoding.
  BodySink body_sink;
};

// Room left after a received body, so that a JSON reader which reads ahead in
// blocks parses it where it lies, without a copy.
inline constexpr std::size_t kBodyPadding = 64;

struct HTTPResponse {
  int status_code = 0;
  HeaderMap header;
  // With at least kBodyPadding bytes of capacity after it.
  std::string body;
};

class HTTPClient {
 public:
  virtual ~HTTPClient() = default;
  // Sends one request. A failure that brings no response is a RequestError in
  // the chain; the end of the request's context is that context's own error.
  virtual Result<HTTPResponse> Do(HTTPRequest& request) = 0;
};

// The detail of a request that got no response: the text of the error is
// `Get "https://...": cause`, the cause stays reachable. The URL in the text
// and in `url` is redacted (RedactedURL).
struct RequestError final : ErrorDetail {
  std::string method;
  std::string url;
  bool timed_out = false;
  // The peer's TLS certificate was not trusted, or the CA certificates to
  // check it with could not be read.
  bool untrusted_certificate = false;
  // The request went out before the failure (a connection dropped while the
  // answer was awaited): the service may have acted on it.
  bool sent = false;
  // The whole text, as the error's message.
  std::string text;
};

Error NewRequestError(std::string_view method, std::string url, Error cause, bool timed_out,
                      bool untrusted_certificate = false, bool sent = false);

// The URL as it may be shown: its user information, whatever it holds,
// becomes "***" (`https://***@host/`); any other URL is returned unchanged.
std::string RedactedURL(std::string_view url);
// The scheme and the host with its port alone (`https://host:8443`): no user
// information, path, query or fragment.
std::string URLOrigin(std::string_view url);

// The largest response body held in memory, far beyond any real record; a
// body streamed to a sink (a download) has no limit.
inline constexpr std::uint64_t kMaxResponseBody = std::uint64_t{1} << 30;

struct HTTPClientConfig {
  // The limit of one whole exchange, from connecting to the last body byte;
  // zero means none.
  std::chrono::milliseconds timeout{0};
  std::uint64_t max_body = kMaxResponseBody;
};

// The client on libcurl. It keeps connections open between calls and may be
// used from several threads at once. Proxies (HTTPS_PROXY, NO_PROXY) come from
// the environment; CURL_CA_BUNDLE or SSL_CERT_FILE, and SSL_CERT_DIR, replace
// the system's CA certificates.
std::shared_ptr<HTTPClient> NewHTTPClient(HTTPClientConfig config = {});

}  // namespace korvel::core
