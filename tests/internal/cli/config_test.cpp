// `korvel config` in-process; the command itself is run end to end in tests/cmd.

#include "internal/cli/config.hpp"

#include <gtest/gtest.h>

namespace cli {
namespace {

TEST(ConfigCommandTest, MaskKey) {
  EXPECT_EQ(maskKey(""), "(not set)");
  EXPECT_EQ(maskKey("12345678"), "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022");
  EXPECT_EQ(maskKey("123456789"), "1234\u2026");
  EXPECT_EQ(maskKey("a"), "\u2022");
}

}  // namespace
}  // namespace cli
