#pragma once
// The debug request log: one line on the writer per request, response and
// transport error of the client it wraps. Bodies of requests, the
// Authorization header and every other header are never written; an error
// body that echoes the API key or another secret of the command has it
// masked, and a URL's user information shows as "***". On a terminal the
// service's texts (the request ID, an error body) are cleaned as every text
// from outside is (iostreams::SanitizeForTerminal); a pipe gets their bytes.

#include <iosfwd>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/core/http.hpp"

namespace korvelx {

class debugTransport final : public korvel::core::HTTPClient {
 public:
  debugTransport(std::shared_ptr<korvel::core::HTTPClient> inner, std::ostream* w, std::vector<std::string> secrets,
                 bool terminal);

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
  // The API key and the other secrets the command sends.
  std::vector<std::string> secrets_;
  // The writer is a terminal.
  bool terminal_;
  // Lines of requests made from several threads stay whole.
  std::mutex write_lock_;
};

// The inner client, or the library's default client when none is given.
// `secrets` (the API key first) are masked wherever a line would show them;
// `terminal` says whether the writer is a terminal.
std::shared_ptr<debugTransport> NewDebugTransport(std::shared_ptr<korvel::core::HTTPClient> inner, std::ostream* w,
                                                  std::vector<std::string> secrets = {}, bool terminal = false);

// Secrets shorter than this are masked only where they are the whole text:
// inside a text they cannot be told from ordinary words.
inline constexpr std::size_t kShortestSecretMaskedInText = 4;

// The text with the secret (the API key or a --secret value, which a service
// may echo in an error) written as as many '*' wherever it stands whole: not
// run into letters or digits on either side, so a short key never mangles the
// words around it (a run of the secret repeated counts as a whole). Every
// spelling a JSON writer may give it is masked too ("\/", "\"", "\\", "\n",
// "\u00e9", surrogate pairs, mixed with plain characters), its escapes
// included, so the text keeps its length. A secret shorter than
// kShortestSecretMaskedInText is masked only when it is the whole text; an
// empty one never.
std::string maskSecret(std::string text, std::string_view secret);
// maskSecret with each secret, the longest first.
std::string maskSecrets(std::string text, std::span<const std::string> secrets);

// Line feeds, then carriage returns, become blanks.
std::string compactJSONLine(std::string_view body);

// The response's request ID, or "-".
std::string requestIDOrPlaceholder(const korvel::core::HeaderMap& header);

}  // namespace korvelx
