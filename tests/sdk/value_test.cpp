#include "sdk/value.hpp"

#include <gtest/gtest.h>

#include "sdk/internal/codec.hpp"
#include "sdk/json_value.hpp"

namespace korvel {
namespace {

Value Read(std::string_view text) {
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
    Value v = Read(c.text);
    EXPECT_EQ(v.GetKind(), c.kind) << c.text;
    EXPECT_EQ(*internal::MarshalJSON(v), c.written) << c.text;
  }
}

TEST(Value, ObjectsSortKeysAndLaterDuplicatesWin) {
  Value v = Read(R"({"b":1,"a":[true,null,"x"],"b":2,"\u00e9":{}})");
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
  v.Set("u", std::uint64_t{18446744073709551615u});
  EXPECT_EQ(*internal::MarshalJSON(v), R"({"list":[1.5,"s",null,false],"n":3,"u":18446744073709551615})");
  EXPECT_EQ(v, Read(R"({"u":18446744073709551615,"n":3,"list":[1.5,"s",null,false]})"));
  EXPECT_NE(v, Value(ValueMap{}));
  Value copy = v;
  copy.Set("n", 4);
  EXPECT_EQ(v.Find("n")->AsInt(), 3);
  EXPECT_EQ(Value().GetKind(), Value::Kind::Null);
  EXPECT_EQ(Value("x").AsString(), "x");
  EXPECT_EQ(Value(7).AsDouble(), 7.0);
  EXPECT_EQ(Value(true).AsInt(), 0);
}

TEST(Value, LibraryValueIsReachable) {
  Value v = Read(R"({"a":[1,2]})");
  JsonOf(v)["a"].push_back(3);
  EXPECT_EQ(*internal::MarshalJSON(v), R"({"a":[1,2,3]})");
  Value w = ValueFromJson(Json::parse(R"({"big":12345678901234567890})"));
  EXPECT_EQ(w.Find("big")->AsUint(), 12345678901234567890u);
}

TEST(Value, NonFiniteCannotBeWritten) {
  Value v(ValueList{1.0, std::numeric_limits<double>::infinity()});
  auto text = internal::MarshalJSON(v);
  ASSERT_FALSE(text.has_value());
  EXPECT_EQ(text.error().Message(), "json: unsupported value: +Inf");
}

}  // namespace
}  // namespace korvel
