/*
 * Pins how request headers are stored, checked and merged, from a single map up to the set sent
 * with a call. Option lists are folded into RequestOptions, ToHeader lays one such set over the
 * library's own headers, and internal::CallHeaders merges a client's set with a call's. Expected
 * maps are built by small helpers, so a wanted result reads as the library's headers plus the
 * differences. Both merge tables start from the same baseline, so a changed library header value
 * shows up in both.
 */
#include "sdk/core/request_options.hpp"

#include <gtest/gtest.h>

#include "sdk/core/header.hpp"
#include "sdk/internal/request.hpp"
#include "sdk/option/option.hpp"

namespace korvel::core {
namespace {

// Takes whole value lists, so an expected map can hold two values under one name without relying
// on the pair constructor, which has a test of its own below.
HeaderMap Headers(std::initializer_list<std::pair<std::string, std::vector<std::string>>> entries) {
  HeaderMap header;
  for (const auto& [name, values] : entries) header.SetValues(name, values);
  return header;
}

TEST(HeaderMap, NamesAreCanonical) {
  struct Case {
    std::string_view name, canonical;
  } cases[] = {
      {"x-korvel-sdk-name", "X-Korvel-Sdk-Name"},
      {"X-KORVEL-SDK-VERSION", "X-Korvel-Sdk-Version"},
      {"user-agent", "User-Agent"},
      {"content-type", "Content-Type"},
      {"x-korvel-api-version", "X-Korvel-Api-Version"},
      {"etag", "Etag"},
      {"bad name", "bad name"},  // not a token: kept as it is, for the transport to refuse
  };
  for (const auto& c : cases) EXPECT_EQ(CanonicalHeaderKey(c.name), c.canonical) << c.name;

  // Three spellings must reach one entry: Add in upper case extends what Set stored in lower case.
  // Get gives the first value, Values the whole list, and a later Set drops both earlier values.
  HeaderMap header;
  header.Set("x-korvel-workspace-id", "ws_1");
  header.Add("X-KORVEL-WORKSPACE-ID", "ws_2");
  EXPECT_EQ(header.Get("X-Korvel-Workspace-Id"), "ws_1");
  EXPECT_EQ(*header.Values("x-korvel-workspace-id"), (std::vector<std::string>{"ws_1", "ws_2"}));
  header.Set("X-Korvel-Workspace-Id", "ws_3");
  EXPECT_EQ(*header.Values("x-korvel-workspace-id"), (std::vector<std::string>{"ws_3"}));
  // A missing name reads as an empty string, so Get alone can't tell an absent header from one set
  // to "".
  EXPECT_EQ(header.Get("missing"), "");
}

// Braced (name, value) pairs, as `option::WithHTTPHeader({{"X-Trace", "1"}})`
// gives them: each added in order, under its canonical name.
TEST(HeaderMap, FromNameValuePairs) {
  // The first and third names differ only in case, so their values join one list in the order
  // given, "1" then "2".
  const HeaderMap header = {{"x-trace", "1"}, {"Accept", "text/plain"}, {"X-TRACE", "2"}};
  EXPECT_EQ(header, Headers({{"X-Trace", {"1", "2"}}, {"Accept", {"text/plain"}}}));
  const HeaderMap none = {};
  EXPECT_TRUE(none.empty());
}

TEST(HeaderMap, ValidNamesAndValues) {
  EXPECT_TRUE(ValidHeaderName("X-Korvel-Workspace-Id"));
  EXPECT_FALSE(ValidHeaderName(""));
  EXPECT_FALSE(ValidHeaderName("X Korvel"));
  EXPECT_FALSE(ValidHeaderName("X:Korvel"));
  EXPECT_FALSE(ValidHeaderName("X-K\xc3\xb6rvel"));
  EXPECT_TRUE(ValidHeaderValue("Bearer abc def"));
  EXPECT_TRUE(ValidHeaderValue(""));
  // A line break inside a value would end the header line and let the rest be read as another
  // header.
  EXPECT_FALSE(ValidHeaderValue("abc\r\nX-Injected: 1"));
  EXPECT_FALSE(ValidHeaderValue("abc\n"));
  // The explicit length keeps the zero byte and the "c" in the view. Built from the bare literal,
  // the view would stop at "ab" and the zero byte would go untested.
  EXPECT_FALSE(ValidHeaderValue(std::string_view("ab\0c", 4)));
}

TEST(RequestOptions, LaterOptionOfAKindWins) {
  // Options apply from left to right, so the second base URL replaces the first while the token
  // between them stays. Fields that no option touched keep their empty, zero or null defaults.
  auto options = NewRequestOptions({option::WithBaseURL("https://one.example"), option::WithToken("k1"),
                                    option::WithBaseURL("https://two.example")});
  EXPECT_EQ(options.BaseURL, "https://two.example");
  EXPECT_EQ(options.Token, "k1");
  EXPECT_TRUE(options.HTTPHeader.empty());
  EXPECT_TRUE(options.QueryParameters.empty());
  EXPECT_EQ(options.MaxAttempts, 0u);
  EXPECT_EQ(options.HTTPClient, nullptr);

  // A later header option replaces the whole map.
  auto headers = NewRequestOptions(
      {option::WithHTTPHeader(Headers({{"A", {"1"}}})), option::WithHTTPHeader(Headers({{"B", {"2"}}}))});
  EXPECT_EQ(headers.HTTPHeader, Headers({{"B", {"2"}}}));
}

TEST(RequestOptions, HeaderOptionKeepsItsOwnCopy) {
  HeaderMap mine = Headers({{"X-Trace", {"1"}}});
  auto option = option::WithHTTPHeader(mine);
  // The option already exists when the map changes, but is applied only afterwards. Had it kept a
  // reference to the map, the result would show "2" and X-Other.
  mine.Set("X-Trace", "2");
  mine.Set("X-Other", "3");
  EXPECT_EQ(NewRequestOptions({option}).HTTPHeader, Headers({{"X-Trace", {"1"}}}));
}

// The baseline that the merge tests expect when nobody overrides it. The version stands here
// twice, as "v0.1.0" and inside the User-Agent as "0.1.0", so both must move together.
HeaderMap LibraryHeaders() {
  return Headers({{"X-Korvel-SDK-Language", {"C++"}},
                  {"X-Korvel-SDK-Name", {"korvel-cpp"}},
                  {"X-Korvel-SDK-Version", {"v0.1.0"}},
                  {"User-Agent", {"korvel-cpp/0.1.0"}},
                  {"x-korvel-api-version", {"2026-02-09"}}});
}

// Takes the map by value and returns it, so calls can nest and the baseline is never altered. A
// name already in the map gets the new list in place of its old one.
HeaderMap With(HeaderMap header, std::string_view name, std::vector<std::string> values) {
  header.SetValues(name, std::move(values));
  return header;
}

// The expected layering is library headers first, then the caller's non-empty values, then the
// token. With the header "Basic x" and the token "k", the result is "Bearer k"; an empty token
// adds no Authorization.
TEST(RequestOptions, ToHeader) {
  struct Case {
    std::string name;
    RequestOptions options;
    HeaderMap want;
  } cases[] = {
      {"no header map, no token: only the library's headers", NewRequestOptions({}), LibraryHeaders()},
      {"token", NewRequestOptions({option::WithToken("sk_1")}),
       With(LibraryHeaders(), "Authorization", {"Bearer sk_1"})},
      {"empty token: no Authorization at all", NewRequestOptions({option::WithToken("")}), LibraryHeaders()},
      {"the caller's User-Agent and API version win over the library's",
       NewRequestOptions({option::WithHTTPHeader(
           Headers({{"User-Agent", {"korvel-cli/dev"}}, {"x-korvel-api-version", {"2025-01-01"}}}))}),
       With(With(LibraryHeaders(), "User-Agent", {"korvel-cli/dev"}), "X-Korvel-Api-Version", {"2025-01-01"})},
      {"an empty caller value keeps the library's",
       NewRequestOptions({option::WithHTTPHeader(Headers({{"x-korvel-api-version", {""}}}))}), LibraryHeaders()},
      {"other caller headers pass unchanged",
       NewRequestOptions({option::WithHTTPHeader(Headers({{"X-Korvel-Workspace-Id", {"ws_1"}}}))}),
       With(LibraryHeaders(), "X-Korvel-Workspace-Id", {"ws_1"})},
      {"the token wins over a caller's Authorization",
       NewRequestOptions({option::WithHTTPHeader(Headers({{"Authorization", {"Basic x"}}})), option::WithToken("k")}),
       With(LibraryHeaders(), "Authorization", {"Bearer k"})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.options.ToHeader(), c.want) << c.name;
  }
}

// For Authorization the order of preference is the call's token, the call's own non-empty header,
// then the client's token. A call's header therefore beats the client's token but not a token
// given with the same call. Other names take the call's value unless it is empty: "" for the
// workspace leaves "ws_1", while {"b", "c"} replaces {"a"} instead of extending it.
TEST(RequestOptions, CallHeadersPrecedence) {
  auto client = NewRequestOptions(
      {option::WithToken("client_key"),
       option::WithHTTPHeader(
           Headers({{"User-Agent", {"korvel-cli/1.2.3"}}, {"X-Korvel-Workspace-Id", {"ws_1"}}, {"X-Multi", {"a"}}}))});
  struct Case {
    std::string name;
    RequestOptions call;
    HeaderMap want;
  } cases[] = {
      {"no call options: the client's headers", NewRequestOptions({}),
       With(With(With(With(LibraryHeaders(), "User-Agent", {"korvel-cli/1.2.3"}), "X-Korvel-Workspace-Id", {"ws_1"}),
                 "X-Multi", {"a"}),
            "Authorization", {"Bearer client_key"})},
      {"the call's token and headers win; an empty call value keeps the client's; two values replace the list",
       NewRequestOptions(
           {option::WithToken("call_key"),
            option::WithHTTPHeader(
                Headers({{"X-Korvel-Workspace-Id", {""}}, {"X-Multi", {"b", "c"}}, {"User-Agent", {"other/1"}}}))}),
       With(With(With(With(LibraryHeaders(), "User-Agent", {"other/1"}), "X-Korvel-Workspace-Id", {"ws_1"}), "X-Multi",
                 {"b", "c"}),
            "Authorization", {"Bearer call_key"})},
      {"a call's Authorization header wins over the client's token",
       NewRequestOptions({option::WithHTTPHeader(Headers({{"Authorization", {"Basic dTpw"}}}))}),
       With(With(With(With(LibraryHeaders(), "User-Agent", {"korvel-cli/1.2.3"}), "X-Korvel-Workspace-Id", {"ws_1"}),
                 "X-Multi", {"a"}),
            "Authorization", {"Basic dTpw"})},
      {"the call's token wins over the call's own Authorization header",
       NewRequestOptions(
           {option::WithHTTPHeader(Headers({{"Authorization", {"Basic dTpw"}}})), option::WithToken("call_key")}),
       With(With(With(With(LibraryHeaders(), "User-Agent", {"korvel-cli/1.2.3"}), "X-Korvel-Workspace-Id", {"ws_1"}),
                 "X-Multi", {"a"}),
            "Authorization", {"Bearer call_key"})},
      {"an empty Authorization of the call keeps the client's token",
       NewRequestOptions({option::WithHTTPHeader(Headers({{"Authorization", {""}}}))}),
       With(With(With(With(LibraryHeaders(), "User-Agent", {"korvel-cli/1.2.3"}), "X-Korvel-Workspace-Id", {"ws_1"}),
                 "X-Multi", {"a"}),
            "Authorization", {"Bearer client_key"})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(internal::CallHeaders(client, c.call), c.want) << c.name;
  }
}

}  // namespace
}  // namespace korvel::core
