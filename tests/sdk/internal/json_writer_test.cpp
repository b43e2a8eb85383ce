#include "sdk/internal/json_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace korvel::internal {
namespace {

TEST(JSONWriter, Strings) {
  struct Case {
    std::string in, html, plain;
  };
  const Case cases[] = {
      {"plain", R"("plain")", R"("plain")"},
      {"q\"b\\s/", R"("q\"b\\s/")", R"("q\"b\\s/")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")", R"("\b\f\n\r\t")"},
      {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\"", "\"\\u0000\\u0001\\u001f\x7f\""},
      {"<a href='x'>&</a>", R"("\u003ca href='x'\u003e\u0026\u003c/a\u003e")", R"("<a href='x'>&</a>")"},
      {"\xe2\x80\xa8\xe2\x80\xa9", R"("\u2028\u2029")", R"("\u2028\u2029")"},
      {"h\xc3\xa9 \xf0\x9f\x98\x80", "\"h\xc3\xa9 \xf0\x9f\x98\x80\"", "\"h\xc3\xa9 \xf0\x9f\x98\x80\""},
      // Each byte of invalid UTF-8: a stray continuation, a cut sequence, an
      // overlong form, a surrogate and a byte that never starts one.
      {"a\x80z", R"("a\ufffdz")", R"("a\ufffdz")"},
      {"\xe2\x80", R"("\ufffd\ufffd")", R"("\ufffd\ufffd")"},
      {"\xc0\xaf", R"("\ufffd\ufffd")", R"("\ufffd\ufffd")"},
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")", R"("\ufffd\ufffd\ufffd")"},
      {"\xff", R"("\ufffd")", R"("\ufffd")"},
  };
  for (const auto& c : cases) {
    JSONWriter html;
    html.String(c.in);
    EXPECT_EQ(html.text(), c.html) << c.in;
    JSONWriter plain(WriteOptions{.escape_html = false});
    plain.String(c.in);
    EXPECT_EQ(plain.text(), c.plain) << c.in;
  }
}

TEST(JSONWriter, Numbers) {
  struct Case {
    double value;
    std::string want;
  };
  const Case cases[] = {
      {0, "0"},
      {-0.0, "-0"},
      {1, "1"},
      {0.1, "0.1"},
      {1.5, "1.5"},
      {100, "100"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {1.5e300, "1.5e+300"},
      {1e-6, "0.000001"},
      {1e-7, "1e-7"},
      {-2.5e-10, "-2.5e-10"},
      {9223372036854775808.0, "9223372036854776000"},
      {18446744073709551616.0, "18446744073709552000"},
      {123456789.125, "123456789.125"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
  };
  for (const auto& c : cases) {
    JSONWriter w;
    ASSERT_TRUE(w.Double(c.value));
    EXPECT_EQ(w.text(), c.want) << c.value;
  }
  JSONWriter w;
  w.Int(INT64_MIN);
  w.Uint(9223372036854775808u);
  EXPECT_EQ(w.text(), "-92233720368547758089223372036854775808");
}

TEST(JSONWriter, NonFiniteFails) {
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
    JSONWriter w;
    EXPECT_FALSE(w.Double(bad));
    ASSERT_TRUE(w.error().has_value());
  }
  JSONWriter w;
  w.Double(-std::numeric_limits<double>::infinity());
  EXPECT_EQ(w.error()->Message(), "json: unsupported value: -Inf");
}

TEST(JSONWriter, LayoutCompactAndIndented) {
  auto write = [](JSONWriter& w) {
    w.BeginObject();
    w.Key("a");
    w.Int(1);
    w.Key("b");
    w.BeginArray();
    w.Bool(true);
    w.Null();
    w.BeginObject();
    w.EndObject();
    w.BeginArray();
    w.EndArray();
    w.EndArray();
    w.Key("c");
    w.String("x");
    w.EndObject();
  };
  JSONWriter compact;
  write(compact);
  EXPECT_EQ(compact.text(), R"({"a":1,"b":[true,null,{},[]],"c":"x"})");
  JSONWriter indented(WriteOptions{.indent = 2});
  write(indented);
  EXPECT_EQ(indented.text(), "{\n  \"a\": 1,\n  \"b\": [\n    true,\n    null,\n    {},\n    []\n  ],\n  \"c\": \"x\"\n}");
}

TEST(JSONWriter, ReformatKeepsTokensAndOrder) {
  const std::string raw = " {\"z\" : 1.0E2 , \"a\":[ ] ,\"s\":\"<\\u00e9>\xe2\x80\xa8\\\"\", \"o\":{ \"k\":null}}\n";
  EXPECT_EQ(ReformatJSON(raw, {}), "{\"z\":1.0E2,\"a\":[],\"s\":\"\\u003c\\u00e9\\u003e\\u2028\\\"\",\"o\":{\"k\":null}}");
  EXPECT_EQ(ReformatJSON(raw, WriteOptions{.escape_html = false, .indent = 2}),
            "{\n  \"z\": 1.0E2,\n  \"a\": [],\n  \"s\": \"<\\u00e9>\\u2028\\\"\",\n  \"o\": {\n    \"k\": null\n  }\n}");
}

}  // namespace
}  // namespace korvel::internal
