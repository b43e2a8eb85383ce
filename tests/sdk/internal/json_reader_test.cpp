// The JSON reader under the codec, through its two roads: a generic value,
// and a member that a record does not declare (kept beside the body).
#include "sdk/internal/codec.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sdk/internal/json_writer.hpp"
#include "tests/sdk/internal/records_fixture.hpp"
#include "tests/support/values.hpp"

namespace korvel::internal {
namespace {

using namespace fixtures;

// What every syntax error of a one-line text begins with (the rows below are
// one line long); its column and what was expected follow.
constexpr std::string_view kSyntax = "json: syntax error at line 1, column ";

// What reading the text gives: the value's written form, or the error text.
struct Outcome {
  bool ok;
  std::string text;
};

Outcome ReadValue(std::string_view text) {
  Value v = ValueMap{{"before", 1}};
  auto read = UnmarshalJSON(text, v);
  if (!read) {
    // A failed read leaves the value as it was.
    EXPECT_EQ(*MarshalJSON(v), R"({"before":1})") << text;
    return {false, read.error().Message()};
  }
  return {true, *MarshalJSON(v)};
}

// The text as the member "x" of a record that declares only "text".
Outcome ReadMember(std::string_view text) {
  FileFromText t;
  t.SetText("before");
  const std::string body = R"({"text":"",)"
                           R"("x":)" +
                           std::string(text) + "}";
  auto read = UnmarshalJSON(body, t);
  if (!read) {
    EXPECT_EQ(t.Text, "before") << body;
    return {false, read.error().Message()};
  }
  const ValueMap* extra = t.GetExtraProperties();
  if (extra == nullptr || !extra->contains("x")) return {true, "<no member>"};
  return {true, *MarshalJSON(extra->at("x"))};
}

std::string Nested(std::size_t depth, std::string_view open, std::string_view close) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += open;
  text += "1";
  for (std::size_t i = 0; i < depth; ++i) text += close;
  return text;
}

TEST(JSONReader, EdgesOfTheGrammarAlikeOnBothRoads) {
  struct Case {
    std::string_view name;
    std::string text;
    // The written form when it reads; else the error text, or only its
    // syntax-error prefix when `want` is kSyntax.
    bool ok;
    std::string want;
  };
  const std::size_t limit = static_cast<std::size_t>(kMaxDepth);
  const Case cases[] = {
      {"white space around a value", " \t\r\n[ 1 , 2 ]\n\t ", true, "[1,2]"},
      {"a form feed is no white space", "\f1", false, std::string(kSyntax)},
      {"literals", "[true,false,null]", true, "[true,false,null]"},
      {"a literal in capitals", "True", false, std::string(kSyntax)},
      {"a literal cut short", "nul", false, std::string(kSyntax)},
      {"a literal run on", "nulls", false, std::string(kSyntax)},
      {"the smallest and largest integers", "[-9223372036854775808,18446744073709551615]", true,
       "[-9223372036854775808,18446744073709551615]"},
      {"a leading zero", "01", false, std::string(kSyntax)},
      {"a leading plus", "+1", false, std::string(kSyntax)},
      {"a fraction without its integer", ".5", false, std::string(kSyntax)},
      {"a point without a fraction", "1.", false, std::string(kSyntax)},
      {"an exponent without digits", "1e+", false, std::string(kSyntax)},
      {"a lone minus", "-", false, std::string(kSyntax)},
      {"a hexadecimal number", "0x10", false, std::string(kSyntax)},
      {"not a number", "NaN", false, std::string(kSyntax)},
      {"an infinity by name", "-Infinity", false, std::string(kSyntax)},
      {"an unterminated string", R"("abc)", false, std::string(kSyntax)},
      {"a raw control character in a string", "\"a\x01b\"", false, std::string(kSyntax)},
      {"an unknown escape", R"("\q")", false, std::string(kSyntax)},
      {"a short unicode escape", R"("\u12")", false, std::string(kSyntax)},
      {"a unicode escape that is no hexadecimal", R"("\u12G4")", false, std::string(kSyntax)},
      {"a surrogate pair", R"("\ud83d\ude00")", true, "\"\xF0\x9F\x98\x80\""},
      {"a trailing comma in an array", "[1,]", false, std::string(kSyntax)},
      {"a trailing comma in an object", R"({"a":1,})", false, std::string(kSyntax)},
      {"a key that is no string", "{a:1}", false, std::string(kSyntax)},
      {"a member without its value", R"({"a":})", false, std::string(kSyntax)},
      {"a member without its colon", R"({"a" 1})", false, std::string(kSyntax)},
      {"a repeated key keeps the last", R"({"a":1,"b":2,"a":[3]})", true, R"({"a":[3],"b":2})"},
      {"arrays as deep as the limit", Nested(limit - 1, "[", "]"), true, Nested(limit - 1, "[", "]")},
      {"arrays one level past the limit", Nested(limit + 1, "[", "]"), false, "json: nesting depth exceeds 5000"},
      {"objects one level past the limit", Nested(limit + 1, R"({"a":)", "}"), false,
       "json: nesting depth exceeds 5000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool member : {false, true}) {
      SCOPED_TRACE(member ? "a member no record declares" : "a generic value");
      // The member sits one level down, so the limit comes a level sooner.
      if (member && c.ok && c.text.starts_with(std::string(limit - 1, '['))) continue;
      const Outcome got = member ? ReadMember(c.text) : ReadValue(c.text);
      EXPECT_EQ(got.ok, c.ok) << got.text;
      if (!c.ok && c.want == kSyntax) {
        EXPECT_TRUE(got.text.starts_with(kSyntax)) << got.text;
      } else {
        EXPECT_EQ(got.text, c.want);
      }
    }
  }
}

TEST(JSONReader, EveryCutOfADocumentFails) {
  // A cut anywhere, inside a token or between two, is never a shorter value:
  // neither for a generic value nor for a record, which keeps what it held.
  const std::string whole =
      R"({"text":"t\u00e9\n","name":null,"x":[1,-2.5e3,true,false,{"k":[{}]},"s"],"y":{"z":null}})";
  ASSERT_TRUE(ReadValue(whole).ok);
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    const std::string_view prefix = std::string_view(whole).substr(0, cut);
    SCOPED_TRACE(prefix);
    EXPECT_FALSE(ReadValue(prefix).ok);
    FileFromText t;
    t.SetText("before");
    EXPECT_FALSE(UnmarshalJSON(prefix, t).has_value());
    EXPECT_EQ(t.Text, "before");
  }
}

TEST(JSONReader, ASyntaxErrorNamesItsPlaceAndWhatWasExpected) {
  // Read as a generic value and as a record alike: a malformed text is a
  // syntax error before anything a record makes of it. Columns count
  // characters; nothing of the text is quoted.
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {R"({"name": "x", })", "json: syntax error at line 1, column 15: expected a member name"},
      {"{\n\t\"a\": [1,\n\t\t2 3]}", "json: syntax error at line 3, column 5: expected ',' or ']'"},
      {"[1 true]", "json: syntax error at line 1, column 4: expected ',' or ']'"},
      {R"({"a" 1})", "json: syntax error at line 1, column 6: expected ':' after the member name"},
      {R"({"a":1)", "json: syntax error at line 1, column 7: expected ',' or '}', found the end of the text"},
      {"[", "json: syntax error at line 1, column 2: expected a value or ']', found the end of the text"},
      {"{", "json: syntax error at line 1, column 2: expected a member name or '}', found the end of the text"},
      {R"({"a":})", "json: syntax error at line 1, column 6: expected a value"},
      {"{a:1}", "json: syntax error at line 1, column 2: expected a member name or '}'"},
      {"\"caf\xc3\xa9 \x01\"",
       "json: syntax error at line 1, column 7: control character in a string (write it as an escape)"},
      {R"(["abc)", "json: syntax error at line 1, column 2: the string has no closing quote"},
      {R"("\q")", "json: syntax error at line 1, column 2: invalid escape in a string"},
      {R"("\u12G4")", R"(json: syntax error at line 1, column 2: invalid \u escape: expected four hexadecimal digits)"},
      {"-Infinity", "json: syntax error at line 1, column 2: expected a digit"},
      {"NaN", "json: syntax error at line 1, column 1: expected a value"},
      {"01", "json: syntax error at line 1, column 2: a number has no leading zeros"},
      {"1.",
       "json: syntax error at line 1, column 3: expected a digit after the decimal point, found the end of the text"},
      {"[1e+]", "json: syntax error at line 1, column 5: expected a digit in the exponent"},
      {"nul", "json: syntax error at line 1, column 1: expected true, false or null"},
      {"nulls", "json: syntax error at line 1, column 5: expected the end of the text after the value"},
      {"[1]]", "json: syntax error at line 1, column 4: expected the end of the text after the value"},
      {"", "json: syntax error at line 1, column 1: expected a value, found the end of the text"},
      {"\xff", "json: syntax error at line 1, column 1: expected a value"},
      {"\r\n\n  }", "json: syntax error at line 3, column 3: expected a value"},
      {R"({"apiKey": kvk_sk_live_0123})", "json: syntax error at line 1, column 12: expected a value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Value v;
    auto generic = UnmarshalJSON(c.text, v);
    ASSERT_FALSE(generic);
    EXPECT_EQ(generic.error().Message(), c.error);
    FileFromText t;
    auto record = UnmarshalJSON(c.text, t);
    ASSERT_FALSE(record);
    EXPECT_EQ(record.error().Message(), c.error);
  }
}

TEST(JSONReader, AResponseBodyNamesTheByteOffset) {
  // A body is mostly one long line: its offset reads better than a column.
  struct Case {
    std::string body;
    std::string error;
  };
  const Case cases[] = {
      {R"({"object":"batch_run","id":0,})", "json: syntax error at byte offset 29: expected a member name"},
      {"{\n\"id\": tru}", "json: syntax error at byte offset 8: expected true, false or null"},
      {"[1 true]", "json: syntax error at byte offset 3: expected ',' or ']'"},
      // Bytes after the first value are not read, and so not judged.
      {R"({"object":"batch_run","id":5} {oops)", "json: member id: expected a string, got a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    BatchRun run;
    auto read = DecodeFirstJSON(c.body, run);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().Message(), c.error);
  }
}

TEST(JSONReader, AStrictReadRefusesWhatReadingWouldAlter) {
  // By default the reader takes a lone surrogate escape and invalid UTF-8 as
  // U+FFFD; strictly it refuses them where they stand, and the first problem
  // of the text, of either sort, is the one named.
  const std::string replacement = "\xEF\xBF\xBD";
  struct Case {
    std::string text;
    std::string error;
    std::string lenient;  // the text read by default, written again
  };
  const Case cases[] = {
      {R"({"name":"x\udc00"})", R"(json: lone surrogate \udc00 at line 1, column 11)",
       R"({"name":"x)" + replacement + "\"}"},
      {R"(["\ud800x"])", R"(json: lone surrogate \ud800 at line 1, column 3)", "[\"" + replacement + "x\"]"},
      {R"(["\uD800\u0041"])", R"(json: lone surrogate \uD800 at line 1, column 3)", "[\"" + replacement + "A\"]"},
      {"[\"caf\xe9\"]", "json: invalid UTF-8 at line 1, column 6", "[\"caf" + replacement + "\"]"},
      {"{\"k\xff\":1}", "json: invalid UTF-8 at line 1, column 4", "{\"k" + replacement + "\":1}"},
      {"[\"\xed\xa0\x80\"]", "json: invalid UTF-8 at line 1, column 3",
       "[\"" + replacement + replacement + replacement + "\"]"},
      {"[\"\xc3\xa9\", \"\xc3\"]", "json: invalid UTF-8 at line 1, column 8", "[\"\xc3\xa9\",\"" + replacement + "\"]"},
      // An earlier syntax error is named first, and an earlier refusal before a later syntax error.
      {R"([1 "\udc00"])", "json: syntax error at line 1, column 4: expected ',' or ']'", ""},
      {"[1 \"\xff\"]", "json: syntax error at line 1, column 4: expected ',' or ']'", ""},
      {R"(["\udc00" 1])", R"(json: lone surrogate \udc00 at line 1, column 3)", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Value v;
    auto strict = UnmarshalJSON(c.text, v, ReadOptions{.strict = true});
    ASSERT_FALSE(strict);
    EXPECT_EQ(strict.error().Message(), c.error);
    if (c.lenient.empty()) continue;
    ASSERT_TRUE(UnmarshalJSON(c.text, v));
    EXPECT_EQ(*MarshalJSON(v, WriteOptions{.escape_html = false}), c.lenient);
  }
  // A pair of surrogates is one character, and valid text reads the same either way.
  for (const std::string text : {R"(["\ud83d\ude00"])", "[\"\xF0\x9F\x98\x80 caf\xc3\xa9\"]"}) {
    Value strict, lenient;
    ASSERT_TRUE(UnmarshalJSON(text, strict, ReadOptions{.strict = true})) << text;
    ASSERT_TRUE(UnmarshalJSON(text, lenient)) << text;
    EXPECT_EQ(strict, lenient);
  }
  // A member that a record does not keep is refused all the same.
  FileFromText t;
  EXPECT_EQ(UnmarshalJSON(R"({"text":"a","x":["\udc00"]})", t, ReadOptions{.strict = true}).error().Message(),
            R"(json: lone surrogate \udc00 at line 1, column 19)");
}

TEST(JSONReader, StrictMembersAloneAreReadStrictly) {
  constexpr std::string_view kMembers[] = {"key", "auth"};
  const ReadOptions options{.strict = true, .strict_members = kMembers};
  struct Case {
    std::string text;
    std::string error;  // empty: the text reads
  };
  const Case cases[] = {
      {R"({"note":"\udc00","key":"k"})", ""},
      {"{\"note\":\"caf\xe9\",\"key\":\"k\"}", ""},
      {"{\"n\xff\":1,\"key\":\"k\"}", ""},
      {R"({"note":{"key":"\udc00"}})", ""},
      {R"([{"key":"\udc00"}])", ""},
      {R"({"key":"\udc00"})", R"(json: lone surrogate \udc00 at line 1, column 9)"},
      {"{\"key\":\"\xff\"}", "json: invalid UTF-8 at line 1, column 9"},
      {R"({"auth":{"x":["\udc00"]}})", R"(json: lone surrogate \udc00 at line 1, column 16)"},
      {R"({"ke\u0079":"\udc00"})", R"(json: lone surrogate \udc00 at line 1, column 14)"},
      {R"({"note":"\udc00","key":"\udc00"})", R"(json: lone surrogate \udc00 at line 1, column 25)"},
      // Syntax is judged everywhere.
      {R"({"note":"\udc00" "key":"k"})", "json: syntax error at line 1, column 18: expected ',' or '}'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Value v;
    auto read = UnmarshalJSON(c.text, v, options);
    if (c.error.empty()) {
      EXPECT_TRUE(read) << read.error().Message();
    } else {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error().Message(), c.error);
    }
  }
}

TEST(JSONReader, AnExponentTooLongForTheParserReadsAsOtherUnderflowsDo) {
  // 1e-400 is too close to zero for a double and reads as 0 (-0 below zero);
  // so do numbers whose exponents have more digits than the parser holds.
  struct Case {
    std::string token;
    std::string written;  // a generic value, and a double field, written again
  };
  const Case cases[] = {
      {"1e-400", "0"},
      {"1e-99999999999999999999", "0"},
      {"-1e-99999999999999999999", "-0"},
      {"0e99999999999999999999", "0"},
      {"0.0e-99999999999999999999", "0"},
      {"2.5E-123456789012345678901234567890", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    Value v;
    ASSERT_TRUE(UnmarshalJSON(c.token, v));
    EXPECT_EQ(*MarshalJSON(v), c.written);
    double d = 1;
    ASSERT_TRUE(UnmarshalJSON(c.token, d));
    EXPECT_EQ(*MarshalJSON(d), c.written);
    // An integer field takes no exponent, whatever its digits.
    std::int64_t i = 0;
    EXPECT_EQ(UnmarshalJSON(c.token, i).error().Message(), "json: expected an integer, got " + c.token);
    // A record with such a number among its members reads.
    const Outcome member = ReadMember(c.token);
    EXPECT_TRUE(member.ok) << member.text;
    EXPECT_EQ(member.text, c.written);
  }
  // Beyond the range of a double the other way, the number keeps its text.
  Value huge;
  ASSERT_TRUE(UnmarshalJSON("1e99999999999999999999", huge));
  EXPECT_EQ(*MarshalJSON(huge), "1e99999999999999999999");
}

}  // namespace
}  // namespace korvel::internal
