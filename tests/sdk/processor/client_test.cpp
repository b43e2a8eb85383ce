/*
 * Checks the processor calls of the client, first against canned answers and then against a
 * service that keeps state. The table tests compare the request sent and the answer after it has
 * been decoded and written back as JSON, or the exact error text when a call fails. A smaller test
 * tells a workspace set to the empty string from one left unset. The lifecycle test carries an ID
 * from creation through renaming, publishing, paging and a refused update, so its steps depend on
 * their order and on what the earlier ones stored.
 */
#include "sdk/processor/client.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/legacy_config.hpp"
#include "sdk/legacy_processors.hpp"
#include "sdk/runs.hpp"
#include "tests/support/endpoint_fixture.hpp"

namespace korvel::processor {
namespace {

using namespace testsupport;

using ProcessorTest = EndpointTest;

// This is the answer as received: the draft's config has an empty fields list. It is paired with
// the written form below, and the two differ in that member alone.
const std::string kProcessor =
    R"({"success":true,"processor":{"object":"document_processor","id":"proc_1","name":"Invoices","type":"EXTRACT","createdAt":"2026-02-01T09:00:00Z","updatedAt":"2026-02-01T09:00:00Z","draftVersion":{"object":"document_processor_version","id":"pv_d","processorId":"proc_1","processorType":"EXTRACT","version":"draft","config":{"type":"EXTRACT","fields":[]},"createdAt":"2026-02-01T09:00:00Z","updatedAt":"2026-02-01T09:00:00Z"}}})";
// The expected text after decoding and writing back. The empty fields list that was received is
// dropped, while a list set through SetFields is written even when empty, as the create row with a
// configuration shows.
const std::string kProcessorWritten =
    R"({"success":true,"processor":{"object":"document_processor","id":"proc_1","name":"Invoices","type":"EXTRACT","createdAt":"2026-02-01T09:00:00Z","updatedAt":"2026-02-01T09:00:00Z","draftVersion":{"object":"document_processor_version","id":"pv_d","processorId":"proc_1","processorType":"EXTRACT","version":"draft","config":{"type":"EXTRACT"},"createdAt":"2026-02-01T09:00:00Z","updatedAt":"2026-02-01T09:00:00Z"}}})";
// No values at all, meaning that the workspace header must be absent rather than present and
// empty.
const std::vector<std::string> kNoWorkspace;

TEST_F(ProcessorTest, Operations) {
  // Rows hold a title, the call, the expected method, target, body and headers, the canned answer
  // and its written form. In the list rows the written form has a different key order from the
  // answer: "success" and a processor's "object" are fixed literals and come last.
  RunRows({
      {"list with nothing set sends no query and no workspace",
       [](const client::Client& api) { return Written(api.Processor.List(Ctx(), {})); },
       "GET",
       "/processors",
       "",
       {{"x-korvel-workspace-id", kNoWorkspace}},
       R"({"success":true,"processors":[{"object":"document_processor","id":"proc_1","name":"a","type":"CLASSIFY","versions":[],"createdAt":"2026-02-01T09:00:00Z","updatedAt":"2026-02-01T09:00:00Z"}],"nextPageToken":"n2","warning":"w"})",
       R"({"warning":"w","processors":[{"id":"proc_1","name":"a","type":"CLASSIFY","versions":[],"createdAt":"2026-02-01T09:00:00Z","updatedAt":"2026-02-01T09:00:00Z","object":"document_processor"}],"nextPageToken":"n2","success":true})"},
      {"list with the kind and a page size sends exactly those keys",
       [](const client::Client& api) {
         ProcessorListRequest request;
         // The kind and page size become query keys in sorted order, maxPageSize before type,
         // whatever the order of the setters.
         request.SetType(LegacyProcessorType("EXTRACT"));
         request.SetMaxPageSize(20);
         return Written(api.Processor.List(Ctx(), request));
       },
       "GET",
       "/processors?maxPageSize=20&type=EXTRACT",
       "",
       {},
       R"({"success":true,"processors":[]})",
       R"({"processors":[],"success":true})"},
      {"list with every field: query keys in byte order, the workspace in its header",
       [](const client::Client& api) {
         ProcessorListRequest request;
         request.SetKorvelWorkspaceID("ws_1");
         request.SetType(LegacyProcessorType("SPLITTER"));
         // The space tests query escaping, which gives "a+b". In a path the same character becomes
         // "%20", as the update row with an awkward ID shows.
         request.SetNextPageToken("a b");
         request.SetMaxPageSize(5);
         request.SetSortBy(ProcessorListRequestSortBy("updatedAt"));
         request.SetSortDir(ProcessorListRequestSortDir("asc"));
         return Written(api.Processor.List(Ctx(), request));
       },
       "GET",
       "/processors?maxPageSize=5&nextPageToken=a+b&sortBy=updatedAt&sortDir=asc&type=SPLITTER",
       "",
       {{"x-korvel-workspace-id", {"ws_1"}}},
       R"({"success":true,"processors":[]})",
       R"({"processors":[],"success":true})"},
      {"create with nothing set sends the empty name and kind, never a workspace",
       [](const client::Client& api) { return Written(api.Processor.Create(Ctx(), {})); },
       "POST",
       "/processors",
       R"({"name":"","type":""})",
       {{"x-korvel-workspace-id", kNoWorkspace}},
       kProcessor,
       kProcessorWritten},
      {"create with a configuration: the kind follows its members",
       [](const client::Client& api) {
         // Name and Type are plain members and are written even when empty, as the row above
         // shows. Config is optional and stays out of the body until it is emplaced.
         ProcessorCreateRequest request;
         request.Name = "Invoices";
         request.Type = "EXTRACT";
         // Only the Extract member is chosen and the configuration's own Type is left alone. The
         // "type":"EXTRACT" inside the sent config is therefore derived from the member that is
         // set.
         request.Config.emplace().Extract = LegacyExtractionConfig{};
         // Setting an empty list explicitly is what puts "fields":[] in the body.
         request.Config->Extract->SetFields({});
         return Written(api.Processor.Create(Ctx(), request));
       },
       "POST",
       "/processors",
       R"({"name":"Invoices","type":"EXTRACT","config":{"fields":[],"type":"EXTRACT"}})",
       {},
       kProcessor,
       kProcessorWritten},
      {"update with nothing set sends an empty object",
       [](const client::Client& api) { return Written(api.Processor.Update(Ctx(), "proc_1", {})); },
       "POST",
       "/processors/proc_1",
       "{}",
       {{"x-korvel-workspace-id", kNoWorkspace}},
       kProcessor,
       kProcessorWritten},
      {"update with a name escapes the ID",
       [](const client::Client& api) {
         ProcessorUpdateRequest request;
         // The workspace travels in the header, so the expected body holds the name alone.
         request.SetKorvelWorkspaceID("ws_1");
         request.SetName("Invoices v2");
         // The slash and the space must both be escaped, giving "a%2Fb%20c". A bare slash would
         // split the ID into two path segments and address another resource.
         return Written(api.Processor.Update(Ctx(), "a/b c", request));
       },
       "POST",
       "/processors/a%2Fb%20c",
       R"({"name":"Invoices v2"})",
       {{"x-korvel-workspace-id", {"ws_1"}}},
       kProcessor,
       kProcessorWritten},
  });
}

// Covers the difference between unset and set to empty: the setter marks the header as given, so
// one empty value is sent instead of no header.
TEST(ProcessorWorkspace, SetEmptyItIsSentEmpty) {
  EXPECT_EQ(SentHeader("x-korvel-workspace-id",
                       [](const client::Client& api) {
                         ProcessorUpdateRequest request;
                         request.SetKorvelWorkspaceID("");
                         (void)api.Processor.Update(Ctx(), "proc_1", request);
                       }),
            std::vector<std::string>{""});
  // The same rule is checked for a list call, whose request otherwise turns its fields into query
  // keys.
  EXPECT_EQ(SentHeader("x-korvel-workspace-id",
                       [](const client::Client& api) {
                         ProcessorListRequest request;
                         request.SetKorvelWorkspaceID("");
                         (void)api.Processor.List(Ctx(), request);
                       }),
            std::vector<std::string>{""});
}

// Rows give the call, the method and target, the status and body to answer with, and the error
// text. Where the call stops before sending, the method, target and body are empty and the status
// is 0.
TEST_F(ProcessorTest, Failures) {
  // Fixed literals are checked while decoding, and a missing one reads as its zero value. So an
  // answer without success reports "got false", and a row without object reports "got " followed
  // by nothing. An empty body with status 200 is also an error, not an empty result.
  RunFailures({
      {"a list answer without success",
       [](const client::Client& api) { return Written(api.Processor.List(Ctx(), {})); }, "GET", "/processors", 200,
       R"({"processors":[]})",
       "decode the response of GET /processors: "
       "unexpected value for literal on type *korvel.LegacyListProcessorsResponse; expected true got false"},
      {"a list row of another object", [](const client::Client& api) { return Written(api.Processor.List(Ctx(), {})); },
       "GET", "/processors", 200, R"({"success":true,"processors":[{"id":"proc_1"}]})",
       "decode the response of GET /processors: "
       "unexpected value for literal on type *korvel.LegacyListProcessorsProcessor; expected document_processor got "},
      {"a configuration that names no kind stops the call before sending",
       [](const client::Client& api) {
         // Type names a kind but no member is filled in, so the configuration can't be written.
         // The error comes from encoding, before any request exists.
         ProcessorCreateRequest request;
         request.Config.emplace().Type = "OCR";
         return Written(api.Processor.Create(Ctx(), request));
       },
       "", "", 0, "",
       R"(type *korvel.ProcessorCreateRequestConfig defines a discriminant set to "OCR" but the field is not set)"},
      {"an empty ID is refused instead of naming the collection",
       [](const client::Client& api) { return Written(api.Processor.Update(Ctx(), "", {})); }, "", "", 0, "",
       R"(path parameter 1 of "/processors/%v" is empty)"},
      {"an answer whose draft fails its union",
       [](const client::Client& api) { return Written(api.Processor.Update(Ctx(), "proc_1", {})); }, "POST",
       "/processors/proc_1", 200, R"({"success":true,"processor":{"draftVersion":{"config":{}}}})",
       "decode the response of POST /processors/proc_1: "
       "*korvel.LegacyProcessorVersionConfig did not include discriminant type"},
      {"a status outside 2xx",
       [](const client::Client& api) { return Written(api.Processor.Update(Ctx(), "proc_9", {})); }, "POST",
       "/processors/proc_9", 404, R"({"code":"NOT_FOUND","message":"processor proc_9 not found","retryable":false})",
       R"(404: {"code":"NOT_FOUND","message":"processor proc_9 not found","retryable":false})"},
      {"an empty success body", [](const client::Client& api) { return Written(api.Processor.Create(Ctx(), {})); },
       "POST", "/processors", 200, "",
       "decode the response of POST /processors: expected a **korvel.ProcessorCreateResponse response, but the server "
       "responded with nothing"},
  });
}

// Processors and their versions against the service's own answers.
TEST_F(ProcessorTest, LifecycleAgainstTheService) {
  const auto api = Api();
  // The answers from here on come from the service, so the test relies on what it stores between
  // calls.
  auto created = api.Processor.Create(
      Ctx(),
      Read<ProcessorCreateRequest>(
          R"({"name":"Mailroom","type":"CLASSIFY","config":{"type":"CLASSIFY","classifications":[{"id":"c","type":"other","description":""}]}})"));
  // ASSERT ends the test here, because the lines below dereference the result.
  ASSERT_TRUE(created.has_value()) << created.error().Message();
  ASSERT_TRUE(created->Success);
  // The ID is copied out because the later update, publish and version calls all address this
  // processor.
  const std::string id = created->Processor->ID;
  ASSERT_TRUE(created->Processor->DraftVersion->Config.has_value());
  // A null pointer here would mean that the union had decoded to some member other than the
  // classifier configuration.
  EXPECT_NE(created->Processor->DraftVersion->Config->GetClassify(), nullptr);

  ProcessorUpdateRequest rename;
  // Only the name is set, so the update leaves the configuration out of its body.
  rename.SetName("Mailroom v2");
  auto updated = api.Processor.Update(Ctx(), id, rename);
  ASSERT_TRUE(updated.has_value()) << updated.error().Message();
  EXPECT_EQ(updated->Processor->Name, "Mailroom v2");

  ProcessorVersionCreateRequest publish;
  // The first major release is expected as "1.0.0". The lookup below depends on that exact text.
  publish.ReleaseType = "major";
  publish.SetDescription("First");
  auto published = api.ProcessorVersion.Create(Ctx(), id, publish);
  ASSERT_TRUE(published.has_value()) << published.error().Message();
  EXPECT_EQ(published->ProcessorVersion->Version, "1.0.0");
  EXPECT_EQ(published->ProcessorVersion->Description, std::optional<std::string>("First"));

  // A version can be fetched by its version text as well as by ID. Comparing IDs shows that
  // "1.0.0" leads to the version just published.
  auto by_text = api.ProcessorVersion.Get(Ctx(), id, "1.0.0", {});
  ASSERT_TRUE(by_text.has_value()) << by_text.error().Message();
  EXPECT_EQ(by_text->Version->ID, published->ProcessorVersion->ID);
  auto versions = api.ProcessorVersion.List(Ctx(), id, {});
  ASSERT_TRUE(versions.has_value()) << versions.error().Message();
  // Publishing adds a version and keeps the draft, so there are two, with the draft listed first.
  ASSERT_EQ(versions->Versions->size(), 2u);
  EXPECT_EQ(versions->Versions->at(0).Version, "draft");

  // A second processor is needed so that a page size of 1 yields two pages. The checks below also
  // assume that the service holds no others.
  ASSERT_TRUE(api.Processor.Create(Ctx(), Read<ProcessorCreateRequest>(R"({"name":"Fields","type":"EXTRACT"})")));
  ProcessorListRequest page;
  page.SetMaxPageSize(1);
  auto first = api.Processor.List(Ctx(), page);
  ASSERT_TRUE(first.has_value()) << first.error().Message();
  EXPECT_TRUE(first->Success());
  ASSERT_EQ(first->Processors->size(), 1u);
  // With no sort given, the processor created last is expected first, which leaves the renamed one
  // for the second page.
  EXPECT_EQ(first->Processors->at(0).Name, "Fields");
  ASSERT_TRUE(first->NextPageToken.has_value());
  // The same request object is reused, so the page size of 1 still holds and only the token
  // changes.
  page.SetNextPageToken(*first->NextPageToken);
  auto second = api.Processor.List(Ctx(), page);
  ASSERT_TRUE(second.has_value()) << second.error().Message();
  ASSERT_EQ(second->Processors->size(), 1u);
  // The processor in a list row shows one version here, although the version list above returned
  // two.
  EXPECT_EQ(second->Processors->at(0).Versions->size(), 1u);
  // A missing token marks the last page; a caller that follows tokens stops on it.
  EXPECT_FALSE(second->NextPageToken.has_value());

  // The service refuses a configuration of another kind than the processor's.
  ProcessorUpdateRequest wrong;
  // The processor was created as CLASSIFY, so an extraction configuration contradicts its kind.
  // The request itself is well formed and does get sent.
  wrong.Config.emplace().Extract = LegacyExtractionConfig{};
  auto refused = api.Processor.Update(Ctx(), id, wrong);
  ASSERT_FALSE(refused.has_value());
  // As returns null when the error is of another type, so this checks the mapping to a typed error
  // and not merely that the call failed.
  EXPECT_NE(refused.error().As<BadRequestError>(), nullptr) << refused.error().Message();
}

}  // namespace
}  // namespace korvel::processor
