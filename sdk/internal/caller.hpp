#pragma once
// One call of the service's API: URL, headers and body in, the retry policy,
// then a decoded response record or an error out.

#include <memory>
#include <string>
#include <string_view>

#include "sdk/context.hpp"
#include "sdk/core/header.hpp"
#include "sdk/core/http.hpp"
#include "sdk/core/request_options.hpp"
#include "sdk/error.hpp"
#include "sdk/internal/error_decoder.hpp"
#include "sdk/internal/retrier.hpp"
#include "sdk/internal/std_function.hpp"

namespace korvel::internal {

// The body of a call: nothing, a finished body sent as it is (the upload), or
// a record that is written as JSON when the call starts.
struct CallBody {
  std::shared_ptr<const core::RequestBody> raw;
  std::function<Result<std::string>()> json;
};

// Where a successful response goes: decoded from its first JSON value, or
// streamed unchanged into a sink as it arrives.
struct CallTarget {
  // Takes over the whole body (which holds a value other than null) and
  // reads its first JSON value; bytes after that value are ignored.
  std::function<Result<void>(std::string body)> decode;
  // The target's type as messages print it ("**korvel.ExtractRun").
  std::string type_name;
  core::BodySink sink;
};

struct CallerConfig {
  // Null: a client of its own, without a time-out.
  std::shared_ptr<core::HTTPClient> HTTPClient;
  // 0: two attempts.
  unsigned MaxAttempts = 0;
};

struct CallParams {
  std::string URL;
  std::string Method;
  unsigned MaxAttempts = 0;
  core::HeaderMap Headers;
  core::QueryMap QueryParameters;
  std::shared_ptr<core::HTTPClient> Client;
  CallBody Request;
  CallTarget Response;
  bool ResponseIsOptional = false;
  internal::ErrorDecoder ErrorDecoder;
};

struct CallResponse {
  int StatusCode = 0;
  core::HeaderMap Header;
};

class Caller {
 public:
  Caller(std::shared_ptr<core::HTTPClient> client, Retrier retrier)
      : client_(std::move(client)), retrier_(std::move(retrier)) {}

  // Safe to call from several threads at once: a call keeps no state here.
  Result<CallResponse> Call(const Context& context, const CallParams& params) const;

 private:
  std::shared_ptr<core::HTTPClient> client_;
  Retrier retrier_;
};

Caller NewCaller(CallerConfig config);

// URL with the query appended after "?", or after "&" when it holds one already.
std::string buildURL(std::string_view url, const core::QueryMap& query);

}  // namespace korvel::internal
