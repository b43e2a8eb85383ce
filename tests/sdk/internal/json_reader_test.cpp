// The JSON reader under the codec, through its two roads: a generic value,
// and a member that a record does not declare (kept beside the body).
#include "sdk/internal/codec.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "sdk/internal/json_writer.hpp"
#include "tests/sdk/internal/records_fixture.hpp"
#include "tests/support/values.hpp"

namespace korvel::internal {
namespace {

using namespace fixtures;

constexpr std::string_view kSyntax = "json: invalid JSON: ";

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

}  // namespace
}  // namespace korvel::internal
