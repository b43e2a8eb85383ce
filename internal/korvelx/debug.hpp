#pragma once
// The debug request log: one line on the writer per request, response and
// transport error of the client it wraps. Bodies of requests, the
// Authorization header and every other header are never written; an error
// body, a request ID or a transport error that echoes the API key or another
// secret of the command has it masked, and a URL's user information shows as
// "***". On a terminal the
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
// Secrets this long or longer are masked wherever their bytes occur, also
// run into letters or digits (an echo "xKEY" or "Bearer%20KEY%20from"): at
// that length a match is the secret, not a word that shares its letters.
inline constexpr std::size_t kShortestSecretMaskedAnywhere = 8;

// The text from outside (a body, a header, a transport error) with the secret
// (the API key, a --secret value, a credential of a URL's user information)
// written as as many '*': one of kShortestSecretMaskedAnywhere bytes or more
// wherever it occurs; a shorter one wherever it stands whole in the decoded
// text, not run into letters or digits on either side, so a short key never
// mangles the words around it (a run of the secret repeated counts as a
// whole). Every spelling a JSON writer or a percent-encoder may give it is
// masked too ("\/", "\"", "\\", "\n", "\u00e9", surrogate pairs, "%2F" or
// "%2f", mixed with plain characters), its escapes included, so the text
// keeps its length. A secret shorter than kShortestSecretMaskedInText is
// masked only when it is the whole text; an empty one never.
std::string maskSecret(std::string text, std::string_view secret);
// maskSecret with each secret, the longest first.
std::string maskSecrets(std::string text, std::span<const std::string> secrets);
// The error's text with the secrets masked in what came from outside: the
// prefixes the chain's steps put before their causes' texts ("upload: ",
// `Get "URL": `) are korvel's own and stay; the rest is masked.
std::string maskSecretsInError(const korvel::Error& error, std::span<const std::string> secrets);

// Line feeds, then carriage returns, become blanks.
std::string compactJSONLine(std::string_view body);

// The response's request ID, or "-".
std::string requestIDOrPlaceholder(const korvel::core::HeaderMap& header);

}  // namespace korvelx
