/*
 * Sends JSON text through the extractor records, pages and request bodies and compares what they
 * write back. Answers carry an `object` text that must match the type, and it is checked at nested
 * levels too: extractor, draft version, page and page row. Request bodies have no such check and
 * write just the fields they know. The tests after the table look at an Extractor's extra
 * properties and printed form, and at the sample file union filled from code.
 */
#include "sdk/extractors.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/support/round_trip.hpp"

namespace korvel {
namespace {

using testsupport::RunRoundTrips;
using testsupport::Through;

// Fields of a legacy configuration inside a version are completed as well:
// `{"name":"total","type":"number"}` comes back with an empty `id` and `description`. Request
// types drop keys they do not know: the `id` given to a create request is gone from its body, and
// an update given just `object` becomes `{}`.
TEST(Extractors, RoundTrip) {
  // Missing values have different defaults. An extractor without dates gets
  // `0001-01-01T00:00:00Z`, and its absent draft is written as null, while a row of a list page,
  // being a smaller type, has no `draftVersion` key. A missing `object` counts as an empty text,
  // so the message for such a row ends in `got ` with nothing after it. For a sample file of
  // neither kind the message quotes the failing item, not the whole request.
  RunRoundTrips({
      {"extractor with its draft", Through<Extractor>,
       R"({"object":"extractor","id":"ex_1","name":"Invoices","createdAt":"2026-02-01T09:00:00Z","updatedAt":"2026-02-02T09:00:00Z",)"
       R"("draftVersion":{"object":"extractor_version","id":"exv_d","version":"draft","config":{"schema":{"type":"object"}},"extractorId":"ex_1","createdAt":"2026-02-01T09:00:00Z"}})",
       R"({"id":"ex_1","name":"Invoices","createdAt":"2026-02-01T09:00:00Z","updatedAt":"2026-02-02T09:00:00Z","draftVersion":{"id":"exv_d","version":"draft","config":{"schema":{"type":"object"}},"extractorId":"ex_1","createdAt":"2026-02-01T09:00:00Z","object":"extractor_version"},"object":"extractor"})"},
      {"extractor without its draft or dates", Through<Extractor>, R"({"object":"extractor","id":"ex_1"})",
       R"({"id":"ex_1","name":"","createdAt":"0001-01-01T00:00:00Z","updatedAt":"0001-01-01T00:00:00Z","draftVersion":null,"object":"extractor"})"},
      {"a published version of the older configuration form", Through<ExtractorVersion>,
       R"({"object":"extractor_version","id":"exv_1","description":"first","version":"1.0","config":{"fields":[{"name":"total","type":"number"}]},"extractorId":"ex_1"})",
       R"({"id":"exv_1","description":"first","version":"1.0","config":{"fields":[{"id":"","name":"total","type":"number","description":""}]},"extractorId":"ex_1","createdAt":"0001-01-01T00:00:00Z","object":"extractor_version"})"},
      {"list page", Through<ExtractorsListResponse>,
       R"({"object":"list","data":[{"object":"extractor","id":"ex_1","name":"a"}],"nextPageToken":"n2"})",
       R"({"data":[{"id":"ex_1","name":"a","createdAt":"0001-01-01T00:00:00Z","updatedAt":"0001-01-01T00:00:00Z","object":"extractor"}],"nextPageToken":"n2","object":"list"})"},
      {"version page without data", Through<ExtractorVersionsListResponse>, R"({"object":"list"})",
       R"({"data":null,"object":"list"})"},

      {"extractor of another object", Through<Extractor>, R"({"object":"classifier","id":"cl_1"})",
       "unexpected value for literal on type *korvel.Extractor; expected extractor got classifier", true},
      {"draft of another object", Through<Extractor>, R"({"object":"extractor","draftVersion":{"object":"extractor"}})",
       "unexpected value for literal on type *korvel.ExtractorVersion; expected extractor_version got extractor", true},
      {"version page of another object", Through<ExtractorVersionsListResponse>, R"({"object":"page","data":[]})",
       "unexpected value for literal on type *korvel.ExtractorVersionsListResponse; expected list got page", true},
      {"a row without object fails the page", Through<ExtractorsListResponse>,
       R"({"object":"list","data":[{"id":"ex_1"}]})",
       "unexpected value for literal on type *korvel.ExtractorSummary; expected extractor got ", true},

      // Request bodies as the resource commands read them from a user's file.
      {"create with only a name", Through<ExtractorsCreateRequest>, R"({"name":"Invoices","id":"ex_1"})",
       R"({"name":"Invoices"})"},
      {"create from another extractor", Through<ExtractorsCreateRequest>,
       R"({"cloneExtractorId":"ex_1","name":"copy"})", R"({"name":"copy","cloneExtractorId":"ex_1"})"},
      {"create generated from sample files, by link and by ID", Through<ExtractorsCreateRequest>,
       R"({"name":"g","generate":{"files":[{"url":"https://files.example/a.pdf","name":"a.pdf"},{"id":"file_1"}],"instructions":"totals only"}})",
       R"({"name":"g","generate":{"files":[{"url":"https://files.example/a.pdf","name":"a.pdf"},{"id":"file_1"}],"instructions":"totals only"}})"},
      {"generate without files sends them as null", Through<ExtractorsCreateRequest>, R"({"name":"g","generate":{}})",
       R"({"name":"g","generate":{"files":null}})"},
      {"a sample file that is neither link nor ID", Through<ExtractorsCreateRequest>,
       R"({"name":"g","generate":{"files":[{"url":7}]}})",
       R"({"url":7} cannot be deserialized as a *korvel.ExtractorsCreateRequestGenerateFilesItem)", true},
      {"a sample file that is no object", Through<ExtractorsCreateRequest>,
       R"({"name":"g","generate":{"files":["file_1"]}})",
       R"("file_1" cannot be deserialized as a *korvel.ExtractorsCreateRequestGenerateFilesItem)", true},
      {"update with nothing set", Through<ExtractorsUpdateRequest>, R"({"object":"extractor"})", "{}"},
      {"update with a configuration", Through<ExtractorsUpdateRequest>,
       R"({"config":{"schema":{"properties":{}}},"name":"n"})",
       R"({"name":"n","config":{"schema":{"properties":{}}}})"},
      {"a version always sends its release type", Through<ExtractorVersionsCreateRequest>, "{}",
       R"({"releaseType":""})"},
      {"a version with a description", Through<ExtractorVersionsCreateRequest>,
       R"({"description":"fixes","releaseType":"minor"})", R"({"releaseType":"minor","description":"fixes"})"},
  });
}

TEST(Extractors, ExtraPropertiesAndTheTextAsReceived) {
  Extractor extractor;
  ASSERT_TRUE(extractor.UnmarshalJSON(R"({"object":"extractor","id":"ex_1","name":"a","owner":{"team":"ap"}})"));
  EXPECT_EQ(extractor.Object(), "extractor");
  ASSERT_NE(extractor.GetExtraProperties(), nullptr);
  // `object` and the typed fields are consumed, so of the four keys `owner` alone is left over.
  EXPECT_EQ(extractor.GetExtraProperties()->size(), 1u);
  EXPECT_TRUE(extractor.GetExtraProperties()->contains("owner"));
  // String indents the text as it was received: `object` stays first and `owner` stays in. The
  // dates and the draft, which the input lacks, are not filled in, unlike in the output of
  // MarshalJSON.
  EXPECT_EQ(extractor.String(),
            "{\n  \"object\": \"extractor\",\n  \"id\": \"ex_1\",\n  \"name\": \"a\",\n  \"owner\": {\n    \"team\": "
            "\"ap\"\n  }\n}");
}

TEST(Extractors, GenerateFilesBuiltInCode) {
  // Neither member is set yet, so writing and visiting must both fail; the same `item` is filled
  // further down and then succeeds at both.
  ExtractorsCreateRequestGenerateFilesItem item;
  auto empty = item.MarshalJSON();
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().Message(),
            "type korvel.ExtractorsCreateRequestGenerateFilesItem does not include a non-empty union type");

  struct Seen : ExtractorsCreateRequestGenerateFilesItemVisitor {
    std::string seen;
    // The comma operator stores the text first and then yields a fresh `Result<void>()` as the
    // return value, meaning success.
    Result<void> VisitFileFromURL(const FileFromURL& f) override { return seen = "url " + f.URL, Result<void>(); }
    Result<void> VisitFileFromID(const FileFromID& f) override { return seen = "id " + f.ID, Result<void>(); }
  } visitor;
  auto accepted = item.Accept(visitor);
  ASSERT_FALSE(accepted.has_value());
  EXPECT_EQ(accepted.error().Message(),
            "type *korvel.ExtractorsCreateRequestGenerateFilesItem does not include a non-empty union type");

  // The member has to exist before its `ID` is reached through the arrow. Setting this one member
  // decides the form: the visitor gets `id file_1`, and the body has no `url` key.
  item.FileFromID = FileFromID{};
  item.FileFromID->ID = "file_1";
  ASSERT_TRUE(item.Accept(visitor));
  EXPECT_EQ(visitor.seen, "id file_1");
  EXPECT_EQ(item.MarshalJSON().value(), R"({"id":"file_1"})");
}

}  // namespace
}  // namespace korvel
