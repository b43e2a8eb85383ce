/*
 * Checks the public JSON functions on generated records, unions, containers and generic values.
 * FromJSON is tried with a text the caller keeps and with a buffer it may take over, and both must
 * give the same value and the same errors. The two Through helpers chain a read and a write, so
 * one table of texts covers both directions. Further tests fix what survives a failed read, when
 * the caller's buffer is reused, how the write options change the text and what ToValue yields.
 */
#include "sdk/json.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/sdk/internal/records_fixture.hpp"
#include "tests/support/round_trip.hpp"
#include "tests/support/values.hpp"

namespace korvel {
namespace {

using namespace fixtures;
using testsupport::RunRoundTrips;

// Read with the entry point for a text the caller keeps, written with the
// entry point for code outside the SDK.
template <class T>
Result<std::string> ThroughView(std::string_view text) {
  T value{};
  KORVEL_TRY(FromJSON(text, value));
  return ToJSON(value);
}

// The same through the entry point that takes over the caller's buffer.
template <class T>
Result<std::string> ThroughBuffer(std::string_view text) {
  T value{};
  // The temporary string selects the overload for rvalues; passing the view itself would test the
  // other entry point twice.
  KORVEL_TRY(FromJSON(std::string(text), value));
  return ToJSON(value);
}

// Output follows the type, not the input. A record writes its members in field order and adds
// required ones that were missing, such as an empty status, while a map or a generic value is
// sorted by key. 18446744073709551615, the largest unsigned 64-bit number, must come back digit
// for digit, which a double could not do.
TEST(JSON, EveryKindOfValueReadsAndWritesThroughBothEntryPoints) {
  for (auto through : {0, 1}) {
    SCOPED_TRACE(through == 0 ? "text kept by the caller" : "buffer taken over");
    // Taking the arguments by value turns both functions into pointers of one type, which the
    // conditional expression needs.
    auto pick = [through](auto view, auto buffer) { return through == 0 ? view : buffer; };
    RunRoundTrips({
        {"a record", pick(ThroughView<BatchRun>, ThroughBuffer<BatchRun>),
         R"({"runCount":3,"object":"batch_run","id":"b1"})",
         R"({"id":"b1","status":"","runCount":3,"createdAt":"0001-01-01T00:00:00Z","object":"batch_run"})"},
        {"an untagged union", pick(ThroughView<ExtractRequestFile>, ThroughBuffer<ExtractRequestFile>),
         R"({"name":"a.pdf","url":"https://x"})", R"({"url":"https://x","name":"a.pdf"})"},
        {"an open tagged union keeps an unknown kind", pick(ThroughView<StepDefinition>, ThroughBuffer<StepDefinition>),
         R"({"type":"SPLIT","id":"s"})", R"({"type":"SPLIT","id":"s"})"},
        {"a list with null elements",
         pick(ThroughView<std::vector<std::optional<std::int64_t>>>,
              ThroughBuffer<std::vector<std::optional<std::int64_t>>>),
         "[1, null, -3]", "[1,null,-3]"},
        // A repeated key starts again: the last one wins, in either place.
        {"a map keeps the last of a repeated key",
         pick(ThroughView<std::map<std::string, bool>>, ThroughBuffer<std::map<std::string, bool>>),
         R"({"b":true,"a":false,"b":false})", R"({"a":false,"b":false})"},
        {"a record keeps the last of a repeated key", pick(ThroughView<FileFromText>, ThroughBuffer<FileFromText>),
         R"({"text":"one","text":"two"})", R"({"text":"two"})"},
        {"a generic value", pick(ThroughView<Value>, ThroughBuffer<Value>),
         R"( {"z":[1.5,"<&>",null],"a":18446744073709551615} )",
         R"({"a":18446744073709551615,"z":[1.5,"\u003c\u0026\u003e",null]})"},
        {"a string", pick(ThroughView<std::string>, ThroughBuffer<std::string>), R"("a\u00e9\n")", "\"a\xC3\xA9\\n\""},

        {"a list is no record", pick(ThroughView<BatchRun>, ThroughBuffer<BatchRun>), "[]",
         "json: expected an object, got an array", true},
        {"nothing at all", pick(ThroughView<Value>, ThroughBuffer<Value>), "",
         "json: syntax error at line 1, column 1: expected a value, found the end of the text", true},
        {"a second value after the first", pick(ThroughView<Value>, ThroughBuffer<Value>), "{} {}", "", true},
        {"a record cut short", pick(ThroughView<BatchRun>, ThroughBuffer<BatchRun>), R"({"object":"batch_run","id":"b)",
         "", true},
    });
  }
}

// Each read starts from a value already filled, so a partial overwrite would show. In the row with
// a second value the record itself is complete and the failure comes after it, yet the old text
// must remain.
TEST(JSON, AFailedReadKeepsWhatTheValueHeldExceptATaggedUnionsKind) {
  struct Case {
    std::string_view name;
    std::string_view text;
  };
  const Case cases[] = {
      {"invalid JSON", R"({"text":"new",)"},
      {"a member of the wrong kind", R"({"text":"new","name":5})"},
      {"a second value", R"({"text":"new"} 1)"},
  };
  for (const Case& c : cases) {
    for (bool buffer : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (buffer ? ", buffer taken over" : ", text kept"));
      FileFromText t;
      ASSERT_TRUE(FromJSON(std::string_view(R"({"text":"old","name":"n"})"), t).has_value());
      auto read = buffer ? FromJSON(std::string(c.text), t) : FromJSON(c.text, t);
      ASSERT_FALSE(read.has_value());
      EXPECT_EQ(t.Text, "old");
      EXPECT_EQ(t.Name, "n");

      // A tagged union holds the discriminant as read and no member.
      StepDefinition step;
      ASSERT_TRUE(FromJSON(std::string_view(R"({"type":"PARSE","id":"p"})"), step).has_value());
      // The kind is readable but the id has the wrong type. The union must therefore report
      // EXTRACT while holding neither the new member nor the PARSE member from before.
      const std::string tagged = R"({"type":"EXTRACT","id":5})";
      auto tagged_read = buffer ? FromJSON(std::string(tagged), step) : FromJSON(tagged, step);
      ASSERT_FALSE(tagged_read.has_value());
      EXPECT_EQ(step.GetType(), "EXTRACT");
      EXPECT_EQ(step.GetParse(), nullptr);
      EXPECT_EQ(step.GetExtract(), nullptr);
    }
  }
}

TEST(JSON, OnlyARvalueStringIsTakenOver) {
  // Room for the reader's padding, so that the buffer itself can be kept.
  std::string body = R"({"text":"a text long enough to live outside the string object","name":"n"})";
  // Has to come before the address is noted, since reserve may move the characters. The text is
  // also too long for the string object itself, so a move passes on the same heap buffer, and
  // equal addresses prove that nothing was copied.
  body.reserve(body.size() + 256);
  const char* const bytes = body.data();
  FileFromText taken;
  ASSERT_TRUE(FromJSON(std::move(body), taken).has_value());
  EXPECT_EQ(internal::RecordAccess::State(taken).raw.view().data(), bytes);

  // An lvalue, const or not, is read from a copy and left as it was.
  const std::string text = R"({"text":"a text long enough to live outside the string object"})";
  std::string kept = text;
  // Given the same spare room as the buffer above, so that being an lvalue is the only reason left
  // for not taking it over.
  kept.reserve(kept.size() + 256);
  FileFromText copied;
  ASSERT_TRUE(FromJSON(kept, copied).has_value());
  EXPECT_EQ(kept, text);
  EXPECT_NE(internal::RecordAccess::State(copied).raw.view().data(), kept.data());
  FileFromText from_const;
  ASSERT_TRUE(FromJSON(text, from_const).has_value());
  EXPECT_EQ(from_const.Text, copied.Text);
  // What was read outlives the text it came from.
  kept.assign(kept.size(), 'x');
  // The source now holds only the letter x, so a record still pointing into it would fail here.
  EXPECT_EQ(internal::RecordAccess::State(copied).raw.view(), text);
}

TEST(JSON, WritingFollowsTheOptions) {
  FileFromText t;
  t.SetText("<b> & </b>");
  t.SetName("n");
  struct Case {
    std::string_view name;
    JSONWriteOptions options;
    std::string_view want;
  };
  const Case cases[] = {
      {"default: compact, HTML escaped", {}, R"({"text":"\u003cb\u003e \u0026 \u003c/b\u003e","name":"n"})"},
      {"unescaped", {.escape_html = false}, R"({"text":"<b> & </b>","name":"n"})"},
      {"indented", {.escape_html = false, .indent = 2}, "{\n  \"text\": \"<b> & </b>\",\n  \"name\": \"n\"\n}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = ToJSON(t, c.options);
    ASSERT_TRUE(got.has_value()) << got.error().Message();
    EXPECT_EQ(*got, c.want);
  }
  // Reformatting keeps the members in the order of the text, b before a, and changes only spacing
  // and escapes.
  EXPECT_EQ(ReformatJSON(R"({"b": [1,  2], "a":"<"})", {.escape_html = true, .indent = 1}),
            "{\n \"b\": [\n  1,\n  2\n ],\n \"a\": \"\\u003c\"\n}");
}

TEST(JSON, ToValueIsWhatTheWrittenTextReadsBackAs) {
  struct Case {
    std::string_view name;
    Result<Value> got;
    std::string_view dump;
  };
  BatchRun run;
  run.SetID("b1");
  // Far above 2^53, so a detour through a double would change the digits. The dump's prefixes show
  // the kind of number held: u for this one, i for -7 and d for 2.5.
  run.SetRunCount(INT64_MAX);
  const Case cases[] = {
      {"a record, members in its order and integers exact", ToValue(run),
       R"({"createdAt":"0001-01-01T00:00:00Z","id":"b1","object":"batch_run","runCount":u:9223372036854775807,"status":""})"},
      // A whole double is written without a fraction, and so reads back as an integer.
      {"doubles", ToValue(std::vector<double>{2, 2.5}), "[u:2,d:2.5]"},
      {"a negative integer", ToValue(std::int64_t{-7}), "i:-7"},
      {"a map", ToValue(std::map<std::string, std::string>{{"k", "v"}}), R"({"k":"v"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.got.has_value()) << c.got.error().Message();
    EXPECT_EQ(testsupport::KindDump(*c.got), c.dump);
  }
}

}  // namespace
}  // namespace korvel
