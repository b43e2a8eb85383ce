/*
 * Two tables pin down the text an API error makes from a status and an optional cause, and how
 * much of a body counts as its first JSON value.
 */
#include "sdk/internal/error_decoder.hpp"

#include <gtest/gtest.h>

#include "sdk/core/api_error.hpp"

namespace korvel::internal {
namespace {

TEST(APIErrorOfCore, Text) {
  struct Case {
    // A status of 0 adds no number, so the text is the cause alone, or empty without one.
    int status;
    std::optional<Error> cause;
    std::string want;
  } cases[] = {
      {404, Error(R"({"message":"no"})"), R"(404: {"message":"no"})"},
      {500, Error(""), "500: "},
      {500, Error("body\n\n"), "500: body\n\n"},
      {0, Error("only the cause"), "only the cause"},
      {503, std::nullopt, "503"},
      {0, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    auto error = core::NewAPIError(c.status, {}, c.cause);
    EXPECT_EQ(error.Message(), c.want);
    ASSERT_NE(error.As<core::APIError>(), nullptr);
    EXPECT_EQ(error.As<core::APIError>()->StatusCode, c.status);
    EXPECT_EQ(error.Unwrap() != nullptr, c.cause.has_value());
  }
}

TEST(FirstJSONValue, FindsTheFirstValueOnly) {
  // Text with no complete JSON value, such as HTML or an unfinished object, comes back whole,
  // while blank text comes back empty.
  struct Case {
    std::string_view text, want;
  } cases[] = {
      {R"({"a":{"b":[1,2]}} {"c":3})", R"({"a":{"b":[1,2]}})"},
      {R"(  ["x]", "{"] rest)", R"(["x]", "{"])"},
      {R"("a \"quoted\" text" 1)", R"("a \"quoted\" text")"},
      {"null\n", "null"},
      {"42,", "42"},
      {"<html><body>", "<html><body>"},
      {"", ""},
      {" \r\n\t", ""},
      {R"({"unfinished": )", R"({"unfinished": )"},
  };
  for (const auto& c : cases) EXPECT_EQ(FirstJSONValue(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace korvel::internal
