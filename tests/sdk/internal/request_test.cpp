/*
 * Checks the helpers that put a request's address and headers together: the choice of base URL,
 * the merging of headers, and the escaping of path arguments and query values. The tests share no
 * state. Paths and queries escape differently, so each has its own expectations: a space becomes
 * `%20` in a path and `+` in a query.
 */
#include "sdk/internal/request.hpp"

#include <gtest/gtest.h>

#include "sdk/core/environment.hpp"

namespace korvel::internal {
namespace {

// Candidates are tried from left to right and empty ones are skipped. If none is left, the result
// is an empty string and not an error.
TEST(ResolveBaseURL, FirstNonEmpty) {
  EXPECT_EQ(ResolveBaseURL({"https://call.example", "https://client.example", core::DefaultBaseURL}),
            "https://call.example");
  EXPECT_EQ(ResolveBaseURL({"", "https://client.example", core::DefaultBaseURL}), "https://client.example");
  EXPECT_EQ(ResolveBaseURL({"", "", core::DefaultBaseURL}), core::DefaultBaseURL);
  EXPECT_EQ(ResolveBaseURL({"", "", ""}), "");
  EXPECT_EQ(ResolveBaseURL({}), "");
  // Ties the default to the first listed environment, so reordering that list makes this fail.
  EXPECT_EQ(core::EnvironmentURLs[0], core::DefaultBaseURL);
}

TEST(MergeHeaders, RightOverLeft) {
  core::HeaderMap left;
  left.Set("X-Keep", "client");
  left.Set("X-Replace", "client");
  left.SetValues("X-List", {"client"});
  core::HeaderMap right;
  // An empty value on the right does not erase the one on the left, and an empty list adds no
  // header.
  right.Set("X-Keep", "");
  right.SetValues("X-Empty-List", {});
  // Differs in case from the name on the left, yet replaces that entry instead of adding a second
  // one.
  right.Set("x-replace", "call");
  right.SetValues("X-List", {"one", "two"});
  right.Set("X-New", "call");
  auto& merged = MergeHeaders(left, right);
  // The merge changes `left` in place and returns a reference to it. A caller that still needs the
  // original must copy it first.
  EXPECT_EQ(&merged, &left);
  EXPECT_EQ(left.Get("X-Keep"), "client");
  EXPECT_FALSE(left.Has("X-Empty-List"));
  EXPECT_EQ(*left.Values("X-Replace"), std::vector<std::string>{"call"});
  // The right-hand list replaces the left one as a whole; the values are not appended.
  EXPECT_EQ(*left.Values("X-List"), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(left.Get("X-New"), "call");
}

TEST(EncodeURL, EscapesEachArgumentAsOneSegment) {
  std::string id = "a/b c";
  const std::string* ref = &id;
  // Two levels of pointer, both of which EncodeURL has to follow to reach the string.
  const std::string* const* ref_to_ref = &ref;
  std::optional<std::string> optional_id = "file_1";
  struct Case {
    std::string name;
    Result<std::string> got;
    std::string want;
  } cases[] = {
      {"slash and space", EncodeURL("/files/%v", id), "/files/a%2Fb%20c"},
      {"reference to a reference", EncodeURL("/files/%v", ref_to_ref), "/files/a%2Fb%20c"},
      {"optional", EncodeURL("/files/%v", optional_id), "/files/file_1"},
      {"whole number", EncodeURL("/items/%v/versions/%v", "ex_1", 42), "/items/ex_1/versions/42"},
      {"kept characters", EncodeURL("/x/%v", "AZaz09-._~$&+:=@"), "/x/AZaz09-._~$&+:=@"},
      {"escaped characters", EncodeURL("/x/%v", ";,?%#\"/"), "/x/%3B%2C%3F%25%23%22%2F"},
      {"non-ASCII bytes", EncodeURL("/x/%v", "\xc3\xa9"), "/x/%C3%A9"},
      {"dots inside a segment", EncodeURL("/x/%v", "a..b"), "/x/a..b"},
      {"no marks", EncodeURL("/extract_runs"), "/extract_runs"},
  };
  for (const auto& c : cases) {
    // The streamed text, with its call to `error()`, is evaluated only when the assertion fails,
    // so it is not reached for a result that holds a value.
    ASSERT_TRUE(c.got.has_value()) << c.name << ": " << c.got.error().Message();
    EXPECT_EQ(*c.got, c.want) << c.name;
  }
}

TEST(EncodeURL, RefusesArgumentsThatNameAnotherRoute) {
  // Null pointers and empty optionals count as missing, which is reported differently from a
  // string that is present but empty.
  const std::string* absent = nullptr;
  std::optional<std::string> empty_optional;
  struct Case {
    std::string name;
    Result<std::string> got;
    std::string want;
  } cases[] = {
      {"absent reference", EncodeURL("/files/%v", absent), R"(path parameter 1 of "/files/%v" is missing)"},
      {"absent optional", EncodeURL("/files/%v", empty_optional), R"(path parameter 1 of "/files/%v" is missing)"},
      {"empty", EncodeURL("/files/%v/content", ""), R"(path parameter 1 of "/files/%v/content" is empty)"},
      {"dot", EncodeURL("/a/%v/b/%v", "x", "."), R"(path parameter 2 of "/a/%v/b/%v" cannot be ".")"},
      {"dot dot", EncodeURL("/files/%v", ".."), R"(path parameter 1 of "/files/%v" cannot be "..")"},
      {"too few", EncodeURL("/a/%v/%v", "x"), R"("/a/%v/%v" needs more than 1 path parameters)"},
      {"too many", EncodeURL("/a/%v", "x", "y"), R"("/a/%v" takes 1 path parameters, not 2)"},
  };
  // Positions in the messages count from 1, so the `.` passed second is parameter 2. Such a
  // segment is refused because URL resolution removes `.` and `..`, which would change the route;
  // `a..b` is an ordinary segment.
  for (const auto& c : cases) {
    ASSERT_FALSE(c.got.has_value()) << c.name;
    EXPECT_EQ(c.got.error().Message(), c.want) << c.name;
  }
}

TEST(EncodeQuery, SortedNamesAndQueryEscaping) {
  core::QueryMap query;
  query["sortDir"] = {"desc"};
  query["nextPageToken"] = {"a b&c"};
  query["maxPageSize"] = {"20"};
  query["tag"] = {"x", "y/z"};
  query["empty"] = {""};
  // Names come out sorted whatever the order of insertion, while the two `tag` values keep theirs.
  // An empty value still produces its name and an equals sign.
  EXPECT_EQ(EncodeQuery(query), "empty=&maxPageSize=20&nextPageToken=a+b%26c&sortDir=desc&tag=x&tag=y%2Fz");
  EXPECT_EQ(EncodeQuery({}), "");
  // A literal plus has to become `%2B`, since a bare plus already stands for a space. The two-byte
  // letter is escaped byte by byte.
  EXPECT_EQ(EscapeQueryComponent("AZaz09-._~ +%\xc3\xa9"), "AZaz09-._~+%2B%25%C3%A9");
}

}  // namespace
}  // namespace korvel::internal
