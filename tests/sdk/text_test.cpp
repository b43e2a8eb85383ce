/*
 * Checks two ways of putting text into a message: Excerpt, which shortens it, and Quote, which
 * puts it in quotation marks with escapes. Both are tables of an input and the wanted text.
 */
#include "sdk/text.hpp"

#include <gtest/gtest.h>

namespace korvel {
namespace {

// A value in a message: whole up to 200 bytes, else its start, cut before a
// character that would not fit whole, and its size.
TEST(Excerpt, Table) {
  struct Case {
    std::string in, want;
  };
  // Each of the two Japanese characters takes three bytes. After 199 letters the first would end
  // at byte 202, so the cut is at 199; after 197 it ends at 200 and is kept. The size given is
  // that of the whole input, 197 + 6 = 203.
  const Case cases[] = {
      {"", ""},
      {std::string(200, 'a'), std::string(200, 'a')},
      {std::string(201, 'a'), std::string(200, 'a') + "… (201 bytes)"},
      {std::string(199, 'a') + "日本", std::string(199, 'a') + "… (205 bytes)"},
      {std::string(198, 'a') + "日本", std::string(198, 'a') + "… (204 bytes)"},
      {std::string(197, 'a') + "日本", std::string(197, 'a') + "日… (203 bytes)"},
      {std::string(50'000'000, '{'), std::string(200, '{') + "… (50000000 bytes)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Excerpt(c.in), c.want) << c.in.size();
}

TEST(Quote, Table) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"plain", R"("plain")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("nul\0x", 5), R"("nul\x00x")"},
      {"\x1b[31m", R"("\x1b[31m")"},
      {"\x7f", R"("\x7f")"},
      {"h\xc3\xa9llo \xe2\x9c\x93", "\"h\xc3\xa9llo \xe2\x9c\x93\""},
      {"bad\xff", R"("bad\xff")"},
      {"\xe2\x80\xa8", R"("\u2028")"},
      {"\xc2\xa0", R"("\u00a0")"},
      {"\xf3\xa0\x80\x81", R"("\U000e0001")"},
  };
  for (const auto& c : cases) EXPECT_EQ(Quote(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace korvel
