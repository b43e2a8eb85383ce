#include "internal/korvelx/debug.hpp"

#include <algorithm>
#include <chrono>
#include <functional>
#include <ostream>

#include <fmt/format.h>

#include "internal/cmdtree/duration.hpp"

namespace korvelx {

namespace {

constexpr std::size_t kLoggedBodyBytes = 4096;

// To the nearest millisecond, in the duration notation (153ms, 1.204s).
std::string Took(std::chrono::nanoseconds took) {
  return cmdtree::FormatDuration(std::chrono::round<std::chrono::milliseconds>(took));
}

}  // namespace

debugTransport::debugTransport(std::shared_ptr<korvel::core::HTTPClient> inner, std::ostream* w,
                               std::vector<std::string> secrets)
    : inner_(std::move(inner)), w_(w), secrets_(std::move(secrets)) {}

std::shared_ptr<debugTransport> NewDebugTransport(std::shared_ptr<korvel::core::HTTPClient> inner, std::ostream* w,
                                                  std::vector<std::string> secrets) {
  if (!inner) inner = korvel::core::NewHTTPClient();
  return std::make_shared<debugTransport>(std::move(inner), w, std::move(secrets));
}

std::string compactJSONLine(std::string_view body) {
  std::string line(body);
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return line;
}

namespace {

bool wordByte(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::string maskSecret(std::string text, std::string_view secret) {
  if (secret.empty()) return text;
  if (secret.size() < kShortestSecretMaskedInText) {
    return text == secret ? std::string(secret.size(), '*') : text;
  }
  const std::size_t n = secret.size();
  std::size_t at = text.find(secret);
  while (at != std::string::npos) {
    // The run of the secret repeated back to back that starts here.
    std::size_t end = at + n;
    while (text.compare(end, n, secret) == 0) end += n;
    const bool whole_start = at == 0 || !wordByte(text[at - 1]) || !wordByte(secret.front());
    const bool whole_end = end == text.size() || !wordByte(text[end]) || !wordByte(secret.back());
    if (whole_start && whole_end) {
      std::fill(text.begin() + static_cast<std::ptrdiff_t>(at), text.begin() + static_cast<std::ptrdiff_t>(end), '*');
      at = text.find(secret, end);
    } else {
      at = text.find(secret, at + 1);
    }
  }
  return text;
}

std::string maskSecrets(std::string text, std::span<const std::string> secrets) {
  std::vector<std::string_view> longest_first(secrets.begin(), secrets.end());
  std::ranges::stable_sort(longest_first, std::greater<>{}, &std::string_view::size);
  for (std::string_view secret : longest_first) text = maskSecret(std::move(text), secret);
  return text;
}

std::string requestIDOrPlaceholder(const korvel::core::HeaderMap& header) {
  std::string id = header.Get("X-Korvel-Request-Id");
  return id.empty() ? "-" : id;
}

void debugTransport::writeLine(std::string line) {
  line += '\n';
  std::lock_guard lock(write_lock_);
  *w_ << line;
  w_->flush();
}

void debugTransport::logRequest(const korvel::core::HTTPRequest& request) {
  std::uint64_t length = request.body ? request.body->Size() : 0;
  std::string workspace = request.header.Get("X-Korvel-Workspace-Id");
  writeLine(fmt::format("korvel [debug] → {} {} (body={}B){}", request.method, korvel::core::RedactedURL(request.url),
                        length, workspace.empty() ? "" : " workspace=" + maskSecrets(workspace, secrets_)));
}

void debugTransport::logResponse(const korvel::core::HTTPRequest& request, const korvel::core::HTTPResponse& response,
                                 std::chrono::nanoseconds took) {
  std::string prefix =
      fmt::format("korvel [debug] ← {} {} {} (req={}, {})", request.method, korvel::core::RedactedURL(request.url),
                  response.status_code, maskSecrets(requestIDOrPlaceholder(response.header), secrets_), Took(took));
  if (response.status_code < 400) {
    const auto* length = response.header.Values("Content-Length");
    writeLine(length != nullptr && !length->empty() ? fmt::format("{} body={}B", prefix, length->front()) : prefix);
    return;
  }
  // The masked copy keeps the body's length, so the cut falls where it
  // would on the body itself.
  std::string body = maskSecrets(response.body, secrets_);
  std::string shown = compactJSONLine(std::string_view(body).substr(0, kLoggedBodyBytes));
  std::string note = body.size() > kLoggedBodyBytes ? fmt::format(" (truncated from {}B)", body.size()) : "";
  writeLine(fmt::format("{} body={}{}", prefix, shown, note));
}

korvel::Result<korvel::core::HTTPResponse> debugTransport::Do(korvel::core::HTTPRequest& request) {
  logRequest(request);
  auto started = std::chrono::steady_clock::now();
  auto response = inner_->Do(request);
  auto took = std::chrono::steady_clock::now() - started;
  if (!response) {
    writeLine(fmt::format("korvel [debug] ✗ {} {} ({}) transport error: {}", request.method,
                          korvel::core::RedactedURL(request.url), Took(took),
                          maskSecrets(response.error().Message(), secrets_)));
    return response;
  }
  logResponse(request, *response, took);
  return response;
}

}  // namespace korvelx
