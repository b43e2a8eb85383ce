#include "internal/korvelx/debug.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>

#include <fmt/format.h>

#include "internal/cmdtree/duration.hpp"
#include "internal/iostreams/iostreams.hpp"

namespace korvelx {

namespace {

constexpr std::size_t kLoggedBodyBytes = 4096;
// The most bytes that spell one byte of a secret: "\u0041" spells "A".
constexpr std::size_t kLongestSpelling = 6;

// To the nearest millisecond, in the duration notation (153ms, 1.204s).
std::string Took(std::chrono::nanoseconds took) {
  return cmdtree::FormatDuration(std::chrono::round<std::chrono::milliseconds>(took));
}

}  // namespace

debugTransport::debugTransport(std::shared_ptr<korvel::core::HTTPClient> inner, std::ostream* w,
                               std::vector<std::string> secrets, bool terminal)
    : inner_(std::move(inner)), w_(w), secrets_(std::move(secrets)), terminal_(terminal) {}

std::shared_ptr<debugTransport> NewDebugTransport(std::shared_ptr<korvel::core::HTTPClient> inner, std::ostream* w,
                                                  std::vector<std::string> secrets, bool terminal) {
  if (!inner) inner = korvel::core::NewHTTPClient();
  return std::make_shared<debugTransport>(std::move(inner), w, std::move(secrets), terminal);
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

// Where to look on after a run of the secret from `at` to `end`, its first
// repetition ending at `first_end`, that does not stand whole: a later
// repetition can only if the run ends whole and the secret ends in no word
// byte; else past the run, so that a run of any length is looked at once.
std::size_t nextStart(std::string_view secret, std::size_t first_end, std::size_t end, bool whole_end) {
  return whole_end && first_end < end && (!wordByte(secret.back()) || !wordByte(secret.front())) ? first_end : end;
}

using Spans = std::vector<std::pair<std::size_t, std::size_t>>;

// Each span of the text becomes as many '*', so the text keeps its length.
void fillSpans(std::string& text, const Spans& spans) {
  for (auto [from, to] : spans) {
    std::fill(text.begin() + static_cast<std::ptrdiff_t>(from), text.begin() + static_cast<std::ptrdiff_t>(to), '*');
  }
}

// The secret's literal bytes: a long one wherever they occur (overlapping
// occurrences too), a shorter one wherever it stands whole.
std::string maskLiteral(std::string text, std::string_view secret) {
  const std::size_t n = secret.size();
  if (n < kShortestSecretMaskedInText) return text == secret ? std::string(n, '*') : text;
  if (n >= kShortestSecretMaskedAnywhere) {
    Spans spans;
    for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 1)) {
      spans.emplace_back(at, at + n);
    }
    fillSpans(text, spans);
    return text;
  }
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
      at = text.find(secret, nextStart(secret, at + n, end, whole_end));
    }
  }
  return text;
}

// One character of a text as a JSON writer or a percent-encoder may have
// spelt it: the bytes it stands for and how many bytes of the text spell it.
struct Spelt {
  char bytes[4] = {};
  std::size_t size = 0;
  std::size_t length = 0;
};

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The UTF-16 unit of "\uXXXX" at `at`, or -1.
long unitAt(std::string_view text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
  long unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    int digit = hexDigit(text[i]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

Spelt speltAt(std::string_view text, std::size_t at) {
  Spelt spelt;
  auto one = [&](char byte, std::size_t length) {
    spelt.bytes[0] = byte;
    spelt.size = 1;
    spelt.length = length;
    return spelt;
  };
  // "%2F", in either case, is one byte; a '%' that starts no escape is itself.
  if (text[at] == '%') {
    int high = at + 2 < text.size() ? hexDigit(text[at + 1]) : -1;
    int low = high < 0 ? -1 : hexDigit(text[at + 2]);
    return low < 0 ? one('%', 1) : one(static_cast<char>(high * 16 + low), 3);
  }
  if (text[at] != '\\' || at + 1 == text.size()) return one(text[at], 1);
  static constexpr std::string_view kEscaped = "\"\\/bfnrt";
  static constexpr std::string_view kMeant = "\"\\/\b\f\n\r\t";
  if (std::size_t which = kEscaped.find(text[at + 1]); which != std::string_view::npos) {
    return one(kMeant[which], 2);
  }
  long unit = unitAt(text, at);
  // A backslash that starts no escape is itself.
  if (unit < 0) return one('\\', 1);
  std::uint32_t code_point = static_cast<std::uint32_t>(unit);
  spelt.length = 6;
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    long low = unitAt(text, at + 6);
    if (low >= 0xDC00 && low <= 0xDFFF) {
      code_point =
          0x10000 + ((static_cast<std::uint32_t>(unit) - 0xD800) << 10) + (static_cast<std::uint32_t>(low) - 0xDC00);
      spelt.length = 12;
    }
  }
  // UTF-8, as the secret is written; a lone surrogate matches no secret.
  auto put = [&](std::uint32_t byte) { spelt.bytes[spelt.size++] = static_cast<char>(byte); };
  if (code_point < 0x80) {
    put(code_point);
  } else if (code_point < 0x800) {
    put(0xC0 | (code_point >> 6));
    put(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    put(0xE0 | (code_point >> 12));
    put(0x80 | ((code_point >> 6) & 0x3F));
    put(0x80 | (code_point & 0x3F));
  } else {
    put(0xF0 | (code_point >> 18));
    put(0x80 | ((code_point >> 12) & 0x3F));
    put(0x80 | ((code_point >> 6) & 0x3F));
    put(0x80 | (code_point & 0x3F));
  }
  return spelt;
}

// Where the secret, in any spelling, ends when it starts at `at`; npos when
// it does not start there. A character is matched whole or not at all; an
// escape that does not spell the secret's next bytes may still be the
// secret's own '\' or '%'.
std::size_t speltEnd(std::string_view text, std::size_t at, std::string_view secret) {
  std::size_t matched = 0;
  while (matched < secret.size()) {
    if (at == text.size()) return std::string_view::npos;
    if (text[at] == '\\' || text[at] == '%') {
      Spelt spelt = speltAt(text, at);
      if (spelt.length > 1 && std::string_view(spelt.bytes, spelt.size) == secret.substr(matched, spelt.size)) {
        matched += spelt.size;
        at += spelt.length;
        continue;
      }
    }
    if (text[at] != secret[matched]) return std::string_view::npos;
    ++matched;
    ++at;
  }
  return at;
}

// The secret as a JSON writer or a percent-encoder may spell it ("\/",
// "\u00e9", a surrogate pair, "%2F" or "%2f"), alone or mixed with plain
// characters: a long one wherever it occurs, a shorter one wherever it stands
// whole in the decoded text. Its spelling becomes as many '*', so the text
// keeps its length.
std::string maskSpelt(std::string text, std::string_view secret) {
  if (secret.size() < kShortestSecretMaskedInText) {
    if (speltEnd(text, 0, secret) == text.size()) std::fill(text.begin(), text.end(), '*');
    return text;
  }
  if (secret.size() >= kShortestSecretMaskedAnywhere) {
    Spans spans;
    for (std::size_t at = 0; at < text.size(); ++at) {
      if (std::size_t end = speltEnd(text, at, secret); end != std::string_view::npos) spans.emplace_back(at, end);
    }
    fillSpans(text, spans);
    return text;
  }
  char before = 0;  // the last byte of the character before `at`, 0 at the start
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t first_end = speltEnd(text, at, secret);
    if (first_end != std::string::npos) {
      // A run of the secret repeated back to back counts as one.
      std::size_t end = first_end;
      while (end < text.size()) {
        std::size_t next = speltEnd(text, end, secret);
        if (next == std::string::npos) break;
        end = next;
      }
      const bool whole_start = before == 0 || !wordByte(before) || !wordByte(secret.front());
      const bool whole_end = end == text.size() || !wordByte(speltAt(text, end).bytes[0]) || !wordByte(secret.back());
      if (whole_start && whole_end) {
        std::fill(text.begin() + static_cast<std::ptrdiff_t>(at), text.begin() + static_cast<std::ptrdiff_t>(end), '*');
        before = '*';
        at = end;
        continue;
      }
      before = secret.back();
      at = nextStart(secret, first_end, end, whole_end);
      continue;
    }
    Spelt spelt = speltAt(text, at);
    before = spelt.bytes[spelt.size - 1];
    at += spelt.length;
  }
  return text;
}

}  // namespace

std::string maskSecret(std::string text, std::string_view secret) {
  if (secret.empty()) return text;
  text = maskLiteral(std::move(text), secret);
  // Only an escape can spell the secret otherwise.
  if (text.find_first_of("\\%") == std::string::npos) return text;
  return maskSpelt(std::move(text), secret);
}

std::string maskSecrets(std::string text, std::span<const std::string> secrets) {
  std::vector<std::string_view> longest_first(secrets.begin(), secrets.end());
  std::ranges::stable_sort(longest_first, std::greater<>{}, &std::string_view::size);
  for (std::string_view secret : longest_first) text = maskSecret(std::move(text), secret);
  return text;
}

std::string maskSecretsInError(const korvel::Error& error, std::span<const std::string> secrets) {
  const std::string& text = error.Message();
  // How much of the text the chain's own prefixes take up: each error's text
  // that ends with its cause's put the rest before it. A cause without a
  // text tells nothing of where its error's own words end.
  std::size_t own = 0;
  for (const korvel::Error* at = &error; const korvel::Error* cause = at->Unwrap(); at = cause) {
    const std::string& outer = at->Message();
    const std::string& inner = cause->Message();
    if (inner.empty() || !outer.ends_with(inner)) break;
    own += outer.size() - inner.size();
  }
  return text.substr(0, own) + maskSecrets(text.substr(own), secrets);
}

std::string requestIDOrPlaceholder(const korvel::core::HeaderMap& header) {
  std::string id = header.Get("X-Korvel-Request-Id");
  return id.empty() ? "-" : id;
}

void debugTransport::writeLine(std::string line) {
  // The line breaks of a body are blanks by now, so the line stays one line.
  if (terminal_) line = iostreams::SanitizeForTerminal(line);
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
  // Masking keeps a text's length, so only what is shown is masked (a body
  // may be far larger): the cut falls where it would on the body itself, and
  // a secret that runs past it is masked whole, in its longest spelling too.
  std::size_t longest_secret = 0;
  for (const std::string& secret : secrets_) longest_secret = std::max(longest_secret, secret.size());
  std::string head = maskSecrets(
      std::string(std::string_view(response.body).substr(0, kLoggedBodyBytes + kLongestSpelling * longest_secret)),
      secrets_);
  std::string shown = compactJSONLine(std::string_view(head).substr(0, kLoggedBodyBytes));
  std::string note =
      response.body.size() > kLoggedBodyBytes ? fmt::format(" (truncated from {}B)", response.body.size()) : "";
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
                          maskSecretsInError(response.error(), secrets_)));
    return response;
  }
  logResponse(request, *response, took);
  return response;
}

}  // namespace korvelx
