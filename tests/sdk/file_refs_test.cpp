/*
 * Checks how references to a file, by ID, URL or inline text, are read from JSON and written back,
 * alone and inside the request unions that accept one of them. The single types go through a table
 * of input and expected output. The unions go through ExpectChoices, which reads an object, asks
 * MemberOf which member was filled and compares the text written back.
 */
#include "sdk/file_refs.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "sdk/edit_runs.hpp"
#include "sdk/request_bodies.hpp"
#include "tests/support/round_trip.hpp"

namespace korvel {
namespace {

using testsupport::RunRoundTrips;
using testsupport::Through;

// Rows ending in true expect the reading to fail. In the others the output follows the type's own
// key order and spelling: a name given before url is written after it, and "Name" comes back as
// "name". A null member reads as absent, so a null password leaves settings as {}, while null
// settings vanish altogether.
TEST(FileRefs, RoundTrip) {
  RunRoundTrips({
      {"by ID", Through<FileFromID>, R"({"id":"file_1"})", R"({"id":"file_1"})"},
      {"an ID reference has no display name", Through<FileFromID>, R"({"id":"file_1","name":"a"})",
       R"({"id":"file_1"})"},
      {"by URL alone", Through<FileFromURL>, R"({"url":"https://docs.example.test/a.pdf"})",
       R"({"url":"https://docs.example.test/a.pdf"})"},
      {"by URL with a name", Through<FileFromURL>, R"({"name":"a.pdf","url":"https://x"})",
       R"({"url":"https://x","name":"a.pdf"})"},
      {"by URL with a password", Through<FileFromURL>, R"({"url":"https://x","settings":{"password":"s3cret"}})",
       R"({"url":"https://x","settings":{"password":"s3cret"}})"},
      {"settings without a password", Through<FileFromURL>, R"({"url":"https://x","settings":{"password":null}})",
       R"({"url":"https://x","settings":{}})"},
      {"null settings are absent", Through<FileFromURL>, R"({"url":"https://x","settings":null,"name":null})",
       R"({"url":"https://x"})"},
      {"empty text", Through<FileFromText>, R"({"text":""})", R"({"text":""})"},
      {"text keys match without regard to case", Through<FileFromText>, R"({"text":"hello","Name":"a","extra":1})",
       R"({"text":"hello","name":"a"})"},
      {"an empty URL reference", Through<FileFromURL>, R"({})", R"({"url":""})"},

      {"ID as a number", Through<FileFromID>, R"({"id":1})", "", true},
      {"password as a boolean", Through<FileFromURL>, R"({"url":"u","settings":{"password":true}})", "", true},
  });
}

TEST(FileRefs, BuiltInCode) {
  FileFromText text;
  text.Text = "hello";
  EXPECT_EQ(text.MarshalJSON().value(), R"({"text":"hello"})");
  text.Name = "";
  EXPECT_EQ(text.MarshalJSON().value(), R"({"text":"hello","name":""})");
  // Passing no value to the setter differs from never setting the name: the key is now written as
  // null, whereas the untouched name above was left out.
  text.SetName(std::nullopt);
  EXPECT_EQ(text.MarshalJSON().value(), R"({"text":"hello","name":null})");

  FileFromURLSettings settings;
  settings.SetPassword("pw");
  FileFromURL url;
  url.SetURL("https://x");
  url.SetSettings(settings);
  EXPECT_EQ(url.MarshalJSON().value(), R"({"url":"https://x","settings":{"password":"pw"}})");
}

// Which member of a file union a reading filled.
template <class Union>
std::string MemberOf(const Union& file) {
  // The names are appended, so a union with both of the first two members filled would show as
  // "URLID" and fail the comparison.
  std::string members;
  if (file.GetFileFromURL()) members += "URL";
  if (file.GetFileFromID()) members += "ID";
  // Lets the helper compile for a union without this getter, such as one that takes no inline
  // text.
  if constexpr (requires { file.GetFileFromText(); }) {
    if (file.GetFileFromText()) members += "Text";
  }
  return members;
}

// One object read through a file union: the member it became and the text
// written back, or the reading's error.
struct ChoiceCase {
  // An empty member marks a reading that must fail, and want then holds the error message instead
  // of the written JSON.
  std::string_view name, json, member, want;
};

// Each case gets a new union, so nothing filled by an earlier case can leak into the next. A
// failed ASSERT returns from this function and skips the remaining cases of the call; the trace
// names the case that stopped it.
template <class Union>
void ExpectChoices(std::initializer_list<ChoiceCase> cases) {
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    Union file;
    auto read = file.UnmarshalJSON(c.json);
    if (c.member.empty()) {
      ASSERT_FALSE(read.has_value()) << MemberOf(file);
      EXPECT_EQ(read.error().Message(), c.want);
      continue;
    }
    ASSERT_TRUE(read.has_value()) << read.error().Message();
    EXPECT_EQ(MemberOf(file), c.member);
    // A failed write turns into "?", which is reported as a mismatch, and the loop goes on.
    EXPECT_EQ(file.MarshalJSON().value_or("?"), c.want);
  }
}

// Every member reads any object, so each is taken by the key it requires;
// the display name and the settings that members share decide nothing.
TEST(FileRefs, UnionsChooseTheMemberByItsKeys) {
  // When several deciding keys are present, the order URL, ID, text settles it, not the order in
  // the JSON: {"text":"t","id":"file_1"} becomes an ID and the text is dropped. A deciding key of
  // the wrong type, like an id of 1, fails the whole reading.
  ExpectChoices<ExtractRequestFile>({
      {"by ID", R"({"id":"file_1"})", "ID", R"({"id":"file_1"})"},
      {"by URL with a name", R"({"url":"https://x","name":"a"})", "URL", R"({"url":"https://x","name":"a"})"},
      {"by text with a name", R"({"text":"hello","name":"a"})", "Text", R"({"text":"hello","name":"a"})"},
      {"an ID beside a display name stays an ID", R"({"id":"file_1","name":"a.pdf"})", "ID", R"({"id":"file_1"})"},
      {"an ID beside settings stays an ID", R"({"settings":{"password":"p"},"id":"file_1"})", "ID",
       R"({"id":"file_1"})"},
      {"a key in another case", R"({"ID":"file_1"})", "ID", R"({"id":"file_1"})"},
      {"URL and ID: member order", R"({"id":"file_1","url":"https://x"})", "URL", R"({"url":"https://x"})"},
      {"ID and text: member order", R"({"text":"t","id":"file_1"})", "ID", R"({"id":"file_1"})"},
      {"a named member that cannot read it", R"({"id":1,"name":"a"})", "",
       R"({"id":1,"name":"a"} cannot be deserialized as a *korvel.ExtractRequestFile)"},
      {"a name alone", R"({"name":"a.pdf"})", "",
       R"({"name":"a.pdf"} cannot be deserialized as a *korvel.ExtractRequestFile)"},
      {"an empty object", "{}", "", "{} cannot be deserialized as a *korvel.ExtractRequestFile"},
  });
  // Presence of the key decides, not its value: an empty text still selects the text member.
  ExpectChoices<ClassifyRequestFile>({
      {"by ID", R"({"id":"file_1"})", "ID", R"({"id":"file_1"})"},
      {"empty text", R"({"text":""})", "Text", R"({"text":""})"},
  });
  ExpectChoices<ParseRequestFile>({
      {"by ID", R"({"id":"file_1"})", "ID", R"({"id":"file_1"})"},
      {"by URL with settings", R"({"url":"https://x","settings":{"password":"p"}})", "URL",
       R"({"url":"https://x","settings":{"password":"p"}})"},
      {"text where the union takes none", R"({"text":"hello"})", "",
       R"({"text":"hello"} cannot be deserialized as a *korvel.ParseRequestFile)"},
  });
  ExpectChoices<SplitRequestFile>({{"by ID", R"({"id":"file_1","name":"a.pdf"})", "ID", R"({"id":"file_1"})"}});
  ExpectChoices<EditRequestFile>({{"by ID", R"({"id":"file_1"})", "ID", R"({"id":"file_1"})"}});

  ExtractRequestFile file;
  ASSERT_TRUE(file.UnmarshalJSON(R"({"id":"file_1"})"));
  EXPECT_EQ(file.GetFileFromID()->GetID(), "file_1");
}

TEST(FileRefs, UnionErrors) {
  ExtractRequestFile file;
  // A bare JSON string has no key to choose by, even when it looks like a file ID.
  auto read = file.UnmarshalJSON(R"("file_1")");
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().Message(), R"("file_1" cannot be deserialized as a *korvel.ExtractRequestFile)");

  // A union with no member filled has nothing to write, so it reports an error instead of
  // producing null or {}.
  auto written = ExtractRequestFile().MarshalJSON();
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().Message(), "type korvel.ExtractRequestFile does not include a non-empty union type");
}

}  // namespace
}  // namespace korvel
