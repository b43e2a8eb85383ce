/*
 * Runs the splitter calls of a client in three ways. The first test checks the requests and the
 * records read from given answers, and the second the error made from a refusal; both are tables
 * whose lambdas return text. The third makes splitters through the client of Api() and follows the
 * list over its pages. Records are compared in their written JSON, whose member order differs from
 * that of the answers.
 */
#include "sdk/splitters/client.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/runs.hpp"
#include "sdk/splitters.hpp"
#include "tests/support/endpoint_fixture.hpp"

namespace korvel::splitters {
namespace {

using namespace testsupport;

using SplittersTest = EndpointTest;

// The answer as a service may send it, with object as the first member of both the splitter and
// its draft version.
const std::string kSplitter =
    R"({"object":"splitter","id":"spl_1","name":"Packets","createdAt":"2026-02-01T09:00:00Z","updatedAt":"2026-02-02T09:00:00Z",)"
    R"("draftVersion":{"object":"splitter_version","id":"splv_d","version":"draft","config":{"splitClassifications":[]},"splitterId":"spl_1","createdAt":"2026-02-01T09:00:00Z"}})";
// The same splitter as the client writes it: the values are unchanged, but object comes last in
// both records. A new member in kSplitter needs its counterpart here, at the place the record
// writes it.
const std::string kSplitterWritten =
    R"({"id":"spl_1","name":"Packets","createdAt":"2026-02-01T09:00:00Z","updatedAt":"2026-02-02T09:00:00Z","draftVersion":{"id":"splv_d","version":"draft","config":{"splitClassifications":[]},"splitterId":"spl_1","createdAt":"2026-02-01T09:00:00Z","object":"splitter_version"},"object":"splitter"})";
// The expected values of the workspace header where the request sets no workspace.
const std::vector<std::string> kNoWorkspace;

TEST_F(SplittersTest, Operations) {
  // Times missing from an answer are written as 0001-01-01T00:00:00Z, as the first row shows, and
  // the empty data of the second row's page is left out when the page is written.
  RunRows({
      // The splitter page's object is an ordinary member: any text, or none.
      {"list whose page names another object",
       [](const client::Client& api) { return Written(api.Splitters.List(Ctx(), {})); },
       "GET",
       "/splitters",
       "",
       {{"x-korvel-workspace-id", kNoWorkspace}},
       R"({"object":"page","data":[{"object":"splitter","id":"spl_1","name":"a"}]})",
       R"({"object":"page","data":[{"id":"spl_1","name":"a","createdAt":"0001-01-01T00:00:00Z","updatedAt":"0001-01-01T00:00:00Z","object":"splitter"}]})"},
      {"list whose page has no object",
       [](const client::Client& api) {
         SplittersListRequest request;
         request.SetMaxPageSize(100);
         request.SetNextPageToken("t");
         // The workspace goes into a header, while the page size and token go into the query.
         request.SetKorvelWorkspaceID("ws_1");
         return Written(api.Splitters.List(Ctx(), request));
       },
       "GET",
       "/splitters?maxPageSize=100&nextPageToken=t",
       "",
       {{"x-korvel-workspace-id", {"ws_1"}}},
       R"({"data":[],"nextPageToken":"t2"})",
       R"({"nextPageToken":"t2"})"},
      {"create with only a name",
       [](const client::Client& api) {
         // Members that are not set stay out of the body, which is then the name alone.
         SplittersCreateRequest request;
         request.Name = "Packets";
         return Written(api.Splitters.Create(Ctx(), request));
       },
       "POST",
       "/splitters",
       R"({"name":"Packets"})",
       {{"x-korvel-workspace-id", kNoWorkspace}},
       kSplitter,
       kSplitterWritten},
      {"retrieve",
       [](const client::Client& api) { return Written(api.Splitters.Retrieve(Ctx(), "spl_1", {})); },
       "GET",
       "/splitters/spl_1",
       "",
       {{"x-korvel-workspace-id", kNoWorkspace}},
       kSplitter,
       kSplitterWritten},
      {"update with a configuration",
       [](const client::Client& api) {
         auto request = Read<SplittersUpdateRequest>(
             R"({"config":{"splitClassifications":[{"id":"inv","type":"Invoice","description":"d"}],"splitRules":"r"}})");
         // Set apart from the JSON above, since the workspace is sent as a header and must not
         // show up in the body.
         request.SetKorvelWorkspaceID("ws_2");
         return Written(api.Splitters.Update(Ctx(), "spl_1", request));
       },
       "POST",
       "/splitters/spl_1",
       R"({"config":{"splitClassifications":[{"id":"inv","type":"Invoice","description":"d"}],"splitRules":"r"}})",
       {{"x-korvel-workspace-id", {"ws_2"}}},
       kSplitter,
       kSplitterWritten},
  });
}

TEST_F(SplittersTest, Failures) {
  // The expected text starts with the status, 402, followed by the error body, and then repeats
  // the body after "| body".
  RunFailures({
      {"a 402 with the service's error body is the typed error",
       [](const client::Client& api) { return AsTyped<PaymentRequiredError>(api.Splitters.Create(Ctx(), {})); }, "POST",
       "/splitters", 402, R"({"code":"PAYMENT_REQUIRED","message":"out of credits","retryable":false})",
       R"(402: {"code":"PAYMENT_REQUIRED","message":"out of credits","retryable":false} | body {"code":"PAYMENT_REQUIRED","message":"out of credits","retryable":false})"},
  });
}

// The splitter list's shape, followed page by page against the service.
TEST_F(SplittersTest, AgainstTheService) {
  const auto api = Api();
  // The IDs in the order of creation, which the listing below has to match.
  std::vector<std::string> made;
  for (const char* name : {"a", "b", "c"}) {
    SplittersCreateRequest request;
    request.Name = name;
    auto created = api.Splitters.Create(Ctx(), request);
    // Stops the test here if the call failed, because the next line reads the result's value.
    ASSERT_TRUE(created.has_value()) << created.error().Message();
    made.push_back(created->GetID());
  }
  SplittersListRequest list;
  // Three splitters in pages of two need a second page, so the token of the first must be
  // followed.
  list.SetMaxPageSize(2);
  // Oldest first, by time of creation, is the order in which the IDs were gathered in made.
  list.SetSortDir(SortDir("asc"));
  list.SetSortBy(SortBy("createdAt"));
  // The lambda makes one list call for the request it is handed; CollectIDs returns the IDs to
  // compare with made.
  EXPECT_EQ(CollectIDs(list, [&](const SplittersListRequest& r) { return api.Splitters.List(Ctx(), r); }), made);
  auto page = api.Splitters.List(Ctx(), {});
  ASSERT_TRUE(page.has_value()) << page.error().Message();
  // The object of this page is optional text, so it is compared with an optional and not with a
  // plain string.
  EXPECT_EQ(page->GetObject(), std::optional<std::string>("list"));
}

}  // namespace
}  // namespace korvel::splitters
