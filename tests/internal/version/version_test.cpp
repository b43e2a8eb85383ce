#include "internal/version/version.hpp"

#include <algorithm>

#include <gtest/gtest.h>

namespace version {
namespace {

TEST(VersionTest, Short) {
  EXPECT_EQ(Short({"v0.4.3", "abcdef1234567890", "d"}), "v0.4.3 (abcdef1)");
  EXPECT_EQ(Short({"v0.4.3", "abcdef1", ""}), "v0.4.3 (abcdef1)");
  EXPECT_EQ(Short({"v0.4.3", "abcdef", ""}), "v0.4.3");
  EXPECT_EQ(Short({"dev", "", ""}), "dev");
}

TEST(VersionTest, String) {
  auto first_line = [](const Values& values) {
    std::string text = String(values);
    return text.substr(0, text.find('\n'));
  };
  EXPECT_EQ(first_line({"v0.4.3", "abcdef1234567890", "2026-06-10T18:14:03Z"}),
            "korvel v0.4.3 (abcdef123456, 2026-06-10T18:14:03Z)");
  EXPECT_EQ(first_line({"v0.4.3", "abcdef123", ""}), "korvel v0.4.3 (abcdef123)");
  EXPECT_EQ(first_line({"v0.4.3", "", "2026-06-10T18:14:03Z"}), "korvel v0.4.3 (2026-06-10T18:14:03Z)");
  EXPECT_EQ(first_line({"dev", "", ""}), "korvel dev");
  std::string text = String({"dev", "", ""});
  ASSERT_TRUE(text.starts_with("korvel dev\n  ")) << text;
  std::string platform_line = text.substr(13);
  EXPECT_NE(platform_line.find('/'), std::string::npos);
  EXPECT_LT(platform_line.find('/'), platform_line.find(' ')) << text;
  EXPECT_EQ(platform_line.find('\n'), std::string::npos);
}

TEST(VersionTest, BuildValues) {
  Values values = resolved();
  EXPECT_FALSE(values.version.empty());
  EXPECT_TRUE(values.commit.empty() || values.commit.size() == 40) << values.commit;
  EXPECT_TRUE(std::all_of(values.commit.begin(), values.commit.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
  })) << values.commit;
  // An RFC 3339 UTC time: 2026-06-10T18:14:03Z.
  const std::string shape = "dddd-dd-ddTdd:dd:ddZ";
  ASSERT_EQ(values.date.size(), shape.size()) << values.date;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (shape[i] == 'd') EXPECT_TRUE(values.date[i] >= '0' && values.date[i] <= '9') << values.date;
    else EXPECT_EQ(values.date[i], shape[i]) << values.date;
  }
}

}  // namespace
}  // namespace version
