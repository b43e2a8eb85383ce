#include <gtest/gtest.h>

#include "internal/korvelx/api_error.hpp"

namespace korvelx {
namespace {

TEST(APIErrorTest, Text) {
  APIError with_code;
  with_code.StatusCode = 404;
  with_code.Code = "NOT_FOUND";
  with_code.Message = "Run not found";
  with_code.RequestID = "req_1";
  EXPECT_EQ(with_code.Error(), "korvel api: NOT_FOUND: Run not found (request_id=req_1)");
  APIError without_code = with_code;
  without_code.Code = "";
  EXPECT_EQ(without_code.Error(), "korvel api: http 404: Run not found (request_id=req_1)");
}

TEST(APIErrorTest, AsAPIErrorFindsTheNormalisedErrorInTheChain) {
  EXPECT_FALSE(AsAPIError(nullptr));
  EXPECT_FALSE(AsAPIError(korvel::Error("plain")));
  EXPECT_FALSE(AsAPIError(korvel::Error::Canceled()));
  APIError api_error;
  api_error.StatusCode = 404;
  api_error.Code = "NOT_FOUND";
  korvel::Error wrapped = korvel::Error::Prefix("get run", MakeAPIError(api_error));
  auto found = AsAPIError(wrapped);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->Code, "NOT_FOUND");
  EXPECT_TRUE(IsNotFound(wrapped));
  api_error.StatusCode = 403;
  EXPECT_FALSE(IsNotFound(MakeAPIError(api_error)));
}

TEST(APIErrorTest, PopulateFromBodyString) {
  struct Case {
    std::string body;
    std::string code;
    std::string message;
    std::string request_id;
    bool retryable;
  };
  // Every case starts from the header's request ID "hdr" and no message.
  const Case cases[] = {
      {R"({"code":"NOT_FOUND","message":"Run not found"})", "NOT_FOUND", "Run not found", "hdr", false},
      {R"({"error":{"code":"NOT_FOUND","message":"Run not found"}})", "NOT_FOUND", "Run not found", "hdr", false},
      {R"({"code":"X","message":"m","requestId":"req_body","retryable":true})", "X", "m", "req_body", true},
      {R"({"code":"TOP","error":{"message":"inner"}})", "", "inner", "hdr", false},
      {R"({"retryable":true})", "", R"({"retryable":true})", "hdr", false},
      {"<html>Bad gateway</html>", "", "<html>Bad gateway</html>", "hdr", false},
      {"  {not json", "", "  {not json", "hdr", false},
      {R"({"code":5})", "", R"({"code":5})", "hdr", false},
      {R"({"error":"boom"})", "", R"({"error":"boom"})", "hdr", false},
      {R"( {"message":"only message"} )", "", "only message", "hdr", false},
      // A member of another type, or text after the object, leaves the body unread.
      {R"({"code":"X","message":"m","retryable":"yes"})", "", R"({"code":"X","message":"m","retryable":"yes"})", "hdr",
       false},
      {R"({"code":"X","message":["m"]})", "", R"({"code":"X","message":["m"]})", "hdr", false},
      {R"({"error":{"code":5,"message":"m"}})", "", R"({"error":{"code":5,"message":"m"}})", "hdr", false},
      {R"({"code":"X","message":"m"} trailing)", "", R"({"code":"X","message":"m"} trailing)", "hdr", false},
      {R"({"code":"X","error":null,"message":null,"requestId":"r"})", "X", "", "r", false},
      {R"({"error":{"requestId":"r_in"},"requestId":"r_top"})", "", "", "r_in", false},
      {"", "", "", "hdr", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    APIError api_error;
    api_error.RequestID = "hdr";
    populateFromBodyString(api_error, c.body);
    EXPECT_EQ(api_error.Code, c.code);
    EXPECT_EQ(api_error.Message, c.message);
    EXPECT_EQ(api_error.RequestID, c.request_id);
    EXPECT_EQ(api_error.Retryable, c.retryable);
  }
}

TEST(APIErrorTest, StatusText) {
  EXPECT_EQ(StatusText(404), "Not Found");
  EXPECT_EQ(StatusText(422), "Unprocessable Entity");
  EXPECT_EQ(StatusText(599), "");
}

}  // namespace
}  // namespace korvelx
