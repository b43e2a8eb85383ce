/*
 * Pins the JSON form of files, their contents and metadata, and of the processor and version
 * summaries. Tables send a text through a type and compare what is written back, or the error;
 * further tests look inside a file read from a fixture and at objects built in code. Where a type
 * has an object key, it must match on reading and is written last. Undeclared keys can still be
 * looked up on the object that was read.
 */
#include "sdk/files.hpp"

#include <gtest/gtest.h>

#include <string_view>

#include "tests/support/round_trip.hpp"

namespace korvel {
namespace {

using testsupport::ReadFixture;
using testsupport::RunRoundTrips;
using testsupport::Through;

// The text written for a date-time that was never set or was null in the input. Such a date is not
// left out, so it appears in the expected text of objects built in code.
constexpr std::string_view kZero = "0001-01-01T00:00:00Z";

// Required members missing from the input are written with an empty value, such as "name":"" or
// "startPage":0, while absent optional ones are left out, and so are the empty lists of file
// contents. Rows ending in true expect a failure. The object comparison is exact, so "File" and
// "files" both fail, and a missing object gives a message that ends after "got " because there is
// no value to show.
TEST(Files, RoundTrip) {
  // Dates are accepted with a zone, without one, as a bare day or as a number of seconds since
  // 1970: 1714557600 is written as 2024-05-01T10:00:00Z and "2024-05-01" as midnight UTC. The same
  // kind of number in quotes is rejected. A page count may have a fraction, so 2.5 survives, but a
  // page number may not, so 1.5 fails. A bad value deep inside, like a startPage of 1.5 in the
  // parent split, fails the whole file.
  RunRoundTrips({
      {"summary with only the required members", Through<FileSummary>,
       R"({"object":"file","id":"file_1","name":"a.pdf","createdAt":"2024-05-01T10:00:00Z","updatedAt":"2024-05-02T10:00:00Z"})",
       R"({"id":"file_1","name":"a.pdf","metadata":null,"createdAt":"2024-05-01T10:00:00Z","updatedAt":"2024-05-02T10:00:00Z","object":"file"})"},
      {"summary drops the members of a full file", Through<FileSummary>,
       R"({"object":"file","id":"file_1","name":"","presignedUrl":"https://x","contents":{"rawText":"t"},"metadata":{}})",
       R"({"id":"file_1","name":"","metadata":{},"createdAt":"0001-01-01T00:00:00Z","updatedAt":"0001-01-01T00:00:00Z","object":"file"})"},
      {"file without content flags has no contents", Through<File>,
       R"({"object":"file","id":"file_1","name":"a","metadata":null,"contents":null})",
       R"({"id":"file_1","name":"a","metadata":null,"createdAt":"0001-01-01T00:00:00Z","updatedAt":"0001-01-01T00:00:00Z","object":"file"})"},
      {"an unknown file type is kept", Through<FileSummary>, R"({"object":"file","type":"hologram"})",
       R"({"id":"","name":"","type":"hologram","metadata":null,"createdAt":"0001-01-01T00:00:00Z","updatedAt":"0001-01-01T00:00:00Z","object":"file"})"},
      {"date-times in every accepted form", Through<ExtractorSummary>,
       R"({"object":"extractor","id":"ex_1","name":"n","createdAt":"2024-05-01T10:00:00","updatedAt":"2024-05-01"})",
       R"({"id":"ex_1","name":"n","createdAt":"2024-05-01T10:00:00Z","updatedAt":"2024-05-01T00:00:00Z","object":"extractor"})"},
      {"null date-times read as the zero time", Through<SplitterSummary>, R"({"object":"splitter","createdAt":null})",
       R"({"id":"","name":"","createdAt":"0001-01-01T00:00:00Z","updatedAt":"0001-01-01T00:00:00Z","object":"splitter"})"},
      {"version summary names its processor", Through<ClassifierVersionSummary>,
       R"({"object":"classifier_version","createdAt":1714557600,"classifierId":"cl_1","version":"draft","id":"clv_1","description":""})",
       R"({"id":"clv_1","description":"","version":"draft","classifierId":"cl_1","createdAt":"2024-05-01T10:00:00Z","object":"classifier_version"})"},
      {"version summary without description", Through<ExtractorVersionSummary>,
       R"({"object":"extractor_version","id":"exv_1","version":"1.0","extractorId":"ex_1","description":null})",
       R"({"id":"exv_1","version":"1.0","extractorId":"ex_1","createdAt":"0001-01-01T00:00:00Z","object":"extractor_version"})"},
      {"splitter version summary", Through<SplitterVersionSummary>,
       R"({"object":"splitter_version","splitterId":"spl_1"})",
       R"({"id":"","version":"","splitterId":"spl_1","createdAt":"0001-01-01T00:00:00Z","object":"splitter_version"})"},
      {"contents with empty lists and no raw text", Through<FileContents>,
       R"({"pages":[],"sections":[],"sheets":[],"rawText":null})", R"({})"},
      {"markdown under contents is no field", Through<FileContents>, R"({"markdown":"# x"})", R"({})"},
      {"section without markdown", Through<FileContentsSectionsItem>, R"({"startPageNumber":2})",
       R"({"startPageNumber":2,"endPageNumber":0,"markdown":""})"},
      {"page without a number", Through<FileContentsPagesItem>, R"({"html":""})", R"({"pageNumber":0,"html":""})"},
      {"sheet", Through<FileContentsSheetsItem>, R"({"rawText":"a\tb","sheetName":"S1"})",
       R"({"sheetName":"S1","rawText":"a\tb"})"},
      {"page count as an integer stays a number", Through<FileMetadata>, R"({"pageCount":3})", R"({"pageCount":3})"},
      {"page count with a fraction", Through<FileMetadata>, R"({"pageCount":2.5})", R"({"pageCount":2.5})"},
      {"empty metadata", Through<FileMetadata>, R"({"parentSplit":null})", R"({})"},
      {"parent split with nothing set", Through<ParentSplit>, R"({})",
       R"({"id":"","type":"","identifier":"","startPage":0,"endPage":0})"},

      {"file without object", Through<File>, R"({"id":"file_1"})",
       "unexpected value for literal on type *korvel.File; expected file got ", true},
      {"file object in another case", Through<File>, R"({"object":"File"})",
       "unexpected value for literal on type *korvel.File; expected file got File", true},
      {"summary object in the plural", Through<FileSummary>, R"({"object":"files"})",
       "unexpected value for literal on type *korvel.FileSummary; expected file got files", true},
      {"a classifier is no extractor", Through<ExtractorSummary>, R"({"object":"classifier","id":"cl_1","name":"c"})",
       "unexpected value for literal on type *korvel.ExtractorSummary; expected extractor got classifier", true},
      {"a version is no processor", Through<ClassifierSummary>, R"({"object":"classifier_version"})",
       "unexpected value for literal on type *korvel.ClassifierSummary; expected classifier got classifier_version",
       true},
      {"a bad parent split fails the file", Through<File>,
       R"({"object":"file","metadata":{"parentSplit":{"object":"x","startPage":1.5}}})", "", true},
      {"page number with a fraction", Through<FileContentsPagesItem>, R"({"pageNumber":1.5})", "", true},
      {"page count as a string", Through<FileMetadata>, R"({"pageCount":"3"})", "", true},
      {"date-time as a quoted number", Through<FileSummary>, R"({"object":"file","createdAt":"1714557600"})", "", true},
  });
}

TEST(Files, FullFileRoundTrip) {
  // Input and expectation are separate fixtures, since the text written back need not equal the
  // text read.
  const std::string want = ReadFixture("files_file.want.json");
  RunRoundTrips({{"file with contents and metadata", Through<File>, ReadFixture("files_file.json"), want}});
}

TEST(Files, UndeclaredMembersStayExtraProperties) {
  File file;
  ASSERT_TRUE(file.UnmarshalJSON(ReadFixture("files_file.json")));
  ASSERT_NE(file.GetExtraProperties(), nullptr);
  // Counts undeclared keys of the file itself: the stray markdown belongs to the contents and is
  // kept there, and object does not count as extra.
  EXPECT_EQ(file.GetExtraProperties()->size(), 1u);
  EXPECT_EQ(file.GetExtraProperties()->at("uploadedBy"), Value("someone"));
  ASSERT_TRUE(file.GetContents().has_value());
  const ValueMap* contents_extra = file.GetContents()->GetExtraProperties();
  ASSERT_NE(contents_extra, nullptr);
  EXPECT_EQ(contents_extra->at("markdown"), Value("not a field of the contents"));
  EXPECT_EQ(file.Object(), "file");
  // The time keeps the offset it was read with, here 7200 seconds or two hours east of UTC, and is
  // not moved to UTC.
  EXPECT_EQ(file.GetCreatedAt().Offset(), 2 * 3600);
}

TEST(Files, BuiltInCode) {
  FileSummary summary;
  summary.SetID("file_1");
  // No reading has filled the object value, yet the JSON below still says "object":"file", so
  // writing does not depend on what this getter returns.
  EXPECT_EQ(summary.Object(), "");
  EXPECT_EQ(summary.MarshalJSON().value(), std::string(R"({"id":"file_1","name":"","metadata":null,"createdAt":")") +
                                               std::string(kZero) + R"(","updatedAt":")" + std::string(kZero) +
                                               R"(","object":"file"})");

  // A marked optional member is written even when absent.
  File file;
  file.SetType(std::nullopt);
  // An empty string is a present value and is written as "", unlike the type above, which is
  // marked but has no value and becomes null. The contents were never touched, so their key is
  // missing from the output.
  file.SetParentFileID(std::string());
  EXPECT_EQ(file.MarshalJSON().value(),
            std::string(R"({"id":"","name":"","type":null,"parentFileId":"","metadata":null,"createdAt":")") +
                std::string(kZero) + R"(","updatedAt":")" + std::string(kZero) + R"(","object":"file"})");
}

}  // namespace
}  // namespace korvel
