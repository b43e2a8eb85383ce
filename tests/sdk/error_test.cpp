#include "sdk/error.hpp"

#include <gtest/gtest.h>

namespace korvel {
namespace {

struct StatusDetail : ErrorDetail {
  explicit StatusDetail(int s) : status(s) {}
  int status;
};

TEST(Error, PrefixKeepsCauseReachable) {
  auto cause = Error::WithDetail("404 Not Found", std::make_shared<StatusDetail>(404));
  auto wrapped = Error::Prefix("create run", Error::Prefix("decode body", cause));
  EXPECT_EQ(wrapped.Message(), "create run: decode body: 404 Not Found");
  ASSERT_NE(wrapped.As<StatusDetail>(), nullptr);
  EXPECT_EQ(wrapped.As<StatusDetail>()->status, 404);
  EXPECT_FALSE(wrapped.Is(ErrorKind::Canceled));
  ASSERT_NE(wrapped.Unwrap(), nullptr);
  EXPECT_EQ(wrapped.Unwrap()->Message(), "decode body: 404 Not Found");
}

TEST(Error, KindsAreFoundThroughTheChain) {
  auto canceled = Error::Prefix("list files", Error::Canceled());
  EXPECT_TRUE(canceled.Is(ErrorKind::Canceled));
  EXPECT_FALSE(canceled.Is(ErrorKind::DeadlineExceeded));
  EXPECT_EQ(canceled.Message(), "list files: context canceled");
  EXPECT_TRUE(Error::DeadlineExceeded().Is(ErrorKind::DeadlineExceeded));
  const Error plain("x");
  EXPECT_EQ(plain.As<StatusDetail>(), nullptr);
}

TEST(Error, ResultCarriesValueOrError) {
  auto parse = [](int v) -> Result<int> {
    if (v < 0) return Fail("negative");
    return v * 2;
  };
  EXPECT_EQ(*parse(2), 4);
  ASSERT_FALSE(parse(-1).has_value());
  EXPECT_EQ(parse(-1).error().Message(), "negative");
}

}  // namespace
}  // namespace korvel
