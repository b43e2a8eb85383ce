/*
 * Calls the extractors client and checks both directions: the method, path, query, headers and
 * body that leave, and the value or error built from the answer. Operations and Failures are
 * tables with the answer written in the row; WorkspaceHeaders queues an answer or captures the
 * request in a RecordingClient; AgainstTheService works on a service that keeps state between
 * calls. Expected bodies are whole JSON texts, so a changed field order shows up here as well as
 * changed content.
 */
#include "sdk/extractors/client.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/extract_config.hpp"
#include "sdk/extractors.hpp"
#include "sdk/files.hpp"
#include "sdk/runs.hpp"
#include "tests/support/endpoint_fixture.hpp"

namespace korvel::extractors {
namespace {

using namespace testsupport;

using ExtractorsTest = EndpointTest;

// The answer puts `object` first, while the library writes it last, in the outer record and in the
// draft. The received and the expected text therefore need separate constants.
const std::string kExtractor =
    R"({"object":"extractor","id":"ex_1","name":"Invoices","createdAt":"2026-02-01T09:00:00Z","updatedAt":"2026-02-02T09:00:00Z",)"
    R"("draftVersion":{"object":"extractor_version","id":"exv_d","version":"draft","config":{"schema":{"type":"object"}},"extractorId":"ex_1","createdAt":"2026-02-01T09:00:00Z"}})";
const std::string kExtractorWritten =
    R"({"id":"ex_1","name":"Invoices","createdAt":"2026-02-01T09:00:00Z","updatedAt":"2026-02-02T09:00:00Z","draftVersion":{"id":"exv_d","version":"draft","config":{"schema":{"type":"object"}},"extractorId":"ex_1","createdAt":"2026-02-01T09:00:00Z","object":"extractor_version"},"object":"extractor"})";
const std::vector<std::string> kNoWorkspace;

// Flattens a page into one line for the table: two rows and a token give `ex_1 a; ex_2 b;
// next=tok_2`. A missing token shows as `-`, so an empty page without one gives `next=-`.
std::string ShowPage(const ExtractorsListResponse& page) {
  std::string out;
  for (const auto& row : Rows(page)) out += row.ID + " " + row.Name + "; ";
  return out + "next=" + page.NextPageToken.value_or("-");
}

TEST_F(ExtractorsTest, Operations) {
  // A row holds the label, the call, the expected method, path with query, request body and
  // headers, then the answer to give and the expected text of the result.
  RunRows({
      {"list with nothing set sends the bare path",
       [](const client::Client& api) { return Show(api.Extractors.List(Ctx(), {}), ShowPage); },
       "GET",
       "/extractors",
       "",
       {{"x-korvel-workspace-id", kNoWorkspace}},
       R"({"object":"list","data":[{"object":"extractor","id":"ex_1","name":"a"},{"object":"extractor","id":"ex_2","name":"b"}],"nextPageToken":"tok_2"})",
       "ex_1 a; ex_2 b; next=tok_2"},
      {"list: the query in key order, the workspace in its header",
       [](const client::Client& api) {
         // The setters run in the reverse of the expected query order, which is sorted by key.
         // Escaping differs by place: the space in `a b/c` becomes `+` in the query, but `%20` in
         // a path segment, as in the row for the ID `ex 1/b`.
         ExtractorsListRequest request;
         request.SetSortDir(SortDir("asc"));
         request.SetSortBy(SortBy("updatedAt"));
         request.SetNextPageToken("a b/c");
         request.SetMaxPageSize(10);
         request.SetKorvelWorkspaceID("ws_1");
         return Show(api.Extractors.List(Ctx(), request), ShowPage);
       },
       "GET",
       "/extractors?maxPageSize=10&nextPageToken=a+b%2Fc&sortBy=updatedAt&sortDir=asc",
       "",
       {{"x-korvel-workspace-id", {"ws_1"}}},
       R"({"object":"list","data":[]})",
       "next=-"},
      {"create with only a name sends the name alone",
       [](const client::Client& api) {
         ExtractorsCreateRequest request;
         request.Name = "Invoices";
         return Written(api.Extractors.Create(Ctx(), request));
       },
       "POST",
       "/extractors",
       R"({"name":"Invoices"})",
       {{"x-korvel-workspace-id", kNoWorkspace}},
       kExtractor,
       kExtractorWritten},
      {"create from a user's body: configuration and samples in field order",
       [](const client::Client& api) {
         // The user's text has `generate` first and `name` last; the body sent has `name`,
         // `cloneExtractorId`, `config`, `generate`, since the request is read into a typed value
         // and written again. The key order of the input has no effect.
         return Written(api.Extractors.Create(
             Ctx(),
             Read<ExtractorsCreateRequest>(
                 R"({"generate":{"instructions":"totals","files":[{"id":"file_1"},{"url":"https://files.example/a.pdf"}]},)"
                 R"("config":{"schema":{"type":"object"}},"name":"g","cloneExtractorId":"ex_0"})")));
       },
       "POST",
       "/extractors",
       R"({"name":"g","cloneExtractorId":"ex_0","config":{"schema":{"type":"object"}},"generate":{"files":[{"id":"file_1"},{"url":"https://files.example/a.pdf"}],"instructions":"totals"}})",
       {},
       kExtractor,
       kExtractorWritten},
      {"retrieve: the ID in the path, the workspace in its header",
       [](const client::Client& api) {
         ExtractorsRetrieveRequest request;
         request.SetKorvelWorkspaceID("ws_2");
         return Written(api.Extractors.Retrieve(Ctx(), "ex_1", request));
       },
       "GET",
       "/extractors/ex_1",
       "",
       {{"x-korvel-workspace-id", {"ws_2"}}},
       kExtractor,
       kExtractorWritten},
      {"an ID with a space and a slash stays one segment",
       [](const client::Client& api) { return Written(api.Extractors.Retrieve(Ctx(), "ex 1/b", {})); },
       "GET",
       "/extractors/ex%201%2Fb",
       "",
       {},
       kExtractor,
       kExtractorWritten},
      {"update with nothing set sends an empty object",
       [](const client::Client& api) { return Written(api.Extractors.Update(Ctx(), "ex_1", {})); },
       "POST",
       "/extractors/ex_1",
       "{}",
       {{"x-korvel-workspace-id", kNoWorkspace}},
       kExtractor,
       kExtractorWritten},
      {"update: name and configuration in the body, the workspace in its header",
       [](const client::Client& api) {
         auto request = Read<ExtractorsUpdateRequest>(R"({"config":{"schema":{}},"name":"Invoices v2"})");
         request.SetKorvelWorkspaceID("ws_3");
         return Written(api.Extractors.Update(Ctx(), "ex_1", request));
       },
       "POST",
       "/extractors/ex_1",
       R"({"name":"Invoices v2","config":{"schema":{}}})",
       {{"x-korvel-workspace-id", {"ws_3"}}},
       kExtractor,
       kExtractorWritten},
  });
}

TEST_F(ExtractorsTest, Failures) {
  // An empty method and path with status 0 mark a row in which no request goes out; the refusal
  // quotes the path template with `%v` still in it and counts parameters from 1. Status 200 does
  // not make an answer acceptable: a wrong `object` and a bare `null` both end as decode errors
  // that name the request.
  RunFailures({
      {"an empty ID is refused before sending",
       [](const client::Client& api) { return Written(api.Extractors.Update(Ctx(), "", {})); }, "", "", 0, "",
       R"(path parameter 1 of "/extractors/%v" is empty)"},
      {"an answer of another family",
       [](const client::Client& api) { return Written(api.Extractors.Retrieve(Ctx(), "ex_1", {})); }, "GET",
       "/extractors/ex_1", 200, R"({"object":"classifier","id":"cl_1"})",
       "decode the response of GET /extractors/ex_1: "
       "unexpected value for literal on type *korvel.Extractor; expected extractor got classifier"},
      {"a null answer is no record",
       [](const client::Client& api) { return Written(api.Extractors.Retrieve(Ctx(), "ex_1", {})); }, "GET",
       "/extractors/ex_1", 200, "null",
       "decode the response of GET /extractors/ex_1: expected a **korvel.Extractor response, but the server responded "
       "with nothing"},
  });
}

// A workspace of the request goes after the client's own; an empty one
// still counts as set.
TEST_F(ExtractorsTest, WorkspaceHeaders) {
  core::HeaderMap client_headers;
  client_headers.Set("X-Korvel-Workspace-Id", "ws_client");
  ExtractorsRetrieveRequest request;
  request.SetKorvelWorkspaceID("ws_call");
  Answer("GET", "/extractors/ex_1", json::array({{{"status", 200}, {"bodyText", kExtractor}}}));
  ASSERT_TRUE(Api({option::WithHTTPHeader(client_headers)}).Extractors.Retrieve(Ctx(), "ex_1", request));
  auto requests = Requests();
  ASSERT_EQ(requests.size(), 1u);
  // The call's workspace replaces the client's: one header goes out.
  EXPECT_EQ(requests[0].Header("x-korvel-workspace-id"), (std::vector<std::string>{"ws_call"}));

  // The service's log drops empty header values, so the request is seen before it leaves.
  auto http = std::make_shared<RecordingClient>(kExtractor);
  // An empty string is a value, so the header is present with one empty entry. The client below is
  // built without a workspace header of its own, so that entry comes from the request.
  request.SetKorvelWorkspaceID("");
  ASSERT_TRUE(client::NewClient({option::WithHTTPClient(http)}).Extractors.Retrieve(Ctx(), "ex_1", request));
  ASSERT_EQ(http->requests.size(), 1u);
  const auto* values = http->requests[0].header.Values("X-Korvel-Workspace-Id");
  ASSERT_NE(values, nullptr);
  EXPECT_EQ(*values, std::vector<std::string>{""});
}

// Against the service's own answers: a draft changed by updates, pages
// followed by their cursor, and the service's 400 as the typed error.
TEST_F(ExtractorsTest, AgainstTheService) {
  const auto api = Api();
  // Collects the IDs in order of creation; the listing sorted by `createdAt` ascending is compared
  // with it further down, so the order of the pushes matters.
  std::vector<std::string> made;
  for (const char* name : {"a", "b", "c"}) {
    ExtractorsCreateRequest request;
    request.Name = name;
    auto created = api.Extractors.Create(Ctx(), request);
    ASSERT_TRUE(created.has_value()) << created.error().Message();
    EXPECT_EQ(created->Object(), "extractor");
    ASSERT_TRUE(created->GetDraftVersion().has_value());
    EXPECT_EQ(created->GetDraftVersion()->GetVersion(), "draft");
    made.push_back(created->GetID());
  }

  auto update = Read<ExtractorsUpdateRequest>(R"({"name":"a2","config":{"schema":{"properties":{"total":{}}}}})");
  auto updated = api.Extractors.Update(Ctx(), made[0], update);
  ASSERT_TRUE(updated.has_value()) << updated.error().Message();
  EXPECT_EQ(updated->GetName(), "a2");
  ASSERT_TRUE(updated->GetDraftVersion()->GetConfig().has_value());
  // The configuration is a union; this pointer would be null if the answer had been taken for the
  // legacy form.
  const ExtractConfigJSON* config = updated->GetDraftVersion()->GetConfig()->GetExtractConfigJSON();
  ASSERT_NE(config, nullptr);
  EXPECT_TRUE(config->GetSchema()->contains("properties"));

  // WithRawResponse puts status and headers around the record, and the typed value sits in `Body`.
  // The extractor is also fetched anew, so `a2` shows that the service kept the update and did not
  // just echo it.
  auto raw = api.Extractors.WithRawResponse.Retrieve(Ctx(), made[0], {});
  ASSERT_TRUE(raw.has_value()) << raw.error().Message();
  EXPECT_EQ(raw->StatusCode, 200);
  // `rfind` with position 0 can match at the start alone, which makes this a prefix test: 0 when
  // the ID begins with `req_`, npos otherwise.
  EXPECT_EQ(raw->Header.Get("x-korvel-request-id").rfind("req_", 0), 0u);
  EXPECT_EQ(raw->Body.GetName(), "a2");

  ExtractorsListRequest first;
  // Three extractors at two per page need a second request, so the comparison below passes only if
  // the page token is followed.
  first.SetMaxPageSize(2);
  first.SetSortBy(SortBy("createdAt"));
  first.SetSortDir(SortDir("asc"));
  EXPECT_EQ(CollectIDs(first, [&](const ExtractorsListRequest& r) { return api.Extractors.List(Ctx(), r); }), made);

  // A `config` without keys is accepted by the library here, although the union ExtractConfig
  // refuses `{}` when read by itself; the refusal comes from the service.
  auto refused = api.Extractors.Create(Ctx(), Read<ExtractorsCreateRequest>(R"({"name":"n","config":{}})"));
  ASSERT_FALSE(refused.has_value());
  const auto* bad_request = refused.error().As<BadRequestError>();
  ASSERT_NE(bad_request, nullptr) << refused.error().Message();
  EXPECT_EQ(bad_request->Body.GetKind(), Value::Kind::Object);
  auto requests = Requests();
  ASSERT_FALSE(requests.empty());
  // The unset schema went as null, for the service to judge.
  EXPECT_EQ(requests.back().body, std::optional<std::string>(R"({"name":"n","config":{"schema":null}})"));
  EXPECT_NE(refused.error().Message().find("body.config.schema: required member is missing"), std::string::npos)
      << refused.error().Message();
}

}  // namespace
}  // namespace korvel::extractors
