/*
 * Drives a JSON writer through its calls and compares the exact bytes it holds or hands to a sink.
 * Tables cover strings, numbers and UTF-8 repair, while the layout and chunk tests replay one
 * fixed series of calls under several options, so that only the options or the chunk size can
 * change the result. With a sink, SetSink comes before the first write and Flush after the last,
 * since the tail stays in the writer until then. Errors stay in the writer and are read back from
 * it.
 */
#include "sdk/internal/json_writer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace korvel::internal {
namespace {

TEST(JSONWriter, Strings) {
  struct Case {
    // html is the text under default options, plain the text with escape_html off. They differ
    // only in the row with <, > and &; U+2028 and U+2029 are escaped in both.
    std::string in, html, plain;
  };
  // The row of control bytes gives its length, 4, because a literal that starts with a zero byte
  // would otherwise make an empty string.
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
  // From 1e-6 up to just below 1e21 a number is written without an exponent. Digits stop once they
  // identify the double, and zeros fill the rest: 2^63 gives 9223372036854776000, not ...775808.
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
  // Outside a container the writer adds no separator, so the two numbers run together in one text.
  // 9223372036854775808 is one more than an int64 can hold, hence Uint.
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
  // The caller never writes commas or line breaks; the writer derives them from the nesting. The
  // empty object and array are there to show that they stay on one line even when indented.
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
  EXPECT_EQ(indented.text(),
            "{\n  \"a\": 1,\n  \"b\": [\n    true,\n    null,\n    {},\n    []\n  ],\n  \"c\": \"x\"\n}");
}

TEST(JSONWriter, ReformatKeepsTokensAndOrder) {
  const std::string raw = " {\"z\" : 1.0E2 , \"a\":[ ] ,\"s\":\"<\\u00e9>\xe2\x80\xa8\\\"\", \"o\":{ \"k\":null}}\n";
  EXPECT_EQ(ReformatJSON(raw, {}),
            "{\"z\":1.0E2,\"a\":[],\"s\":\"\\u003c\\u00e9\\u003e\\u2028\\\"\",\"o\":{\"k\":null}}");
  EXPECT_EQ(
      ReformatJSON(raw, WriteOptions{.escape_html = false, .indent = 2}),
      "{\n  \"z\": 1.0E2,\n  \"a\": [],\n  \"s\": \"<\\u00e9>\\u2028\\\"\",\n  \"o\": {\n    \"k\": null\n  }\n}");
}

// A text long enough to be cut anywhere: multi-byte characters, escapes,
// U+2028, HTML characters and invalid bytes, at every offset.
std::string Awkward() {
  std::string s;
  for (int i = 0; i < 40; ++i) {
    s += "ab\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80\n\"\\<&>\xe2\x80\xa8\x01";
    // Every third round ends in a stray byte and a cut sequence. The run of y grows by one each
    // round, so the awkward bytes keep moving against a fixed chunk size.
    s += (i % 3 == 0) ? "\xff\xe2\x80" : "x";
    s.append(static_cast<std::size_t>(i), 'y');
  }
  return s;
}

void WriteDocument(JSONWriter& w) {
  const std::string long_text = Awkward();
  w.BeginObject();
  w.Key("long");
  w.String(long_text);
  w.Key("list");
  w.BeginArray();
  for (int i = 0; i < 50; ++i) {
    // Steps of 7 bytes ignore character borders, so some slices begin or end inside a multi-byte
    // character. The last starts at 343, well within the text; substr would throw past its end.
    w.String(long_text.substr(static_cast<std::size_t>(i) * 7, 30));
    w.Int(-i);
    w.Double(i + 0.25);
  }
  w.EndArray();
  w.Key("k\xc3\xa9<");
  w.Null();
  w.EndObject();
}

TEST(JSONWriter, ChunksToASinkMakeTheWholeText) {
  for (WriteOptions options : {WriteOptions{}, WriteOptions{.escape_html = false, .indent = 2},
                               WriteOptions{.escape_html = false, .plain = true}}) {
    JSONWriter whole(options);
    WriteDocument(whole);
    ASSERT_TRUE(whole.ok());
    for (std::size_t chunk : {16, 17, 31, 100, 4096}) {
      SCOPED_TRACE(chunk);
      std::string joined;
      std::size_t chunks = 0;
      std::size_t largest = 0;
      JSONWriter w(options);
      // Returning true asks for more. The piece is a view, so its bytes are copied into joined
      // during the call.
      w.SetSink(
          [&](std::string_view piece) {
            joined.append(piece);
            ++chunks;
            largest = std::max(largest, piece.size());
            return true;
          },
          chunk);
      WriteDocument(w);
      ASSERT_TRUE(w.Flush());
      EXPECT_EQ(joined + w.text(), whole.text());
      EXPECT_TRUE(w.text().empty()) << "Flush hands on the rest";
      // Guards against a writer that saves everything for Flush. For a text of 8000 bytes, a chunk
      // of 16 demands 8000 / 80 / 2 = 50 pieces, while 4096 demands none, as the integer division
      // gives 0.
      EXPECT_GE(chunks, whole.text().size() / (chunk + 64) / 2);
      // A long string goes in pieces of about a chunk (each byte escapes to at most 6).
      EXPECT_LE(largest, chunk * 6 + 64);
    }
  }
}

TEST(JSONWriter, ASinkThatStopsEndsTheWrite) {
  int calls = 0;
  JSONWriter w;
  // The first call returns true (1 < 2) and the second false (2 < 2). WriteDocument ignores
  // results and goes on writing, so a count that stays at 2 shows that the writer itself stopped
  // calling the sink.
  w.SetSink([&calls](std::string_view) { return ++calls < 2; }, 64);
  WriteDocument(w);
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(w.stopped());
  ASSERT_TRUE(w.error().has_value());
  EXPECT_FALSE(w.String("more"));
  EXPECT_FALSE(w.Flush());
  EXPECT_EQ(calls, 2);
}

TEST(JSONWriter, PlainTextAndTheCasesThatNeedTheRoundTrip) {
  // Invalid bytes as the character they read back as.
  JSONWriter plain(WriteOptions{.escape_html = false, .plain = true});
  plain.String("a\x80z\xe2\x80\xa8<");
  EXPECT_EQ(plain.text(), "\"a\xEF\xBF\xBDz\\u2028<\"");
  EXPECT_FALSE(plain.NeedsRoundTrip());

  // Invalid bytes in a string value above were repaired in place without a round trip; the same
  // kind of byte in a key does ask for one.
  JSONWriter bad_key(WriteOptions{.plain = true});
  bad_key.BeginObject();
  bad_key.Key("k\xff");
  bad_key.Null();
  bad_key.EndObject();
  EXPECT_TRUE(bad_key.NeedsRoundTrip());

  // The limit itself is still allowed: kMaxDepth open arrays need no round trip, one more does.
  for (int depth : {kMaxDepth, kMaxDepth + 1}) {
    JSONWriter deep(WriteOptions{.plain = true});
    for (int i = 0; i < depth; ++i) deep.BeginArray();
    for (int i = 0; i < depth; ++i) deep.EndArray();
    EXPECT_EQ(deep.NeedsRoundTrip(), depth > kMaxDepth) << depth;
  }
  // A writer that is not plain never asks for it.
  JSONWriter text;
  text.BeginObject();
  text.Key("k\xff");
  text.Null();
  text.EndObject();
  EXPECT_FALSE(text.NeedsRoundTrip());
  EXPECT_EQ(text.text(), R"({"k\ufffd":null})");
}

TEST(JSONWriter, ValidUTF8AndItsRepair) {
  struct Case {
    std::string in;
    bool valid;
    // Each invalid byte becomes its own U+FFFD, so the three bytes of an encoded surrogate give
    // three. Valid text comes back unchanged. In one row the bad byte directly follows eight ASCII
    // bytes, where it must still be noticed.
    std::string repaired;
  } cases[] = {
      {"", true, ""},
      {"plain ascii text longer than eight", true, "plain ascii text longer than eight"},
      {"ascii first, then \xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80", true,
       "ascii first, then \xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80"},
      {"12345678\x80", false, "12345678\xEF\xBF\xBD"},
      {"\xc0\xaf", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xed\xa0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"cut \xe2\x80", false, "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ValidUTF8(c.in), c.valid) << c.in;
    EXPECT_EQ(RepairUTF8(c.in), c.repaired) << c.in;
  }
}

}  // namespace
}  // namespace korvel::internal
