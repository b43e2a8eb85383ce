#pragma once
// The debug request log: one line on the writer per request, response and
// transport error of the client it wraps. Bodies of requests, the
// Authorization header and every other header are never written; an error
// body that echoes the API key has the key masked.

#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "sdk/core/http.hpp"

namespace korvelx {

class debugTransport final : public korvel::core::HTTPClient {
 public:
  debugTransport(std::shared_ptr<korvel::core::HTTPClient> inner, std::ostream* w, std::string api_key);

  // RoundTrip: logs, sends through the inner client, logs the outcome and
  // returns it unchanged.
  korvel::Result<korvel::core::HTTPResponse> Do(korvel::core::HTTPRequest& request) override;

  void logRequest(const korvel::core::HTTPRequest& request);
  void logResponse(const korvel::core::HTTPRequest& request, const korvel::core::HTTPResponse& response,
                   std::chrono::nanoseconds took);

 private:
  void writeLine(std::string line);

  std::shared_ptr<korvel::core::HTTPClient> inner_;
  std::ostream* w_;
  std::string api_key_;
  // Lines of requests made from several threads stay whole.
  std::mutex write_lock_;
};

// The inner client, or the library's default client when none is given.
std::shared_ptr<debugTransport> NewDebugTransport(std::shared_ptr<korvel::core::HTTPClient> inner, std::ostream* w,
                                                  std::string api_key = {});

// The text with every occurrence of the secret (the API key, which a service
// may echo in an error) written as as many '*'; the text itself when the
// secret is empty.
std::string maskSecret(std::string text, std::string_view secret);

// Line feeds, then carriage returns, become blanks.
std::string compactJSONLine(std::string_view body);

// The response's request ID, or "-".
std::string requestIDOrPlaceholder(const korvel::core::HeaderMap& header);

}  // namespace korvelx
