#pragma once
// Building a request's URL and headers from the options of the client and the call.

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "sdk/core/header.hpp"
#include "sdk/core/request_options.hpp"
#include "sdk/error.hpp"

namespace korvel::internal {

// The first non-empty URL, or the empty string. Endpoints pass the call's base
// URL, the client's and the default one, in that order.
std::string ResolveBaseURL(std::initializer_list<std::string_view> urls);

// Merges `right` into `left` and returns `left`: a list of several values
// replaces left's list, one non-empty value replaces it, an empty one leaves it.
core::HeaderMap& MergeHeaders(core::HeaderMap& left, const core::HeaderMap& right);

// The headers of one call: the client's (the library's identity and API
// version, the client-level headers, Authorization from the client's token),
// with the call's own merged over them (its headers, then Authorization from
// its token). A header given for the call, Authorization included, wins over
// the client's.
core::HeaderMap CallHeaders(const core::RequestOptions& client, const core::RequestOptions& call);

// One path argument as text; nullopt when it is absent.
using PathArg = std::optional<std::string>;

template <class T>
PathArg ToPathArg(const T& value) {
  if constexpr (std::is_same_v<T, std::nullptr_t>) {
    return std::nullopt;
  } else if constexpr (std::is_pointer_v<T>) {
    if (value == nullptr) return std::nullopt;
    if constexpr (std::is_convertible_v<T, const char*>) {
      return std::string(value);
    } else {
      return ToPathArg(*value);
    }
  } else if constexpr (requires {
                         value.has_value();
                         *value;
                       }) {
    if (!value.has_value()) return std::nullopt;
    return ToPathArg(*value);
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return std::string(std::string_view(value));
  } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
    return std::to_string(value);
  } else {
    static_assert(sizeof(T) == 0, "a path argument is text, a whole number, or an optional or pointer to one");
  }
}

// The template with its "%v" marks filled, first to last, by the arguments,
// each escaped as one path segment. An absent or empty argument, "." and ".."
// are refused: they would name another route.
Result<std::string> EncodeURLArgs(std::string_view url_template, std::span<const PathArg> args);

template <class... Args>
Result<std::string> EncodeURL(std::string_view url_template, const Args&... args) {
  const PathArg converted[] = {PathArg(), ToPathArg(args)...};
  return EncodeURLArgs(url_template, std::span<const PathArg>(converted).subspan(1));
}

// The text as one URL path segment.
std::string EscapePathSegment(std::string_view text);
// The text as a query component: a space as "+", other reserved bytes as %XX.
std::string EscapeQueryComponent(std::string_view text);
// The query string: names in ascending byte order, name=value pairs joined by "&".
std::string EncodeQuery(const core::QueryMap& query);

}  // namespace korvel::internal
