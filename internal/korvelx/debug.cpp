#include "internal/korvelx/debug.hpp"

#include <chrono>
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
                               std::string api_key)
    : inner_(std::move(inner)), w_(w), api_key_(std::move(api_key)) {}

std::shared_ptr<debugTransport> NewDebugTransport(std::shared_ptr<korvel::core::HTTPClient> inner, std::ostream* w,
                                                  std::string api_key) {
  if (!inner) inner = korvel::core::NewHTTPClient();
  return std::make_shared<debugTransport>(std::move(inner), w, std::move(api_key));
}

std::string compactJSONLine(std::string_view body) {
  std::string line(body);
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return line;
}

std::string maskSecret(std::string text, std::string_view secret) {
  if (secret.empty()) return text;
  for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at)) {
    text.replace(at, secret.size(), std::string(secret.size(), '*'));
    at += secret.size();
  }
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
  writeLine(fmt::format("korvel [debug] → {} {} (body={}B){}", request.method, request.url, length,
                        workspace.empty() ? "" : " workspace=" + workspace));
}

void debugTransport::logResponse(const korvel::core::HTTPRequest& request, const korvel::core::HTTPResponse& response,
                                 std::chrono::nanoseconds took) {
  std::string prefix = fmt::format("korvel [debug] ← {} {} {} (req={}, {})", request.method, request.url,
                                   response.status_code, requestIDOrPlaceholder(response.header), Took(took));
  if (response.status_code < 400) {
    const auto* length = response.header.Values("Content-Length");
    writeLine(length != nullptr && !length->empty() ? fmt::format("{} body={}B", prefix, length->front()) : prefix);
    return;
  }
  // The masked copy keeps the body's length, so the cut falls where it
  // would on the body itself.
  std::string body = maskSecret(response.body, api_key_);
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
    writeLine(fmt::format("korvel [debug] ✗ {} {} ({}) transport error: {}", request.method, request.url, Took(took),
                          response.error().Message()));
    return response;
  }
  logResponse(request, *response, took);
  return response;
}

}  // namespace korvelx
