#include "sdk/file_refs.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "sdk/request_bodies.hpp"
#include "tests/support/round_trip.hpp"

namespace korvel {
namespace {

using testsupport::RunRoundTrips;
using testsupport::Through;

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
  std::string members;
  if (file.GetFileFromURL()) members += "URL";
  if (file.GetFileFromID()) members += "ID";
  if constexpr (requires { file.GetFileFromText(); }) {
    if (file.GetFileFromText()) members += "Text";
  }
  return members;
}

template <class Union>
void ExpectMember(std::string_view json, std::string_view member) {
  SCOPED_TRACE(std::string(json));
  Union file;
  ASSERT_TRUE(file.UnmarshalJSON(json));
  EXPECT_EQ(MemberOf(file), member);
  // The member is written back as read, with no marker.
  auto written = file.MarshalJSON();
  ASSERT_TRUE(written.has_value()) << written.error().Message();
}

// Every member reads any object, so taking the first member that reads would
// turn an ID or text reference into a URL reference with an empty URL.
TEST(FileRefs, UnionsChooseTheMemberByItsKeys) {
  ExpectMember<ExtractRequestFile>(R"({"id":"file_1"})", "ID");
  ExpectMember<ExtractRequestFile>(R"({"url":"https://x","name":"a"})", "URL");
  ExpectMember<ExtractRequestFile>(R"({"text":"hello","name":"a"})", "Text");
  ExpectMember<ClassifyRequestFile>(R"({"id":"file_1"})", "ID");
  ExpectMember<ClassifyRequestFile>(R"({"text":""})", "Text");
  ExpectMember<ParseRequestFile>(R"({"id":"file_1"})", "ID");
  ExpectMember<ParseRequestFile>(R"({"url":"https://x","settings":{"password":"p"}})", "URL");
  ExpectMember<SplitRequestFile>(R"({"id":"file_1"})", "ID");
  ExpectMember<EditRequestFile>(R"({"id":"file_1"})", "ID");

  ExtractRequestFile file;
  ASSERT_TRUE(file.UnmarshalJSON(R"({"id":"file_1"})"));
  EXPECT_EQ(file.GetFileFromID()->GetID(), "file_1");
  EXPECT_EQ(file.MarshalJSON().value(), R"({"id":"file_1"})");
}

TEST(FileRefs, UnionErrors) {
  ExtractRequestFile file;
  auto read = file.UnmarshalJSON(R"("file_1")");
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().Message(), R"("file_1" cannot be deserialized as a *korvel.ExtractRequestFile)");

  auto written = ExtractRequestFile().MarshalJSON();
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().Message(), "type korvel.ExtractRequestFile does not include a non-empty union type");
}

}  // namespace
}  // namespace korvel
