/*
 * Checks Value, which holds any JSON: how it is read from text, built in code or by a
 * ValueBuilder, compared, copied and written. Most tests read with ReadValue or build a value,
 * then compare the text of MarshalJSON, whose sorted keys make it the same however the value came
 * about. Others look at what the text does not show: the kind of a number, whether a change to a
 * copy reaches the value it was copied from, and how long the view from AsString stays valid.
 */
#include "sdk/value.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <string_view>

#include "sdk/internal/codec.hpp"
#include "sdk/internal/json_writer.hpp"
#include "sdk/internal/value_tape.hpp"
#include "sdk/json_value.hpp"
#include "tests/support/values.hpp"

namespace korvel {
namespace {

// A failed read is reported with its text and message but does not stop the test; the caller then
// goes on with whatever v holds.
Value ReadValue(std::string_view text) {
  Value v;
  auto r = internal::UnmarshalJSON(text, v);
  EXPECT_TRUE(r.has_value()) << text << ": " << (r ? "" : r.error().Message());
  return v;
}

TEST(Value, NumbersKeepTheirKind) {
  struct Case {
    std::string text;
    Value::Kind kind;
    std::string written;
  };
  // Whole numbers from zero up are Uint and negative ones Int, as long as 64 bits hold them. One
  // past either end becomes a Double, so 18446744073709551616 is written 18446744073709552000.
  // "-0" is a Double because an integer has no negative zero. The kind survives and not the
  // spelling: "1.0" stays a Double but is written "1".
  const Case cases[] = {
      {"0", Value::Kind::Uint, "0"},
      {"-5", Value::Kind::Int, "-5"},
      {"9007199254740993", Value::Kind::Uint, "9007199254740993"},  // 2^53 + 1 stays exact
      {"9223372036854775807", Value::Kind::Uint, "9223372036854775807"},
      {"-9223372036854775808", Value::Kind::Int, "-9223372036854775808"},
      {"18446744073709551615", Value::Kind::Uint, "18446744073709551615"},
      {"18446744073709551616", Value::Kind::Double, "18446744073709552000"},
      {"-9223372036854775809", Value::Kind::Double, "-9223372036854776000"},
      {"1.0", Value::Kind::Double, "1"},
      {"1e2", Value::Kind::Double, "100"},
      {"-0", Value::Kind::Double, "-0"},
      {"0.1", Value::Kind::Double, "0.1"},
  };
  for (const auto& c : cases) {
    Value v = ReadValue(c.text);
    EXPECT_EQ(v.GetKind(), c.kind) << c.text;
    EXPECT_EQ(*internal::MarshalJSON(v), c.written) << c.text;
  }
}

TEST(Value, ObjectsSortKeysAndLaterDuplicatesWin) {
  // The key b comes twice and the second value, 2, is kept, which leaves three members. The
  // escaped key is written as the character é and sorts after the ASCII keys.
  Value v = ReadValue(R"({"b":1,"a":[true,null,"x"],"b":2,"\u00e9":{}})");
  EXPECT_EQ(*internal::MarshalJSON(v), R"({"a":[true,null,"x"],"b":2,"é":{}})");
  EXPECT_EQ(v.Size(), 3u);
  ASSERT_TRUE(v.Find("b").has_value());
  EXPECT_EQ(v.Find("b")->AsInt(), 2);
  EXPECT_FALSE(v.Find("z").has_value());
  EXPECT_EQ(v.Find("a")->At(2).AsString(), "x");
  EXPECT_TRUE(v.Find("a")->At(1).IsNull());
}

TEST(Value, BuiltInCodeAndCompared) {
  Value v(ValueMap{{"n", 3}, {"list", ValueList{1.5, "s", nullptr, false}}});
  // The largest 64-bit unsigned number, which neither a signed integer nor a double could hold
  // exactly.
  v.Set("u", std::uint64_t{18446744073709551615u});
  EXPECT_EQ(*internal::MarshalJSON(v), R"({"list":[1.5,"s",null,false],"n":3,"u":18446744073709551615})");
  // The order in which members were set or read has no part in the comparison.
  EXPECT_EQ(v, ReadValue(R"({"u":18446744073709551615,"n":3,"list":[1.5,"s",null,false]})"));
  EXPECT_NE(v, Value(ValueMap{}));
  Value copy = v;
  // The change must stay in the copy: v still has 3 for n on the next line.
  copy.Set("n", 4);
  EXPECT_EQ(v.Find("n")->AsInt(), 3);
  EXPECT_EQ(Value().GetKind(), Value::Kind::Null);
  EXPECT_EQ(Value("x").AsString(), "x");
  // An integer can be read as a double, but a bool is not taken for a number, so AsInt of true
  // gives 0.
  EXPECT_EQ(Value(7).AsDouble(), 7.0);
  EXPECT_EQ(Value(true).AsInt(), 0);
}

TEST(Value, ReadValuesHoldWhatTheTextSays) {
  // dump shows the kind that the written text hides: "u:", "i:" and "d:" mark the three kinds of
  // number, so 17 is "u:17" and -0 is "d:-0".
  struct Case {
    std::string text;
    std::string dump;
    std::string written;
  };
  // Each both alone and inside an array: a scalar alone is parsed from a copy
  // of its text, inside an array from the body itself.
  const Case cases[] = {
      {R"("plain")", R"("plain")", R"("plain")"},
      {R"("")", R"("")", R"("")"},
      {R"("esc\"aped\\ \/ \n\t")", R"("esc\"aped\\ / \n\t")", R"("esc\"aped\\ / \n\t")"},
      {R"("\u00e9 é \ud83d\ude00")", R"("é é 😀")", R"("é é 😀")"},
      {R"("lone \ud800 \udc00")", R"("lone � �")", R"("lone � �")"},
      {R"("<&> \u2028")",
       R"("<&> )"
       "\u2028"
       R"(")",
       R"("\u003c\u0026\u003e \u2028")"},
      {"true", "true", "true"},
      {"false", "false", "false"},
      {"null", "null", "null"},
      {"17", "u:17", "17"},
      {"-17", "i:-17", "-17"},
      {"18446744073709551615", "u:18446744073709551615", "18446744073709551615"},
      {"18446744073709551616", "d:1.8446744073709552e+19", "18446744073709552000"},
      {"-0", "d:-0", "-0"},
      {"-0.0", "d:-0", "-0"},
      {"2.50", "d:2.5", "2.5"},
      {"1E-7", "d:1e-07", "1e-7"},
      {"5e-324", "d:5e-324", "5e-324"},
      {"1e-400", "d:0", "0"},
      // Beyond a double's range: an infinity, written as it was read.
      {"1e400", "d:inf", "1e400"},
      {"-1e400", "d:-inf", "-1e400"},
      {"1e309", "d:inf", "1e309"},
      {"-123456789e301", "d:-inf", "-123456789e301"},
      {"123456789012345678901234567890", "d:1.2345678901234568e+29", "1.2345678901234568e+29"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Value alone = ReadValue(c.text);
    EXPECT_EQ(testsupport::KindDump(alone), c.dump);
    EXPECT_EQ(*internal::MarshalJSON(alone), c.written);
    // The text is put in twice, so that one copy is followed by a comma and the other by the
    // closing bracket.
    Value inside = ReadValue("[" + c.text + "," + c.text + "]");
    EXPECT_EQ(testsupport::KindDump(inside), "[" + c.dump + "," + c.dump + "]");
    EXPECT_EQ(*internal::MarshalJSON(inside), "[" + c.written + "," + c.written + "]");
    // Both ways of reading must give equal values, although the text was held in different places.
    EXPECT_EQ(inside.At(1), alone);
  }
}

TEST(Value, FractionsWrittenAsTheirTokenAreThoseTheWriterWritesSo) {
  // Every number of these forms: the token is written as it is only where
  // the writer's own form of its double is that same text.
  std::mt19937_64 random(20240501);
  // Counts the tokens that were put to the test, since the loop passes over the rest.
  int canonical = 0;
  for (int i = 0; i < 200000; ++i) {
    // From 1 to 17 digits after the point, with the power of ten below running from -17 to 6. The
    // largest values are near 10^15, so the token fits well within its 64 characters.
    const int digits = 1 + static_cast<int>(random() % 17);
    const int exponent = static_cast<int>(random() % 24) - 8;
    const double value = static_cast<double>(random() % 1000000007) * std::pow(10.0, exponent - 9) * (i % 2 ? 1 : -1);
    char token[64];
    std::snprintf(token, sizeof token, "%.*f", digits, value);
    double read = 0;
    // Reads the token back, as printing with few digits may have changed the number. What the
    // writer makes of this double is what the token has to equal.
    std::from_chars(token, token + std::strlen(token), read);
    std::string written;
    internal::AppendDouble(written, read);
    // The check goes one way: a token that is accepted must be the writer's own text, while one
    // that is refused may still happen to be equal to it.
    if (internal::CanonicalFractionToken(token)) {
      ++canonical;
      EXPECT_EQ(written, token);
    }
  }
  // Without this a function that refused all tokens would pass the loop. The seed is fixed, so the
  // count is the same in each run.
  EXPECT_GT(canonical, 10000);
  for (const char* token : {"0.5", "-0.25", "12.5", "0.000001", "123456789.012345"}) {
    EXPECT_TRUE(internal::CanonicalFractionToken(token)) << token;
  }
  // Among these are a trailing zero, a leading zero, an exponent and a number without a fraction.
  // 0.0000001 is refused because the writer turns to an exponent there, as 1e-7.
  for (const char* token :
       {"1.50", "0.0000001", "-0.0", "1.0", "01.5", "1.", ".5", "1e5", "1.5e3", "0.1234567890123456", "5"}) {
    EXPECT_FALSE(internal::CanonicalFractionToken(token)) << token;
  }
}

TEST(Value, KeysWithEscapesSortByTheirText) {
  Value v = ReadValue(R"({"b":1,"\u0061":2,"a\"":3,"\u00e9":4,"e":5,"\u0062":6})");
  EXPECT_EQ(*internal::MarshalJSON(v), R"({"a":2,"a\"":3,"b":6,"e":5,"é":4})");
  EXPECT_EQ(v.Find("b")->AsInt(), 6);
  EXPECT_EQ(v.Find("a\"")->AsInt(), 3);
  EXPECT_EQ(v.Find("é")->AsInt(), 4);
  EXPECT_FALSE(v.Contains("c"));
  ValueMap members = v.Members();
  ASSERT_EQ(members.size(), 5u);
  EXPECT_EQ(members.begin()->first, "a");
  // The key é starts with a byte above all of ASCII, so it comes last.
  EXPECT_EQ(members.rbegin()->first, "é");
}

TEST(Value, CopiesShareWhatTheyHoldAndChangesStayTheirOwn) {
  Value read = ReadValue(R"({"list":[1,{"k":"v"}],"n":1})");
  Value copy = read;
  copy.Set("n", 2);
  copy.Set("added", "x");
  // A copy of the element: appending to it changes neither the object it was found in nor the
  // value that was read first.
  Value list = *copy.Find("list");
  list.Append(3);
  // Two levels down, the same rule holds; list still has {"k":"v"} after inner is changed.
  Value inner = list.At(1);
  inner.Set("k", "changed");
  EXPECT_EQ(*internal::MarshalJSON(read), R"({"list":[1,{"k":"v"}],"n":1})");
  EXPECT_EQ(*internal::MarshalJSON(copy), R"({"added":"x","list":[1,{"k":"v"}],"n":2})");
  EXPECT_EQ(*internal::MarshalJSON(list), R"([1,{"k":"v"},3])");
  EXPECT_EQ(*internal::MarshalJSON(inner), R"({"k":"changed"})");

  // The same check for a value that was built in code and not read from a body.
  Value built(ValueList{1, "a long text that does not fit in place", ValueMap{{"x", true}}});
  Value shared = built;
  shared.Append(nullptr);
  EXPECT_EQ(built.Size(), 3u);
  EXPECT_EQ(shared.Size(), 4u);
  EXPECT_EQ(built.At(1).AsString(), "a long text that does not fit in place");
  // Appending to or setting in a value of another kind changes nothing.
  Value text("t");
  text.Append(1);
  text.Set("k", 1);
  EXPECT_EQ(text, Value("t"));
}

TEST(Value, ReadValuesOutliveTheRecordsTheyCameFrom) {
  Value kept;
  std::string_view text;
  {
    // The map dies at the end of this block, while kept, declared outside, holds on to one string
    // from deep within it.
    ValueMap map;
    ASSERT_TRUE(internal::UnmarshalJSON(R"({"a":{"b":["a string long enough to need its own room"]}})", map));
    kept = map.at("a").Find("b")->At(0);
    text = kept.AsString();
  }
  // The view was taken from kept, so it is good as long as kept lives, whatever became of the map.
  EXPECT_EQ(text, "a string long enough to need its own room");
  EXPECT_EQ(*internal::MarshalJSON(kept), R"("a string long enough to need its own room")");
}

// The text of AsString lives as long as the value or any copy of it, also
// when it was taken from a copy that At, Find, Elements, Members or
// MemberValue gave and that is gone (the sanitizer build reads it after).
TEST(Value, TheTextOfAStringOutlivesTheCopyItWasTakenFrom) {
  // Makes {"k":"ab"} part by part; builder.Take() in the table below hands the value over.
  ValueBuilder builder;
  builder.BeginObject();
  builder.Key("k");
  builder.Put("ab");
  builder.End();
  Value set;
  // Set on a null value makes it an object, and Append below makes one an array.
  set.Set("k", "ab");
  Value appended;
  appended.Append("ab");
  const Value top("ab");
  // The text is just "ab" in most rows. A string that short could be stored within the value
  // itself, and a view into a copy would then dangle once the copy is gone.
  struct Case {
    std::string name;
    Value value;
    // Takes the view from a copy that is destroyed before the function returns, so that only the
    // case's value still holds the text.
    std::function<std::string_view(const Value&)> text;
    std::string expected;
  } cases[] = {
      {"an element built in code", Value(ValueList{"ab", 1}), [](const Value& v) { return v.At(0).AsString(); }, "ab"},
      {"a member built in code", Value(ValueMap{{"k", "ab"}}), [](const Value& v) { return v.Find("k")->AsString(); },
       "ab"},
      {"a member set", set, [](const Value& v) { return v.Find("k")->AsString(); }, "ab"},
      {"an element appended", appended, [](const Value& v) { return v.At(0).AsString(); }, "ab"},
      {"a member built part by part", builder.Take(), [](const Value& v) { return MemberValue(v, 0).AsString(); },
       "ab"},
      {"an element of the copied elements", Value(ValueList{"ab"}),
       [](const Value& v) { return v.Elements()[0].AsString(); }, "ab"},
      {"a member of the copied members", Value(ValueMap{{"k", "ab"}}),
       [](const Value& v) { return v.Members().at("k").AsString(); }, "ab"},
      {"a copy of a string built in code", top,
       [](const Value& v) {
         const Value copy = v;
         return copy.AsString();
       },
       "ab"},
      {"a string moved into another value", top,
       [](const Value& v) {
         Value copy = v;
         // The string is moved from one local value to another and both are gone on return; the
         // view must still point to text that top holds.
         const Value moved = std::move(copy);
         return moved.AsString();
       },
       "ab"},
      {"a member read from a body", ReadValue(R"({"k":"ab"})"), [](const Value& v) { return v.Find("k")->AsString(); },
       "ab"},
      {"an element read from a body, with an escape", ReadValue(R"(["a\nb"])"),
       [](const Value& v) { return v.At(0).AsString(); }, "a\nb"},
      {"a copy of a string read from a body", ReadValue(R"("ab")"),
       [](const Value& v) {
         const Value copy = v;
         return copy.AsString();
       },
       "ab"},
  };
  for (const Case& c : cases) {
    // c.value lives on through the comparison, which is what keeps the view valid.
    const std::string_view text = c.text(c.value);
    EXPECT_EQ(text, c.expected) << c.name;
  }
}

TEST(Value, BodiesWithInvalidUTF8ReadAsReplacementCharacters) {
  // 0xFF can never occur in UTF-8, and 0xC3 starts a character of two bytes that the closing quote
  // cuts short. Each becomes U+FFFD, the bytes EF BF BD, and the quote still ends the string. The
  // replaced key is also the one to look up.
  Value v = ReadValue("{\"k\xff\":[\"a\xc3\",\"ok\"],\"n\":1}");
  EXPECT_EQ(*internal::MarshalJSON(v), "{\"k\xEF\xBF\xBD\":[\"a\xEF\xBF\xBD\",\"ok\"],\"n\":1}");
  EXPECT_EQ(v.Find("k\xEF\xBF\xBD")->At(0).AsString(), "a\xEF\xBF\xBD");
}

TEST(Value, DeepValuesAreReadWrittenComparedAndFreedWithoutRecursion) {
  // One level under the limit of the reader, so the text has to be accepted.
  const int depth = internal::kMaxDepth - 1;
  std::string text(static_cast<std::size_t>(depth), '[');
  text += "1";
  text += std::string(static_cast<std::size_t>(depth), ']');
  Value read = ReadValue(text);
  EXPECT_EQ(*internal::MarshalJSON(read), text);

  // Built in code, far deeper than any reading allows.
  Value built = 1;
  // Each round wraps the value in one more list. At 200000 levels, a function that called itself
  // once per level could run out of stack.
  for (int i = 0; i < 200000; ++i) built = Value(ValueList{std::move(built)});
  Value copy = built;
  EXPECT_EQ(copy, built);
  // Letting go of the copy must not free the levels that built still uses.
  copy = Value();
  Value other = 1;
  // A second value built on its own shares nothing with the first, so comparing them has to go
  // down through all the levels. Both are freed at the end of the test.
  for (int i = 0; i < 200000; ++i) other = Value(ValueList{std::move(other)});
  EXPECT_EQ(other, built);
}

TEST(Value, BuilderSortsMembersAndKeepsTheLaterOfTwo) {
  ValueBuilder b;
  b.BeginObject();
  b.Key("z");
  b.Put(1);
  b.Key("a");
  b.BeginArray();
  b.Put("x");
  b.BeginObject();
  // Closes the empty object; the next call closes the array and the last one, after the second z,
  // the outer object.
  b.End();
  b.End();
  b.Key("z");
  b.Put(2);
  b.End();
  Value v = b.Take();
  // Take leaves the builder with nothing open, and the same builder is used again below.
  EXPECT_EQ(b.Depth(), 0u);
  EXPECT_EQ(*internal::MarshalJSON(v), R"({"a":["x",{}],"z":2})");
  ASSERT_EQ(v.Size(), 2u);
  EXPECT_EQ(MemberKey(v, 0), "a");
  EXPECT_EQ(MemberValue(v, 1), Value(2));
  // The two members have the indexes 0 and 1. An index past them gives an empty key and a null
  // value instead of failing.
  EXPECT_EQ(MemberKey(v, 2), "");
  EXPECT_TRUE(MemberValue(v, 2).IsNull());
  EXPECT_EQ(v, ReadValue(R"({"z":2,"a":["x",{}]})"));

  // A key without its member gives way to the next key.
  b.BeginObject();
  b.Key("lost");
  b.Key("k");
  b.Put("v");
  // No value follows this key before the object ends, so it is dropped, just as "lost" gives way
  // to "k".
  b.Key("trailing");
  b.End();
  EXPECT_EQ(*internal::MarshalJSON(b.Take()), R"({"k":"v"})");
}

TEST(Value, NumbersCompareByWhatTheyAre) {
  EXPECT_EQ(Value(3), ReadValue("3"));
  // Integers and doubles are equal when their numbers are, whatever their kinds.
  EXPECT_EQ(Value(3), Value(3.0));
  EXPECT_EQ(Value(std::uint64_t{3}), Value(std::int64_t{3}));
  // These two have the same 64 bits, so a comparison of the bits alone would call them equal.
  EXPECT_NE(Value(std::uint64_t{18446744073709551615u}), Value(-1));
  // A bool or a string never equals a number, even where one could be converted into the other.
  EXPECT_NE(Value(1), Value(true));
  EXPECT_NE(Value("1"), Value(1));
  EXPECT_NE(ReadValue("[1,2]"), ReadValue("[1,2,3]"));
  EXPECT_NE(ReadValue(R"({"a":1})"), ReadValue(R"({"b":1})"));
}

TEST(Value, NonFiniteCannotBeWritten) {
  // This infinity comes from code and has no number text to fall back on, unlike one read from
  // 1e400, which is written as it was read. One such element makes writing the whole list fail.
  Value v(ValueList{1.0, std::numeric_limits<double>::infinity()});
  auto text = internal::MarshalJSON(v);
  ASSERT_FALSE(text.has_value());
  EXPECT_EQ(text.error().Message(), "json: unsupported value: +Inf");
}

}  // namespace
}  // namespace korvel
