/*
 * Builds the text a request is sent with: base URL, path, query and headers. EncodeURLArgs fills a
 * path template and EncodeQuery joins name and value pairs, each through its own escaper; the two
 * escapers share one set of plain characters and one percent writer. CallHeaders layers the call's
 * headers over the client's through MergeHeaders. Only the path step can fail.
 */
#include "sdk/internal/request.hpp"

#include <fmt/format.h>

#include "sdk/text.hpp"

namespace korvel::internal {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// The byte must be unsigned, since a negative char would index before kHex. Byte 0xC3 gives digits
// 12 and 3, so "%C3".
void AppendEscaped(std::string& out, unsigned char c) {
  out.push_back('%');
  out.push_back(kHex[c >> 4]);
  out.push_back(kHex[c & 15]);
}

}  // namespace

std::string ResolveBaseURL(std::initializer_list<std::string_view> urls) {
  for (auto url : urls) {
    if (!url.empty()) return std::string(url);
  }
  return {};
}

core::HeaderMap& MergeHeaders(core::HeaderMap& left, const core::HeaderMap& right) {
  for (const auto& [name, values] : right) {
    if (values.size() > 1) {
      left.SetValues(name, values);
    } else if (!values.empty() && !values.front().empty()) {
      left.Set(name, values.front());
    }
  }
  return left;
}

core::HeaderMap CallHeaders(const core::RequestOptions& client, const core::RequestOptions& call) {
  core::HeaderMap headers = client.ToHeader();
  // The call's own headers without the library's defaults, which would
  // otherwise replace a client-level User-Agent or API version.
  core::HeaderMap own = call.HTTPHeader;
  // Set after the call's headers are copied, so its token wins over an Authorization among them.
  if (!call.Token.empty()) own.Set("Authorization", "Bearer " + call.Token);
  return MergeHeaders(headers, own);
}

// Slash, question mark and percent are escaped, so an argument stays one segment: "a/b c" becomes
// "a%2Fb%20c". Text that is already escaped is escaped again.
std::string EscapePathSegment(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    switch (c) {
      case '$':
      case '&':
      case '+':
      case ':':
      case '=':
      case '@': out.push_back(static_cast<char>(c)); break;
      default:
        if (IsUnreserved(c)) {
          out.push_back(static_cast<char>(c));
        } else {
          AppendEscaped(out, c);
        }
    }
  }
  return out;
}

// A literal plus must become "%2B", because a bare one stands for a space: "a+b c" gives
// "a%2Bb+c".
std::string EscapeQueryComponent(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (IsUnreserved(c)) {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      AppendEscaped(out, c);
    }
  }
  return out;
}

std::string EncodeQuery(const core::QueryMap& query) {
  std::string out;
  for (const auto& [name, values] : query) {
    auto key = EscapeQueryComponent(name);
    // Each value repeats the name, as in "a=1&a=2"; an empty value still writes "a=", and a name
    // without values writes nothing.
    for (const auto& value : values) {
      if (!out.empty()) out.push_back('&');
      out.append(key).push_back('=');
      out.append(EscapeQueryComponent(value));
    }
  }
  return out;
}

Result<std::string> EncodeURLArgs(std::string_view url_template, std::span<const PathArg> args) {
  std::string out;
  out.reserve(url_template.size() + 32);
  size_t next = 0;
  size_t pos = 0;
  for (;;) {
    // Only the template is searched, from pos, the start of its uncopied text, so a "%v" inside an
    // argument is never filled.
    auto mark = url_template.find("%v", pos);
    if (mark == std::string_view::npos) break;
    if (next == args.size()) {
      return Fail(fmt::format("{} needs more than {} path parameters", Quote(url_template), args.size()));
    }
    const auto& arg = args[next++];
    if (!arg) return Fail(fmt::format("path parameter {} of {} is missing", next, Quote(url_template)));
    if (arg->empty()) return Fail(fmt::format("path parameter {} of {} is empty", next, Quote(url_template)));
    // Dots pass the escaper unchanged, so these two have to be refused here.
    if (*arg == "." || *arg == "..") {
      return Fail(fmt::format("path parameter {} of {} cannot be {}", next, Quote(url_template), Quote(*arg)));
    }
    out.append(url_template.substr(pos, mark - pos));
    out.append(EscapePathSegment(*arg));
    pos = mark + 2;
  }
  if (next != args.size()) {
    return Fail(fmt::format("{} takes {} path parameters, not {}", Quote(url_template), next, args.size()));
  }
  out.append(url_template.substr(pos));
  return out;
}

}  // namespace korvel::internal
