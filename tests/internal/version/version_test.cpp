#include "internal/version/version.hpp"

#include <regex>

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
  EXPECT_TRUE(std::regex_match(text, std::regex("korvel dev\n  [a-z]+/[a-z0-9]+ [^\n]+"))) << text;
}

TEST(VersionTest, BuildValues) {
  Values values = resolved();
  EXPECT_FALSE(values.version.empty());
  EXPECT_TRUE(std::regex_match(values.commit, std::regex("([0-9a-f]{40})?"))) << values.commit;
  EXPECT_TRUE(std::regex_match(values.date, std::regex("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ"))) << values.date;
}

}  // namespace
}  // namespace version
